#pragma once

// What the exchange-document fuzz target does with an input, shared with the tests that replay
// the corpus and the inputs that once broke the reader: the bytes are parsed, the envelope
// checked and every section read, every value touched. Returns when the reader accepted the
// input or refused it with orvida::Error; anything else escapes.
#include <optional>
#include <string>
#include <string_view>

#include "convert/conversion_run.h"
#include "formats/exchange_document.h"
#include "formats/notices.h"
#include "platform/os/error.h"
#include "platform/xml/xml_document.h"
#include "testing/fuzz_support.h"
#include "timetable/timetable_run.h"

namespace orvida::fuzz {

// Everything the readers of `reads` get from `document`, section by section, as one text: the
// counts, every value and every notice.
inline std::string ReadEverySection(const orvida::formats::ExchangeDocument& document,
                                    const orvida::formats::SectionReads& reads) {
  std::string seen;
  orvida::formats::NoticeList notices;
  for (const orvida::formats::SectionInfo& info : orvida::formats::AllSections()) {
    try {
      const orvida::formats::FieldPositions positions = reads.Of(info.section);
      const orvida::formats::SectionStats stats = document.ReadSection(
          {info.section, positions},
          [&](const orvida::formats::Record& record) {
            seen += std::to_string(record.position()) + ":";
            for (int i = 0; i <= positions.Highest(); ++i) {
              if (!positions.Contains(i)) continue;
              seen += record.Value(i) + "|" + record.Untrimmed(i) + "|";
            }
            seen += "\n";
          },
          notices);
      Require(stats.found == stats.used + stats.skipped, "every record found is used or skipped");
      Require(stats.found == document.RecordCount(info.section), "the count is what is read");
      seen += std::string(info.seq) + " " + std::to_string(stats.found) + " " +
              std::to_string(stats.used) + " " + std::to_string(stats.skipped) + "\n";
    } catch (const orvida::Error& error) {
      seen += error.what();
    }
  }
  for (const orvida::formats::Notice& notice : notices.notices()) {
    seen += orvida::formats::FormatNotice(notice) + "\n";
  }
  return seen;
}

inline void ReadExchangeDocumentInput(std::string_view bytes) {
  using orvida::formats::ExchangeDocument;
  const std::string shown_path = "C:\\datos\\fuzz.xml";

  // What the two runs read, as the batch tool's `secciones` loads it: records of every length
  // meet the same skip rule and field readers as in a real conversion.
  orvida::formats::SectionReads reads = orvida::convert::ConversionReads();
  reads.Add(orvida::timetable::kTimetableReads);

  // The document is read as a stream, as the runs read it, and from its whole tree, as it was
  // read before: the two must accept and refuse the same documents and find the same records.
  std::optional<ExchangeDocument> document;
  std::optional<ExchangeDocument> from_tree;
  std::string refusal;
  try {
    document.emplace(ExchangeDocument::Parse(bytes, shown_path, reads));
  } catch (const orvida::Error& error) {
    refusal = error.what();
  }
  try {
    from_tree.emplace(ExchangeDocument::FromXml(orvida::xml::Document::Parse(bytes, shown_path),
                                                shown_path, reads));
  } catch (const orvida::Error& error) {
    Require(refusal == error.what(), "the stream and the tree refuse a document alike");
  }
  Require(document.has_value() == from_tree.has_value(),
          "the stream and the tree accept the same documents");
  if (!document) {
    Consume(refusal);  // a refusal is a valid outcome
    return;
  }
  // The section readers run whatever the envelope says: a document that fails the check must
  // still not break them.
  std::string envelope;
  std::string tree_envelope;
  try {
    document->RequireEnvelope();
  } catch (const orvida::Error& error) {
    envelope = error.what();
  }
  try {
    from_tree->RequireEnvelope();
  } catch (const orvida::Error& error) {
    tree_envelope = error.what();
  }
  Require(envelope == tree_envelope, "the stream and the tree see the same envelope");
  const std::string seen = ReadEverySection(*document, reads);
  Require(seen == ReadEverySection(*from_tree, reads),
          "the stream and the tree hand out the same records, values and notices");
  Consume(seen);
}

}  // namespace orvida::fuzz
