#include "platform/xml/xml_writer.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlstring.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "platform/os/error.h"
#include "platform/os/files.h"

namespace orvida::xml {
namespace {

// Escaped text waits here until this much is ready, then goes to the encoder in one piece.
constexpr std::size_t kEncodeChunk = std::size_t{64} << 10;
// Encoded bytes go to the file in pieces this large.
constexpr std::size_t kFileChunk = std::size_t{1} << 20;
// The serializer indents two blanks a level, and no deeper than this many levels.
constexpr std::size_t kMaxIndentLevels = 30;

// The text as XML 1.0 can carry it, as the document component stores it: each character XML 1.0
// forbids (the C0 controls other than tab, line feed and carriage return, U+FFFE and U+FFFF)
// becomes '?'. Text that is not UTF-8 is a fault of the caller.
bool NeedsCleaning(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      return true;
    }
  }
  return false;
}

std::string CleanText(std::string_view text) {
  std::string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    const auto c = static_cast<unsigned char>(result[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') result[i] = '?';
    if (c == 0xEF && i + 2 < result.size() && static_cast<unsigned char>(result[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(result[i + 2]) & 0xFE) == 0xBE) {
      result.replace(i, 3, "?");
    }
  }
  return result;
}

bool IsUtf8(std::string_view text) {
  if (text.size() > INT_MAX) return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::string copy(text);
      return xmlCheckUTF8(BAD_CAST copy.c_str()) != 0;
    }
  }
  return true;
}

// Appends `text` escaped as libxml2's serializer escapes element content when it writes in a
// named encoding.
void AppendEscapedContent(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view replacement;
    switch (text[i]) {
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '&':
        replacement = "&amp;";
        break;
      case '\r':
        replacement = "&#13;";
        break;
      default:
        continue;
    }
    out.append(text.substr(run, i - run));
    out.append(replacement);
    run = i + 1;
  }
  out.append(text.substr(run));
}

// The same for an attribute value, quoted with '"'.
void AppendEscapedAttribute(std::string& out, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view replacement;
    switch (text[i]) {
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '&':
        replacement = "&amp;";
        break;
      case '"':
        replacement = "&quot;";
        break;
      case '\n':
        replacement = "&#10;";
        break;
      case '\r':
        replacement = "&#13;";
        break;
      case '\t':
        replacement = "&#9;";
        break;
      default:
        continue;
    }
    out.append(text.substr(run, i - run));
    out.append(replacement);
    run = i + 1;
  }
  out.append(text.substr(run));
}

// A value of the declaration, quoted as libxml2 quotes it.
void AppendQuoted(std::string& out, std::string_view value) {
  const char quote = value.find('"') != std::string_view::npos ? '\'' : '"';
  out += quote;
  out.append(value);
  out += quote;
}

}  // namespace

struct DocumentWriter::Impl {
  struct OpenElement {
    std::string name;
    bool has_children = false;
    bool has_text = false;
  };

  std::filesystem::path path;
  std::string shown_path;
  std::string encoding;
  // The encoder when the encoding is not UTF-8; UTF-8 text is written as it is.
  xmlOutputBufferPtr encoder = nullptr;
  std::exception_ptr sink_failure;
  std::optional<os::AtomicFile> file;  // created when the first bytes are due
  std::string escaped;                 // UTF-8 waiting for the encoder
  std::string encoded;                 // bytes waiting for the file
  std::vector<OpenElement> open;
  bool start_tag_open = false;  // the last start tag still takes attributes
  bool root_written = false;
  bool finished = false;
  std::vector<std::string> valid_names;

  ~Impl() {
    if (encoder != nullptr) {
      // The file is dropped with its temporary; nothing more may reach it.
      encoder->writecallback = nullptr;
      xmlOutputBufferClose(encoder);
    }
  }

  [[noreturn]] void Fail(const std::string& reason) {
    file.reset();
    throw Error("No se puede escribir el archivo " + shown_path + ": " + reason);
  }

  [[noreturn]] void FailEncoding() {
    Fail("No se puede escribir el documento en la codificación " + encoding);
  }

  void ToFile(std::string_view bytes) {
    try {
      if (!file) file.emplace(path, shown_path);
      file->Append(bytes);
    } catch (const os::FileError& error) {
      Fail(DescribeSystemError(error.reason()));
    }
  }

  void Encoded(std::string_view bytes) {
    encoded.append(bytes);
    if (encoded.size() >= kFileChunk) {
      ToFile(encoded);
      encoded.clear();
    }
  }

  static int WriteEncoded(void* context, const char* bytes, int length) {
    auto* self = static_cast<Impl*>(context);
    // Nothing may be thrown through libxml2: the failure waits until it returns.
    try {
      self->Encoded(std::string_view(bytes, static_cast<std::size_t>(length)));
      return length;
    } catch (...) {
      self->sink_failure = std::current_exception();
      return -1;
    }
  }

  void RethrowSinkFailure() {
    if (sink_failure) std::rethrow_exception(std::exchange(sink_failure, nullptr));
  }

  // Hands what waits to the encoder (or, in UTF-8, on towards the file).
  void Encode() {
    if (escaped.empty()) return;
    if (encoder == nullptr) {
      Encoded(escaped);
    } else {
      const int result =
          xmlOutputBufferWrite(encoder, static_cast<int>(escaped.size()), escaped.data());
      RethrowSinkFailure();
      if (result < 0) FailEncoding();
    }
    escaped.clear();
  }

  void MaybeEncode() {
    if (escaped.size() >= kEncodeChunk) Encode();
  }

  void Indent(std::size_t level) { escaped.append(2 * std::min(level, kMaxIndentLevels), ' '); }

  void RequireName(std::string_view name, const char* what) {
    for (const std::string& known : valid_names) {
      if (known == name) return;
    }
    const std::string text(name);
    if (xmlValidateName(BAD_CAST text.c_str(), 0) != 0) {
      throw Error("'" + text + "' no es un nombre de " + what + " XML válido");
    }
    if (valid_names.size() < 32) valid_names.push_back(text);
  }

  // The text as the document component would keep it, or an Error naming where it goes.
  static std::string_view Clean(std::string_view text, std::string& storage,
                                const std::string& where) {
    if (NeedsCleaning(text)) {
      storage = CleanText(text);
      text = storage;
    }
    if (!IsUtf8(text)) throw Error("El texto de " + where + " no es UTF-8 válido");
    return text;
  }
};

DocumentWriter::DocumentWriter(const std::filesystem::path& file, const std::string& shown_path,
                               const DocumentFrame& frame)
    : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.path = file;
  w.shown_path = shown_path;
  // A document that names no encoding is written as UTF-8 and says so: left unnamed, libxml2
  // would write every non-ASCII character as a character reference.
  w.encoding = frame.encoding.empty() ? std::string("UTF-8") : frame.encoding;
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(w.encoding.c_str());
  if (handler == nullptr) {
    w.Fail("No se puede escribir el documento en la codificación " + w.encoding +
           ": unknown encoding " + w.encoding);
  }
  if (handler->name == nullptr || std::string_view(handler->name) != "UTF-8") {
    w.encoder = xmlOutputBufferCreateIO(Impl::WriteEncoded, nullptr, &w, handler);
    if (w.encoder == nullptr) w.FailEncoding();
    w.RethrowSinkFailure();
  } else {
    xmlCharEncCloseFunc(handler);
  }

  w.escaped += "<?xml version=";
  AppendQuoted(w.escaped, frame.version);
  w.escaped += " encoding=";
  AppendQuoted(w.escaped, w.encoding);
  if (frame.standalone == 0) w.escaped += " standalone=\"no\"";
  if (frame.standalone == 1) w.escaped += " standalone=\"yes\"";
  w.escaped += "?>\n";
  for (const std::string& node : frame.outside_root) {
    w.escaped += node;
    w.escaped += '\n';
  }
}

DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::StartElement(std::string_view name) {
  Impl& w = *impl_;
  if (w.finished || (w.open.empty() && w.root_written)) {
    throw Error("No se puede añadir el elemento " + std::string(name) +
                " al documento: ya tiene el elemento raíz");
  }
  w.RequireName(name, "elemento");
  if (!w.open.empty()) {
    Impl::OpenElement& parent = w.open.back();
    if (parent.has_text) {
      throw Error("No se puede añadir el elemento " + std::string(name) + " a " + parent.name +
                  ": ya tiene texto");
    }
    if (w.start_tag_open) w.escaped += ">\n";
    parent.has_children = true;
  }
  w.Indent(w.open.size());
  w.escaped += '<';
  w.escaped.append(name);
  w.open.push_back({std::string(name)});
  w.start_tag_open = true;
  w.root_written = true;
}

void DocumentWriter::Attribute(std::string_view name, std::string_view value) {
  Impl& w = *impl_;
  if (!w.start_tag_open) {
    throw Error("No se puede poner el atributo " + std::string(name) +
                ": el elemento ya tiene contenido");
  }
  w.RequireName(name, "atributo");
  std::string storage;
  const std::string_view text = Impl::Clean(value, storage, "el atributo " + std::string(name));
  w.escaped += ' ';
  w.escaped.append(name);
  w.escaped += "=\"";
  AppendEscapedAttribute(w.escaped, text);
  w.escaped += '"';
}

void DocumentWriter::Text(std::string_view text) {
  Impl& w = *impl_;
  if (!w.start_tag_open) {
    throw Error("No se puede poner el texto: el elemento ya tiene contenido");
  }
  std::string storage;
  const std::string_view clean = Impl::Clean(text, storage, "el elemento " + w.open.back().name);
  if (clean.empty()) return;
  w.escaped += '>';
  AppendEscapedContent(w.escaped, clean);
  w.start_tag_open = false;
  w.open.back().has_text = true;
}

void DocumentWriter::EndElement() {
  Impl& w = *impl_;
  if (w.open.empty()) throw Error("No se puede cerrar un elemento: no hay ninguno abierto");
  const Impl::OpenElement element = std::move(w.open.back());
  w.open.pop_back();
  if (w.start_tag_open) {
    w.escaped += "/>";
    w.start_tag_open = false;
  } else {
    if (element.has_children) w.Indent(w.open.size());
    w.escaped += "</";
    w.escaped += element.name;
    w.escaped += '>';
  }
  // Every child of an element that holds elements ends its line, and so does every node of the
  // document itself.
  w.escaped += '\n';
  w.MaybeEncode();
}

void DocumentWriter::Finish() {
  Impl& w = *impl_;
  if (!w.open.empty()) {
    throw Error("No se puede terminar el documento: el elemento " + w.open.back().name +
                " sigue abierto");
  }
  w.Encode();
  if (w.encoder != nullptr) {
    const int flushed = xmlOutputBufferFlush(w.encoder);
    w.RethrowSinkFailure();
    if (flushed < 0) w.FailEncoding();
  }
  w.ToFile(w.encoded);
  w.encoded.clear();
  try {
    w.file->Commit();
  } catch (const os::FileError& error) {
    w.Fail(DescribeSystemError(error.reason()));
  }
  w.finished = true;
}

}  // namespace orvida::xml
