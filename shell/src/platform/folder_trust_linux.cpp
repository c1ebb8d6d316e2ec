#include "platform/folder_trust.h"

#include <acl/libacl.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace veltrane::platform {
namespace {

using Kind = Untrusted::Kind;

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

class FdHeldFolder final : public HeldFolder {
 public:
  explicit FdHeldFolder(Fd fd) : fd_(std::move(fd)) {}
  std::filesystem::path short_path() const override { return through(fd_.get()); }
  static std::string through(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

 private:
  Fd fd_;
};

std::string octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What a thing that is not a plain file is, said as a name for it.
std::string kind_of(mode_t mode) {
  if (S_ISREG(mode)) return "a file";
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

std::optional<std::string> user_name(uid_t uid) {
  struct passwd user {};
  struct passwd* found = nullptr;
  std::vector<char> text;
  with_buffer(text, [&](char* buffer, std::size_t size) { return ::getpwuid_r(uid, &user, buffer, size, &found); });
  if (!found) return std::nullopt;
  return std::string(user.pw_name);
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

Untrusted untrusted(Kind kind, std::string reason) {
  Untrusted u;
  u.kind = kind;
  u.reason = std::move(reason);
  return u;
}

std::optional<Untrusted> group_may_write(gid_t gid, const struct stat& st, bool through_list) {
  std::string group;
  if (!group_holds_others(gid, &group)) return std::nullopt;
  if (!through_list)
    return untrusted(Kind::GroupWrite, "can be written by the group \"" + group + "\", which holds other users (mode " +
                                           octal(st.st_mode) + ")");
  Untrusted u = untrusted(Kind::ListWrite, "can be written by the group \"" + group +
                                               "\", which holds other users, through its access list (ACL)");
  u.list_entry = "g:" + group;
  return u;
}

// Who besides this user (and the system) may write what `fd` holds, by its mode bits and its
// access list: every user, a group that holds other users, or another user or such a group named
// in the list. With an access list the group bits of the mode are its mask, so the list is read.
std::optional<Untrusted> writers(int fd, const struct stat& st) {
  if (st.st_mode & S_IWOTH) return untrusted(Kind::OthersWrite, "can be written by other users (mode " + octal(st.st_mode) + ")");
  acl_t list = ::acl_get_file(FdHeldFolder::through(fd).c_str(), ACL_TYPE_ACCESS);
  if (!list) {
    if (errno != ENOTSUP && errno != ENOSYS)
      return untrusted(Kind::Unusable, std::string("its access list (ACL) cannot be read: ") + std::strerror(errno));
    // A file system without access lists: the mode bits say it all.
    return (st.st_mode & S_IWGRP) ? group_may_write(st.st_gid, st, false) : std::nullopt;
  }
  const uid_t me = ::geteuid();
  struct Entry {
    acl_tag_t tag;
    bool write;
    id_t id;
  };
  std::vector<Entry> entries;
  bool mask_writes = true;
  acl_entry_t entry;
  for (int at = ACL_FIRST_ENTRY; ::acl_get_entry(list, at, &entry) == 1; at = ACL_NEXT_ENTRY) {
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    acl_permset_t perms;
    if (::acl_get_tag_type(entry, &tag) != 0 || ::acl_get_permset(entry, &perms) != 0) continue;
    const bool write = ::acl_get_perm(perms, ACL_WRITE) == 1;
    if (tag == ACL_MASK) mask_writes = write;
    id_t id = 0;
    if (tag == ACL_USER || tag == ACL_GROUP) {
      void* qualifier = ::acl_get_qualifier(entry);
      if (!qualifier) continue;
      id = tag == ACL_USER ? *static_cast<uid_t*>(qualifier) : *static_cast<gid_t*>(qualifier);
      ::acl_free(qualifier);
    }
    entries.push_back({tag, write, id});
  }
  ::acl_free(list);
  // The mask bounds what the owning group and every named entry may do.
  for (const Entry& e : entries) {
    if (!e.write || !mask_writes) continue;
    if (e.tag == ACL_GROUP_OBJ) {
      if (auto group = group_may_write(st.st_gid, st, false)) return group;
    } else if (e.tag == ACL_GROUP) {
      if (auto group = group_may_write(static_cast<gid_t>(e.id), st, true)) return group;
    } else if (e.tag == ACL_USER && e.id != me && e.id != 0) {
      const auto name = user_name(static_cast<uid_t>(e.id));
      Untrusted u = untrusted(Kind::ListWrite, "can be written by the user \"" + name.value_or(std::to_string(e.id)) +
                                                   "\" (uid " + std::to_string(e.id) + ") through its access list (ACL)");
      u.list_entry = "u:" + name.value_or(std::to_string(e.id));
      return u;
    }
  }
  return std::nullopt;
}

std::string owner_text(uid_t uid) {
  return uid == 0 ? "belongs to root (uid 0)" : "belongs to another user (uid " + std::to_string(uid) + ")";
}

// Why the folder open as `fd` (status `st`) is not trusted for `use`. `open_sticky` tells whether
// it is a sticky folder other users may add entries to.
std::optional<Untrusted> folder_problem(int fd, const struct stat& st, FolderUse use, bool& open_sticky) {
  const uid_t me = ::geteuid();
  open_sticky = false;
  if (st.st_uid != me && (use == FolderUse::Own || st.st_uid != 0)) return untrusted(Kind::OtherOwner, owner_text(st.st_uid));
  auto others = writers(fd, st);
  if (others && others->kind != Kind::Unusable && use == FolderUse::Holder && (st.st_mode & S_ISVTX)) {
    open_sticky = true;
    return std::nullopt;
  }
  return others;
}

std::string error_reason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Whether this user may move away or remove what has the status `entry` in the folder `holder`.
bool may_move(const struct stat& holder, const struct stat& entry) {
  const uid_t me = ::geteuid();
  if (me == 0 || holder.st_uid == me) return true;
  return (holder.st_mode & S_ISVTX) && (holder.st_mode & S_IWOTH) && entry.st_uid == me;
}

}  // namespace

std::unique_ptr<HeldFolder> hold_trusted_folder(const std::filesystem::path& path, FolderUse use, Untrusted* why) {
  const uid_t me = ::geteuid();
  // `shown` is the folder reached so far as the user would name it; `holder` the status of the
  // folder it lies in.
  std::filesystem::path shown = "/";
  struct stat st {}, holder {};
  bool open_sticky = false;
  // What is refused for being what it is exists; what is missing or unusable may not.
  const auto refuse = [&](Untrusted u, const std::filesystem::path& at) -> std::unique_ptr<HeldFolder> {
    u.path = at;
    u.exists = u.exists || u.kind != Kind::Unusable;
    u.holder_mine = holder.st_uid == me;
    u.holder_root = holder.st_uid == 0;
    if (why) *why = std::move(u);
    return nullptr;
  };
  // `at` lies in the folder reached so far.
  const auto failed = [&](const char* what, int error, const std::filesystem::path& at) {
    Untrusted u = untrusted(Kind::Unusable, error_reason(what, error));
    u.error = error;
    holder = st;
    return refuse(u, at);
  };
  if (!path.is_absolute()) return failed("is not a full path", EINVAL, path);

  Fd current;
  // Starts (again) at the root folder, which every path passes.
  const auto from_root = [&]() -> std::optional<Untrusted> {
    current.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    shown = "/";
    if (current.get() < 0 || ::fstat(current.get(), &st) != 0) return untrusted(Kind::Unusable, error_reason("cannot be opened", errno));
    holder = st;
    return folder_problem(current.get(), st, FolderUse::Holder, open_sticky);
  };
  if (auto problem = from_root()) return refuse(*problem, "/");

  std::deque<std::string> rest;
  const auto push_front = [&rest](const std::filesystem::path& part) {
    std::vector<std::string> names;
    for (const auto& name : part.relative_path())
      if (!name.empty() && name != ".") names.push_back(name.string());
    rest.insert(rest.begin(), names.begin(), names.end());
  };
  push_front(path);
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    const std::filesystem::path at = name == ".." ? shown.parent_path() : shown / name;
    Fd next(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // A folder missing on the way is made, the user's alone.
    if (next.get() < 0 && errno == ENOENT) {
      if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) return failed("cannot be made", errno, at);
      next.reset(::openat(current.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (next.get() < 0) return failed("cannot be opened", errno, at);
    struct stat entry {};
    if (::fstat(next.get(), &entry) != 0) return failed("cannot be examined", errno, at);
    // In a folder other users may add to, only what is the user's or the system's stays in place.
    if (open_sticky && entry.st_uid != me && entry.st_uid != 0) {
      holder = st;
      return refuse(untrusted(Kind::OtherOwner, owner_text(entry.st_uid)), at);
    }
    if (S_ISLNK(entry.st_mode)) {
      if (++links > 40) return failed("cannot be reached", ELOOP, at);
      std::vector<char> target(4096);
      const ssize_t n = ::readlinkat(next.get(), "", target.data(), target.size());
      if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return failed("cannot be read", n < 0 ? errno : ENAMETOOLONG, at);
      const std::filesystem::path to(std::string(target.data(), static_cast<std::size_t>(n)));
      push_front(to);
      if (to.is_absolute())
        if (auto problem = from_root()) return refuse(*problem, "/");
      continue;
    }
    if (!S_ISDIR(entry.st_mode)) {
      Untrusted u = untrusted(Kind::NotAFolder, "is " + kind_of(entry.st_mode) + ", not a folder");
      u.mine = entry.st_uid == me;
      u.movable = may_move(st, entry);
      holder = st;
      return refuse(u, at);
    }
    holder = st;
    current = std::move(next);
    shown = at;
    st = entry;
    const bool last = rest.empty();
    if (auto problem = folder_problem(current.get(), st, last ? use : FolderUse::Holder, open_sticky)) {
      problem->mine = st.st_uid == me;
      problem->movable = may_move(holder, st);
      return refuse(*problem, shown);
    }
  }
  // The folder asked for is the root folder itself.
  if (use == FolderUse::Own && shown == "/" && st.st_uid != me) return refuse(untrusted(Kind::OtherOwner, owner_text(st.st_uid)), "/");
  return std::make_unique<FdHeldFolder>(std::move(current));
}

std::optional<Untrusted> untrusted_file(int fd, bool system_is_trusted) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return untrusted(Kind::Unusable, error_reason("cannot be examined", errno));
  if (!S_ISREG(st.st_mode)) return untrusted(Kind::NotAFile, "is " + kind_of(st.st_mode) + ", not a plain file");
  if (st.st_uid != ::geteuid() && !(system_is_trusted && st.st_uid == 0)) return untrusted(Kind::OtherOwner, owner_text(st.st_uid));
  return writers(fd, st);
}

std::optional<Untrusted> not_a_plain_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
  return untrusted(Kind::NotAFile, "is " + kind_of(st.st_mode) + ", not a plain file");
}

void note_who_may_change(const std::filesystem::path& path, Untrusted& why) {
  struct stat entry {}, holder {};
  if (::stat(path.parent_path().c_str(), &holder) != 0) return;
  why.holder_mine = holder.st_uid == ::geteuid();
  why.holder_root = holder.st_uid == 0;
  if (::lstat(path.c_str(), &entry) != 0) return;
  why.exists = true;
  why.mine = entry.st_uid == ::geteuid();
  why.movable = may_move(holder, entry);
}

std::optional<std::string> read_trusted_file(const std::filesystem::path& path, Untrusted* why) {
  const auto refuse = [why, &path](Untrusted u) -> std::optional<std::string> {
    u.path = path;
    if (why) *why = std::move(u);
    return std::nullopt;
  };
  if (auto other = not_a_plain_file(path)) return refuse(*other);
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    Untrusted u = untrusted(Kind::Unusable, error_reason("cannot be opened", error));
    u.error = error;
    return refuse(u);
  }
  if (auto problem = untrusted_file(fd.get(), true)) return refuse(*problem);
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(untrusted(Kind::Unusable, error_reason("cannot be read", errno)));
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace veltrane::platform
