#include "platform/xml/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlstring.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "platform/os/error.h"
#include "platform/os/files.h"
#include "platform/xml/encodings.h"
#include "platform/xml/libxml_parse.h"

namespace orvida::xml {
namespace {

using XmlCharPtr = std::unique_ptr<xmlChar, decltype([](xmlChar* p) { xmlFree(p); })>;
using XPathContextPtr =
    std::unique_ptr<xmlXPathContext,
                    decltype([](xmlXPathContextPtr p) { xmlXPathFreeContext(p); })>;
using XPathObjectPtr =
    std::unique_ptr<xmlXPathObject, decltype([](xmlXPathObjectPtr p) { xmlXPathFreeObject(p); })>;
using ParserContextPtr =
    std::unique_ptr<xmlParserCtxt, decltype([](xmlParserCtxtPtr p) { xmlFreeParserCtxt(p); })>;

const xmlChar* Bad(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}
const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// No document this program reads may make the parser fetch anything: not a DTD, not an
// external entity, not over the network nor from the local disk.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  return nullptr;
}

// One error reported by libxml2, kept while the operation that caused it runs.
struct CollectedError {
  int code = 0;  // libxml2's xmlParserErrors
  int level = 0;
  int line = 0;
  int column = 0;
  std::string message;
};

// The message without its trailing line break; libxml2 sometimes spreads one reason over
// several lines, which a one-line report joins with blanks.
std::string CleanMessage(const char* message) {
  std::string text = message != nullptr ? message : "";
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What a user can act on for libxml2's most common parse errors, in Spanish; empty for the
// others, whose English text then stands alone. Some codes cover several faults, which
// libxml2's own text tells apart.
std::string_view SpanishParseReason(int code, std::string_view message) {
  const auto says = [message](std::string_view text) {
    return message.find(text) != std::string_view::npos;
  };
  switch (code) {
    case XML_ERR_DOCUMENT_EMPTY:
      return "el documento está vacío o no tiene elemento raíz";
    case XML_ERR_TAG_NAME_MISMATCH:
      return "una etiqueta de cierre no corresponde a la última etiqueta abierta";
    case XML_ERR_TAG_NOT_FINISHED:
      return "el documento termina antes de cerrar sus elementos (puede estar cortado)";
    case XML_ERR_GT_REQUIRED:
      return "una etiqueta de apertura no termina en '>' (o el documento se corta en ella)";
    case XML_ERR_DOCUMENT_END:
      return "hay contenido después del final del elemento raíz, que debe ser uno solo";
    case XML_ERR_NAME_REQUIRED:
      if (says("EntityRef")) return "un '&' suelto en el texto, que se escribe &amp;";
      if (says("StartTag")) return "un '<' suelto en el texto, que se escribe &lt;";
      return {};
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
      return "un '&' suelto en el texto, que se escribe &amp;, o una referencia sin su ';'";
    case XML_ERR_UNDECLARED_ENTITY:
      return "una referencia a una entidad no declarada; un '&' suelto se escribe &amp;";
    case XML_ERR_LT_IN_ATTRIBUTE:
      return "un '<' suelto en el valor de un atributo, que se escribe &lt;";
    case XML_ERR_INVALID_CHAR:
      if (says("UTF-8")) {
        return "el texto no está en la codificación que el documento declara, o en UTF-8 si "
               "no declara ninguna";
      }
      return "un carácter que XML no admite";
    case XML_ERR_INVALID_ENCODING:
    case XML_I18N_CONV_FAILED:
      return "el texto no está en la codificación que el documento declara";
    case XML_ERR_UNSUPPORTED_ENCODING:
      return "el documento declara una codificación desconocida";
    default:
      return {};
  }
}

class ErrorCollector {
 public:
  static void Handle(void* self, xmlErrorPtr error) {
    if (self == nullptr || error == nullptr) return;
    auto* collector = static_cast<ErrorCollector*>(self);
    collector->errors_.push_back(
        {error->code, error->level, error->line, error->int2, CleanMessage(error->message)});
  }

  // The error that explains the failure: the first fatal one, else the first error, else the
  // first warning.
  const CollectedError* Reason() const {
    for (int level : {XML_ERR_FATAL, XML_ERR_ERROR, XML_ERR_WARNING}) {
      for (const CollectedError& error : errors_) {
        if (error.level == level) return &error;
      }
    }
    return nullptr;
  }

 private:
  std::vector<CollectedError> errors_;
};

// Routes libxml2's errors on this thread to `collector` (so nothing is printed on stderr)
// while it lives, and puts the previous handler back afterwards. libxml2 keeps the handler
// per thread, so parses on different threads do not see each other's errors.
class ErrorCapture {
 public:
  explicit ErrorCapture(ErrorCollector* collector)
      : previous_handler_(xmlStructuredError), previous_context_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(collector, ErrorCollector::Handle);
  }
  ~ErrorCapture() { xmlSetStructuredErrorFunc(previous_context_, previous_handler_); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

 private:
  xmlStructuredErrorFunc previous_handler_;
  void* previous_context_;
};

// Whitespace-only text that libxml2 takes for indentation between elements is not kept: in a
// large document those nodes alone take more memory than the whole file. It is kept where it
// may separate two pieces of one text, in an element whose first or latest child is text,
// CDATA, an entity reference, a comment or a processing instruction
// ("<dato><![CDATA[a]]> <![CDATA[b]]></dato>" reads "a b").
void KeepBlanksBetweenTexts(void* context, const xmlChar* characters, int length) {
  const xmlNode* parent = static_cast<xmlParserCtxtPtr>(context)->node;
  if (parent == nullptr || parent->children == nullptr) return;
  if (parent->children->type != XML_ELEMENT_NODE || parent->last->type != XML_ELEMENT_NODE) {
    xmlSAX2Characters(context, characters, length);
  }
}

// The first external general entity the document's internal subset declares, if any.
const xmlEntity* FirstExternalEntity(xmlDocPtr doc) {
  if (doc->intSubset == nullptr || doc->intSubset->entities == nullptr) return nullptr;
  const xmlEntity* found = nullptr;
  xmlHashScan(
      static_cast<xmlHashTablePtr>(doc->intSubset->entities),
      [](void* payload, void* data, const xmlChar*) {
        auto* entity = static_cast<const xmlEntity*>(payload);
        auto* first = static_cast<const xmlEntity**>(data);
        if (*first == nullptr && (entity->etype == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                                  entity->etype == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY)) {
          *first = entity;
        }
      },
      &found);
  return found;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string NodeLabel(const xmlNode* node) {
  if (node == nullptr) return "(ninguno)";
  if (node->type == XML_DOCUMENT_NODE) return "el documento";
  if (node->name == nullptr) return "(sin nombre)";
  return Chars(node->name);
}

// True when `ancestor` is `node` or one of its ancestors.
bool IsSelfOrAncestor(const xmlNode* ancestor, const xmlNode* node) {
  for (const xmlNode* n = node; n != nullptr; n = n->parent) {
    if (n == ancestor) return true;
  }
  return false;
}

// The text as XML 1.0 can carry it. libxml2 would write control characters as they are and
// so produce a file no parser accepts; each character XML 1.0 forbids (the C0 controls other
// than tab, line feed and carriage return, U+FFFE and U+FFFF) becomes '?', as a character the
// target code page lacks does. Text that is not UTF-8 is a fault of the caller.
std::string XmlText(std::string_view text, const std::string& what) {
  std::string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(result[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') result[i] = '?';
    if (c == 0xEF && i + 2 < result.size() && static_cast<unsigned char>(result[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(result[i + 2]) & 0xFE) == 0xBE) {
      result.replace(i, 3, "?");
    }
  }
  if (result.size() > INT_MAX || xmlCheckUTF8(BAD_CAST result.c_str()) == 0) {
    throw Error("El texto de " + what + " no es UTF-8 válido");
  }
  return result;
}

// While a document's frame is read, everything inside its root element is parsed and checked
// but never kept: each callback that would build a node passes it on only outside the root. The
// depth of the element being parsed lives in the parser's private pointer, which libxml2 also
// hands to the parser it starts for an entity's content.
struct RootContentSkip {
  int depth = 0;
  xmlSAXHandler original{};

  static RootContentSkip& Of(void* context) {
    return *static_cast<RootContentSkip*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  }
  static bool Outside(void* context) { return Of(context).depth == 0; }

  void Install(xmlParserCtxtPtr context) {
    original = *context->sax;
    context->_private = this;
    xmlSAXHandler& sax = *context->sax;
    sax.startElementNs = [](void* ctx, const xmlChar* localname, const xmlChar* prefix,
                            const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                            int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
      RootContentSkip& skip = Of(ctx);
      if (skip.depth++ == 0) {
        skip.original.startElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces,
                                     nb_attributes, nb_defaulted, attributes);
      }
    };
    sax.endElementNs = [](void* ctx, const xmlChar* localname, const xmlChar* prefix,
                          const xmlChar* uri) {
      RootContentSkip& skip = Of(ctx);
      if (--skip.depth == 0) skip.original.endElementNs(ctx, localname, prefix, uri);
    };
    sax.characters = [](void* ctx, const xmlChar* text, int length) {
      if (Outside(ctx)) Of(ctx).original.characters(ctx, text, length);
    };
    sax.ignorableWhitespace = [](void* ctx, const xmlChar* text, int length) {
      if (Outside(ctx)) Of(ctx).original.ignorableWhitespace(ctx, text, length);
    };
    sax.cdataBlock = [](void* ctx, const xmlChar* text, int length) {
      if (Outside(ctx)) Of(ctx).original.cdataBlock(ctx, text, length);
    };
    sax.comment = [](void* ctx, const xmlChar* text) {
      if (Outside(ctx)) Of(ctx).original.comment(ctx, text);
    };
    sax.processingInstruction = [](void* ctx, const xmlChar* target, const xmlChar* data) {
      if (Outside(ctx)) Of(ctx).original.processingInstruction(ctx, target, data);
    };
    sax.reference = [](void* ctx, const xmlChar* name) {
      if (Outside(ctx)) Of(ctx).original.reference(ctx, name);
    };
  }
};

}  // namespace

void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(RefuseExternalEntity);
    RegisterEncodings();
  });
}

std::string ParseSource::Head(std::size_t count) const {
  if (file == nullptr) return std::string(bytes.substr(0, count));
  std::string head(count, '\0');
  try {
    head.resize(file->ReadInto(0, head.data(), count));
  } catch (const os::FileError&) {
    head.clear();
  }
  return head;
}

int ParseSource::Read(void* context, char* buffer, int length) {
  auto* source = static_cast<ParseSource*>(context);
  if (length <= 0) return 0;
  if (source->file == nullptr) {
    const std::size_t count = std::min(source->bytes.size(), static_cast<std::size_t>(length));
    std::memcpy(buffer, source->bytes.data(), count);
    source->bytes.remove_prefix(count);
    return static_cast<int>(count);
  }
  // Nothing may be thrown through the parser.
  try {
    const std::size_t count =
        source->file->ReadInto(source->offset, buffer, static_cast<std::size_t>(length));
    source->offset += count;
    if (source->on_read) source->on_read(source->offset);
    return static_cast<int>(count);
  } catch (const os::FileError& error) {
    source->read_error = error.reason();
    return -1;
  }
}

DocPtr ParseToDoc(ParseSource& source, const std::string& shown_path,
                  const std::function<void(xmlParserCtxt&)>& prepare) {
  const std::string invalid = "El archivo " + shown_path + " no es un documento XML válido";
  CheckDocumentEncoding(source.Head(kEncodingCheckBytes), shown_path);
  ErrorCollector collector;
  DocPtr doc;
  {
    ErrorCapture capture(&collector);
    ParserContextPtr context(xmlCreateIOParserCtxt(nullptr, nullptr, ParseSource::Read, nullptr,
                                                   &source, XML_CHAR_ENCODING_NONE));
    if (!context) throw Error(invalid + ": falta memoria para leerlo");
    // NONET: nothing is fetched. Entities are not substituted (no NOENT), no DTD is loaded or
    // applied, and libxml2's limits on nesting depth and entity expansion stay on (no HUGE).
    // COMPACT keeps short texts inside their nodes; NOBLANKS, with the callback below, drops
    // the indentation between elements. Field values keep their text; only a blank standing
    // alone between two child elements of a field ("<i>a</i> <i>b</i>", markup the exchange
    // documents do not use) is dropped with the indentation.
    xmlCtxtUseOptions(context.get(), XML_PARSE_NONET | XML_PARSE_COMPACT | XML_PARSE_NOBLANKS);
    context->sax->ignorableWhitespace = KeepBlanksBetweenTexts;
    if (prepare) prepare(*context);
    xmlParseDocument(context.get());
    DocPtr parsed(context->myDoc);
    context->myDoc = nullptr;
    if (context->wellFormed != 0 && !source.read_error) doc = std::move(parsed);
  }
  if (source.read_error) {
    throw Error("No se puede leer el archivo " + shown_path + ": " +
                DescribeSystemError(source.read_error));
  }
  if (doc == nullptr) {
    const CollectedError* reason = collector.Reason();
    if (reason == nullptr) throw Error(invalid + ": libxml2 no indicó el motivo");
    std::string where;
    if (reason->line > 0) {
      where = " (línea " + std::to_string(reason->line) + ", columna " +
              std::to_string(reason->column) + ")";
    }
    const std::string_view spanish = SpanishParseReason(reason->code, reason->message);
    // libxml2's own text stays: it names the tag or the bytes at fault.
    throw Error(invalid + where + ": " +
                (spanish.empty() ? reason->message
                                 : std::string(spanish) + " (libxml2: " + reason->message + ")"));
  }
  // The parser leaves an external entity unread, so its references would read as empty text
  // and data would vanish without a word; a document that declares one is refused instead.
  if (const xmlEntity* entity = FirstExternalEntity(doc.get()); entity != nullptr) {
    throw Error("El archivo " + shown_path + " declara la entidad externa '" + Chars(entity->name) +
                "' (" + (entity->SystemID != nullptr ? Chars(entity->SystemID) : "") +
                "); por seguridad no se leen entidades externas");
  }
  return doc;
}

namespace {

// The frame of a parsed document: each node outside the root serialised as the whole
// document's save writes it, in UTF-8.
DocumentFrame FrameOf(xmlDocPtr doc) {
  DocumentFrame frame;
  if (doc->version != nullptr) frame.version = Chars(doc->version);
  if (doc->encoding != nullptr) frame.encoding = Chars(doc->encoding);
  frame.standalone = doc->standalone;
  // The whole document's save declares its encoding on the document while it writes, which
  // decides how an attribute default of the document type writes non-ASCII characters.
  const xmlChar* declared = doc->encoding;
  doc->encoding = BAD_CAST "UTF-8";
  for (xmlNodePtr child = doc->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) continue;
    xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
    if (buffer == nullptr) break;
    xmlNodeDumpOutput(buffer, doc, child, 0, 1, "UTF-8");
    xmlOutputBufferFlush(buffer);
    frame.outside_root.emplace_back(Chars(xmlOutputBufferGetContent(buffer)),
                                    xmlOutputBufferGetSize(buffer));
    xmlOutputBufferClose(buffer);
  }
  doc->encoding = declared;
  return frame;
}

}  // namespace

DocumentFrame ReadDocumentFrame(const std::filesystem::path& file, const std::string& shown_path) {
  InitLibxml();
  os::File input;
  try {
    input = os::File::Open(file, os::FileAccess::kRead, shown_path);
  } catch (const os::FileError& error) {
    throw Error("No se puede leer el archivo " + shown_path + ": " +
                DescribeSystemError(error.reason()));
  }
  ParseSource source;
  source.file = &input;
  RootContentSkip skip;
  DocPtr doc =
      ParseToDoc(source, shown_path, [&](xmlParserCtxt& context) { skip.Install(&context); });
  return FrameOf(doc.get());
}

DocumentFrame ParseDocumentFrame(std::string_view bytes, const std::string& shown_path) {
  InitLibxml();
  ParseSource source;
  source.bytes = bytes;
  RootContentSkip skip;
  DocPtr doc =
      ParseToDoc(source, shown_path, [&](xmlParserCtxt& context) { skip.Install(&context); });
  return FrameOf(doc.get());
}

// ---------------------------------------------------------------------------------------------
// Node

namespace {

xmlNodePtr Raw(Node node) { return NodeAccess::Raw(node); }
Node MakeNode(xmlNodePtr node) { return NodeAccess::Make(node); }
Node MakeNode(xmlDocPtr doc) { return NodeAccess::Make(reinterpret_cast<xmlNodePtr>(doc)); }

}  // namespace

std::string Node::Name() const {
  const xmlNode* node = Raw(*this);
  if (node == nullptr || node->name == nullptr) return {};
  return Chars(node->name);
}

bool Node::Is(std::string_view name) const {
  const xmlNode* node = Raw(*this);
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
         node->name != nullptr && name == Chars(node->name);
}

namespace {

std::string_view TrimmedXmlSpace(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string Node::Text() const {
  std::string text;
  AppendText(text);
  return text;
}

void Node::AppendText(std::string& out) const {
  xmlNodePtr node = Raw(*this);
  if (node == nullptr) return;
  const xmlNode* only = node->children;
  if (node->type == XML_ELEMENT_NODE && only != nullptr && only->next == nullptr &&
      only->type == XML_TEXT_NODE) {
    // What xmlNodeGetContent would copy out: the one text's own bytes.
    if (only->content != nullptr) out += TrimmedXmlSpace(Chars(only->content));
    return;
  }
  XmlCharPtr content(xmlNodeGetContent(node));
  if (content) out += TrimmedXmlSpace(Chars(content.get()));
}

std::string Node::Attribute(std::string_view name) const {
  xmlNodePtr node = Raw(*this);
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return {};
  XmlCharPtr value(xmlGetNoNsProp(node, Bad(std::string(name))));
  return value ? std::string(Chars(value.get())) : std::string();
}

std::vector<Node> Node::ChildElements(std::string_view name) const {
  std::vector<Node> children;
  for (Node child = FirstChildElement(name); child; child = child.NextSiblingElement(name)) {
    children.push_back(child);
  }
  return children;
}

namespace {

// The first of `node` and its following siblings that is an element called `name` in no
// namespace (what the XPath step `name` matches).
Node ElementFrom(xmlNodePtr node, std::string_view name) {
  for (; node != nullptr; node = node->next) {
    if (MakeNode(node).Is(name)) return MakeNode(node);
  }
  return {};
}

}  // namespace

Node Node::FirstChildElement(std::string_view name) const {
  xmlNodePtr node = Raw(*this);
  return node == nullptr ? Node() : ElementFrom(node->children, name);
}

Node Node::NextSiblingElement(std::string_view name) const {
  xmlNodePtr node = Raw(*this);
  return node == nullptr ? Node() : ElementFrom(node->next, name);
}

// ---------------------------------------------------------------------------------------------
// Document

struct Document::Impl {
  xmlDocPtr doc = nullptr;
  // Nodes this document handed out that may stand outside its tree: created elements and
  // removed nodes (and the text a SetText replaced). Handles to them stay valid until the
  // document goes; then those still detached are freed with their subtrees.
  std::vector<xmlNodePtr> loose;

  explicit Impl(xmlDocPtr d) : doc(d) {}
  ~Impl() {
    std::unordered_set<xmlNodePtr> seen;
    std::vector<xmlNodePtr> detached;
    // Decide every node before freeing any: a detached subtree may contain other listed nodes.
    for (xmlNodePtr node : loose) {
      if (seen.insert(node).second && node->parent == nullptr) detached.push_back(node);
    }
    // Free before the document: their names may live in the document's dictionary.
    for (xmlNodePtr node : detached) xmlFreeNode(node);
    if (doc != nullptr) xmlFreeDoc(doc);
  }
};

Document::Document() {
  InitLibxml();
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  if (doc == nullptr) throw Error("No se puede crear el documento XML: falta memoria");
  impl_ = std::make_unique<Impl>(doc);
}

Document::~Document() = default;
Document::Document(Document&& other) noexcept = default;
Document& Document::operator=(Document&& other) noexcept = default;

Document Document::Load(const std::filesystem::path& file, const std::string& shown_path) {
  InitLibxml();
  os::File input;
  try {
    input = os::File::Open(file, os::FileAccess::kRead, shown_path);
  } catch (const os::FileError& error) {
    throw Error("No se puede leer el archivo " + shown_path + ": " +
                DescribeSystemError(error.reason()));
  }
  // Parsed as it is read: the file's bytes are never all in memory beside the tree.
  ParseSource source;
  source.file = &input;
  DocPtr doc = ParseToDoc(source, shown_path);
  Document document;
  document.impl_ = std::make_unique<Impl>(doc.get());
  static_cast<void>(doc.release());  // the document owns it now
  return document;
}

Document Document::Parse(std::string_view bytes, const std::string& shown_path) {
  InitLibxml();
  ParseSource source;
  source.bytes = bytes;
  DocPtr doc = ParseToDoc(source, shown_path);
  Document document;
  document.impl_ = std::make_unique<Impl>(doc.get());
  static_cast<void>(doc.release());  // the document owns it now
  return document;
}

bool Document::IsEmpty() const { return impl_->doc->children == nullptr; }

std::string Document::Encoding() const {
  return impl_->doc->encoding != nullptr ? Chars(impl_->doc->encoding) : std::string();
}

NodeList Document::SelectNodes(std::string_view xpath) const {
  return SelectNodes(MakeNode(impl_->doc), xpath);
}

NodeList Document::SelectNodes(Node context, std::string_view xpath) const {
  if (context.IsNull()) context = MakeNode(impl_->doc);
  const std::string expression(xpath);
  auto invalid = [&](const std::string& reason) {
    return Error("La expresión XPath '" + expression + "' no es válida: " + reason);
  };
  ErrorCollector collector;
  ErrorCapture capture(&collector);
  XPathContextPtr xpath_context(xmlXPathNewContext(impl_->doc));
  if (!xpath_context) throw Error("No se puede evaluar la expresión XPath: falta memoria");
  xpath_context->node = Raw(context);
  xpath_context->error = ErrorCollector::Handle;
  xpath_context->userData = &collector;
  XPathObjectPtr result(xmlXPathEvalExpression(Bad(expression), xpath_context.get()));
  if (!result) {
    const CollectedError* reason = collector.Reason();
    throw invalid(reason != nullptr ? reason->message : "libxml2 no indicó el motivo");
  }
  if (result->type != XPATH_NODESET) throw invalid("no selecciona nodos");
  std::vector<Node> nodes;
  if (xmlNodeSetPtr set = result->nodesetval; set != nullptr) {
    nodes.reserve(static_cast<std::size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
      // Namespace nodes are copies owned by the result; they are not part of the tree.
      if (set->nodeTab[i]->type == XML_NAMESPACE_DECL) continue;
      nodes.push_back(MakeNode(set->nodeTab[i]));
    }
  }
  return NodeList(std::move(nodes));
}

Node Document::SelectSingleNode(std::string_view xpath) const { return SelectNodes(xpath).item(0); }

Node Document::SelectSingleNode(Node context, std::string_view xpath) const {
  return SelectNodes(context, xpath).item(0);
}

Node Document::DocumentElement() const { return MakeNode(xmlDocGetRootElement(impl_->doc)); }

Node Document::CreateElement(std::string_view name) {
  const std::string element_name(name);
  if (xmlValidateName(Bad(element_name), 0) != 0) {
    throw Error("'" + element_name + "' no es un nombre de elemento XML válido");
  }
  xmlNodePtr node = xmlNewDocNode(impl_->doc, nullptr, Bad(element_name), nullptr);
  if (node == nullptr) throw Error("No se puede crear el elemento " + element_name);
  impl_->loose.push_back(node);
  return MakeNode(node);
}

void Document::SetAttribute(Node element, std::string_view name, std::string_view value) {
  if (element.IsNull() || Raw(element)->type != XML_ELEMENT_NODE) {
    throw Error("No se puede poner el atributo " + std::string(name) +
                ": el nodo no es un elemento");
  }
  const std::string attribute_name(name);
  if (xmlValidateName(Bad(attribute_name), 0) != 0) {
    throw Error("'" + attribute_name + "' no es un nombre de atributo XML válido");
  }
  const std::string xml_value = XmlText(value, "el atributo " + attribute_name);
  // xmlSetProp keeps the value as text (escaped when saved) and replaces an earlier value in
  // place, so attributes stay in the order they were first set.
  if (xmlSetProp(Raw(element), Bad(attribute_name), Bad(xml_value)) == nullptr) {
    throw Error("No se puede poner el atributo " + attribute_name);
  }
}

void Document::SetText(Node element, std::string_view text) {
  if (element.IsNull() || Raw(element)->type != XML_ELEMENT_NODE) {
    throw Error("No se puede poner el texto: el nodo no es un elemento");
  }
  const std::string xml_text = XmlText(text, "el elemento " + element.Name());
  xmlNodePtr node = Raw(element);
  // The old children leave the tree but stay alive: someone may still hold a handle to them.
  while (xmlNodePtr child = node->children) {
    xmlUnlinkNode(child);
    impl_->loose.push_back(child);
  }
  if (xml_text.empty()) return;
  // A text node holds the text as it is; the serializer escapes '<', '&' and '>' when saving
  // (xmlNodeSetContent would instead read "&...;" in the text as entity references).
  xmlNodePtr text_node = xmlNewDocText(impl_->doc, Bad(xml_text));
  if (text_node == nullptr || xmlAddChild(node, text_node) == nullptr) {
    throw Error("No se puede poner el texto del elemento " + element.Name());
  }
}

void Document::AppendChild(Node parent, Node child) {
  if (parent.IsNull() || child.IsNull()) throw Error("No se puede añadir un nodo que no existe");
  xmlNodePtr parent_node = Raw(parent);
  xmlNodePtr child_node = Raw(child);
  if (parent_node->type == XML_DOCUMENT_NODE) {
    AppendToDocument(child);
    return;
  }
  if (parent_node->type != XML_ELEMENT_NODE) {
    throw Error("No se puede añadir " + NodeLabel(child_node) + " a " + NodeLabel(parent_node) +
                ": no es un elemento");
  }
  if (child_node->doc != impl_->doc) {
    throw Error("No se puede añadir " + NodeLabel(child_node) + ": es de otro documento");
  }
  if (IsSelfOrAncestor(child_node, parent_node)) {
    throw Error("No se puede añadir " + NodeLabel(child_node) + " dentro de sí mismo");
  }
  // A node already in a tree moves (xmlAddChild alone would leave it in both places).
  xmlUnlinkNode(child_node);
  if (xmlAddChild(parent_node, child_node) != child_node) {
    // xmlAddChild merges adjacent text nodes and frees the child; only elements come here.
    throw Error("No se puede añadir " + NodeLabel(child_node) + " a " + NodeLabel(parent_node));
  }
}

void Document::AppendToDocument(Node child) {
  if (child.IsNull()) throw Error("No se puede añadir un nodo que no existe");
  xmlNodePtr node = Raw(child);
  if (node->doc != impl_->doc) {
    throw Error("No se puede añadir " + NodeLabel(node) + ": es de otro documento");
  }
  if (node->type == XML_ELEMENT_NODE) {
    xmlNodePtr root = xmlDocGetRootElement(impl_->doc);
    if (root == node) return;
    if (root != nullptr) {
      throw Error("No se puede añadir el elemento " + NodeLabel(node) +
                  " al documento: ya tiene el elemento raíz " + NodeLabel(root));
    }
    xmlUnlinkNode(node);
    // Without a root, xmlDocSetRootElement appends the element after the document's other
    // nodes, so it becomes the last child.
    xmlDocSetRootElement(impl_->doc, node);
    return;
  }
  if (node->type != XML_COMMENT_NODE && node->type != XML_PI_NODE) {
    throw Error("No se puede añadir " + NodeLabel(node) + " al documento");
  }
  xmlUnlinkNode(node);
  xmlAddChild(reinterpret_cast<xmlNodePtr>(impl_->doc), node);
}

void Document::RemoveChild(Node parent, Node child) {
  xmlNodePtr parent_node = parent.IsNull() ? reinterpret_cast<xmlNodePtr>(impl_->doc) : Raw(parent);
  if (child.IsNull()) {
    throw Error("No se puede quitar un nodo de " + NodeLabel(parent_node) + ": el nodo no existe");
  }
  xmlNodePtr child_node = Raw(child);
  if (child_node->parent != parent_node) {
    throw Error("No se puede quitar " + NodeLabel(child_node) + ": no es hijo de " +
                NodeLabel(parent_node));
  }
  xmlUnlinkNode(child_node);
  impl_->loose.push_back(child_node);
}

std::string Document::SaveToString() const {
  // A document that names no encoding is written as UTF-8 and says so: left unnamed, libxml2
  // would write every non-ASCII character as a character reference.
  const std::string encoding = Encoding().empty() ? std::string("UTF-8") : Encoding();
  ErrorCollector collector;
  ErrorCapture capture(&collector);
  xmlChar* memory = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(impl_->doc, &memory, &size, encoding.c_str(), 1);
  XmlCharPtr owned(memory);
  if (memory == nullptr) {
    const CollectedError* reason = collector.Reason();
    throw Error("No se puede escribir el documento en la codificación " + encoding +
                (reason != nullptr ? ": " + reason->message : std::string()));
  }
  return std::string(Chars(memory), static_cast<std::size_t>(size));
}

void Document::Save(const std::filesystem::path& file, const std::string& shown_path) const {
  auto fail = [&](const std::string& reason) {
    return Error("No se puede escribir el archivo " + shown_path + ": " + reason);
  };
  std::string bytes;
  try {
    bytes = SaveToString();
  } catch (const Error& error) {
    throw fail(error.what());
  }

  try {
    os::WriteFileAtomically(file, bytes, shown_path);
  } catch (const os::FileError& error) {
    throw fail(DescribeSystemError(error.reason()));
  }
}

}  // namespace orvida::xml
