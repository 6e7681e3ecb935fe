#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/xml/xml_document.h"

namespace orvida::xml {

// What a streamed reading does with an element it meets.
enum class ElementAction {
  kDescend,  // look at its child elements one by one (its own text is not kept)
  kTake,     // build it whole and hand it over when it ends
  kSkip,     // pass over it and everything inside it
};

// The reader's side of a streamed reading: it decides, element by element, what is kept.
class ElementHandler {
 public:
  virtual ~ElementHandler() = default;
  // An element starts: the root at depth 1, then the child elements of every element the
  // handler descended into. `element` shows its name and attributes, not its content; it is
  // valid during the call only.
  virtual ElementAction Start(int depth, Node element) = 0;
  // An element the handler took has ended: `element` holds everything inside it, as a loaded
  // Document would (the same texts, the same blanks dropped), except that the elements inside
  // it come without their attributes; valid during the call only.
  virtual void Take(int depth, Node element) = 0;
};

// How far a file has been read: bytes handed to the parser, and the file's size.
using ReadProgress = std::function<void(std::uint64_t read, std::uint64_t size)>;

// Reads `file` in one pass, as Document::Load parses it (the same safety, the same errors naming
// `shown_path`, the line and the column), but keeps only the elements `handler` takes, one at a
// time: memory grows with what the handler keeps, not with the file. Element children of a node
// reached through an entity reference are not met, as a loaded Document does not show them as
// children either. An exception from `handler` stops the reading and comes out as it is.
void StreamFile(const std::filesystem::path& file, const std::string& shown_path,
                ElementHandler& handler, const ReadProgress& progress = {});
// The same for bytes already in memory (tests, fuzzing).
void StreamBytes(std::string_view bytes, const std::string& shown_path, ElementHandler& handler);
// The same decisions over a document already loaded: `handler` meets the same elements, in the
// same order, as a streamed reading of the file it came from.
void WalkDocument(const Document& document, ElementHandler& handler);

}  // namespace orvida::xml
