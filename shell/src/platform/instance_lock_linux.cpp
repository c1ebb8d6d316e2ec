#include "platform/instance_lock.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace veltrane::platform {
namespace {

class FileLock final : public InstanceLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock() override { ::close(fd_); }
  bool try_take() override {
    if (held_) return true;
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
  }

 private:
  int fd_;
  bool held_ = false;
};

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What a thing that is not a plain file is, said as a name for it.
std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a plain file";
}

// Runs `lookup(buffer, size)` with `buffer` grown while the answer does not fit (ERANGE); what
// the answer points to lies in `buffer`.
template <class Lookup>
int with_buffer(std::vector<char>& buffer, Lookup lookup) {
  buffer.resize(1024);
  for (;;) {
    const int rc = lookup(buffer.data(), buffer.size());
    if (rc != ERANGE || buffer.size() >= (1u << 20)) return rc;
    buffer.resize(buffer.size() * 2);
  }
}

// Whether the group database lets the group `gid` hold a user other than this one: it lists
// another member, or it is another user's own group. A group the database does not know holds
// nobody it names; one that cannot be looked up counts as holding others. Its name goes to `name`.
bool group_holds_others(gid_t gid, std::string* name) {
  const uid_t me = ::geteuid();
  *name = std::to_string(gid);
  bool others = false;
  struct group entry {};
  struct group* found = nullptr;
  std::vector<char> group_text;
  const int rc =
      with_buffer(group_text, [&](char* buffer, std::size_t size) { return ::getgrgid_r(gid, &entry, buffer, size, &found); });
  // Some sources of the database answer an unknown group with one of these instead of nothing.
  if (rc != 0 && rc != ENOENT && rc != ESRCH && rc != EBADF && rc != EPERM) return true;
  if (found) {
    *name = entry.gr_name;
    for (char** member = entry.gr_mem; member && *member && !others; ++member) {
      struct passwd user {};
      struct passwd* known = nullptr;
      std::vector<char> user_text;
      with_buffer(user_text, [&](char* buffer, std::size_t size) { return ::getpwnam_r(*member, &user, buffer, size, &known); });
      others = !known || user.pw_uid != me;
    }
  }
  if (others) return true;
  // The walk through every user is one for the whole process.
  static std::mutex walking;
  std::lock_guard<std::mutex> lock(walking);
  ::setpwent();
  std::vector<char> buffer(4096);
  for (;;) {
    struct passwd user {};
    struct passwd* next = nullptr;
    const int walked = ::getpwent_r(&user, buffer.data(), buffer.size(), &next);
    if (walked == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (walked != 0 || !next) break;
    if (user.pw_gid == gid && user.pw_uid != me) {
      others = true;
      break;
    }
  }
  ::endpwent();
  return others;
}

// Why other users could write a folder or a file with this status.
std::optional<LockRefusal> others_can_write(const struct stat& st, bool sticky_is_fine) {
  if (sticky_is_fine && (st.st_mode & S_ISVTX)) return std::nullopt;
  using Kind = LockRefusal::Kind;
  if (st.st_mode & S_IWOTH) return LockRefusal{Kind::OthersWrite, "can be written by other users (mode " + octal(st.st_mode) + ")"};
  std::string group;
  if ((st.st_mode & S_IWGRP) && group_holds_others(st.st_gid, &group))
    return LockRefusal{Kind::GroupWrite, "can be written by the group \"" + group + "\", which holds other users (mode " +
                                             octal(st.st_mode) + ")"};
  return std::nullopt;
}

std::string another_user(uid_t uid) { return "belongs to another user (uid " + std::to_string(uid) + ")"; }

}  // namespace

std::unique_ptr<InstanceLock> open_instance_lock(const std::string& path, LockRefusal* refusal) {
  using Kind = LockRefusal::Kind;
  const auto refuse = [refusal](Kind kind, std::string reason) -> std::unique_ptr<InstanceLock> {
    if (refusal) *refusal = {kind, std::move(reason)};
    return nullptr;
  };
  // Whatever else is at the name is named, and left where it is.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return refuse(Kind::NotAFile, "is " + kind_of(st.st_mode));
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return refuse(Kind::Unusable, std::strerror(errno));
  std::optional<LockRefusal> problem;
  if (::fstat(fd, &st) != 0) problem = LockRefusal{Kind::Unusable, std::strerror(errno)};
  else if (!S_ISREG(st.st_mode)) problem = LockRefusal{Kind::NotAFile, "is " + kind_of(st.st_mode)};
  else if (st.st_uid != ::geteuid()) problem = LockRefusal{Kind::OtherOwner, another_user(st.st_uid)};
  else problem = others_can_write(st, false);
  if (problem) {
    ::close(fd);
    return refuse(problem->kind, problem->reason);
  }
  return std::make_unique<FileLock>(fd);
}

std::optional<LockRefusal> folder_open_to_others(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return LockRefusal{LockRefusal::Kind::Unusable, std::string("cannot be examined: ") + std::strerror(errno)};
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return LockRefusal{LockRefusal::Kind::OtherOwner, another_user(st.st_uid)};
  return others_can_write(st, true);
}

bool peer_is_this_user(std::intptr_t fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
  return cred.uid == ::geteuid();
}

}  // namespace veltrane::platform
