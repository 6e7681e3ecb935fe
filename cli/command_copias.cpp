// transorvida copias: the backups exportar made of the working tables, newest first.
#include <ostream>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "convert/backup.h"
#include "formats/working_tables.h"

namespace orvida::cli {
namespace {

constexpr std::string_view kCopiasHelp =
    "Uso: transorvida copias [--carpeta DIR]\n"
    "\n"
    "Muestra las copias de seguridad de las tablas de trabajo que 'transorvida exportar' y la\n"
    "ventana hacen antes de reconstruirlas (carpeta copias de la carpeta de trabajo), de la\n"
    "más reciente a la más antigua: su nombre, la fecha y la hora en que se hizo y las tablas\n"
    "que guarda. 'transorvida restaurar NOMBRE' vuelve a poner una de ellas.\n"
    "\n"
    "Opciones:\n"
    "  --carpeta DIR   Carpeta de las tablas de trabajo (por omisión C:\\KTEMP).\n"
    "  --help          Muestra esta ayuda.\n"
    "\n"
    "Termina con 0 si mostró la lista (también vacía), 1 si no pudo y 2 si la orden está mal\n"
    "escrita.\n";

// Lists the backups that ListBackups finds in the resolved working folder, in the order it returns
// them. An empty list is reported and the function returns normally, so the command still takes
// its success path and exits with 0, as its help says.
void Copias(const ParsedLine& line, const Invocation& call) {
  const formats::WorkingFolder folder = ResolveWorkingFolder(line.carpeta, call.env);
  const std::vector<convert::BackupInfo> backups = convert::ListBackups(folder);
  if (backups.empty()) {
    call.out << "No hay copias de seguridad en " << folder.ShownPath("copias") << '\n';
    return;
  }
  call.out << "Copias de seguridad de " << folder.shown_folder()
           << " (de la más reciente a la más antigua):\n";
  for (const convert::BackupInfo& backup : backups) {
    // Pads each name to a 20-character column with at least one blank: a 15-character name gets 20
    // - 15 = 5 blanks, and a name of 20 or more characters gets exactly 1, so the date never
    // touches it.
    call.out << "  " << backup.name
             << std::string(backup.name.size() < 20 ? 20 - backup.name.size() : 1, ' ')
             << backup.date << "  " << backup.tables.size()
             << (backup.tables.size() == 1 ? " tabla" : " tablas");
    // Table names follow a colon and are separated by commas. A backup with no tables prints "0
    // tablas" and nothing more.
    for (std::size_t i = 0; i < backup.tables.size(); ++i) {
      call.out << (i == 0 ? ": " : ", ") << backup.tables[i];
    }
    call.out << '\n';
  }
}

}  // namespace

// Built once on the first call and returned by reference, so every caller shares the same Command.
const Command& CopiasCommand() {
  static const Command command{
      .word = "copias",
      .line = {.program = "transorvida copias", .help = kCopiasHelp, .takes_carpeta = true},
      .body = Copias};
  return command;
}

}  // namespace orvida::cli
