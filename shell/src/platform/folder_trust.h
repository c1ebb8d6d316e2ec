#pragma once
// Whether another user could write, or replace, what the program keeps in a folder: the owner, the
// mode bits and the access list (ACL) of the folder and of every folder on the way to it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

namespace veltrane::platform {

// Why a folder or a file is not trusted or cannot be used; the parts tell the user what they can change.
struct Untrusted {
  enum class Kind {
    Unusable,     // the system refused to make, examine or open it (`error`)
    OtherOwner,   // it belongs to another user
    OthersWrite,  // every user may write it
    GroupWrite,   // a group that holds other users may write it
    ListWrite,    // its access list lets another user, or a group that holds other users, write it
    NotAFile,     // a plain file was wanted and something else is there
    NotAFolder,   // a folder was wanted and something else is there
  };
  Kind kind = Kind::Unusable;
  // Said of `path`: "belongs to another user (uid 65534)", "is a FIFO (named pipe)", the system's reason.
  std::string reason;
  // What it is said of: the folder or file asked for, or a folder on the way to it.
  std::filesystem::path path;
  // Unusable: the system's error number.
  int error = 0;
  // Something is at `path`; it belongs to this user, who may change its permissions.
  bool exists = false;
  bool mine = false;
  // This user may move or remove what is at `path` (the folder holding it is theirs and not sticky).
  bool movable = false;
  // The folder that holds `path` belongs to this user, or to root (where a folder could not be made
  // or opened in it).
  bool holder_mine = false;
  bool holder_root = false;
  // ListWrite: the entry to take out, as setfacl names it ("u:vt-bob", "g:choir").
  std::string list_entry;
};

// What a folder is to the program.
enum class FolderUse {
  // Holds what the program keeps (the data home, where the lock lies): the user's or the system's,
  // and no other user can write it, unless it is sticky (another user may add entries there, but
  // moves only their own, so what the program keeps there must be this user's).
  Holder,
  // The program's own (its data, state and log folders): the user's alone, and no other user can
  // write it, sticky or not.
  Own,
};

// Holds the folder `path` (absolute), making it and the missing folders above it (each new one
// readable by the user alone, 0700, whatever the umask grants) on the way. Trusted only when no
// other user could write it or replace it: every folder passed on the way (links followed, each
// checked where it lies) is the user's or the system's and no other user can write it (sticky ones
// excepted, where what is passed must then be the user's or the system's), and the folder itself is
// as `use` asks. Null with the reason in `why` otherwise; nothing that exists is changed.
std::unique_ptr<HeldFolder> hold_trusted_folder(const std::filesystem::path& path, FolderUse use, Untrusted* why);

// Why the file open as `fd` is not one the program can rely on: it is not a plain file, it belongs
// to another user (the system counts as this user when `system_is_trusted`), or another user can
// write it. Nothing when it is sound.
std::optional<Untrusted> untrusted_file(int fd, bool system_is_trusted);

// What is at `path` when it is not a plain file (a link is not followed): "is a FIFO (named pipe)".
// Nothing when a plain file or nothing is there.
std::optional<Untrusted> not_a_plain_file(const std::filesystem::path& path);

// Notes in `why` whether this user owns what is at `path` (a link not followed), and may move it
// away or remove it, and who owns the folder that holds it.
void note_who_may_change(const std::filesystem::path& path, Untrusted& why);

// The whole text of the plain file at `path` when it belongs to this user (or the system) and no
// other user can write it; nothing (with the reason in `why`) otherwise. A link at its name is not
// followed.
std::optional<std::string> read_trusted_file(const std::filesystem::path& path, Untrusted* why = nullptr);

}  // namespace veltrane::platform
