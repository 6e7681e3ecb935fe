#pragma once

// What the component's own files share about parsing with libxml2. Internal to orvida_xml: it
// names libxml2 types, so no header outside platform/xml includes it.

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/os/files.h"
#include "platform/xml/xml_document.h"

namespace orvida::xml {

// A named deleter: a lambda's type would give every function that names DocPtr internal linkage.
struct FreeDoc {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, FreeDoc>;

// Sets libxml2 up once per process: its globals, and an entity loader that refuses everything.
void InitLibxml();

// Where a parse takes its bytes from: a file, read as the parser asks for more, or bytes
// already in memory. A read error is kept so that it can be reported with its reason instead
// of libxml2's generic one.
struct ParseSource {
  const os::File* file = nullptr;
  std::uint64_t offset = 0;
  std::string_view bytes;
  std::error_code read_error;
  // Told how many bytes of the file have been handed to the parser, after every read.
  std::function<void(std::uint64_t)> on_read;

  // The first `count` bytes, for the checks made before parsing. A read error here is left for
  // the parse to meet and report.
  std::string Head(std::size_t count) const;

  static int Read(void* context, char* buffer, int length);
};

// Parses everything `source` gives into a new document, or throws an Error naming the file, the
// line and column and libxml2's reason. A document that declares an external entity is refused.
// `prepare`, when given, sees the parser context once its options are set and before anything
// is parsed (a streaming reader puts its callbacks in then).
DocPtr ParseToDoc(ParseSource& source, const std::string& shown_path,
                  const std::function<void(xmlParserCtxt&)>& prepare = {});

// A Node is an xmlNode seen from outside the component.
struct NodeAccess {
  static xmlNodePtr Raw(Node node) { return reinterpret_cast<xmlNodePtr>(node.node_); }
  static Node Make(xmlNodePtr node) { return Node(reinterpret_cast<NodeHandle*>(node)); }
};

}  // namespace orvida::xml
