#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "convert/conversion_run.h"
#include "formats/exchange_document.h"
#include "formats/notices.h"
#include "formats/working_tables.h"
#include "platform/os/local_time.h"
#include "platform/os/stop_signals.h"

namespace orvida::convert {

// How many backup folders stay in <working folder>/copias; older ones are deleted.
inline constexpr int kBackupsKept = 10;

struct BackupResult {
  std::filesystem::path folder;  // the new backup folder; empty when no table existed
  std::string shown_folder;      // the same as messages name it ("C:\KTEMP\copias\...")
  int tables = 0;                // tables copied (each with its .MDX when it has one)
};

// The backup before exportar rebuilds the working tables: copies every table of the catalogue
// that exists (ASIGNOMT, PROFT, AULAT, CURSOST, GRUPOST, ASIGT, DIASHORAST, DIASHORAST2; every
// spelling of <NAME>.DBF and <NAME>.MDX, under its own name; SOLUC is the host's and is not
// copied) into <folder>/copias/AAAAMMDD-HHMMSS, the local time of `clock`, with "-2", "-3" ...
// added when a backup of that second exists: a suffix above every one present, so that a new
// backup never takes the name of an earlier one, even of one already pruned. Every table is
// held shared while the copies are made, so a table another program holds exclusive stops the
// backup. Nothing is pruned here: a run that fails keeps every older backup (PruneBackups).
//
// When anything fails, the new folder is removed and an Error says what failed, before any
// table is touched. When no table exists nothing is copied and no folder is made.
BackupResult BackupWorkingTables(const formats::WorkingFolder& folder, const os::Clock& clock);

// After a successful run: deletes the oldest backup folders so that kBackupsKept remain, the one
// `made` among them whatever its time (a clock set back). Only folders named as a backup are
// ever deleted. Returns a warning for each old folder that could not be deleted.
std::vector<std::string> PruneBackups(const formats::WorkingFolder& folder,
                                      const BackupResult& made);

// One backup folder as `transorvida copias` lists it.
struct BackupInfo {
  std::string name;                 // "20250915-083000-2"
  std::filesystem::path folder;     // where it is
  std::string shown_folder;         // "C:\KTEMP\copias\20250915-083000-2"
  std::string date;                 // the local time its name says: "15/09/2025 08:30:00"
  std::vector<std::string> tables;  // the catalogue tables it holds, in catalogue order
};

// The backups of the working folder, newest first (by name: time stamp, then suffix). None when
// there is no copias folder.
std::vector<BackupInfo> ListBackups(const formats::WorkingFolder& folder);

// Puts the tables of `backup` back (`backup` empty: no table existed then), so that the working
// folder's catalogue tables are exactly the backup's again; tables it does not hold are deleted.
// Under the locks of a rebuild: every existing spelling of each catalogue table held exclusive
// (a table another program has open stops it with InUseError) and the backup's tables shared.
// The copies are made beside the tables under temporary names and reach the disk before any
// table is deleted, so a failed copy (a full disk) changes nothing. Returns how many tables were
// put back. SOLUC and anything else in the folder are left alone.
int RestoreWorkingTables(const formats::WorkingFolder& folder, const std::filesystem::path& backup,
                         const std::string& shown_backup);

// For a run that was stopped by the user after `made` was taken: puts those tables back and
// throws os::Interrupted whose message says what was put back (or why it could not be, and
// where the tables are). `made` stays.
[[noreturn]] void RestoreAfterStop(const formats::WorkingFolder& folder, const BackupResult& made,
                                   const os::Interrupted& stop);

// What exportar leaves besides the tables: the backup it made and what pruning could not delete.
struct BackedUpConversion {
  BackupResult backup;
  std::vector<std::string> prune_warnings;
};

// exportar into working tables that must not be lost: the backup (BackupWorkingTables, which
// stops the action before any table goes when it fails), `on_backup` told of it, then the
// conversion run with `on_step`. A stop the user requested puts the backup's tables back and
// comes out as the os::Interrupted of RestoreAfterStop; any other error comes out as it is,
// the backup kept. Only after a run that succeeded are the oldest backups pruned.
BackedUpConversion RunConversionWithBackup(
    const formats::ExchangeDocument& document, const formats::WorkingFolder& folder,
    const os::Clock& clock, formats::NoticeSink& notices,
    const std::function<void(const BackupResult&)>& on_backup = {},
    const StepObserver& on_step = {}, formats::ProgressSink* progress = nullptr);

// "20250915-083000": the name of a backup made at `when` (local time), without its suffix.
std::string BackupFolderName(std::chrono::system_clock::time_point when);

// True for a name a backup folder gets ("20250915-083000", "20250915-083000-2").
bool IsBackupFolderName(const std::string& name);

}  // namespace orvida::convert
