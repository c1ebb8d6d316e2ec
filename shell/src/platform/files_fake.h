#pragma once
// Files for tests, in memory: names the test marks as taken refuse a move, new files and append
// files keep their text here, and moves, writes and folders fail with what the test sets.
#include <cerrno>
#include <map>
#include <set>

#include "platform/files.h"

namespace veltrane::platform {

class FakeFiles final : public Files {
 public:
  std::set<std::filesystem::path> taken;                   // a move there answers EEXIST
  int move_error = 0;                                      // any other move answers this when set
  std::map<std::filesystem::path, std::string> contents;   // new files and appended text
  std::optional<std::string> write_error;                  // a new file is made, writing it fails
  std::optional<std::string> dir_error;                    // no private folder can be made
  int dirs_made = 0;

  int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (taken.count(to)) return EEXIST;
    if (move_error) return move_error;
    taken.insert(to);
    if (auto it = contents.find(from); it != contents.end()) {
      contents[to] = it->second;
      contents.erase(from);
    }
    return 0;
  }
  std::optional<std::string> write_new_private_file(const std::filesystem::path& path, const std::string& text,
                                                    bool& created) override {
    created = false;
    if (contents.count(path) || taken.count(path)) return error_text(EEXIST);
    created = true;
    contents[path] = write_error ? "" : text;
    return write_error;
  }
  std::optional<std::filesystem::path> make_private_dir(const std::string& prefix, std::string* error) override {
    if (dir_error) {
      if (error) *error = *dir_error;
      return std::nullopt;
    }
    return std::filesystem::path(prefix + std::to_string(100000 + dirs_made++));
  }
  std::unique_ptr<AppendFile> append_file() override { return std::make_unique<Append>(*this); }

 private:
  class Append final : public AppendFile {
   public:
    explicit Append(FakeFiles& files) : files_(files) {}
    bool open(const std::filesystem::path& path, bool truncate) override {
      path_ = path;
      if (truncate) files_.contents[path].clear();
      return true;
    }
    void close() override { path_.reset(); }
    bool is_open() const override { return path_.has_value(); }
    bool write(const std::string& text) override {
      if (!path_) return false;
      files_.contents[*path_] += text;
      return true;
    }
    bool sync() override { return path_.has_value(); }

   private:
    FakeFiles& files_;
    std::optional<std::filesystem::path> path_;
  };
};

}  // namespace veltrane::platform
