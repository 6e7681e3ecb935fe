#include "formats/exchange_document.h"

#include <algorithm>
#include <system_error>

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
  // Fields are named as users count them: the first `dato` of a record is field 1.
  const std::string field = "el campo " + std::to_string(index + 1);
  if (index < 0 || index >= field_count_) {
    throw Error("El registro no tiene " + field + Located(section_, position_));
  }
  if (!readable_.Contains(index)) {
    throw Error("El registro tiene " + field + ", pero no está entre los campos que se leen" +
                Located(section_, position_));
  }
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

std::string TrimControl(std::string_view text) {
  // Every byte up to 0x20 is a whole character in UTF-8 and in Windows-1252 alike.
  auto is_control = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && is_control(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_control(text.back())) text.remove_suffix(1);
  return std::string(text);
}

ExchangeDocument ExchangeDocument::Load(const std::filesystem::path& file,
                                        const std::string& shown_path, const SectionReads& reads) {
  // Refused before parsing: a document far beyond any school's would exhaust the memory.
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (!ec && size > kMaxDocumentBytes) {
    // Rounded up, so that a document just above the limit never reads as the limit itself.
    constexpr std::uintmax_t kMegabyte = 1'000'000;
    throw Error("El archivo " + shown_path + " mide " +
                std::to_string((size + kMegabyte - 1) / kMegabyte) +
                " MB; no se leen documentos de intercambio de más de " +
                std::to_string(kMaxDocumentBytes / kMegabyte) + " MB");
  }
  return ExchangeDocument(xml::Document::Load(file, shown_path), shown_path, reads);
}

ExchangeDocument ExchangeDocument::FromXml(xml::Document document, std::string shown_path,
                                           const SectionReads& reads) {
  return ExchangeDocument(std::move(document), std::move(shown_path), reads);
}

void ExchangeDocument::RequireEnvelope() const {
  const std::string file = shown_path_.empty() ? std::string() : " (archivo " + shown_path_ + ")";
  const std::string prefix = "El documento no es un documento de intercambio: ";
  xml::Node root = document_.DocumentElement();
  if (root.IsNull()) throw Error(prefix + "no tiene elemento raíz" + file);
  if (root.Name() != "SERVICIO") {
    throw Error(prefix + "su elemento raíz es " + root.Name() + ", no SERVICIO" + file);
  }
  if (root.ChildElements("BLOQUE_DATOS").empty()) {
    throw Error(prefix + "SERVICIO no contiene BLOQUE_DATOS" + file);
  }
}

int ExchangeDocument::RecordCount(Section section) const {
  return static_cast<int>(document_.SelectNodes(InfoOf(section).expression).length());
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
  // A record must hold the section's minimum of fields and every position kept of it.
  const int needed = std::max(info.min_fields, highest + 1);
  SectionStats stats;
  // One selection over the whole document gives the records of every section with this seq,
  // in document order; each record's fields are then its `dato` children, found by walking
  // the record rather than by evaluating an expression per record.
  const xml::NodeList records = document_.SelectNodes(info.expression);
  for (const xml::Node& record : records) {
    ++stats.found;
    const int position = stats.found;
    const std::vector<xml::Node> fields = record.ChildElements(kRecordField);
    const int field_count = static_cast<int>(fields.size());
    if (field_count < needed) {
      ++stats.skipped;
      notices.Report({"registro omitido", std::string(info.seq), position,
                      fields.empty() ? std::string() : TrimControl(fields.front().Text()),
                      SkipMessage(field_count, needed)});
      continue;
    }
    std::vector<AnsiString> values(static_cast<std::size_t>(highest + 1));
    std::vector<AnsiString> untrimmed(values.size());
    for (int index = 0; index <= highest; ++index) {
      if (!kept.Contains(index)) continue;
      const auto at = static_cast<std::size_t>(index);
      const std::string text = fields[at].Text();
      bool replaced = false;
      // Trimming after the conversion is the same as before it: the bytes up to 0x20 are whole
      // characters in both encodings and convert to themselves.
      untrimmed[at] = os::Utf8ToAnsi(text, replaced);
      values[at] = TrimControl(untrimmed[at]);
      if (replaced) {
        notices.Report({"carácter sin equivalente", std::string(info.seq), position,
                        TrimControl(fields.front().Text()),
                        ReplacedMessage(index, TrimControl(text), values[at])});
      }
    }
    ++stats.used;
    try {
      reader(Record(read.section, position, field_count, kept, read.positions, std::move(values),
                    std::move(untrimmed)));
    } catch (const ConversionError& error) {
      // A value that is not a number stops the run; the message says which record holds it.
      throw ConversionError(std::string(error.what()) + Located(read.section, position));
    }
  }
  return stats;
}

}  // namespace orvida::formats
