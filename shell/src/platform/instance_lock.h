#pragma once
// A lock that one process holds at a time: taken without waiting, held until it is destroyed or
// the process ends (however it ends). The lock and the socket of the single instance are trusted
// only where no other user can reach them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace veltrane::platform {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // True when this process holds the lock now (taken now or earlier).
  virtual bool try_take() = 0;
};

// Why a folder or a lock is not trusted or cannot be used; the kind tells what the user can change.
struct LockRefusal {
  enum class Kind {
    Unusable,     // the system refused to examine or open it
    OtherOwner,   // it belongs to another user
    OthersWrite,  // every user may write it
    GroupWrite,   // a group that holds other users may write it
    NotAFile,     // the lock's name holds something that is not a plain file
  };
  Kind kind = Kind::Unusable;
  // Said of it: "belongs to another user (uid 65534)", "is a FIFO (named pipe)", the system's reason.
  std::string reason;
};

// Opens (creating it, readable by the user alone) the lock file at `path`; null with the refusal
// when it cannot be opened, or when it is not a file of this user's that only this user can write
// (another user could hold it, or put it in the way). Whatever else is at the name is left there.
std::unique_ptr<InstanceLock> open_instance_lock(const std::string& path, LockRefusal* refusal);

// Why another user could reach what this user keeps in `folder` (take a name there first, or move
// an entry away); nothing when the folder belongs to this user (or the system) and no other user
// can write in it, or when it is sticky (anyone may add entries, but only their owners move them).
// Group write counts only when the group can hold another user: the group database lists another
// member, or it is another user's own group (a private group of this user alone is this user).
std::optional<LockRefusal> folder_open_to_others(const std::filesystem::path& folder);

// Whether the process at the other end of the connected local socket `fd` runs as this user.
bool peer_is_this_user(std::intptr_t fd);

}  // namespace veltrane::platform
