/*
 * Fills a newly created AULAT table with one row per DEPENDENCIAS record. Each room gets a short
 * code from a registry local to this call, so codes are unique only among rooms, and each change
 * of code is reported before its row is posted.
 */
#include "convert/rooms.h"

#include "convert/short_codes.h"
#include "convert/step_support.h"
#include "formats/working_tables.h"

namespace orvida::convert {
namespace {

// When the first four characters are taken, up to two characters of the candidate precede the
// counter: a taken 'LAB1' is tried again as 'LA1', then 'LA2'.
constexpr int kRoomBaseLength = 2;

}  // namespace

void ExportarAulas(const StepContext& context) {
  context.folder.CreateTable(formats::DefinitionOf("AULAT"));
  CodeRegistry registry;
  dbase::Table table = OpenForFilling(context.folder, "AULAT");
  const dbase::Table::FieldHandle abrev_field = table.Handle("ABREV");
  const dbase::Table::FieldHandle nombre_field = table.Handle("NOMBRE");
  int written = 0;
  context.document.ReadSection(
      kRoomsRead,
      [&](const formats::Record& record) {
        AnsiString candidate = record.Value(0);
        const AnsiString& name = record.Value(1);
        // A room with no code of its own falls back to the first four characters of its name.
        if (candidate.empty()) candidate = Head(name, kShortCodeSize);
        const AnsiString code = MakeShortCode(registry, candidate, kRoomBaseLength);
        // Reports nothing when the code kept equals the candidate.
        ReportCodeChange(context, "DEPENDENCIAS", record.position(),
                         "de la dependencia " + Quoted(name), candidate, code);
        table.Append();
        table.SetText(abrev_field, code);
        table.SetText(nombre_field, name);
        table.Post();
        ++written;
      },
      context.notices);
  table.Close();
  context.Written({"ExportarAulas", "AULAT", written, written});
}

}  // namespace orvida::convert
