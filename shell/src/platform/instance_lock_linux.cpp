/*
 * Provides the single-instance lock on Linux. open_instance_lock checks the name, opens the lock
 * file and checks it again. FileLock then takes an exclusive flock on demand and lets it go by
 * closing the descriptor. peer_is_this_user compares a socket peer's user with ours.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace veltrane::platform {
namespace {

class FileLock final : public InstanceLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {}
  ~FileLock() override { ::close(fd_); }
  bool try_take() override {
    if (held_) return true;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting; the lock belongs to the
    // open descriptor, so closing it in the destructor, or the process ending, lets it go.
    held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
  }

 private:
  int fd_;
  bool held_ = false;
};

}  // namespace

std::unique_ptr<InstanceLock> open_instance_lock(const std::string& path, Untrusted* refusal) {
  // Every refusal carries the path and what note_who_may_change adds for it; the caller may pass a
  // null refusal and still get null back.
  const auto refuse = [refusal, &path](Untrusted why) -> std::unique_ptr<InstanceLock> {
    why.path = path;
    note_who_may_change(path, why);
    if (refusal) *refusal = std::move(why);
    return nullptr;
  };
  // Whatever else is at the name is named, and left where it is.
  if (auto other = not_a_plain_file(path)) return refuse(*other);
  // O_NOFOLLOW refuses a symbolic link put at the name after the check above, and O_NONBLOCK keeps
  // the open from waiting on a FIFO; mode 0600 applies only when the file is created here.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    Untrusted why;
    why.error = errno;
    why.reason = std::string("cannot be opened: ") + std::strerror(why.error);
    return refuse(why);
  }
  if (auto problem = untrusted_file(fd, false)) {
    ::close(fd);
    return refuse(*problem);
  }
  return std::make_unique<FileLock>(fd);
}

bool peer_is_this_user(std::intptr_t fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  // A failed query, or a credential of an unexpected size, counts as another user.
  if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) return false;
  return cred.uid == ::geteuid();
}

}  // namespace veltrane::platform
