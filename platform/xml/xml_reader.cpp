#include "platform/xml/xml_reader.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <exception>
#include <utility>

#include "platform/os/error.h"
#include "platform/os/files.h"
#include "platform/xml/libxml_parse.h"

namespace orvida::xml {
namespace {

// One streamed reading. libxml2 builds the tree as it would for a Document, but only of the
// elements the handler takes; the elements it descends into stay as bare nodes on the way to
// them, and each node is freed as soon as it ends.
struct Stream {
  ElementHandler* handler = nullptr;
  const xmlParserCtxt* document = nullptr;  // the document's own parse (entities get others)
  xmlSAXHandler builder{};     // libxml2's tree builders, which the callbacks below forward to
  xmlNodePtr open = nullptr;   // the innermost element descended into; null at the document
  int depth = 0;               // the depth of `open`
  xmlNodePtr taken = nullptr;  // the element being built whole, while it is
  int skipped = 0;             // how many elements deep the parser is inside a skipped one
  std::exception_ptr failure;  // what the handler threw; the parser stops there
};

// The reading under way on this thread. A thread-local rather than the parser context's user
// data, because libxml2 parses an entity's content with a context of its own.
thread_local Stream* current = nullptr;

// True when the parser is building what the Document would hold as it is: the inside of a taken
// element, or the content of an entity on its first reference (parsed under a node of its own).
bool Building(const Stream& stream, const xmlParserCtxt* context) {
  return stream.taken != nullptr || context->node != stream.open;
}

void Discard(xmlNodePtr node) {
  xmlUnlinkNode(node);
  xmlFreeNode(node);
}

void Fail(Stream& stream, xmlParserCtxtPtr context) {
  stream.failure = std::current_exception();
  xmlStopParser(context);
}

void StartElement(void* ctx, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                  int namespace_count, const xmlChar** namespaces, int attribute_count,
                  int defaulted_count, const xmlChar** attributes) {
  auto* context = static_cast<xmlParserCtxtPtr>(ctx);
  Stream& stream = *current;
  const auto build = [&] {
    stream.builder.startElementNs(ctx, name, prefix, uri, namespace_count, namespaces,
                                  attribute_count, defaulted_count, attributes);
  };
  if (stream.taken != nullptr && context == stream.document) {
    // Inside a taken element only names, texts and structure are read: building the
    // attributes of every field would be most of the work of the record.
    stream.builder.startElementNs(ctx, name, prefix, uri, namespace_count, namespaces, 0, 0,
                                  nullptr);
    return;
  }
  if (Building(stream, context)) {
    build();
    return;
  }
  if (stream.skipped > 0 || stream.failure) {
    ++stream.skipped;
    return;
  }
  build();
  xmlNodePtr element = context->node;
  if (element == stream.open) return;  // out of memory: libxml2 has stopped the parse
  ElementAction action = ElementAction::kSkip;
  try {
    action = stream.handler->Start(stream.depth + 1, NodeAccess::Make(element));
  } catch (...) {
    Fail(stream, context);
  }
  switch (action) {
    case ElementAction::kDescend:
      stream.open = element;
      ++stream.depth;
      break;
    case ElementAction::kTake:
      stream.taken = element;
      break;
    case ElementAction::kSkip:
      stream.builder.endElementNs(ctx, name, prefix, uri);
      Discard(element);
      stream.skipped = 1;
      break;
  }
}

void EndElement(void* ctx, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri) {
  auto* context = static_cast<xmlParserCtxtPtr>(ctx);
  Stream& stream = *current;
  if (stream.taken != nullptr && context->node == stream.taken) {
    stream.builder.endElementNs(ctx, name, prefix, uri);
    xmlNodePtr element = std::exchange(stream.taken, nullptr);
    if (!stream.failure) {
      try {
        stream.handler->Take(stream.depth + 1, NodeAccess::Make(element));
      } catch (...) {
        Fail(stream, context);
      }
    }
    Discard(element);
    return;
  }
  if (Building(stream, context)) {
    stream.builder.endElementNs(ctx, name, prefix, uri);
    return;
  }
  if (stream.skipped > 0) {
    --stream.skipped;
    return;
  }
  stream.builder.endElementNs(ctx, name, prefix, uri);
  xmlNodePtr element = std::exchange(stream.open, context->node);
  --stream.depth;
  Discard(element);
}

// Text, comments and the rest count only inside a taken element (or an entity's content).
void Characters(void* ctx, const xmlChar* text, int length) {
  Stream& stream = *current;
  if (Building(stream, static_cast<xmlParserCtxtPtr>(ctx))) {
    stream.builder.characters(ctx, text, length);
  }
}
void Blanks(void* ctx, const xmlChar* text, int length) {
  Stream& stream = *current;
  if (Building(stream, static_cast<xmlParserCtxtPtr>(ctx))) {
    stream.builder.ignorableWhitespace(ctx, text, length);
  }
}
void CData(void* ctx, const xmlChar* text, int length) {
  Stream& stream = *current;
  if (Building(stream, static_cast<xmlParserCtxtPtr>(ctx))) {
    stream.builder.cdataBlock(ctx, text, length);
  }
}
void Reference(void* ctx, const xmlChar* name) {
  Stream& stream = *current;
  if (Building(stream, static_cast<xmlParserCtxtPtr>(ctx))) stream.builder.reference(ctx, name);
}
void Comment(void* ctx, const xmlChar* text) {
  Stream& stream = *current;
  if (Building(stream, static_cast<xmlParserCtxtPtr>(ctx))) stream.builder.comment(ctx, text);
}
void Instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  Stream& stream = *current;
  if (Building(stream, static_cast<xmlParserCtxtPtr>(ctx))) {
    stream.builder.processingInstruction(ctx, target, data);
  }
}

void Run(ParseSource& source, const std::string& shown_path, ElementHandler& handler) {
  InitLibxml();
  Stream stream;
  stream.handler = &handler;
  Stream* const outer = std::exchange(current, &stream);
  struct Restore {
    Stream* outer;
    ~Restore() { current = outer; }
  } restore{outer};
  const auto prepare = [&stream](xmlParserCtxt& context) {
    xmlSAXHandler& sax = *context.sax;
    stream.document = &context;
    stream.builder = sax;
    sax.startElementNs = StartElement;
    sax.endElementNs = EndElement;
    sax.characters = Characters;
    sax.ignorableWhitespace = Blanks;
    sax.cdataBlock = CData;
    sax.reference = Reference;
    sax.comment = Comment;
    sax.processingInstruction = Instruction;
  };
  try {
    DocPtr rest = ParseToDoc(source, shown_path, prepare);
  } catch (...) {
    // The handler's own failure is what stopped the parse.
    if (stream.failure) std::rethrow_exception(stream.failure);
    throw;
  }
  if (stream.failure) std::rethrow_exception(stream.failure);
}

void Walk(xmlNodePtr parent, int depth, ElementHandler& handler) {
  for (xmlNodePtr child = parent->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    switch (handler.Start(depth, NodeAccess::Make(child))) {
      case ElementAction::kDescend:
        Walk(child, depth + 1, handler);
        break;
      case ElementAction::kTake:
        handler.Take(depth, NodeAccess::Make(child));
        break;
      case ElementAction::kSkip:
        break;
    }
  }
}

}  // namespace

void StreamFile(const std::filesystem::path& file, const std::string& shown_path,
                ElementHandler& handler, const ReadProgress& progress) {
  os::File input;
  try {
    input = os::File::Open(file, os::FileAccess::kRead, shown_path);
  } catch (const os::FileError& error) {
    throw Error("No se puede leer el archivo " + shown_path + ": " +
                DescribeSystemError(error.reason()));
  }
  ParseSource source;
  source.file = &input;
  if (progress) {
    const std::uint64_t size = input.Size();
    // Nothing may be thrown through the parser: a progress report that fails is not shown.
    source.on_read = [&progress, size](std::uint64_t read) {
      try {
        progress(read, size);
      } catch (...) {
      }
    };
  }
  Run(source, shown_path, handler);
}

void StreamBytes(std::string_view bytes, const std::string& shown_path, ElementHandler& handler) {
  ParseSource source;
  source.bytes = bytes;
  Run(source, shown_path, handler);
}

void WalkDocument(const Document& document, ElementHandler& handler) {
  xmlNodePtr root = NodeAccess::Raw(document.DocumentElement());
  if (root == nullptr) return;
  Walk(reinterpret_cast<xmlNodePtr>(root->doc), 1, handler);
}

}  // namespace orvida::xml
