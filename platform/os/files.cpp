/*
 * Holds the parts of the file layer that are the same on every system; the system calls live in
 * the per-platform files. An AtomicFile writes through `output_` at offset `size_`, and Commit
 * syncs, closes, checks for a stop and renames the temporary over `path_`. Any failure on the way
 * calls Discard, which closes the handle and removes the temporary. An empty `temporary_` marks a
 * handle that was committed or discarded. DeferredFolderSyncs scopes form a per-thread chain: each
 * one links to the scope that was current before it through `outer_`.
 */
#include "platform/os/files.h"

#include <algorithm>
#include <utility>

#include "platform/os/stop_signals.h"

namespace orvida::os {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), shown_name_(std::move(other.shown_name_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Closing first keeps the handle this object held from leaking; the self-check keeps a
    // self-move from closing the handle it is about to keep.
    CloseQuietly();
    handle_ = std::exchange(other.handle_, -1);
    shown_name_ = std::move(other.shown_name_);
  }
  return *this;
}

File::~File() { CloseQuietly(); }

bool File::is_open() const { return handle_ != -1; }

void File::Fail(const char* what, std::error_code reason) const {
  throw FileError(std::string(what) + " " + shown_name_ + ": " + DescribeSystemError(reason),
                  reason);
}

std::string File::ReadAt(std::uint64_t offset, std::size_t size) const {
  std::string bytes(size, '\0');
  // ReadInto returns fewer bytes only at the end of the file, so the string shrinks: ReadAt(90,
  // 20) on a 100-byte file yields 10 bytes.
  bytes.resize(ReadInto(offset, bytes.data(), size));
  return bytes;
}

std::string File::ReadAll() const { return ReadAt(0, static_cast<std::size_t>(Size())); }

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::exchange(other.temporary_, {})),
      shown_name_(std::move(other.shown_name_)),
      output_(std::move(other.output_)),
      size_(other.size_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
  if (this != &other) {
    Discard();
    path_ = std::move(other.path_);
    // Emptying the other's `temporary_` leaves its destructor nothing to remove; the temporary now
    // belongs to this handle.
    temporary_ = std::exchange(other.temporary_, {});
    shown_name_ = std::move(other.shown_name_);
    output_ = std::move(other.output_);
    size_ = other.size_;
  }
  return *this;
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  output_ = File();
  std::error_code ignored;
  if (!temporary_.empty()) std::filesystem::remove(temporary_, ignored);
  temporary_.clear();
}

void AtomicFile::Append(std::string_view bytes) {
  // An empty `temporary_` means Commit or Discard already ran.
  if (temporary_.empty()) {
    throw FileError("No se puede escribir en " + shown_name_ + ": ya está cerrado",
                    std::make_error_code(std::errc::bad_file_descriptor));
  }
  try {
    output_.WriteAt(size_, bytes);
  } catch (...) {
    // A failed write drops the temporary, so a later Commit throws instead of installing partial
    // content.
    Discard();
    throw;
  }
  size_ += bytes.size();
}

void AtomicFile::Commit() {
  if (temporary_.empty()) {
    throw FileError("No se puede escribir en " + shown_name_ + ": ya está cerrado",
                    std::make_error_code(std::errc::bad_file_descriptor));
  }
  try {
    output_.Sync();
    output_.Close();
    // The stop check comes after the data is on the disk but before the rename; a stop here
    // discards the temporary and leaves the old file.
    ThrowIfStopRequested();
    RenameOver(temporary_, path_, shown_name_);
  } catch (...) {
    Discard();
    throw;
  }
  // Cleared only once the rename succeeded, so the destructor does not try to remove a temporary
  // that is now the file.
  temporary_.clear();
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         const std::string& shown_name) {
  AtomicFile file(path, shown_name);
  file.Append(bytes);
  file.Commit();
}

void CopyFileDurably(const std::filesystem::path& from, const std::filesystem::path& to,
                     const std::string& shown_name) {
  CopyFilesDurably({FileCopy{from, to, shown_name}});
}

void CopyFilesDurably(const std::vector<FileCopy>& copies) {
  // Every copy stays open until it is on the disk: a write error the system reports late
  // reaches only a handle that was open when it happened.
  std::vector<File> made;
  made.reserve(copies.size());
  // `current` names the failing copy in the error; `made[i]` always corresponds to `copies[i]`, so
  // the index works in both loops.
  std::size_t current = 0;
  try {
    std::string buffer(std::size_t{1} << 16, '\0');
    for (; current < copies.size(); ++current) {
      const FileCopy& copy = copies[current];
      const File source = File::Open(copy.from, FileAccess::kRead, copy.shown_name);
      // The source is opened first, so a missing source creates nothing. A destination that
      // already exists fails here, never enters `made`, and is therefore never removed.
      made.push_back(File::Open(copy.to, FileAccess::kCreateNew, copy.shown_name));
      for (std::uint64_t offset = 0;;) {
        const std::size_t count = source.ReadInto(offset, buffer.data(), buffer.size());
        if (count == 0) break;
        made.back().WriteAt(offset, std::string_view(buffer).substr(0, count));
        offset += count;
      }
      made.back().StartWriting();
    }
    for (current = 0; current < made.size(); ++current) {
      made[current].Sync();
      made[current].Close();
    }
  } catch (const FileError& error) {
    // Only copies this call made are removed; a file that was there already is never touched.
    for (std::size_t i = 0; i < made.size(); ++i) {
      made[i] = File();
      std::error_code ignored;
      std::filesystem::remove(copies[i].to, ignored);
    }
    throw FileError("No se puede copiar " + copies[current].shown_name + ": " +
                        DescribeSystemError(error.reason()),
                    error.reason());
  }
}

namespace {

// The scope of deferred folder syncs alive on this thread.
thread_local DeferredFolderSyncs* deferred_syncs = nullptr;

}  // namespace

// This scope becomes current and remembers the outer one; scopes must end in the reverse order of
// their creation.
DeferredFolderSyncs::DeferredFolderSyncs() : outer_(std::exchange(deferred_syncs, this)) {}

DeferredFolderSyncs::~DeferredFolderSyncs() {
  Flush();
  deferred_syncs = outer_;
}

DeferredFolderSyncs* DeferredFolderSyncs::Current() { return deferred_syncs; }

void DeferredFolderSyncs::Defer(const std::filesystem::path& folder) {
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) {
    folders_.push_back(folder);
  }
}

void DeferredFolderSyncs::Flush() noexcept {
  for (const std::filesystem::path& folder : folders_) {
    try {
      // Failures are swallowed because Flush is noexcept and the replaced files are whole either
      // way.
      SyncFolder(folder, folder.string());
    } catch (...) {
    }
  }
  folders_.clear();
}

}  // namespace orvida::os
