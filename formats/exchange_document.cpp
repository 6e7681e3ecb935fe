#include "formats/exchange_document.h"

#include <algorithm>
#include <system_error>

#include "platform/xml/xml_reader.h"

#include "platform/os/error.h"

namespace orvida::formats {
namespace {

constexpr std::string_view kRecordField = "dato";

static_assert(static_cast<int>(Section::kAnnoAcademico) + 1 == kSectionCount,
              "SectionReads keeps one entry per section");

std::vector<SectionInfo> MakeSections() {
  // The expressions are fixed text, written out in full so that they read as the documents'
  // description gives them.
  return {
      {Section::kMaterias, "MATERIAS",
       R"(/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="MATERIAS"]/grupo_datos)", 2},
      {Section::kActividades, "ACTIVIDADES",
       R"(/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="ACTIVIDADES"]/grupo_datos)", 2},
      {Section::kEmpleados, "EMPLEADOS",
       R"(/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="EMPLEADOS"]/grupo_datos)", 2},
      {Section::kDependencias, "DEPENDENCIAS",
       R"(/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="DEPENDENCIAS"]/grupo_datos)", 2},
      {Section::kCursosDelCentro, "CURSOS_DEL_CENTRO",
       R"(/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="CURSOS_DEL_CENTRO"]/grupo_datos)", 2},
      {Section::kUnidades, "UNIDADES",
       R"(/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="UNIDADES"]/grupo_datos)", 2},
      {Section::kTramosHorarios, "TRAMOS_HORARIOS",
       R"(/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="TRAMOS_HORARIOS"]/grupo_datos)", 2},
      {Section::kAnnoAcademico, "ANNO_ACADEMICO",
       R"(/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq="ANNO_ACADEMICO"]/grupo_datos)", 1},
  };
}

std::string Fields(int count) {
  return std::to_string(count) + (count == 1 ? " campo" : " campos");
}

std::string SkipMessage(int has, int needed) {
  return "el registro tiene " + Fields(has) +
         (needed == 1 ? " y se necesita 1" : " y se necesitan " + std::to_string(needed)) +
         "; se omite.";
}

// "el campo 3 'Dvo?ák' tenía 'Dvořák'; ...": the field as stored and as the document has it.
std::string ReplacedMessage(int index, const std::string& utf8, const AnsiString& stored) {
  return "el campo " + std::to_string(index + 1) + " '" + os::AnsiToUtf8(stored) + "' tenía '" +
         utf8 + "'; los caracteres que Windows-1252 no tiene se guardan como '?'.";
}

// Where a record is, as messages name it: " (MATERIAS, registro 3)".
std::string Located(Section section, int position) {
  return " (" + std::string(InfoOf(section).seq) + ", registro " + std::to_string(position) + ")";
}

}  // namespace

void Record::RequireReadable(int index) const {
  // Called for every value read: the message is made only when it is needed.
  if (index >= 0 && index < field_count_ && readable_.Contains(index)) return;
  // Fields are named as users count them: the first `dato` of a record is field 1.
  const std::string field = "el campo " + std::to_string(index + 1);
  if (index < 0 || index >= field_count_) {
    throw Error("El registro no tiene " + field + Located(section_, position_));
  }
  throw Error("El registro tiene " + field + ", pero no está entre los campos que se leen" +
              Located(section_, position_));
}

const AnsiString& Record::Value(int index) const {
  RequireReadable(index);
  return values_[static_cast<std::size_t>(index)];
}

const AnsiString& Record::Untrimmed(int index) const {
  RequireReadable(index);
  return untrimmed_[static_cast<std::size_t>(index)];
}

Record Record::ViewedBy(const SectionRead& read) const {
  if (read.section != section_ || !kept_.Covers(read.positions)) {
    throw Error("El documento no guarda los campos que se leen de " +
                std::string(InfoOf(read.section).seq) + Located(section_, position_));
  }
  Record view = *this;
  view.readable_ = read.positions;
  return view;
}

const std::vector<SectionInfo>& AllSections() {
  static const std::vector<SectionInfo> sections = MakeSections();
  return sections;
}

const SectionInfo& InfoOf(Section section) {
  for (const SectionInfo& info : AllSections()) {
    if (info.section == section) return info;
  }
  throw Error("Sección desconocida");
}

namespace {

std::string_view TrimmedView(std::string_view text) {
  // Every byte up to 0x20 is a whole character in UTF-8 and in Windows-1252 alike.
  auto is_control = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_control(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_control(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string TrimControl(std::string_view text) { return std::string(TrimmedView(text)); }

// Follows the stream of a document down to the records of the sections: the root, its
// BLOQUE_DATOS children, their grupo_datos children with a known seq, and the grupo_datos inside
// those (the selection of the sections' expressions), keeping each record as it ends.
class SectionCollector final : public xml::ElementHandler {
 public:
  SectionCollector(ExchangeDocument& document, ProgressSink* progress)
      : document_(document), progress_(progress) {}

  xml::ElementAction Start(int depth, xml::Node element) override {
    using xml::ElementAction;
    switch (depth) {
      case 1:
        document_.has_root_ = true;
        document_.root_name_ = element.Name();
        // The envelope names the root whatever its namespace; the sections are found only
        // under a SERVICIO in none.
        plain_root_ = element.Is("SERVICIO");
        return document_.root_name_ == "SERVICIO" ? ElementAction::kDescend : ElementAction::kSkip;
      case 2:
        if (!element.Is("BLOQUE_DATOS")) return ElementAction::kSkip;
        document_.has_bloque_datos_ = true;
        return plain_root_ ? ElementAction::kDescend : ElementAction::kSkip;
      case 3: {
        if (!element.Is("grupo_datos")) return ElementAction::kSkip;
        const std::string seq = element.Attribute("seq");
        for (const SectionInfo& info : AllSections()) {
          if (info.seq == seq) {
            section_ = info.section;
            return ElementAction::kDescend;
          }
        }
        return ElementAction::kSkip;
      }
      case 4:
        return element.Is("grupo_datos") ? ElementAction::kTake : ElementAction::kSkip;
      default:
        return ElementAction::kSkip;
    }
  }

  void Take(int, xml::Node record) override {
    document_.KeepRecord(section_, record);
    ++records_;
  }

  void Read(std::uint64_t read, std::uint64_t size) {
    if (progress_ == nullptr) return;
    const int percent =
        size == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(100, read * 100 / size));
    progress_->Report(kReadingStep, records_, percent);
  }

 private:
  ExchangeDocument& document_;
  ProgressSink* progress_;
  bool plain_root_ = false;
  Section section_ = Section::kMaterias;
  std::int64_t records_ = 0;
};

ExchangeDocument ExchangeDocument::Load(const std::filesystem::path& file,
                                        const std::string& shown_path, const SectionReads& reads,
                                        ProgressSink* progress) {
  ExchangeDocument document(xml::Document(), shown_path, reads);
  SectionCollector collector(document, progress);
  xml::StreamFile(
      file, shown_path, collector,
      [&collector](std::uint64_t read, std::uint64_t size) { collector.Read(read, size); });
  return document;
}

ExchangeDocument ExchangeDocument::Parse(std::string_view bytes, const std::string& shown_path,
                                         const SectionReads& reads) {
  ExchangeDocument document(xml::Document(), shown_path, reads);
  SectionCollector collector(document, nullptr);
  xml::StreamBytes(bytes, shown_path, collector);
  return document;
}

ExchangeDocument ExchangeDocument::FromXml(xml::Document document, std::string shown_path,
                                           const SectionReads& reads) {
  ExchangeDocument exchange(std::move(document), std::move(shown_path), reads);
  SectionCollector collector(exchange, nullptr);
  xml::WalkDocument(exchange.document_, collector);
  return exchange;
}

int ExchangeDocument::NeededFields(Section section) const {
  // A record must hold the section's minimum of fields and every position kept of it.
  return std::max(InfoOf(section).min_fields, reads_.HighestPosition(section) + 1);
}

void ExchangeDocument::KeepRecord(Section section, xml::Node record) {
  SectionStore& store = sections_[static_cast<std::size_t>(section)];
  int field_count = 0;
  for (xml::Node field = record.FirstChildElement(kRecordField); field;
       field = field.NextSiblingElement(kRecordField)) {
    ++field_count;
  }
  store.records.push_back({static_cast<std::uint32_t>(field_count), store.ends.size()});
  const FieldPositions kept = reads_.Of(section);
  // A skipped record is named in its notice by its first field; in a record that is used, the
  // first field names it in the notices of the others.
  const bool skipped = field_count < NeededFields(section);
  if (!skipped && kept.Highest() < 0) return;
  const int last = skipped ? 0 : kept.Highest();
  int index = 0;
  for (xml::Node field = record.FirstChildElement(kRecordField); field && index <= last;
       field = field.NextSiblingElement(kRecordField), ++index) {
    if (index == 0 || kept.Contains(index)) {
      field.AppendText(store.text);
      store.ends.push_back(store.text.size());
    }
  }
}

void ExchangeDocument::RequireEnvelope() const {
  const std::string file = shown_path_.empty() ? std::string() : " (archivo " + shown_path_ + ")";
  const std::string prefix = "El documento no es un documento de intercambio: ";
  if (!has_root_) throw Error(prefix + "no tiene elemento raíz" + file);
  if (root_name_ != "SERVICIO") {
    throw Error(prefix + "su elemento raíz es " + root_name_ + ", no SERVICIO" + file);
  }
  if (!has_bloque_datos_) throw Error(prefix + "SERVICIO no contiene BLOQUE_DATOS" + file);
}

int ExchangeDocument::RecordCount(Section section) const {
  return static_cast<int>(sections_[static_cast<std::size_t>(section)].records.size());
}

SectionStats ExchangeDocument::ReadSection(const SectionRead& read,
                                           const std::function<void(const Record&)>& reader,
                                           NoticeSink& notices) const {
  const SectionInfo& info = InfoOf(read.section);
  const FieldPositions kept = reads_.Of(read.section);
  if (!kept.Covers(read.positions)) {
    // Every reader's positions are given when the document is loaded; one missing there would
    // find fields the document did not keep.
    throw Error("Se leen de " + std::string(info.seq) +
                " campos que no se pidieron al cargar el documento" +
                (shown_path_.empty() ? std::string() : " (archivo " + shown_path_ + ")"));
  }
  const int highest = kept.Highest();
  const int needed = NeededFields(read.section);
  // Where each kept position sits among a used record's kept fields (the first is always one).
  std::array<std::size_t, FieldPositions::kLimit> slot_of{};
  for (std::size_t index = 0, slot = 0; static_cast<int>(index) <= highest; ++index) {
    if (index == 0 || kept.Contains(static_cast<int>(index))) slot_of[index] = slot++;
  }
  const SectionStore& store = sections_[static_cast<std::size_t>(read.section)];
  const auto field = [&store](const SectionStore::Entry& entry, std::size_t slot) {
    const std::size_t at = entry.first + slot;
    const std::size_t begin = at == 0 ? 0 : store.ends[at - 1];
    return std::string_view(store.text).substr(begin, store.ends[at] - begin);
  };
  const std::size_t size = static_cast<std::size_t>(highest) + 1;
  Record record(read.section, 0, 0, kept, read.positions, std::vector<AnsiString>(size),
                std::vector<AnsiString>(size));
  SectionStats stats;
  for (const SectionStore::Entry& entry : store.records) {
    ++stats.found;
    const int position = stats.found;
    const int field_count = static_cast<int>(entry.field_count);
    if (field_count < needed) {
      ++stats.skipped;
      notices.Report({"registro omitido", std::string(info.seq), position,
                      field_count == 0 ? std::string() : TrimControl(field(entry, 0)),
                      SkipMessage(field_count, needed)});
      continue;
    }
    record.position_ = position;
    record.field_count_ = field_count;
    for (int index = 0; index <= highest; ++index) {
      if (!kept.Contains(index)) continue;
      const auto at = static_cast<std::size_t>(index);
      const std::string_view text = field(entry, slot_of[at]);
      AnsiString& untrimmed = record.untrimmed_[at];
      bool replaced = false;
      // ASCII is the same in both encodings, and most of any document is ASCII.
      if (std::all_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        untrimmed.assign(text);
      } else {
        untrimmed = os::Utf8ToAnsi(text, replaced);
      }
      // Trimming after the conversion is the same as before it: the bytes up to 0x20 are whole
      // characters in both encodings and convert to themselves.
      record.values_[at].assign(TrimmedView(untrimmed));
      if (replaced) {
        notices.Report({"carácter sin equivalente", std::string(info.seq), position,
                        TrimControl(field(entry, 0)),
                        ReplacedMessage(index, TrimControl(text), record.values_[at])});
      }
    }
    ++stats.used;
    try {
      reader(record);
    } catch (const ConversionError& error) {
      // A value that is not a number stops the run; the message says which record holds it.
      throw ConversionError(std::string(error.what()) + Located(read.section, position));
    }
  }
  return stats;
}

}  // namespace orvida::formats
