#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/xml/xml_document.h"

namespace orvida::xml {

// Writes an XML document to a file element by element, as Document::Save would write the same
// tree, without holding the tree: the declaration and the nodes outside the root of `frame`,
// then the root element written through this writer as the document's last node, indented two
// blanks a level. The file is written in the frame's encoding (UTF-8, declared explicitly, when
// it names none); characters that encoding lacks become character references. An element holds
// either child elements or one text, which is all the documents this program writes need.
//
// The bytes go to a temporary file beside `file`, which Finish renames over it: a writer dropped
// before Finish (an error, a stop) leaves an earlier file untouched and removes the temporary.
// Failures are Errors "No se puede escribir el archivo <shown_path>: <motivo>".
class DocumentWriter {
 public:
  DocumentWriter(const std::filesystem::path& file, const std::string& shown_path,
                 const DocumentFrame& frame);
  ~DocumentWriter();
  DocumentWriter(const DocumentWriter&) = delete;
  DocumentWriter& operator=(const DocumentWriter&) = delete;

  // Opens an element inside the one open (the root when none is).
  void StartElement(std::string_view name);
  // An attribute of the element just opened, before its content.
  void Attribute(std::string_view name, std::string_view value);
  // The text of the element just opened, in UTF-8 (escaped as needed); an empty text leaves the
  // element empty.
  void Text(std::string_view text);
  // Closes the element opened last.
  void EndElement();

  // Writes the end of the document and puts it in place of `file`. Every element must be closed.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orvida::xml
