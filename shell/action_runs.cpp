/*
 * Does the work of the two window actions: LoadDocument reads the exchange document with the
 * conversion's reads and checks its envelope, Convert runs the conversion with a backup, and
 * ImportTimetable runs the timetable import, both with the clock given at construction.
 */
#include "shell/action_runs.h"

#include "convert/backup.h"
#include "convert/conversion_run.h"
#include "timetable/timetable_run.h"

namespace orvida::shell {

formats::ExchangeDocument ActionRuns::LoadDocument(const std::filesystem::path& file,
                                                   const std::string& shown_path) {
  formats::ExchangeDocument document =
      formats::ExchangeDocument::Load(file, shown_path, convert::ConversionReads());
  // Checked here, before the window turns on the wait cursor for Convert, so an envelope failure
  // is reported first.
  document.RequireEnvelope();
  return document;
}

void ActionRuns::Convert(const formats::ExchangeDocument& document,
                         const formats::WorkingFolder& folder, formats::NoticeSink& notices) {
  // The backup folder and what pruning left are the batch tool's report, not the window's.
  convert::RunConversionWithBackup(document, folder, clock_, notices);
}

void ActionRuns::ImportTimetable(const std::filesystem::path& file, const std::string& shown_path,
                                 const formats::WorkingFolder& folder,
                                 formats::NoticeSink& notices) {
  timetable::ImportarHorarios(file, shown_path, folder, clock_, notices);
}

}  // namespace orvida::shell
