#include "app/action_runs.h"

#include "convert/backup.h"
#include "convert/conversion_run.h"
#include "formats/notices.h"
#include "platform/os/stop_signals.h"
#include "timetable/timetable_run.h"

namespace orvida::app {

formats::ExchangeDocument ActionRuns::LoadDocument(const std::filesystem::path& file,
                                                   const std::string& shown_path) {
  formats::ExchangeDocument document =
      formats::ExchangeDocument::Load(file, shown_path, convert::ConversionReads());
  document.RequireEnvelope();
  return document;
}

void ActionRuns::Convert(const formats::ExchangeDocument& document,
                         const formats::WorkingFolder& folder, formats::NoticeSink& notices) {
  // The backup folder is the batch tool's report, not the window's. A backup that fails stops
  // the action before any table goes.
  const convert::BackupResult backup = convert::BackupWorkingTables(folder, clock_);
  try {
    convert::RunConversion(document, folder, notices);
  } catch (const os::Interrupted& stop) {
    convert::RestoreAfterStop(folder, backup, stop);
  }
  // Old backups go only after a run that succeeded; one that cannot be deleted is no failure.
  convert::PruneBackups(folder, backup);
}

void ActionRuns::ImportTimetable(const std::filesystem::path& file, const std::string& shown_path,
                                 const formats::WorkingFolder& folder,
                                 formats::NoticeSink& notices) {
  timetable::ImportarHorarios(file, shown_path, folder, clock_, notices);
}

}  // namespace orvida::app
