#pragma once
// File operations the standard library does not offer: moving a file only where nothing is in
// the way, creating a file only when it is new, private folders, folders held open, and a file
// appended to in whole writes.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace veltrane::platform {

// A file that lines are appended to, each in one write; never inherited by a child process.
// Closed when it goes.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Opens (creating it) for appending, or emptied first when `truncate`.
  virtual bool open(const std::filesystem::path& path, bool truncate) = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  // Writes all of `text`; false when the system refused part of it.
  virtual bool write(const std::string& text) = 0;
  // Writes what is buffered by the system to the disk.
  virtual bool sync() = 0;
};

// A folder held open for as long as this object lives (see folder_trust.h). `short_path()` reaches it
// by a short path of this process's own ("/proc/self/fd/N"), however long its own path is: a socket
// there can be bound and reached where its full path would pass the system's limit for socket
// addresses, and whatever is put at the folder's name meanwhile is not what it reaches.
class HeldFolder {
 public:
  virtual ~HeldFolder() = default;
  virtual std::filesystem::path short_path() const = 0;
};

class Files {
 public:
  virtual ~Files() = default;
  // Moves `from` to `to` unless something exists at `to`. 0 on success, else the system's error
  // number (EEXIST when the name is taken; `from` is then left where it was).
  virtual int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Creates `path` (mode 0600, never through a link, failing when it exists) holding `text`.
  // `created` tells whether the file was made, even when writing into it failed. Nothing on
  // success, else the system's error text.
  virtual std::optional<std::string> write_new_private_file(const std::filesystem::path& path,
                                                            const std::string& text, bool& created) = 0;
  // Makes a new folder readable by the user alone, named `prefix` followed by six random
  // characters; nothing with the reason in `error` when it cannot.
  virtual std::optional<std::filesystem::path> make_private_dir(const std::string& prefix, std::string* error) = 0;
  // A new append file, not yet open.
  virtual std::unique_ptr<AppendFile> append_file() = 0;
};

// The system's file systems.
Files& system_files();

// Makes the folder `path` with every missing folder above it, each new one readable by the user
// alone (0700) whatever the umask grants; folders that exist are left as they are. Nothing on
// success, else the folder that could not be made and the system's reason.
std::optional<std::string> make_private_folders(const std::filesystem::path& path);

// The system's text for an error number.
std::string error_text(int code);

}  // namespace veltrane::platform
