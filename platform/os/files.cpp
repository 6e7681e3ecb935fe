#include "platform/os/files.h"

#include <utility>

#include "platform/os/stop_signals.h"

namespace orvida::os {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), shown_name_(std::move(other.shown_name_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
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
  if (temporary_.empty()) {
    throw FileError("No se puede escribir en " + shown_name_ + ": ya está cerrado",
                    std::make_error_code(std::errc::bad_file_descriptor));
  }
  try {
    output_.WriteAt(size_, bytes);
  } catch (...) {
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
    ThrowIfStopRequested();
    RenameOver(temporary_, path_, shown_name_);
  } catch (...) {
    Discard();
    throw;
  }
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
  File copy;
  bool created = false;
  try {
    const File source = File::Open(from, FileAccess::kRead, shown_name);
    copy = File::Open(to, FileAccess::kCreateNew, shown_name);
    created = true;
    std::string buffer(std::size_t{1} << 16, '\0');
    for (std::uint64_t offset = 0;;) {
      const std::size_t count = source.ReadInto(offset, buffer.data(), buffer.size());
      if (count == 0) break;
      copy.WriteAt(offset, std::string_view(buffer).substr(0, count));
      offset += count;
    }
    copy.Sync();
    copy.Close();
  } catch (const FileError& error) {
    // Only a copy this call made is removed; a file that was there already is never touched.
    if (created) {
      copy = File();
      std::error_code ignored;
      std::filesystem::remove(to, ignored);
    }
    throw FileError("No se puede copiar " + shown_name + ": " + DescribeSystemError(error.reason()),
                    error.reason());
  }
}

}  // namespace orvida::os
