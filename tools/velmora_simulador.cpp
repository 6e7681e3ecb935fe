// velmora_simulador: plays the timetabling program for demos, tests and the bench. It reads the
// working tables that exportar wrote and leaves a solved SOLUC beside them, the same for the
// same tables and seed.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/front.h"
#include "formats/working_tables.h"
#include "platform/os/command_line.h"
#include "platform/os/console.h"
#include "platform/os/paths.h"
#include "tools/host_simulation.h"

namespace {

// The help is printed as is for --help.
constexpr std::string_view kHelp =
    "Uso: velmora_simulador [--carpeta DIR] [--semilla N] [--filas N]\n"
    "\n"
    "Hace de programa de horarios: lee PROFT, AULAT, ASIGT y DIASHORAST de la carpeta de\n"
    "trabajo y escribe en ella un horario resuelto, SOLUC (PROF C4, DIA N, HORA N, ASIG C4,\n"
    "CODGRUPO C4, TAREA C12, AULA C4). La misma semilla da la misma tabla.\n"
    "\n"
    "Opciones:\n"
    "  --carpeta DIR   Carpeta de las tablas de trabajo (por omisión C:\\KTEMP).\n"
    "  --semilla N     Semilla del reparto (por omisión 1).\n"
    "  --filas N       Escribe exactamente N filas, repitiendo las filas de ASIGT si hace falta.\n"
    "  --help          Muestra esta ayuda.\n";

// These are the rules handed to RunCommandLine. --carpeta is taken through takes_carpeta, and
// --semilla and --filas are the options that carry a value, each paired with the phrase used to
// name that value.
const orvida::cli::CommandLineRules kLine{
    .program = "velmora_simulador",
    .help = kHelp,
    .takes_carpeta = true,
    .values = {{"--semilla", "la semilla"}, {"--filas", "el número de filas"}}};

// Only plain decimal digits are accepted, with no sign or spaces, and an empty text fails. The
// 19-character cap keeps the accumulation from wrapping: the largest 19-digit text,
// 9999999999999999999, is still below UINT64_MAX, so `value` is exact before it is compared with
// `limit`.
bool ParseCount(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value <= limit;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = orvida::os::CommandLineArguments(argc, argv);
  std::ostream& out = orvida::os::StandardOutput();
  return orvida::cli::RunCommandLine(
      kLine, args, out, orvida::os::StandardError(), [&out](const orvida::cli::ParsedLine& line) {
        orvida::tools::SimulationOptions options;
        std::uint64_t number = 0;
        // One `number` serves both options, because each parse fully rewrites it before use.
        if (const auto seed = line.Value("--semilla")) {
          // UINT64_MAX / 10 is 1844674407370955161, the largest seed taken. A 19-digit seed above
          // it is refused rather than wrapped.
          if (!ParseCount(*seed, UINT64_MAX / 10, number)) {
            throw orvida::cli::UsageError("'" + *seed + "' no es una semilla válida");
          }
          options.seed = number;
        }
        if (const auto rows = line.Value("--filas")) {
          // The cap of 10000000 fits in int, so the cast below keeps the value. 0 is accepted.
          if (!ParseCount(*rows, 10'000'000, number)) {
            throw orvida::cli::UsageError("'" + *rows +
                                          "' no es un número de filas válido (0 a 10000000)");
          }
          options.rows = static_cast<int>(number);
        }
        // line.carpeta goes as parsed, given or not, together with the process environment, to
        // ResolveWorkingFolder.
        const orvida::formats::WorkingFolder folder =
            orvida::cli::ResolveWorkingFolder(line.carpeta, orvida::cli::ProcessEnvironment());
        // Options not given on the line keep their SimulationOptions defaults.
        const auto report = orvida::tools::WriteSolvedSoluc(folder, options);
        out << "SOLUC: " << orvida::os::Utf8Of(report.soluc) << '\n'
            << "Filas: " << report.rows << " (" << report.placed << " colocadas, "
            << report.unplaced << " sin colocar)\n"
            << "Profesores: " << report.teachers << " (" << report.idle_teachers
            << " sin periodos)\n"
            << "Casillas del horario (días 1 a 5): " << report.grid_cells << '\n';
      });
}
