// transorvida restaurar: puts the working tables of a backup back, the newest by default.
#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "convert/backup.h"
#include "formats/working_tables.h"
#include "platform/os/stop_signals.h"

namespace orvida::cli {
namespace {

constexpr std::string_view kRestaurarHelp =
    "Uso: transorvida restaurar [--carpeta DIR] [NOMBRE]\n"
    "\n"
    "Vuelve a poner en la carpeta de trabajo las tablas de una copia de seguridad: la más\n"
    "reciente, o la copia NOMBRE ('transorvida copias' las muestra). Las tablas de trabajo\n"
    "quedan exactamente como en la copia: las que la copia no tiene se borran. SOLUC y los\n"
    "demás archivos no se tocan, y la copia se conserva.\n"
    "\n"
    "Como al reconstruirlas, si otro programa tiene abierta una tabla no se cambia ninguna; las\n"
    "tablas se copian primero junto a las de trabajo, de modo que un disco lleno tampoco deja\n"
    "ninguna a medias.\n"
    "\n"
    "Opciones:\n"
    "  --carpeta DIR   Carpeta de las tablas de trabajo (por omisión C:\\KTEMP).\n"
    "  --help          Muestra esta ayuda.\n"
    "\n"
    "Termina con 0 si restauró las tablas, 1 si no pudo (no cambia ninguna tabla), 2 si la\n"
    "orden está mal escrita y 130 o 143 si se interrumpió antes de empezar.\n";

// Chooses one backup from ListBackups: the first in the list, or the one whose name field exactly
// matches the positional when one is given.
void Restaurar(const ParsedLine& line, const Invocation& call) {
  const formats::WorkingFolder folder = ResolveWorkingFolder(line.carpeta, call.env);
  const std::vector<convert::BackupInfo> backups = convert::ListBackups(folder);
  // An empty list is an error here (exit 1), whereas copias only reports it.
  if (backups.empty()) {
    throw Error("No hay copias de seguridad en " + folder.ShownPath("copias"));
  }
  // The default is the first element, so "the newest by default" relies on ListBackups returning
  // the newest first, as copias also presents it.
  auto chosen = backups.begin();
  // An empty positional means no NOMBRE was typed, which the positional's optional flag allows.
  if (!line.positional.empty()) {
    chosen = std::find_if(backups.begin(), backups.end(), [&](const convert::BackupInfo& backup) {
      return backup.name == line.positional;
    });
    // An unknown name fails before any table is touched, and the message points the user to
    // copias.
    if (chosen == backups.end()) {
      throw Error("No hay ninguna copia de seguridad '" + line.positional + "' en " +
                  folder.ShownPath("copias") + " ('transorvida copias' muestra las que hay)");
    }
  }
  // Nothing is replaced once the user has asked to stop; during the swap itself a stop waits.
  os::ThrowIfStopRequested();
  // RestoreWorkingTables returns how many tables it put back, and that number chooses between
  // "tabla" and "tablas". The names listed after it come from the backup's own list of tables.
  const int tables = convert::RestoreWorkingTables(folder, chosen->folder, chosen->shown_folder);
  call.out << "Restaurada la copia de seguridad " << chosen->shown_folder << " del " << chosen->date
           << ": " << tables << (tables == 1 ? " tabla" : " tablas");
  for (std::size_t i = 0; i < chosen->tables.size(); ++i) {
    call.out << (i == 0 ? " (" : ", ") << chosen->tables[i];
  }
  // The closing parenthesis is written only when a name opened the list, so a backup with no
  // tables prints just its count.
  call.out << (chosen->tables.empty() ? "" : ")") << '\n';
  call.out << "Proceso finalizado\n";
}

}  // namespace

const Command& RestaurarCommand() {
  // Marking the positional as optional is what lets Restaurar fall back to the first backup when
  // line.positional is empty.
  static const Command command{.word = "restaurar",
                               .line = {.program = "transorvida restaurar",
                                        .help = kRestaurarHelp,
                                        .takes_carpeta = true,
                                        .positional = Positional{.placeholder = "NOMBRE",
                                                                 .what = "la copia",
                                                                 .only_one = "una sola copia",
                                                                 .optional = true}},
                               .body = Restaurar,
                               .changes_files = true};
  return command;
}

}  // namespace orvida::cli
