#pragma once

#include <filesystem>
#include <string>

#include "formats/exchange_document.h"
#include "formats/notices.h"
#include "formats/working_tables.h"
#include "platform/os/local_time.h"

namespace orvida::timetable {

// What the timetable run reads of the exchange document: the academic year.
inline constexpr formats::SectionRead kAcademicYearRead{formats::Section::kAnnoAcademico, {0}};
// The same, as the reads the document is loaded with.
inline constexpr formats::SectionReads kTimetableReads{kAcademicYearRead};

struct TimetableResult {
  std::filesystem::path output;  // where the timetable document was saved
  std::string shown_output;      // the same, as messages name it
  int teachers = 0;              // teacher blocks written
  int activities = 0;            // activity blocks written
};

// The timetable run (importar): reads SOLUC and the working tables and saves the timetable
// document "ResultadoOrvida" + the input's file name beside the input. `shown_path` is the
// input's path as the user gave it (it names files in messages). Nothing is written and every
// table is closed when it stops on an error. A window table whose header counts rows the file
// does not hold, or declares a code page other than Windows-1252, is read as it is (the rows
// held, as Windows-1252) and reported to `notices`.
TimetableResult ImportarHorarios(const std::filesystem::path& document_path,
                                 const std::string& shown_path,
                                 const formats::WorkingFolder& folder, const os::Clock& clock,
                                 formats::NoticeSink& notices);

// Where the timetable document of an input goes: its folder, then "ResultadoOrvida", then its
// file name ("C:\datos\horario.xml" gives "C:\datos\ResultadoOrvidahorario.xml").
std::filesystem::path OutputPathFor(const std::filesystem::path& document_path);
// The same for the input's path as the user gave it (a Windows or a POSIX path).
std::string ShownOutputPathFor(const std::string& shown_path);

}  // namespace orvida::timetable
