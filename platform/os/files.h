#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os/error.h"

// Files as this program uses them: an owned handle with positioned reads and writes, a whole
// file replaced in one step, a durable copy and a durable folder. Every failure is a FileError
// whose Spanish message names the file as the user knows it (`shown_name`).
namespace orvida::os {

// A failed file operation. The system's reason travels with the message, for callers that word
// their own ("No se puede escribir el archivo ...: " + DescribeSystemError(reason())).
class FileError : public Error {
 public:
  FileError(const std::string& message, std::error_code reason) : Error(message), reason_(reason) {}
  std::error_code reason() const { return reason_; }

 private:
  std::error_code reason_;
};

enum class FileAccess {
  kRead,       // an existing file, for reading only
  kReadWrite,  // an existing file, for reading and writing
  kCreateNew,  // a new file for reading and writing; one that exists already is refused
};

// Who else may open a file while this program has it open. Windows enforces it when the file is
// opened (a conflicting open fails with a sharing violation, "está en uso"); a POSIX system has
// no such thing, and its table locks are the advisory locks of file_lock.h.
enum class FileSharing {
  kAll,        // others may read, write, rename and delete it: an ordinary open
  kReadWrite,  // others may read and write it, as a table open in shared mode
  kNone,       // nobody else may open it, as a table open in exclusive mode
};

// An open file, closed when the handle goes. Not shared between threads.
class File {
 public:
  // Opens `path`; a folder is refused ("es una carpeta"). The handle is not inherited by
  // programs started later. A failure throws FileError: "No se puede leer <shown_name>: ...",
  // "No se puede abrir para escribir ...", or "No se puede crear ..." for each access.
  static File Open(const std::filesystem::path& path, FileAccess access, std::string shown_name,
                   FileSharing sharing = FileSharing::kAll);

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();  // closes; an error closing is lost (Close reports it)

  bool is_open() const;
  const std::string& shown_name() const { return shown_name_; }

  std::uint64_t Size() const;
  // Reads up to `size` bytes at `offset` into `buffer` and returns how many were read: fewer
  // only at the end of the file.
  std::size_t ReadInto(std::uint64_t offset, char* buffer, std::size_t size) const;
  std::string ReadAt(std::uint64_t offset, std::size_t size) const;
  std::string ReadAll() const;
  // Writes all of `bytes` at `offset`, the file growing as needed.
  void WriteAt(std::uint64_t offset, std::string_view bytes);
  void Truncate(std::uint64_t size);
  // Puts what was written on the disk itself.
  void Sync();
  // Asks the system to start writing what was written to the disk, without waiting: a later
  // Sync of several files then finds most of the work done together. Only a hint; nothing fails.
  void StartWriting() noexcept;
  // Closes now, reporting an error a delayed write surfaces here.
  void Close();

  // The system's own handle, for the platform's code that works on it (the locks): a file
  // descriptor or a HANDLE, depending on the system.
  std::intptr_t native_handle() const { return handle_; }

 private:
  File(std::intptr_t handle, std::string shown_name)
      : handle_(handle), shown_name_(std::move(shown_name)) {}
  [[noreturn]] void Fail(const char* what, std::error_code reason) const;
  void CloseQuietly() noexcept;

  std::intptr_t handle_ = -1;
  std::string shown_name_;
};

// Replaces the whole content of `path` with `bytes` in one step: a reader sees either the old
// file or the new one, never half of it, and a failure leaves the old one untouched. The new
// file is written beside it under a temporary name and put on the disk, takes over an existing
// file's permissions and (where the system allows) its owner, and is renamed over it; the
// folder is then synchronised so that the rename survives a crash. The temporary is removed on
// any failure. Failures: "No se puede crear <shown_name>: ..." or "No se puede escribir en ...".
// Once a stop was requested (stop_signals.h) it writes nothing, or removes what it wrote before
// the rename, and throws Interrupted: a program being stopped leaves the old file as it was.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         const std::string& shown_name);

// The same promises as WriteFileAtomically for a file written piece by piece: the pieces go to a
// temporary file beside `path` (created by the constructor, with an existing file's permissions
// and owner), and Commit puts it on the disk and renames it over `path`. Until Commit succeeds
// the old file stays as it was; a handle dropped before that, by a failure or a stop, removes
// the temporary. The constructor and Commit throw Interrupted once a stop was requested.
class AtomicFile {
 public:
  AtomicFile(const std::filesystem::path& path, std::string shown_name);
  AtomicFile(AtomicFile&& other) noexcept;
  AtomicFile& operator=(AtomicFile&& other) noexcept;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();  // removes the temporary when Commit did not take place

  // Adds `bytes` at the end of what was written.
  void Append(std::string_view bytes);
  // Makes the written bytes the content of `path`.
  void Commit();

 private:
  void Discard() noexcept;

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::string shown_name_;
  File output_;
  std::uint64_t size_ = 0;
};

// Copies `from` byte for byte to the new file `to` (an existing `to` is refused) and puts the
// copy on the disk before returning. A failure removes what was copied and throws FileError
// "No se puede copiar <shown_name>: " with the system's reason (a full disk, a size limit).
void CopyFileDurably(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::string& shown_name);

// Renames `from` over `to` in the same folder, replacing an existing `to` in one step, and makes
// the rename durable. A failure: "No se puede crear <shown_name>: ..." with the system's reason.
void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::string& shown_name);

// One file for CopyFilesDurably: `from` is copied to the new file `to`.
struct FileCopy {
  std::filesystem::path from;
  std::filesystem::path to;
  std::string shown_name;
};

// CopyFileDurably for several files at once: every copy is written first and then each is put
// on the disk, so that the system can write them out together rather than one at a time. When
// it returns every copy is on the disk; a failure removes every copy this call made and throws
// as CopyFileDurably does for the file that failed.
void CopyFilesDurably(const std::vector<FileCopy>& copies);

// Puts the entries of `folder` (files created, renamed or removed in it) on the disk.
// A failure: "No se puede escribir en <shown_name>: ...".
void SyncFolder(const std::filesystem::path& folder, const std::string& shown_name);

// While one is alive, the replacements this thread commits (WriteFileAtomically,
// AtomicFile::Commit) leave the synchronisation of their folder to it, and each folder is then
// synchronised once, by Flush or when the scope ends, instead of once per file. A replacement
// still puts its new file on the disk before the rename, so a reader or a crash sees the old
// file or the new one whole; only the rename's survival of a crash waits for the flush (until
// then a crash may bring back the old file). For a run that replaces many files in one folder.
// Scopes nest: an inner one flushes its own folders.
class DeferredFolderSyncs {
 public:
  DeferredFolderSyncs();
  DeferredFolderSyncs(const DeferredFolderSyncs&) = delete;
  DeferredFolderSyncs& operator=(const DeferredFolderSyncs&) = delete;
  ~DeferredFolderSyncs();  // flushes

  // Synchronises every folder a replacement left to this scope. As for a single replacement,
  // a folder that cannot be synchronised is passed over: the files in it are whole either way.
  void Flush() noexcept;

  // The scope alive on this thread, or null: a replacement's folder sync is then its own.
  static DeferredFolderSyncs* Current();
  // Takes `folder`'s synchronisation over, once however many files are replaced in it.
  void Defer(const std::filesystem::path& folder);

 private:
  DeferredFolderSyncs* outer_;
  std::vector<std::filesystem::path> folders_;
};

}  // namespace orvida::os
