/*
 * Recreates PROFT with one row per EMPLEADOS record. The name is built as 'part1 part2, part3'
 * from the three trimmed name parts, and the short code comes from their initials through a
 * registry local to this call. The key and the second field are copied unchanged.
 */
#include "convert/teachers.h"

#include "convert/short_codes.h"
#include "convert/step_support.h"
#include "formats/working_tables.h"

namespace orvida::convert {
namespace {

// Taken initials keep up to three characters before the counter: a taken 'JGL' is tried again as
// 'JGL1', then 'JGL2'.
constexpr int kTeacherBaseLength = 3;

// The first character of a name part as the document gives it, before trimming; nothing for an
// empty part.
void AppendInitial(AnsiString& initials, const AnsiString& untrimmed) {
  // Because the part is untrimmed, a part with leading blanks contributes a blank, not its first
  // letter.
  if (!untrimmed.empty()) initials.push_back(untrimmed.front());
}

}  // namespace

void ExportarProfesores(const StepContext& context) {
  context.folder.CreateTable(formats::DefinitionOf("PROFT"));
  CodeRegistry registry;
  dbase::Table table = OpenForFilling(context.folder, "PROFT");
  const dbase::Table::FieldHandle abrev_field = table.Handle("ABREV");
  const dbase::Table::FieldHandle nombre_field = table.Handle("NOMBRE");
  const dbase::Table::FieldHandle x_empleado_field = table.Handle("X_EMPLEADO");
  const dbase::Table::FieldHandle f_tomapos_field = table.Handle("F_TOMAPOS");
  int written = 0;
  context.document.ReadSection(
      kTeachersRead,
      [&](const formats::Record& record) {
        const AnsiString& key = record.Value(0);
        const AnsiString& second = record.Value(1);
        AnsiString name = record.Value(3);
        AnsiString initials;
        AppendInitial(initials, record.Untrimmed(3));
        // Separators are added even for empty parts: a record with only the first part 'Ana' gives
        // 'Ana , '.
        name += ' ';
        name += record.Value(4);
        AppendInitial(initials, record.Untrimmed(4));
        name += ", ";
        name += record.Value(5);
        AppendInitial(initials, record.Untrimmed(5));
        // The initials are at most three characters, so the first try, the initials themselves,
        // always fits in four.
        const AnsiString code = MakeShortCode(registry, initials, kTeacherBaseLength);
        ReportCodeChange(context, "EMPLEADOS", record.position(),
                         "de " + Quoted(name) + " (" + os::AnsiToUtf8(key) + ")", initials, code);
        table.Append();
        table.SetText(abrev_field, code);
        table.SetText(nombre_field, name);
        table.SetText(x_empleado_field, key);
        table.SetText(f_tomapos_field, second);
        table.Post();
        ++written;
      },
      context.notices);
  table.Close();
  context.Written({"ExportarProfesores", "PROFT", written, written});
}

}  // namespace orvida::convert
