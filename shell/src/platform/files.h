#pragma once
// File operations the standard library does not offer: moving a file only where nothing is in
// the way, creating a file only when it is new, private folders, and a file appended to in whole
// writes.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace veltrane::platform {

// Moves `from` to `to` unless something exists at `to`. 0 on success, else the system's error
// number (EEXIST when the name is taken; `from` is then left where it was).
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates `path` (mode 0600, never through a link, failing when it exists) holding `text`.
// `created` tells whether the file was made, even when writing into it failed. Nothing on
// success, else the system's error text.
std::optional<std::string> write_new_private_file(const std::filesystem::path& path, const std::string& text,
                                                  bool& created);

// Makes a new folder readable by the user alone, named `prefix` followed by six random
// characters; nothing with the reason in `error` when it cannot.
std::optional<std::filesystem::path> make_private_dir(const std::string& prefix, std::string* error);

// The folder `path` of the user alone: made (mode 0700) when missing; one that is there must be a
// folder (not a link) of this user that nobody else may enter. Nothing on success, else why not.
std::optional<std::string> ensure_own_private_dir(const std::filesystem::path& path);

// The system's text for an error number.
std::string error_text(int code);

// A file that lines are appended to, each in one write; never inherited by a child process.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile() { close(); }
  // Opens (creating it) for appending, or emptied first when `truncate`.
  bool open(const std::filesystem::path& path, bool truncate);
  void close();
  bool is_open() const { return fd_ >= 0; }
  // Writes all of `text`; false when the system refused part of it.
  bool write(const std::string& text);
  // Writes what is buffered by the system to the disk.
  bool sync();

 private:
  int fd_ = -1;
};

}  // namespace veltrane::platform
