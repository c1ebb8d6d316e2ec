/*
 * Carries out the file operations with POSIX calls: PosixFiles moves without replacing, creates
 * new private files and temporary folders, FdAppendFile owns one descriptor it writes whole
 * strings to, and make_private_folders builds a path folder by folder.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace veltrane::platform {

namespace {

class FdAppendFile final : public AppendFile {
 public:
  ~FdAppendFile() override { close(); }
  bool open(const std::filesystem::path& path, bool truncate) override;
  void close() override;
  bool is_open() const override { return fd_ >= 0; }
  bool write(const std::string& text) override;
  bool sync() override;

 private:
  int fd_ = -1;
};

class PosixFiles final : public Files {
 public:
  int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::optional<std::string> write_new_private_file(const std::filesystem::path& path, const std::string& text,
                                                    bool& created) override;
  std::optional<std::filesystem::path> make_private_dir(const std::string& prefix, std::string* error) override;
  std::unique_ptr<AppendFile> append_file() override { return std::make_unique<FdAppendFile>(); }
};

}  // namespace

std::string error_text(int code) { return std::strerror(code); }

Files& system_files() {
  static PosixFiles files;
  return files;
}

int PosixFiles::move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL or ENOSYS mean the kernel or file system lacks the no-replace rename; any other error
  // is the answer itself.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot refuse to replace on a rename: a hard link can, else look first.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  std::error_code ignored;
  // symlink_status, so a link at `to` counts as taken even when it points nowhere.
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ignored))) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> PosixFiles::write_new_private_file(const std::filesystem::path& path,
                                                              const std::string& text, bool& created) {
  created = false;
  // O_EXCL with O_NOFOLLOW fails when anything, a link included, is at `path`; `created` turns
  // true only past this point, so a later write failure still reports the file as made.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return error_text(errno);
  created = true;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    // Interrupted writes are retried, and short writes resume from `written` until all of `text`
    // is out.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return error_text(err);
    }
    written += static_cast<std::size_t>(n);
  }
  // A failing close is reported too, since it can carry a write error held back until then.
  if (::close(fd) != 0) return error_text(errno);
  return std::nullopt;
}

std::optional<std::filesystem::path> PosixFiles::make_private_dir(const std::string& prefix, std::string* error) {
  std::string pattern = prefix + "XXXXXX";
  // mkdtemp replaces the six X's in place and makes the folder with mode 0700, so `pattern` then
  // holds the real name.
  if (!::mkdtemp(pattern.data())) {
    if (error) *error = error_text(errno);
    return std::nullopt;
  }
  return std::filesystem::path(pattern);
}

std::optional<std::string> make_private_folders(const std::filesystem::path& path) {
  std::filesystem::path made;
  // "/a/b" yields "/", "a", "b", so `made` grows through "/", "/a", "/a/b".
  for (const auto& part : path) {
    made /= part;
    struct stat st {};
    if (::stat(made.c_str(), &st) == 0) continue;
    // EEXIST is accepted when the folder appeared between the stat and the mkdir.
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return made.string() + ": " + error_text(errno);
  }
  return std::nullopt;
}

bool FdAppendFile::open(const std::filesystem::path& path, bool truncate) {
  // Closing first keeps a reopen from leaking the previous descriptor.
  close();
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0644);
  return fd_ >= 0;
}

void FdAppendFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FdAppendFile::write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes ends the loop as a failure rather than retrying forever; on a closed
    // file the write fails and so does this.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FdAppendFile::sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

}  // namespace veltrane::platform
