/*
 * Builds ASIGNOMT in two steps. ExportarMaterias creates the table and writes one row per distinct
 * stored subject name, drawing a short code and a long code from the SubjectRegistries the caller
 * keeps. ExportarActividades reopens the same table without recreating it and appends activity
 * rows with the document's codes. ReportLongCodeChange relies on long_codes and kept_names sharing
 * indexes, since each MakeLongCode adds one entry and is followed by one push_back.
 */
#include "convert/subjects.h"

#include <string>
#include <string_view>
#include <unordered_set>

#include "convert/step_support.h"
#include "formats/working_tables.h"

namespace orvida::convert {
namespace {

// A taken subject code keeps up to three characters of the name before the counter: a taken 'MATE'
// becomes 'MAT1', then 'MAT2'.
constexpr int kSubjectBaseLength = 3;

// Tells when a subject's long code differs from the first eight characters of its name, and
// which subject already holds those.
void ReportLongCodeChange(const StepContext& context, int position, std::string_view name,
                          const SubjectRegistries& registries, std::string_view code) {
  // The same text MakeLongCode tried first: the name cut to eight characters without trailing
  // blanks.
  const AnsiString candidate = StoredText(name, kLongCodeSize);
  if (candidate == code) return;
  // The new code is already registered, but it differs from candidate, so Find returns the earlier
  // entry that holds the candidate.
  const int holder = registries.long_codes.Find(candidate);
  if (holder < 0) return;  // only a code already taken is changed
  const AnsiString& held = registries.long_codes.entries()[holder];
  std::string owner = "la materia " + Quoted(registries.kept_names[holder]);
  // When the holder differs only in letter case, both spellings are shown, e.g. 'Lengua' held as
  // 'LENGUA'.
  if (held != candidate) owner += " como " + Quoted(held) + " (no se distinguen mayúsculas)";
  Report(context, "código largo cambiado", "MATERIAS", position, candidate,
         "el código largo " + Quoted(candidate) + " de la materia " + Quoted(name) +
             " ya lo tiene " + owner + "; queda " + Quoted(code) + ".");
}

}  // namespace

void ExportarMaterias(const StepContext& context, SubjectRegistries& registries) {
  context.folder.CreateTable(formats::DefinitionOf("ASIGNOMT"));
  dbase::Table table = OpenForFilling(context.folder, "ASIGNOMT");
  const dbase::Table::FieldHandle cod_field = table.Handle("COD");
  const dbase::Table::FieldHandle codlargo_field = table.Handle("CODLARGO");
  const dbase::Table::FieldHandle nombre_field = table.Handle("NOMBRE");
  const dbase::Table::FieldHandle estarea_field = table.Handle("ESTAREA");
  // The stored names that have a row: a record with one of them is the same subject listed for
  // another course.
  std::unordered_set<AnsiString> stored_names;
  int written = 0;
  context.document.ReadSection(
      kSubjectsRead,
      [&](const formats::Record& record) {
        // Every record is handed on, repeats included, before the duplicate check below.
        if (context.materias != nullptr) context.materias->push_back(record);
        const AnsiString& name = record.Value(2);
        // Duplicates are judged on the stored name (first 40 characters, no trailing blanks), so
        // names differing only past character 40 share the first record's row.
        if (!stored_names.insert(StoredSubjectName(name)).second) return;
        // When no long code is free, this throws before kept_names grows, so the two stay aligned.
        const AnsiString long_code = MakeLongCode(registries.long_codes, name);
        registries.kept_names.push_back(name);
        ReportLongCodeChange(context, record.position(), name, registries, long_code);
        const AnsiString candidate = Head(name, kShortCodeSize);
        const AnsiString code = MakeShortCode(registries.codes, candidate, kSubjectBaseLength);
        ReportCodeChange(context, "MATERIAS", record.position(), "de la materia " + Quoted(name),
                         candidate, code);
        table.Append();
        table.SetText(cod_field, code);
        table.SetText(codlargo_field, long_code);
        table.SetText(nombre_field, name);
        // Subject rows are marked false here; activity rows are marked true.
        table.SetLogical(estarea_field, false);
        table.Post();
        ++written;
      },
      context.notices);
  table.Close();
  context.Written({"ExportarMaterias", "ASIGNOMT", written, written});
}

void ExportarActividades(const StepContext& context) {
  // The table made by the subjects step, opened as it stands: activities follow the subjects.
  dbase::Table table = OpenForFilling(context.folder, "ASIGNOMT");
  const dbase::Table::FieldHandle cod_field = table.Handle("COD");
  const dbase::Table::FieldHandle codlargo_field = table.Handle("CODLARGO");
  const dbase::Table::FieldHandle nombre_field = table.Handle("NOMBRE");
  const dbase::Table::FieldHandle codtarea_field = table.Handle("CODTAREA");
  const dbase::Table::FieldHandle estarea_field = table.Handle("ESTAREA");
  // Counted before appending so the report gives the table's total, subject rows plus these.
  const int before = table.RecordCount();
  int written = 0;
  context.document.ReadSection(
      kActivitiesRead,
      [&](const formats::Record& record) {
        const AnsiString& name = record.Value(2);
        // No registry is used here: the document's code goes into both COD and CODTAREA as it
        // stands.
        const AnsiString& code = record.Value(1);
        table.Append();
        table.SetText(cod_field, code);
        // The long code is simply the name's first eight characters.
        table.SetText(codlargo_field, Head(name, kLongCodeSize));
        table.SetText(nombre_field, name);
        table.SetText(codtarea_field, code);
        table.SetLogical(estarea_field, true);
        table.Post();
        ++written;
      },
      context.notices);
  table.Close();
  // The first count is the whole table, the second only the activity rows this step added.
  context.Written({"ExportarActividades", "ASIGNOMT", before + written, written});
}

}  // namespace orvida::convert
