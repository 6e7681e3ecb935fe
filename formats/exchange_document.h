#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/notices.h"
#include "formats/progress.h"
#include "platform/os/text.h"
#include "platform/xml/xml_document.h"

namespace orvida::formats {

using os::AnsiString;

// The sections of the exchange document that are read.
enum class Section {
  kMaterias,
  kActividades,
  kEmpleados,
  kDependencias,
  kCursosDelCentro,
  kUnidades,
  kTramosHorarios,
  kAnnoAcademico,
};
inline constexpr int kSectionCount = 8;

struct SectionInfo {
  Section section;
  std::string_view seq;         // "MATERIAS" ...
  std::string_view expression;  // /SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="MATERIAS"]/grupo_datos
  int min_fields;               // 2, or 1 for ANNO_ACADEMICO: a record with fewer is skipped
};

// Every section, in the order of the document's description (MATERIAS first, ANNO_ACADEMICO
// last).
const std::vector<SectionInfo>& AllSections();
const SectionInfo& InfoOf(Section section);

// A set of field positions of a record, counted from 0 in the order of its `dato` children.
class FieldPositions {
 public:
  // Positions from 0 to kLimit - 1 can be declared; declaring another one in a constant
  // expression does not compile.
  static constexpr int kLimit = 32;

  constexpr FieldPositions() = default;
  constexpr FieldPositions(std::initializer_list<int> positions) {
    for (int position : positions) {
      if (position < 0 || position >= kLimit) throw std::invalid_argument("field position");
      bits_ |= std::uint32_t{1} << position;
    }
  }

  constexpr bool Contains(int position) const {
    return position >= 0 && position < kLimit && ((bits_ >> position) & 1u) != 0;
  }
  // The highest position of the set; -1 when it is empty.
  constexpr int Highest() const {
    for (int position = kLimit - 1; position >= 0; --position) {
      if (Contains(position)) return position;
    }
    return -1;
  }
  constexpr bool Covers(FieldPositions other) const { return (other.bits_ & ~bits_) == 0; }
  constexpr FieldPositions& operator|=(FieldPositions other) {
    bits_ |= other.bits_;
    return *this;
  }
  constexpr bool operator==(const FieldPositions&) const = default;

 private:
  std::uint32_t bits_ = 0;
};

// What one reader (a step of a run) takes from one section. Each reader declares its reads as
// constants beside its code, and the document is given them all before anything is read.
struct SectionRead {
  Section section;
  FieldPositions positions;
};

// The reads of every reader of a document, combined section by section: the positions the
// document keeps of each record. A record is used only when it reaches the highest position
// kept of its section (and holds the section's minimum of fields).
class SectionReads {
 public:
  constexpr SectionReads() = default;
  constexpr SectionReads(std::initializer_list<SectionRead> reads) { Add(reads); }

  constexpr SectionReads& Add(const SectionRead& read) {
    kept_[static_cast<std::size_t>(read.section)] |= read.positions;
    return *this;
  }
  constexpr SectionReads& Add(std::span<const SectionRead> reads) {
    for (const SectionRead& read : reads) Add(read);
    return *this;
  }
  constexpr SectionReads& Add(std::initializer_list<SectionRead> reads) {
    return Add(std::span<const SectionRead>(reads.begin(), reads.size()));
  }
  constexpr SectionReads& Add(const SectionReads& other) {
    for (std::size_t i = 0; i < kept_.size(); ++i) kept_[i] |= other.kept_[i];
    return *this;
  }

  // The positions kept of `section` (empty when nobody reads it).
  constexpr FieldPositions Of(Section section) const {
    return kept_[static_cast<std::size_t>(section)];
  }
  // The highest position kept of `section`; -1 when nobody reads it.
  constexpr int HighestPosition(Section section) const { return Of(section).Highest(); }

 private:
  std::array<FieldPositions, kSectionCount> kept_{};
};

// One used record of a section: the fields the document keeps of it, of which a reader may take
// those it declared.
class Record {
 public:
  Record(Section section, int position, int field_count, FieldPositions kept,
         FieldPositions readable, std::vector<AnsiString> values, std::vector<AnsiString> untrimmed)
      : section_(section),
        position_(position),
        field_count_(field_count),
        kept_(kept),
        readable_(readable),
        values_(std::move(values)),
        untrimmed_(std::move(untrimmed)) {}

  Section section() const { return section_; }
  // The record's number within its section (duplicate sections counted on), from 1.
  int position() const { return position_; }
  // How many `dato` children the record has in the document.
  int field_count() const { return field_count_; }

  // Field `index`: its text trimmed of every character up to U+0020 at both ends, in
  // Windows-1252 ('?' for characters the code page lacks). Throws Error naming the section and
  // the record when the record has no such field or the reader did not declare it.
  const AnsiString& Value(int index) const;
  // Field `index` as the XML component gives it, before the reader's trimming (the teachers
  // step takes the first character of three such texts). Throws as Value does.
  const AnsiString& Untrimmed(int index) const;

  // The same record for another reader of its section, which may then take the positions it
  // declared. Throws Error when the document did not keep them.
  Record ViewedBy(const SectionRead& read) const;

 private:
  // The document refills one record for each record it hands out.
  friend class ExchangeDocument;
  void RequireReadable(int index) const;

  Section section_;
  int position_;
  int field_count_;
  FieldPositions kept_;
  FieldPositions readable_;
  // Indexed by position up to the highest kept; the positions not kept stay empty.
  std::vector<AnsiString> values_;
  std::vector<AnsiString> untrimmed_;
};

struct SectionStats {
  int found = 0;    // records in the section(s)
  int used = 0;     // handed to the reader
  int skipped = 0;  // too few fields; each reported as a notice
};

// A loaded exchange document and its section readers.
//
// The document is read once, as a stream: of every record of the sections the readers declared
// it keeps the fields they read (and the first, which notices name), as UTF-8 text in one block
// per section, so that its memory grows with what the readers take, not with the file.
class ExchangeDocument {
 public:
  // Reads `file` (messages name it as `shown_path`) for readers that together read `reads`.
  // Throws Error when it is not a well-formed XML document. Does not check the envelope: see
  // RequireEnvelope. `progress`, when given, is told how much of the file has been read, under
  // the step kReadingStep, with the records found so far.
  static ExchangeDocument Load(const std::filesystem::path& file, const std::string& shown_path,
                               const SectionReads& reads, ProgressSink* progress = nullptr);
  // The same for a document already in memory (tests, fuzzing).
  static ExchangeDocument Parse(std::string_view bytes, const std::string& shown_path,
                                const SectionReads& reads);
  // The same for a document already loaded as a tree, which the ExchangeDocument keeps (see xml).
  static ExchangeDocument FromXml(xml::Document document, std::string shown_path,
                                  const SectionReads& reads);

  // Throws Error unless the root element is SERVICIO with a BLOQUE_DATOS child:
  // "El documento no es un documento de intercambio: su elemento raíz es X, no SERVICIO
  // (archivo C:\datos\x.xml)", "... SERVICIO no contiene BLOQUE_DATOS (archivo ...)",
  // "... no tiene elemento raíz (archivo ...)".
  void RequireEnvelope() const;

  // Reads the records of `read.section` in document order (both sections when `seq` occurs
  // twice), for a reader that takes `read.positions` (which the document must have been given).
  // A record with fewer fields than the section's minimum, or without the highest position kept
  // of its section, is skipped and reported to `notices` (kind "registro omitido"); every other
  // record goes to `reader` with its values. A kept field with characters Windows-1252 lacks,
  // stored as '?', is reported once for each such field (kind "carácter sin equivalente"). A
  // ConversionError from `reader` comes out naming the section and the record ("'ABC' no es un
  // valor entero válido (CURSOS_DEL_CENTRO, registro 2)"). The Record handed to `reader` is
  // refilled for the next record: a reader that keeps one keeps a copy.
  SectionStats ReadSection(const SectionRead& read,
                           const std::function<void(const Record&)>& reader,
                           NoticeSink& notices) const;

  // How many records `section` holds (both sections when `seq` occurs twice), used or not.
  int RecordCount(Section section) const;

  const SectionReads& reads() const { return reads_; }
  // The tree given to FromXml; an empty document when the document was read as a stream.
  const xml::Document& xml() const { return document_; }
  xml::Document& xml() { return document_; }
  const std::string& shown_path() const { return shown_path_; }

 private:
  friend class SectionCollector;

  // What the document keeps of one section.
  struct SectionStore {
    struct Entry {
      std::uint32_t field_count;  // `dato` children in the document
      std::size_t first;          // index in `ends` of the record's first kept field
    };
    std::vector<Entry> records;
    std::string text;               // the kept fields' texts, one after another
    std::vector<std::size_t> ends;  // where each kept field's text ends in `text`
  };

  ExchangeDocument(xml::Document document, std::string shown_path, const SectionReads& reads)
      : document_(std::move(document)), shown_path_(std::move(shown_path)), reads_(reads) {}
  // How many fields a record of `section` needs to be used.
  int NeededFields(Section section) const;
  void KeepRecord(Section section, xml::Node record);

  xml::Document document_;
  std::string shown_path_;
  SectionReads reads_;
  bool has_root_ = false;
  std::string root_name_;
  bool has_bloque_datos_ = false;
  std::array<SectionStore, kSectionCount> sections_;
};

// Trims every character up to U+0020 (as a byte: <= 0x20) at both ends.
std::string TrimControl(std::string_view text);

}  // namespace orvida::formats
