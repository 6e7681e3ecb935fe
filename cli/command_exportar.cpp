// transorvida exportar: the conversion run from the command line, after a backup of the tables it
// rebuilds, with a report of every table written and of everything the run settled on its own;
// --simular shows that report without touching the working folder.
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/notice_report.h"
#include "cli/progress_line.h"
#include "convert/backup.h"
#include "convert/conversion_run.h"
#include "formats/exchange_document.h"
#include "formats/notices.h"
#include "formats/working_tables.h"
#include "platform/os/console.h"
#include "platform/os/error.h"
#include "platform/os/local_time.h"
#include "platform/os/paths.h"
#include "platform/os/stop_signals.h"
#include "platform/os/terminal.h"

namespace orvida::cli {
namespace {

constexpr std::string_view kExportarHelp =
    "Uso: transorvida exportar [--carpeta DIR] [--simular] [--sin-copia] [--detalle]\n"
    "                          DOCUMENTO.xml\n"
    "\n"
    "Reconstruye las tablas de trabajo del programa de horarios (ASIGNOMT, PROFT, AULAT,\n"
    "CURSOST, GRUPOST, ASIGT, DIASHORAST y DIASHORAST2) desde el documento de intercambio,\n"
    "en siete pasos. Muestra cada tabla escrita con sus filas y, al final, los avisos: lo que\n"
    "la conversión resolvió por su cuenta (registros omitidos, códigos cortos o largos\n"
    "cambiados, cursos sin nivel, unidades sin curso, materias sin código o sin unidades).\n"
    "Si el documento no es XML, no es un documento de intercambio o mide más de 100 MB\n"
    "(100 000 000 bytes), no toca ninguna tabla.\n"
    "\n"
    "Antes de borrar la primera tabla copia las tablas de trabajo que existen (cada una con su\n"
    "índice .MDX; SOLUC no se toca ni se copia) en la carpeta copias\\AAAAMMDD-HHMMSS de la\n"
    "carpeta de trabajo, con la fecha y la hora de ese momento; si la exportación termina bien,\n"
    "borra las copias más antiguas de modo que quedan las diez más recientes. Si la copia no se\n"
    "puede hacer (una tabla abierta en exclusiva por otro programa, el disco lleno ...), no se\n"
    "borra ninguna tabla. Si la exportación falla después, el error nombra la copia y la orden\n"
    "que la restaura ('transorvida restaurar').\n"
    "\n"
    "Con Ctrl+C (o una petición de terminar) se detiene en la fila siguiente y vuelve a poner\n"
    "las tablas de la copia que acaba de hacer; con --sin-copia dice qué tablas faltan o han\n"
    "quedado a medio escribir. Si la salida se cierra (transorvida ... | head), termina igual.\n"
    "\n"
    "Opciones:\n"
    "  --carpeta DIR  Carpeta de trabajo (por omisión C:\\KTEMP, dentro de la carpeta que hace\n"
    "                 de unidad C:).\n"
    "  --simular      Hace toda la conversión en una carpeta temporal que después borra y\n"
    "                 muestra el mismo informe; la carpeta de trabajo, que debe existir, no\n"
    "                 cambia y no se hace copia de seguridad.\n"
    "  --sin-copia    No hace la copia de seguridad de las tablas antes de reconstruirlas.\n"
    "  --detalle      Muestra cada aviso, no solo cuántos hay de cada clase.\n"
    "\n"
    "Sale con 0 si terminó (\"Proceso finalizado\"), 1 si falló (el motivo va a la salida de\n"
    "errores; las tablas de los pasos terminados quedan escritas), 2 si la línea de órdenes\n"
    "está mal y 130 o 143 si se interrumpió.\n";

constexpr int kStepWidth = 22;   // "ExportarCursosGrupos" and two blanks
constexpr int kTableWidth = 12;  // "DIASHORAST2" and a blank
constexpr int kCountWidth = 6;

// A new empty folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate =
          base / os::PathFromUtf8("transorvida-simular-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = candidate;
        return;
      }
    }
    throw Error("No se puede crear una carpeta temporal en " + os::Utf8Of(base) +
                " para la simulación");
  }
  ~TemporaryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void PrintStep(std::ostream& out, const convert::StepResult& result) {
  out << "  " << result.number << "/" << convert::kStepCount << " " << std::left
      << std::setw(kStepWidth) << result.step << std::setw(kTableWidth) << result.table
      << std::right << std::setw(kCountWidth) << result.written
      << (result.written == 1 ? " fila" : " filas");
  if (result.written != result.rows) {
    out << " añadida" << (result.written == 1 ? "" : "s") << " (" << result.rows << " en total)";
  }
  out << std::endl;  // shown as it goes: a large document takes a moment per step
}

// The tables a run stopped without a backup left behind, by state: what the user must know
// before opening the timetabling program.
std::string LeftWithoutBackup(const formats::WorkingFolder& folder,
                              const std::vector<std::pair<int, std::string>>& written) {
  const int current = written.empty() ? 1 : written.back().first + 1;
  std::vector<std::string> rebuilt;
  std::vector<std::string> partial;
  std::vector<std::string> missing;
  std::vector<std::string> old;
  const auto written_in = [&](const std::string& table, int from_step) {
    return std::any_of(written.begin(), written.end(), [&](const auto& entry) {
      return entry.second == table && entry.first >= from_step;
    });
  };
  for (const formats::TableDefinition& definition : formats::TableCatalogue()) {
    const std::string& table = definition.name;
    const auto& in_progress = convert::StepTables(std::min(current, convert::kStepCount));
    const bool current_step_table =
        current <= convert::kStepCount &&
        std::find(in_progress.begin(), in_progress.end(), table) != in_progress.end();
    std::error_code ec;
    if (!std::filesystem::exists(folder.DbfPath(table), ec)) {
      missing.push_back(table);
    } else if (current_step_table && !written_in(table, current)) {
      partial.push_back(table);
    } else if (written_in(table, 1)) {
      rebuilt.push_back(table);
    } else {
      old.push_back(table);
    }
  }
  const auto list = [](const std::string& label, const std::vector<std::string>& tables) {
    if (tables.empty()) return std::string();
    std::string text = " " + label + ": ";
    for (std::size_t i = 0; i < tables.size(); ++i) text += (i == 0 ? "" : ", ") + tables[i];
    return text + ".";
  };
  return list("A medio escribir", partial) + list("Faltan", missing) +
         list("Reconstruidas", rebuilt) + list("Sin reconstruir, las de antes", old);
}

// The command that puts `backup` back, as the user would type it.
std::string RestoreCommand(const ParsedLine& line, const convert::BackupResult& backup) {
  std::string command = "transorvida restaurar";
  if (line.carpeta) {
    const std::string& carpeta = *line.carpeta;
    // Quoted for the shell only where a blank or a special character needs it. A Windows
    // command line takes a backslash as it stands and quotes with double quotes, which no
    // Windows path contains; a POSIX shell quotes with single quotes.
    const bool windows = std::filesystem::path::preferred_separator == '\\';
    const std::string_view plain_chars = windows ? "\\/._-+,:@" : "/._-+,:@";
    const bool plain = std::all_of(carpeta.begin(), carpeta.end(), [&](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
             plain_chars.find(c) != std::string_view::npos;
    });
    std::string quoted = windows ? "\"" : "'";
    for (char c : carpeta) {
      quoted += c == '\'' && !windows ? std::string("'\\''") : std::string(1, c);
    }
    command += " --carpeta " + (plain ? carpeta : quoted + quoted.front());
  }
  return command + " " + os::Utf8Of(backup.folder.filename());
}

void Exportar(const ParsedLine& line, const Invocation& call) {
  const std::string& document_path = line.positional;
  const bool detail = line.Has("--detalle");
  formats::NoticeList notices;
  try {
    // Nothing is touched unless the document is an exchange document.
    ProgressLine progress(
        call.err, &call.err == &os::StandardError() && os::IsTerminal(os::StandardStream::kError),
        os::SystemClock());
    const formats::ExchangeDocument document = formats::ExchangeDocument::Load(
        os::PathFromUtf8(document_path), document_path, convert::ConversionReads(), &progress);
    progress.Erase();
    document.RequireEnvelope();

    // A missing working folder stops the run before it reports anything, a simulation too:
    // the simulation stands for a run into that folder.
    const formats::WorkingFolder working = ResolveWorkingFolder(line.carpeta, call.env);
    working.RequireFolder();

    // The tables written so far, with the number of the step that wrote each.
    std::vector<std::pair<int, std::string>> written;
    const auto print_step = [&](const convert::StepResult& result) {
      written.emplace_back(result.number, result.table);
      progress.Erase();
      PrintStep(call.out, result);
    };
    if (line.Has("--simular")) {
      TemporaryFolder scratch;
      call.out << "Simulación: se exporta " << document_path << " a una carpeta temporal; "
               << working.shown_folder() << " no cambia.\n";
      const formats::WorkingFolder folder(scratch.path(), os::Utf8Of(scratch.path()));
      convert::RunConversion(document, folder, notices, print_step, &progress);
      progress.Erase();
    } else {
      call.out << "Exportando " << document_path << " a " << working.shown_folder() << '\n';
      if (line.Has("--sin-copia")) {
        call.out << "Copia de seguridad: ninguna (--sin-copia)\n";
        try {
          convert::RunConversion(document, working, notices, print_step, &progress);
          progress.Erase();
        } catch (const os::Interrupted& stop) {
          throw os::Interrupted("Exportación interrumpida (" + os::DescribeStop(stop.request()) +
                                    ") sin copia de seguridad (--sin-copia): no hay nada que "
                                    "restaurar." +
                                    LeftWithoutBackup(working, written),
                                stop.request());
        }
      } else {
        convert::BackupResult copy;
        const auto report_backup = [&](const convert::BackupResult& made) {
          copy = made;
          if (copy.folder.empty()) {
            call.out << "Copia de seguridad: ninguna (no hay tablas que copiar)\n";
          } else {
            call.out << "Copia de seguridad: " << copy.shown_folder << " (" << copy.tables
                     << (copy.tables == 1 ? " tabla)\n" : " tablas)\n");
          }
        };
        std::vector<std::string> warnings;
        try {
          warnings = convert::RunConversionWithBackup(document, working, os::SystemClock(), notices,
                                                      report_backup, print_step, &progress)
                         .prune_warnings;
          progress.Erase();
        } catch (const os::Interrupted&) {
          throw;  // the backup's tables are back, and the message says so
        } catch (const Error& error) {
          if (copy.folder.empty()) throw;
          // The tables of finished steps stay rebuilt: the way back is the backup.
          std::string message = error.what();
          if (!message.empty() && message.back() != '.') message += '.';
          message +=
              " Las tablas de trabajo de antes de esta exportación están en la copia de "
              "seguridad " +
              copy.shown_folder + "; para volver a ellas: " + RestoreCommand(line, copy);
          if (dynamic_cast<const InUseError*>(&error) != nullptr) throw InUseError(message);
          throw Error(message);
        }
        for (const std::string& warning : warnings) call.out << "Aviso: " << warning << '\n';
      }
    }
  } catch (const Error&) {
    // What the run settled before it stopped is part of the story of the failure.
    if (!notices.notices().empty()) PrintNotices(call.out, notices, detail);
    throw;
  }
  PrintNotices(call.out, notices, detail);
  call.out << "Proceso finalizado\n";
}

}  // namespace

const Command& ExportarCommand() {
  static const Command command{.word = "exportar",
                               .line = {.program = "transorvida exportar",
                                        .help = kExportarHelp,
                                        .takes_carpeta = true,
                                        .flags = {"--simular", "--sin-copia", "--detalle"},
                                        .positional = kExchangeDocument},
                               .body = Exportar,
                               .changes_files = true};
  return command;
}

}  // namespace orvida::cli
