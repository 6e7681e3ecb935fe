// transorvida secciones DOCUMENTO.xml: what a conversion would find in a document, section by
// section, with every record it would skip and why. Users run it before converting.
#include <iomanip>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "convert/conversion_run.h"
#include "formats/exchange_document.h"
#include "formats/notices.h"
#include "timetable/timetable_run.h"

namespace orvida::cli {
namespace {

constexpr std::string_view kSeccionesHelp =
    "Uso: transorvida secciones DOCUMENTO.xml\n"
    "\n"
    "Lee el documento de intercambio y muestra, para cada sección que usa la conversión\n"
    "(MATERIAS, ACTIVIDADES, EMPLEADOS, DEPENDENCIAS, CURSOS_DEL_CENTRO, UNIDADES,\n"
    "TRAMOS_HORARIOS y ANNO_ACADEMICO), cuántos registros tiene, cuántos se usarían y cuántos\n"
    "se omitirían por no tener todos los campos que se leen, con un aviso por cada registro\n"
    "omitido. No escribe nada.\n"
    "\n"
    "Sale con 0 si pudo leer el documento, 1 si no (el motivo va a la salida de errores) y 2\n"
    "si la línea de órdenes está mal.\n";

// The widest section name (CURSOS_DEL_CENTRO) sets the width of the first column.
constexpr int kNameWidth = 17;
// Six columns fit counts up to 999999. A larger count widens its own field and shifts the rest of
// that row.
constexpr int kCountWidth = 6;

// The document is loaded with the reads of both the conversion and the timetable runs, so "used"
// and "skipped" follow the fields either run reads. RequireEnvelope rejects a document that is not
// an exchange document before anything is printed.
void Secciones(const ParsedLine& line, const Invocation& call) {
  const std::string& document_path = line.positional;
  // The records counted as used are those the two runs would use.
  const formats::ExchangeDocument document = formats::ExchangeDocument::Load(
      os::PathFromUtf8(document_path), document_path,
      formats::SectionReads(convert::ConversionReads()).Add(timetable::kTimetableReads));
  document.RequireEnvelope();

  call.out << "Secciones del documento " << document_path << ":\n";
  formats::SectionStats total;
  // Each section is read with a callback that discards every record, because only the counts and
  // the notices are wanted. Each section gets a fresh notice list, so its skipped-record notices
  // print directly under its own row.
  for (const formats::SectionInfo& info : formats::AllSections()) {
    formats::NoticeList notices;
    const formats::SectionStats stats = document.ReadSection(
        {info.section, {}}, [](const formats::Record&) {}, notices);
    // The row is labelled with info.seq, left-aligned to the 17-character name column, and the
    // three counts are right-aligned.
    call.out << "  " << std::left << std::setw(kNameWidth) << info.seq << std::right
             << "  encontrados " << std::setw(kCountWidth) << stats.found << "  usados "
             << std::setw(kCountWidth) << stats.used << "  omitidos " << std::setw(kCountWidth)
             << stats.skipped << '\n';
    for (const formats::Notice& notice : notices.notices()) {
      call.out << "      " << formats::FormatNotice(notice) << '\n';
    }
    // The totals add up the counts of every section and are printed as a last row in the same
    // layout.
    total.found += stats.found;
    total.used += stats.used;
    total.skipped += stats.skipped;
  }
  call.out << "  " << std::left << std::setw(kNameWidth) << "Total" << std::right
           << "  encontrados " << std::setw(kCountWidth) << total.found << "  usados "
           << std::setw(kCountWidth) << total.used << "  omitidos " << std::setw(kCountWidth)
           << total.skipped << '\n';
}

}  // namespace

const Command& SeccionesCommand() {
  // Unlike the other commands, this one sets neither takes_carpeta nor changes_files, and its only
  // input is the document.
  static const Command command{.word = "secciones",
                               .line = {.program = "transorvida secciones",
                                        .help = kSeccionesHelp,
                                        .positional = kExchangeDocument},
                               .body = Secciones};
  return command;
}

}  // namespace orvida::cli
