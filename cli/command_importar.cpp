// transorvida importar: the timetable run, from SOLUC and the working tables to the timetable
// document beside the input.
#include <ostream>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/notice_report.h"
#include "formats/notices.h"
#include "formats/working_tables.h"
#include "platform/os/local_time.h"
#include "platform/os/stop_signals.h"
#include "timetable/timetable_run.h"

namespace orvida::cli {

namespace {

constexpr std::string_view kImportarHelp =
    "Uso: transorvida importar [--carpeta DIR] [--detalle] DOCUMENTO.xml\n"
    "\n"
    "Lee el horario resuelto (SOLUC) y las tablas de trabajo y escribe el documento de horario\n"
    "junto a DOCUMENTO.xml, con el nombre \"ResultadoOrvida\" seguido del nombre del documento\n"
    "(un documento anterior con ese nombre se sustituye). Del documento solo se toma el año\n"
    "académico (sección ANNO_ACADEMICO; sin ella, el curso que contiene la fecha de hoy) y lo\n"
    "que está fuera de su elemento raíz. Las tablas de trabajo no se modifican.\n"
    "\n"
    "Opciones:\n"
    "  --carpeta DIR   Carpeta de las tablas de trabajo (por omisión C:\\KTEMP).\n"
    "  --detalle       Muestra cada aviso, no solo cuántos hay de cada clase.\n"
    "  --help          Muestra esta ayuda.\n"
    "\n"
    "Con Ctrl+C (o una petición de terminar) no escribe nada y deja como estaba el documento de\n"
    "horario anterior; si la salida se cierra (transorvida ... | head), termina igual.\n"
    "\n"
    "Termina con 0 si el documento se escribió, 1 si falló (no se escribe nada), 2 si la\n"
    "orden está mal escrita y 130 o 143 si se interrumpió.\n";

// Resolves the working folder, then passes the document both as a path and as the text shown to
// the user. Output is written only after ImportarHorarios returns, so a failed run prints no
// partial report. Unlike exportar, notices gathered before a failure are not printed.
void Importar(const ParsedLine& line, const Invocation& call) {
  const formats::WorkingFolder folder = ResolveWorkingFolder(line.carpeta, call.env);
  formats::NoticeList notices;
  timetable::TimetableResult result;
  // Only os::Interrupted is translated here. Every other error passes through unchanged.
  try {
    result = timetable::ImportarHorarios(os::PathFromUtf8(line.positional), line.positional, folder,
                                         os::SystemClock(), notices);
  } catch (const os::Interrupted& stop) {
    // The interrupt is rethrown with the same stop request and a message naming the timetable
    // document, which ShownOutputPathFor derives from the input path. That file is left as it was.
    throw os::Interrupted("Importación interrumpida (" + os::DescribeStop(stop.request()) +
                              "): no se ha escrito el documento de horario; " +
                              timetable::ShownOutputPathFor(line.positional) +
                              " queda como estaba.",
                          stop.request());
  }

  // The counts of teachers and activity blocks come from the result of the run, after the document
  // has been written.
  call.out << "Documento de horario: " << result.shown_output << '\n';
  call.out << "Profesores: " << result.teachers << '\n';
  call.out << "Bloques de actividad: " << result.activities << '\n';
  // --detalle switches PrintNotices from a count for each kind of notice to every single notice.
  PrintNotices(call.out, notices, line.Has("--detalle"));
  call.out << "Proceso finalizado\n";
}

}  // namespace

const Command& ImportarCommand() {
  // Registers the word with one flag and the exchange document as its positional. It is built once
  // and shared by reference.
  static const Command command{.word = "importar",
                               .line = {.program = "transorvida importar",
                                        .help = kImportarHelp,
                                        .takes_carpeta = true,
                                        .flags = {"--detalle"},
                                        .positional = kExchangeDocument},
                               .body = Importar,
                               .changes_files = true};
  return command;
}

}  // namespace orvida::cli
