// transorvida exportar: the conversion run from the command line, after a backup of the tables it
// rebuilds, with a report of every table written and of everything the run settled on its own;
// --simular shows that report without touching the working folder.
#include <exception>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "cli/commands.h"
#include "cli/notice_report.h"
#include "convert/backup.h"
#include "convert/conversion_run.h"
#include "formats/exchange_document.h"
#include "formats/notices.h"
#include "formats/working_tables.h"
#include "platform/os/error.h"
#include "platform/os/local_time.h"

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
    "carpeta de trabajo, con la fecha y la hora de ese momento, y borra las copias más antiguas\n"
    "de modo que quedan las diez más recientes. Si la copia no se puede hacer (una tabla abierta\n"
    "en exclusiva por otro programa, el disco lleno ...), no se borra ninguna tabla.\n"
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
    "errores; las tablas de los pasos terminados quedan escritas) y 2 si la línea de órdenes\n"
    "está mal.\n";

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
      std::filesystem::path candidate = base / ("transorvida-simular-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = candidate;
        return;
      }
    }
    throw Error("No se puede crear una carpeta temporal en " + base.string() +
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

void Exportar(const ParsedLine& line, const Invocation& call) {
  const std::string& document_path = line.positional;
  const bool detail = line.Has("--detalle");
  formats::NoticeList notices;
  try {
    // Nothing is touched unless the document is an exchange document.
    const formats::ExchangeDocument document =
        formats::ExchangeDocument::Load(document_path, document_path, convert::ConversionReads());
    document.RequireEnvelope();

    // A missing working folder stops the run before it reports anything, a simulation too:
    // the simulation stands for a run into that folder.
    const formats::WorkingFolder working = ResolveWorkingFolder(line.carpeta, call.env);
    working.RequireFolder();

    const auto print_step = [&](const convert::StepResult& result) { PrintStep(call.out, result); };
    if (line.Has("--simular")) {
      TemporaryFolder scratch;
      call.out << "Simulación: se exporta " << document_path << " a una carpeta temporal; "
               << working.shown_folder() << " no cambia.\n";
      const formats::WorkingFolder folder(scratch.path(), scratch.path().string());
      convert::RunConversion(document, folder, notices, print_step);
    } else {
      call.out << "Exportando " << document_path << " a " << working.shown_folder() << '\n';
      if (line.Has("--sin-copia")) {
        call.out << "Copia de seguridad: ninguna (--sin-copia)\n";
      } else {
        const convert::BackupResult copy = convert::BackupWorkingTables(working, os::SystemClock());
        if (copy.folder.empty()) {
          call.out << "Copia de seguridad: ninguna (no hay tablas que copiar)\n";
        } else {
          call.out << "Copia de seguridad: " << copy.shown_folder << " (" << copy.tables
                   << (copy.tables == 1 ? " tabla)\n" : " tablas)\n");
        }
        for (const std::string& warning : copy.warnings) call.out << "Aviso: " << warning << '\n';
      }
      convert::RunConversion(document, working, notices, print_step);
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
                               .body = Exportar};
  return command;
}

}  // namespace orvida::cli
