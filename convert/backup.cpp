#include "convert/backup.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/os/error.h"
#include "platform/os/file_lock.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/stop_signals.h"

namespace orvida::convert {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBackupsFolder = "copias";
constexpr int kMaxSuffix = 1000;  // attempts at a free name within one second

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The order of backup folders: by time stamp, then by suffix ("-2" after none).
std::pair<std::string, long> OrderKey(const std::string& name) {
  const std::string stamp = name.substr(0, 15);
  const long suffix = name.size() > 16 ? std::stol(name.substr(16)) : 1;
  return {stamp, suffix};
}

// A reason taken from another message, to follow a colon: its first word in lower case
// ("La tabla ..." gives "la tabla ..."; "C:\KTEMP ..." stays).
std::string AfterColon(std::string reason) {
  if (reason.size() > 1 && reason[0] >= 'A' && reason[0] <= 'Z' && reason[1] >= 'a' &&
      reason[1] <= 'z') {
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  }
  return reason;
}

// The files of one table: every spelling of <NAME>.DBF and <NAME>.MDX.
struct TableFiles {
  std::string name;  // the catalogue's
  std::vector<fs::path> dbfs;
  std::vector<fs::path> files;  // the .DBF files and then the .MDX files
};

std::vector<TableFiles> ExistingTables(const fs::path& folder) {
  std::vector<TableFiles> tables;
  for (const formats::TableDefinition& definition : formats::TableCatalogue()) {
    TableFiles table{
        definition.name, os::FindAllEntriesIgnoreCase(folder, definition.name + ".DBF"), {}};
    table.files = table.dbfs;
    for (const fs::path& mdx : os::FindAllEntriesIgnoreCase(folder, definition.name + ".MDX")) {
      table.files.push_back(mdx);
    }
    if (!table.files.empty()) tables.push_back(std::move(table));
  }
  return tables;
}

// The folder that holds the backups, made when it does not exist (`created` tells).
fs::path BackupsFolder(const formats::WorkingFolder& folder, bool& created) {
  fs::path copias = folder.folder() / os::PathFromUtf8(kBackupsFolder);
  if (auto found = os::FindEntryIgnoreCase(folder.folder(), kBackupsFolder)) copias = *found;
  const std::string shown = folder.ShownPath(os::Utf8Of(copias.filename()));
  std::error_code ec;
  if (fs::is_directory(copias, ec)) return copias;
  if (fs::exists(copias, ec)) {
    throw Error("Ya existe un archivo " + shown + " que no es una carpeta");
  }
  created = fs::create_directory(copias, ec);
  if (ec) {
    throw Error("No se puede crear la carpeta " + shown + ": " + DescribeSystemError(ec));
  }
  return copias;
}

// The names of the backup folders in `copias`, newest first.
std::vector<std::string> BackupNames(const fs::path& copias) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(copias, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string name = os::Utf8Of(it->path().filename());
    std::error_code type_ec;
    if (IsBackupFolderName(name) && it->is_directory(type_ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return OrderKey(a) > OrderKey(b); });
  return names;
}

// The highest suffix among the backups of `stamp` in `copias` (1 for one without a suffix, 0
// when there is none).
long HighestSuffix(const fs::path& copias, const std::string& stamp) {
  long highest = 0;
  for (const std::string& name : BackupNames(copias)) {
    if (name.compare(0, stamp.size(), stamp) == 0)
      highest = std::max(highest, OrderKey(name).second);
  }
  return highest;
}

// A new empty folder for this backup: the time stamp, with a suffix above every backup of that
// second still present. The newest of them is never pruned, so no name comes back.
fs::path NewBackupFolder(const formats::WorkingFolder& folder, const fs::path& copias,
                         const std::string& stamp, std::string& name) {
  const long first = HighestSuffix(copias, stamp) + 1;
  for (long n = first; n < first + kMaxSuffix; ++n) {
    name = n == 1 ? stamp : stamp + "-" + std::to_string(n);
    std::error_code ec;
    if (fs::create_directory(copias / os::PathFromUtf8(name), ec)) {
      return copias / os::PathFromUtf8(name);
    }
    if (ec) {
      throw Error("No se puede crear la carpeta " +
                  folder.ShownPath(os::Utf8Of(copias.filename()) + "/" + name) + ": " +
                  DescribeSystemError(ec));
    }
  }
  throw Error("Ya hay " + std::to_string(kMaxSuffix) + " copias de seguridad de " + stamp + " en " +
              folder.ShownPath(os::Utf8Of(copias.filename())));
}

// The folder that holds the backups when it exists.
std::optional<fs::path> ExistingBackupsFolder(const formats::WorkingFolder& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder.folder(), ec)) return std::nullopt;
  std::optional<fs::path> copias = os::FindEntryIgnoreCase(folder.folder(), kBackupsFolder);
  if (!copias || !fs::is_directory(*copias, ec)) return std::nullopt;
  return copias;
}

// "15/09/2025 08:30:00" from "20250915-083000..."
std::string DateOfName(const std::string& name) {
  return name.substr(6, 2) + "/" + name.substr(4, 2) + "/" + name.substr(0, 4) + " " +
         name.substr(9, 2) + ":" + name.substr(11, 2) + ":" + name.substr(13, 2);
}

// The temporary name a restored file takes beside the tables until every copy is on disk.
fs::path RestoringName(const fs::path& working, const fs::path& file) {
  return working / os::PathFromUtf8(".restaurando-" + os::Utf8Of(file.filename()));
}

}  // namespace

std::string BackupFolderName(std::chrono::system_clock::time_point when) {
  return os::FormatLocalTime(when, "%Y%m%d-%H%M%S");
}

bool IsBackupFolderName(const std::string& name) {
  const std::string_view text(name);
  if (text.size() < 15 || !IsDigits(text.substr(0, 8)) || text[8] != '-' ||
      !IsDigits(text.substr(9, 6))) {
    return false;
  }
  if (text.size() == 15) return true;
  const std::string_view suffix = text.substr(16);
  return text[15] == '-' && suffix.size() <= 9 && IsDigits(suffix);
}

BackupResult BackupWorkingTables(const formats::WorkingFolder& folder, const os::Clock& clock) {
  BackupResult result;
  std::error_code ec;
  // A missing working folder holds nothing to copy; the run itself names it.
  if (!fs::is_directory(folder.folder(), ec)) return result;
  const std::vector<TableFiles> tables = ExistingTables(folder.folder());
  if (tables.empty()) return result;

  fs::path copias;
  bool created_copias = false;
  fs::path target;
  // A failed backup leaves nothing behind: neither its folder nor a copias folder it made.
  auto stop = [&](const std::string& reason) {
    if (!target.empty()) fs::remove_all(target, ec);
    if (created_copias) fs::remove(copias, ec);
    const std::string& where = result.shown_folder;
    return "No se puede hacer la copia de seguridad de las tablas de trabajo" +
           (where.empty() ? std::string() : " en " + where) + ": " + AfterColon(reason) +
           ". No se ha borrado ninguna tabla.";
  };
  try {
    // Every table held shared until its copy is made: a program that holds one exclusive may be
    // writing it, and stops the backup (and the action) here.
    std::vector<os::LockedFile> held;
    for (const TableFiles& table : tables) {
      for (const fs::path& dbf : table.dbfs) {
        const std::string shown = folder.ShownPath(os::Utf8Of(dbf.filename()));
        held.emplace_back(dbf, os::LockKind::kShared, shown,
                          "La tabla " + shown + " está abierta en otro programa");
      }
    }
    copias = BackupsFolder(folder, created_copias);
    std::string name;
    target = NewBackupFolder(folder, copias, BackupFolderName(clock()), name);
    result.shown_folder = folder.ShownPath(os::Utf8Of(copias.filename()) + "/" + name);
    std::vector<os::FileCopy> copies;
    for (const TableFiles& table : tables) {
      for (const fs::path& file : table.files) {
        copies.push_back(
            {file, target / file.filename(), folder.ShownPath(os::Utf8Of(file.filename()))});
      }
    }
    // Every copy reaches the disk before any table it stands for may be deleted.
    os::CopyFilesDurably(copies);
    result.tables = static_cast<int>(tables.size());
    // The new folder's entries reach the disk before any table goes.
    os::SyncFolder(target, result.shown_folder);
    held.clear();
    result.folder = target;
    return result;
  } catch (const InUseError& error) {
    throw InUseError(stop(error.what()));
  } catch (const Error& error) {
    throw Error(stop(error.what()));
  }
}

std::vector<std::string> PruneBackups(const formats::WorkingFolder& folder,
                                      const BackupResult& made) {
  const std::optional<fs::path> copias = ExistingBackupsFolder(folder);
  if (!copias) return {};
  const std::string kept = os::Utf8Of(made.folder.filename());
  std::vector<std::string> names = BackupNames(*copias);
  std::erase(names, kept);
  const std::size_t others_kept = kept.empty() ? kBackupsKept : kBackupsKept - 1;
  std::vector<std::string> warnings;
  for (std::size_t i = others_kept; i < names.size(); ++i) {
    std::error_code remove_ec;
    fs::remove_all(*copias / os::PathFromUtf8(names[i]), remove_ec);
    if (remove_ec) {
      warnings.push_back("No se puede borrar la copia de seguridad antigua " +
                         folder.ShownPath(os::Utf8Of(copias->filename()) + "/" + names[i]) + ": " +
                         DescribeSystemError(remove_ec));
    }
  }
  return warnings;
}

std::vector<BackupInfo> ListBackups(const formats::WorkingFolder& folder) {
  std::vector<BackupInfo> backups;
  const std::optional<fs::path> copias = ExistingBackupsFolder(folder);
  if (!copias) return backups;
  for (const std::string& name : BackupNames(*copias)) {
    BackupInfo info{name,
                    *copias / os::PathFromUtf8(name),
                    folder.ShownPath(os::Utf8Of(copias->filename()) + "/" + name),
                    DateOfName(name),
                    {}};
    for (const TableFiles& table : ExistingTables(info.folder)) info.tables.push_back(table.name);
    backups.push_back(std::move(info));
  }
  return backups;
}

int RestoreWorkingTables(const formats::WorkingFolder& folder, const fs::path& backup,
                         const std::string& shown_backup) {
  std::error_code ec;
  if (!fs::is_directory(folder.folder(), ec)) {
    throw Error("La carpeta de trabajo " + folder.shown_folder() + " no existe");
  }
  const auto fail = [&](const std::string& reason, const std::string& outcome) {
    const std::string from = shown_backup.empty() ? "" : " desde " + shown_backup;
    return "No se pueden restaurar las tablas de trabajo" + from + ": " + AfterColon(reason) +
           ". " + outcome;
  };
  const std::string unchanged = "No se ha cambiado ninguna tabla.";
  std::vector<TableFiles> restored;
  if (!backup.empty()) {
    if (!fs::is_directory(backup, ec)) throw Error(fail("la carpeta no existe", unchanged));
    // A folder that cannot be read would look like a backup without tables, and restoring it
    // would delete every working table.
    fs::directory_iterator readable(backup, ec);
    if (ec) {
      throw Error(fail("no se puede leer la carpeta: " + DescribeSystemError(ec), unchanged));
    }
    restored = ExistingTables(backup);
    // A backup is only made of a folder that has tables: one without any is not a backup.
    if (restored.empty()) throw Error(fail("la copia no contiene ninguna tabla", unchanged));
  }
  std::vector<fs::path> copies;
  const auto remove_copies = [&] {
    for (const fs::path& copy : copies) fs::remove(copy, ec);
  };
  // Held until every table is back.
  std::vector<os::LockedFile> held;
  try {
    // The locks of a rebuild: nobody may have a working table open while it is replaced, and
    // the backup's tables are held as the backup held them while it copied.
    for (const TableFiles& table : ExistingTables(folder.folder())) {
      for (const fs::path& dbf : table.dbfs) {
        const std::string shown = folder.ShownPath(os::Utf8Of(dbf.filename()));
        held.emplace_back(dbf, os::LockKind::kExclusive, shown,
                          "La tabla " + shown + " está abierta en otro programa");
      }
    }
    for (const TableFiles& table : restored) {
      for (const fs::path& dbf : table.dbfs) {
        const std::string shown = shown_backup +
                                  (shown_backup.find('\\') != std::string::npos ? "\\" : "/") +
                                  os::Utf8Of(dbf.filename());
        held.emplace_back(dbf, os::LockKind::kShared, shown,
                          "La tabla " + shown + " está abierta en otro programa");
      }
    }
    // Every copy on the disk beside the tables before the first table goes.
    std::vector<os::FileCopy> copying;
    for (const TableFiles& table : restored) {
      for (const fs::path& file : table.files) {
        const fs::path copy = RestoringName(folder.folder(), file);
        fs::remove(copy, ec);
        copies.push_back(copy);
        copying.push_back({file, copy, folder.ShownPath(os::Utf8Of(file.filename()))});
      }
    }
    os::CopyFilesDurably(copying);
    os::SyncFolder(folder.folder(), folder.shown_folder());
  } catch (const InUseError& error) {
    remove_copies();
    throw InUseError(fail(error.what(), unchanged));
  } catch (const Error& error) {
    remove_copies();
    throw Error(fail(error.what(), unchanged));
  }
  // Then the tables are swapped within the folder. Each copy replaces its table in one rename,
  // so that a failure part way leaves every table whole, the backup's or the old one; only then
  // go the spellings and tables the backup does not have.
  std::vector<fs::path> targets;
  std::string done;
  const auto partly = [&] {
    return done.empty() ? unchanged
                        : "Ya se han restaurado: " + done + "; las demás siguen como estaban.";
  };
  for (const TableFiles& table : restored) {
    for (const fs::path& file : table.files) {
      const fs::path target = folder.folder() / file.filename();
      const fs::path copy = RestoringName(folder.folder(), file);
      const std::string shown = folder.ShownPath(os::Utf8Of(file.filename()));
      try {
        // A table held here takes the copy through its hold; any other file is renamed over.
        const auto holder = std::find_if(held.begin(), held.end(),
                                         [&](const os::LockedFile& h) { return h.Holds(target); });
        if (holder != held.end()) {
          holder->ReplaceWith(copy);
        } else {
          os::RenameOver(copy, target, shown);
        }
      } catch (const os::FileError& error) {
        const std::string reason =
            "no se puede crear " + shown + ": " + DescribeSystemError(error.reason());
        remove_copies();
        throw Error(fail(reason, partly()));
      }
      targets.push_back(target);
    }
    done += (done.empty() ? "" : ", ") + table.name;
  }
  copies.clear();
  for (const TableFiles& table : ExistingTables(folder.folder())) {
    for (const fs::path& file : table.files) {
      if (std::find(targets.begin(), targets.end(), file) != targets.end()) continue;
      const auto holder = std::find_if(held.begin(), held.end(),
                                       [&](const os::LockedFile& h) { return h.Holds(file); });
      try {
        if (holder != held.end()) {
          holder->Remove();
        } else if (!fs::remove(file, ec) && ec) {
          throw os::FileError("", ec);
        }
      } catch (const os::FileError& error) {
        throw Error(fail("no se puede borrar " + folder.ShownPath(os::Utf8Of(file.filename())) +
                             ": " + DescribeSystemError(error.reason()),
                         "Las tablas de la copia ya están restauradas; ese archivo sobra."));
      }
    }
  }
  os::SyncFolder(folder.folder(), folder.shown_folder());
  return static_cast<int>(restored.size());
}

void RestoreAfterStop(const formats::WorkingFolder& folder, const BackupResult& made,
                      const os::Interrupted& stop) {
  const std::string stopped = "Exportación interrumpida (" + os::DescribeStop(stop.request()) + ")";
  std::string message;
  try {
    RestoreWorkingTables(folder, made.folder, made.shown_folder);
    message = made.folder.empty()
                  ? stopped +
                        ": se han borrado las tablas de trabajo que había empezado a "
                        "escribir; antes no había ninguna."
                  : stopped +
                        ": las tablas de trabajo vuelven a estar como antes, restauradas "
                        "desde la copia de seguridad " +
                        made.shown_folder + " (" + std::to_string(made.tables) +
                        (made.tables == 1 ? " tabla" : " tablas") + "), que se conserva.";
  } catch (const Error& error) {
    message = stopped +
              " y no se han podido restaurar las tablas de trabajo: " + AfterColon(error.what()) +
              (made.folder.empty() ? std::string()
                                   : " Las tablas de antes están en la copia de seguridad " +
                                         made.shown_folder + ".");
  }
  throw os::Interrupted(message, stop.request());
}

BackedUpConversion RunConversionWithBackup(
    const formats::ExchangeDocument& document, const formats::WorkingFolder& folder,
    const os::Clock& clock, formats::NoticeSink& notices,
    const std::function<void(const BackupResult&)>& on_backup, const StepObserver& on_step,
    formats::ProgressSink* progress) {
  BackedUpConversion result;
  result.backup = BackupWorkingTables(folder, clock);
  if (on_backup) on_backup(result.backup);
  try {
    RunConversion(document, folder, notices, on_step, progress);
  } catch (const os::Interrupted& stop) {
    RestoreAfterStop(folder, result.backup, stop);
  }
  result.prune_warnings = PruneBackups(folder, result.backup);
  return result;
}

}  // namespace orvida::convert
