// transorvida: the batch tool. Every action of the window, plus inspection commands, for
// administrators, scripts and tests.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/front.h"
#include "platform/os/stop_signals.h"

namespace orvida::cli {
namespace {

// The tool's help. Run prints it on standard output for --help, -h or ayuda, and on the error
// stream with a usage exit when no word is given; TransorvidaHelp hands out the same text.
constexpr std::string_view kHelp =
    "Uso: transorvida ORDEN [OPCIONES] ...\n"
    "\n"
    "Lleva los datos de un documento de intercambio XML del sistema de gestión a las tablas\n"
    "de trabajo del programa de horarios, y el horario resuelto de vuelta.\n"
    "\n"
    "Órdenes:\n"
    "  secciones DOCUMENTO.xml      Cuenta los registros de cada sección y muestra los avisos.\n"
    "  tabla [--carpeta DIR] NOMBRE|ARCHIVO.DBF [--csv]\n"
    "                               Muestra una tabla de trabajo.\n"
    "  exportar [--carpeta DIR] [--simular] [--sin-copia] [--detalle] DOCUMENTO.xml\n"
    "                               Reconstruye las tablas de trabajo desde el documento.\n"
    "  importar [--carpeta DIR] [--detalle] DOCUMENTO.xml\n"
    "                               Escribe el documento de horario desde SOLUC.\n"
    "  copias [--carpeta DIR]       Muestra las copias de seguridad de las tablas de trabajo.\n"
    "  restaurar [--carpeta DIR] [NOMBRE]\n"
    "                               Vuelve a poner las tablas de la copia más reciente o de\n"
    "                               la copia NOMBRE.\n"
    "\n"
    "Opciones:\n"
    "  --help, -h     Muestra esta ayuda.\n"
    "  --version      Muestra el nombre y la versión del programa.\n"
    "\n"
    "La carpeta de trabajo es C:\\KTEMP: en Linux, dentro de la carpeta que hace de unidad C:\n"
    "($TRANSORVIDA_DRIVE_C, o si no drive_c del prefijo de Wine, $WINEPREFIX o ~/.wine).\n"
    "Use 'transorvida ORDEN --help' para ver la ayuda de cada orden.\n";

// The tool's own line, before a command word is known.
const CommandLineRules kTransorvida{.program = "transorvida", .help = kHelp};

}  // namespace

// The version is whatever ORVIDA_VERSION expands to in the build; --version prints it after the
// program name.
std::string_view ProgramVersion() { return ORVIDA_VERSION; }

std::string_view TransorvidaHelp() { return kHelp; }

// The commands in the order Run compares their words. The list is built on the first call and kept
// for the rest of the process.
const std::vector<const Command*>& AllCommands() {
  static const std::vector<const Command*> commands = {&SeccionesCommand(), &TablaCommand(),
                                                       &ExportarCommand(),  &ImportarCommand(),
                                                       &CopiasCommand(),    &RestaurarCommand()};
  return commands;
}

int Run(const Invocation& call) {
  if (call.args.empty()) {
    call.err << kHelp;
    return kExitUsage;
  }
  const std::string& word = call.args.front();
  // These words are checked before any command, so no command word can be one of them.
  if (word == "--help" || word == "-h" || word == "ayuda") {
    call.out << kHelp;
    return kExitOk;
  }
  if (word == "--version") {
    call.out << "transorvida " << ProgramVersion() << '\n';
    return kExitOk;
  }
  // The command's own line sees only the words after its word.
  const std::vector<std::string> args(call.args.begin() + 1, call.args.end());
  for (const Command* command : AllCommands()) {
    if (command->word != word) continue;
    // Only commands that change files ignore a broken pipe and catch stop requests, so that a
    // closed output or a stop request cannot end the process while tables are being written.
    if (command->changes_files) {
      os::IgnoreBrokenPipe();
      os::CatchStopRequests();
    }
    // The command's body runs with the line parsed by its rules; the code returned becomes the
    // exit code unless the report is lost.
    int code = RunCommandLine(command->line, args, call.out, call.err,
                              [&](const ParsedLine& line) { command->body(line, call); });
    if (command->changes_files && !call.out.flush()) {
      // The work is done (or stopped and put back) all the same; only its report was lost.
      call.err << "error: no se ha podido escribir todo el informe en la salida estándar (¿se "
                  "cerró la tubería?); la orden '"
               << word << "' ha terminado igualmente\n";
      // A lost report turns success into an error exit; a failure code the command already gave is
      // kept.
      if (code == kExitOk) code = kExitError;
    }
    // Its report is out: a console closing meanwhile may now end the process.
    if (command->changes_files) os::MarkWorkSettled();
    return code;
  }
  // A word matching no command is a usage error, reported under the tool's own rules and naming
  // the word.
  return ReportUsage(call.err, kTransorvida, "orden desconocida: '" + word + "'");
}

}  // namespace orvida::cli
