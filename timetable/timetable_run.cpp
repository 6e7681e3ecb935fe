#include "timetable/timetable_run.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "formats/exchange_document.h"
#include "platform/dbase/code_page.h"
#include "platform/dbase/table.h"
#include "platform/os/error.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "platform/xml/xml_document.h"
#include "platform/xml/xml_writer.h"
#include "timetable/period_resolution.h"

namespace orvida::timetable {

namespace {

using os::AnsiString;

// The eight window tables, in the order the run opens (and closes) them.
constexpr std::array<std::string_view, 8> kOpenOrder = {"SOLUC", "GRUPOST",  "CURSOST",    "PROFT",
                                                        "AULAT", "ASIGNOMT", "DIASHORAST", "ASIGT"};

// The window tables of one run. Whatever stops the run, every table opened so far is closed
// when this goes out of scope.
class WindowTableSet {
 public:
  explicit WindowTableSet(const formats::WorkingFolder& folder) {
    // SOLUC is the solved timetable, which only Velmora writes: without it there is nothing to
    // import yet, and the user should hear that rather than of a missing file.
    folder.RequireFolder();
    if (!std::filesystem::exists(folder.DbfPath("SOLUC"))) {
      throw Error("No hay horario que importar: falta la tabla " + folder.ShownName("SOLUC") +
                  ", que Velmora escribe al resolver el horario. Resuelva el horario en Velmora "
                  "y vuelva a importar");
    }
    tables_.reserve(kOpenOrder.size());
    for (std::string_view name : kOpenOrder) tables_.push_back(folder.OpenExclusive(name));
  }

  dbase::Table& Get(std::string_view name) {
    for (std::size_t i = 0; i < kOpenOrder.size(); ++i) {
      if (kOpenOrder[i] == name) return tables_[i];
    }
    throw Error("Tabla de trabajo desconocida: " + std::string(name));
  }

  // What the tables' headers say that the run does not act on: rows the header counts that the
  // file does not hold, and a code page other than the Windows-1252 the run reads them in.
  void ReportHeaders(formats::NoticeSink& notices) const {
    for (std::size_t i = 0; i < kOpenOrder.size(); ++i) {
      const std::string name(kOpenOrder[i]);
      const dbase::Table& table = tables_[i];
      const std::string missing = dbase::DescribeMissingRows(table);
      if (!missing.empty()) {
        notices.Report({"filas que faltan", name, -1, "",
                        missing + "; se leen esas " + std::to_string(table.StoredRecordCount()) +
                            " y las demás no entran en el documento de horario."});
      }
      const std::uint8_t driver = table.LanguageDriver();
      if (driver == 0) continue;  // declares no code page
      const std::optional<dbase::CodePage> code_page = dbase::CodePageOfLanguageDriver(driver);
      if (code_page && code_page->IsWindows1252()) continue;
      notices.Report({"página de códigos distinta", name, -1, "",
                      code_page ? name + " declara la página de códigos " + code_page->shown +
                                      "; se lee como Windows-1252."
                                : name + " " + dbase::DescribeUnknownLanguageDriver(driver) +
                                      "; se lee como Windows-1252."});
    }
  }

  void CloseAll() {
    for (dbase::Table& table : tables_) table.Close();
  }

 private:
  std::vector<dbase::Table> tables_;
};

// The academic year Y: the input's ANNO_ACADEMICO (the last record with a field; its first
// field), or, when that gives no text, the academic year that contains `today` (it starts on
// 1 September).
AnsiString AcademicYear(const formats::ExchangeDocument& document, const os::LocalDate& today,
                        formats::NoticeSink& notices) {
  AnsiString year;
  document.ReadSection(
      kAcademicYearRead, [&](const formats::Record& record) { year = record.Value(0); }, notices);
  if (!year.empty()) return year;
  year = std::to_string(today.month >= 9 ? today.year : today.year - 1);
  notices.Report({"año académico supuesto", "ANNO_ACADEMICO", -1, year,
                  "El documento no indica el año académico; se toma el curso que empieza el 1 de "
                  "septiembre de " +
                      year + "."});
  return year;
}

// "PROF= 'AB'": the engine's filter on a teacher's short code, quotes inside doubled.
std::string TeacherFilter(const AnsiString& abrev) {
  std::string expression = "PROF= '";
  for (char c : abrev) {
    expression += c;
    if (c == '\'') expression += '\'';
  }
  expression += '\'';
  return expression;
}

// The timetable document's elements, as the run writes them.
class TimetableWriter {
 public:
  explicit TimetableWriter(xml::DocumentWriter& writer) : writer_(writer) {}

  // A section or group: grupo_datos with its seq, left open for its content.
  void StartGroup(std::string_view seq) {
    writer_.StartElement("grupo_datos");
    writer_.Attribute("seq", seq);
  }
  // The same with the number of records it holds.
  void StartGroup(std::string_view seq, int registros) {
    StartGroup(seq);
    writer_.Attribute("registros", std::to_string(registros));
  }
  void End() { writer_.EndElement(); }

  // One dato: its name and the table's text, converted from Windows-1252.
  void Dato(std::string_view nombre_dato, std::string_view ansi_text) {
    writer_.StartElement("dato");
    writer_.Attribute("nombre_dato", nombre_dato);
    writer_.Text(os::AnsiToUtf8(ansi_text));
    writer_.EndElement();
  }

  xml::DocumentWriter& writer() { return writer_; }

 private:
  xml::DocumentWriter& writer_;
};

std::string Utf8(std::string_view ansi) { return os::AnsiToUtf8(ansi); }

// Notices for the lookups of one period that found no row; the output is what it is either way.
void ReportUnresolved(const AnsiString& abrev, const SolucRow& row, const ResolvedPeriod& period,
                      formats::NoticeSink& notices) {
  const std::string teacher = Utf8(abrev);
  const std::string where = "el periodo del profesor " + teacher + " (DIA " + Utf8(row.dia) +
                            ", HORA " + std::to_string(row.hora) + ", ASIG '" + Utf8(row.asig) +
                            "', CODGRUPO '" + Utf8(row.codgrupo) + "')";
  if (!period.assignment_found) {
    notices.Report({"periodo sin asignación", "SOLUC", -1, teacher,
                    "En " + where + " no hay fila de ASIGT con CASIG '" + Utf8(row.asig) +
                        "' y CGRUP '" + Utf8(row.codgrupo) +
                        "': X_MATERIAOMG y X_OFERTAMATRIG quedan vacíos."});
  }
  if (!period.slot_found) {
    notices.Report({"tramo no encontrado", "SOLUC", -1, teacher,
                    "En " + where + " no hay fila de DIASHORAST con DIHO '" +
                        Utf8(period.slot_key) +
                        "': N_DIASEMANA y X_TRAMO quedan vacíos, N_HORINI y N_HORFIN son 0."});
  }
  if (!period.unit_found) {
    notices.Report({"unidad no encontrada", "SOLUC", -1, teacher,
                    "En " + where + " no hay fila de GRUPOST con ABREV '" + Utf8(row.codgrupo) +
                        "': X_UNIDAD queda vacío."});
  }
}

// SOLUC rows that belong to no teacher block: their PROF is no PROFT.ABREV.
void ReportUnknownTeachers(dbase::Table& soluc, const std::set<AnsiString>& teachers,
                           formats::NoticeSink& notices) {
  if (!soluc.HasField("PROF")) return;  // only possible when PROFT is empty
  soluc.SetFiltered(false);
  std::map<AnsiString, int> unknown;
  const dbase::Table::FieldHandle prof_field = soluc.Handle("PROF");
  for (soluc.First(); !soluc.Eof(); soluc.Next()) {
    AnsiString prof = soluc.GetText(prof_field);
    if (teachers.count(prof) == 0) ++unknown[prof];
  }
  for (const auto& [prof, rows] : unknown) {
    const std::string code = Utf8(prof);
    notices.Report({"profesor desconocido", "SOLUC", -1, code,
                    std::to_string(rows) + (rows == 1 ? " fila" : " filas") +
                        " de SOLUC con PROF '" + code +
                        "', que no es el ABREV de ningún profesor de PROFT, no " +
                        (rows == 1 ? "entra" : "entran") + " en el documento de horario."});
  }
}

}  // namespace

std::filesystem::path OutputPathFor(const std::filesystem::path& document_path) {
  return document_path.parent_path() /
         os::PathFromUtf8("ResultadoOrvida" + os::Utf8Of(document_path.filename()));
}

std::string ShownOutputPathFor(const std::string& shown_path) {
  const std::size_t cut = shown_path.find_last_of("\\/");
  const std::size_t name_start = cut == std::string::npos ? 0 : cut + 1;
  return shown_path.substr(0, name_start) + "ResultadoOrvida" + shown_path.substr(name_start);
}

TimetableResult ImportarHorarios(const std::filesystem::path& document_path,
                                 const std::string& shown_path,
                                 const formats::WorkingFolder& folder, const os::Clock& clock,
                                 formats::NoticeSink& notices) {
  WindowTableSet tables(folder);

  const auto now = clock();
  AnsiString year;
  {
    // Only the academic year is taken from the input; the document goes before the output is
    // written.
    formats::ExchangeDocument exchange =
        formats::ExchangeDocument::Load(document_path, shown_path, kTimetableReads);
    exchange.RequireEnvelope();
    tables.ReportHeaders(notices);
    year = AcademicYear(exchange, os::ToLocalDate(now), notices);
  }
  const std::int64_t year_number = os::StrToInt(year);
  const AnsiString start_text = "01/09/" + year;
  const AnsiString end_text = "31/08/" + std::to_string(year_number + 1);

  // The output keeps the input's declaration and the nodes outside its root element; the new
  // SERVICIO is written after them, as the document's last node.
  TimetableResult result;
  result.output = OutputPathFor(document_path);
  result.shown_output = ShownOutputPathFor(shown_path);
  xml::DocumentWriter writer(result.output, result.shown_output,
                             xml::ReadDocumentFrame(document_path, shown_path));
  TimetableWriter build(writer);

  writer.StartElement("SERVICIO");
  writer.Attribute("modulo", "HORARIOS");
  writer.Attribute("tipo", "I");
  writer.Attribute("autor", "HORARIOS");
  writer.Attribute("fecha", os::ShortDateLongTime(now));
  writer.StartElement("BLOQUE_DATOS");

  build.StartGroup("ANNO_ACADEMICO");
  build.Dato("C_ANNO", year);
  build.End();

  dbase::Table& proft = tables.Get("PROFT");
  dbase::Table& soluc = tables.Get("SOLUC");
  PeriodLookups lookups(tables.Get("ASIGT"), tables.Get("ASIGNOMT"), tables.Get("DIASHORAST"),
                        tables.Get("GRUPOST"));

  build.StartGroup("HORARIOS_REGULARES", proft.RecordCount());

  std::set<AnsiString> teacher_codes;
  int teacher_number = 1;
  // Resolved at the first teacher, in the order they are read, as reads by name would fail.
  struct TeacherFields {
    dbase::Table::FieldHandle x_empleado, f_tomapos, abrev;
  };
  std::optional<TeacherFields> teacher_fields;
  SolucFields soluc_fields(soluc);
  for (proft.First(); !proft.Eof(); proft.Next()) {
    if (!teacher_fields) {
      TeacherFields fields;
      fields.x_empleado = proft.Handle("X_EMPLEADO");
      fields.f_tomapos = proft.Handle("F_TOMAPOS");
      fields.abrev = proft.Handle("ABREV");
      teacher_fields = fields;
    }
    const AnsiString x_empleado = proft.GetText(teacher_fields->x_empleado);
    const AnsiString f_tomapos = proft.GetText(teacher_fields->f_tomapos);
    const AnsiString abrev = proft.GetText(teacher_fields->abrev);
    teacher_codes.insert(abrev);

    // The engine gathers the rows of each PROF once, so each teacher costs only its own rows.
    soluc.SetFiltered(false);
    soluc.SetFilter(TeacherFilter(abrev));
    soluc.SetFiltered(true);
    const int rows = soluc.RecordCount();
    build.StartGroup("HORARIO_REGULAR_PROFESOR_" + std::to_string(teacher_number), rows);
    build.Dato("X_EMPLEADO", x_empleado);
    build.Dato("F_TOMAPOS", f_tomapos);

    int activity_number = 1;
    for (; !soluc.Eof(); soluc.Next()) {
      if (soluc_fields.Dia() == 0) continue;  // not placed
      build.StartGroup("ACTIVIDAD_" + std::to_string(activity_number));
      ++activity_number;
      const SolucRow row = soluc_fields.Read();
      const ResolvedPeriod period = ResolvePeriod(row, start_text, end_text, lookups);
      for (std::size_t i = 0; i < kActivityFields.size(); ++i) {
        build.Dato(kActivityFields[i], period.texts[i]);
      }
      build.End();
      ReportUnresolved(abrev, row, period, notices);
    }
    build.End();
    if (activity_number == 1) {
      notices.Report({"profesor sin periodos", "PROFT", teacher_number, Utf8(abrev),
                      "El profesor " + Utf8(abrev) + " (X_EMPLEADO " + Utf8(x_empleado) +
                          ") no tiene ningún periodo colocado en SOLUC (" + std::to_string(rows) +
                          (rows == 1 ? " fila" : " filas") +
                          "); su bloque solo lleva X_EMPLEADO y F_TOMAPOS."});
    }
    result.activities += activity_number - 1;
    ++teacher_number;
  }
  build.End();          // HORARIOS_REGULARES
  writer.EndElement();  // BLOQUE_DATOS
  writer.EndElement();  // SERVICIO
  result.teachers = teacher_number - 1;
  ReportUnknownTeachers(soluc, teacher_codes, notices);

  tables.CloseAll();

  writer.Finish();
  return result;
}

}  // namespace orvida::timetable
