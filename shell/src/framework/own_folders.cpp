/*
 * Makes the program's own folders and builds the message a user sees when a folder or file is
 * refused. refusal_text says whether the subject cannot be trusted or cannot be used, and where
 * along its path the problem lies. It then picks one shell command the user can run for that kind
 * of problem. When no command fits, it falls back to naming the variable that moves the folder.
 * make_own_folder asks the platform to hold the folder for the program's own use and turns a
 * refusal into such a message.
 */
#include "framework/own_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace veltrane::fw {

namespace {

// A path as a shell command line takes it.
std::string shell_quoted(const std::filesystem::path& path) {
  const std::string text = path.string();
  // A path made only of these characters needs no quoting and is returned as it is, for example
  // /home/a/.local/share.
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") == std::string::npos)
    return text;
  std::string out = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool is_above(const std::filesystem::path& folder, const std::filesystem::path& path) {
  // Walks up from the path's parent. The root is its own parent, so the loop stops there instead
  // of repeating forever.
  for (auto up = path.parent_path(); !up.empty(); up = up.parent_path()) {
    if (up == folder) return true;
    if (up == up.parent_path()) break;
  }
  return false;
}

// Where the problem lies, said from the subject: "it", "the folder that holds it, P,", ...
std::string where(const std::filesystem::path& subject_path, const platform::Untrusted& why) {
  using Kind = platform::Untrusted::Kind;
  // Something of the wrong type sits at the name, so the text speaks of what is there rather than
  // of a folder.
  const bool in_the_way = why.kind == Kind::NotAFile || why.kind == Kind::NotAFolder;
  if (why.path == subject_path) return in_the_way ? "what is at its name" : "it";
  const std::string at = why.path.string();
  if (in_the_way) return "what is at " + at;
  // Checked nearest first: the direct parent, then any folder above, and otherwise the path is
  // described as on the way.
  if (why.path == subject_path.parent_path()) return "the folder that holds it, " + at + ",";
  if (is_above(why.path, subject_path)) return "the folder " + at + " above it";
  return "the folder " + at + " on the way to it";
}

// This user as `chown` takes it: the name, or the number where the user database has none.
std::string this_user() {
  struct passwd user {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(4096);
  // When the lookup fails or finds no entry, the numeric uid is used instead, which chown also
  // accepts.
  if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &found) == 0 && found) return user.pw_name;
  return std::to_string(::geteuid());
}

}  // namespace

std::string refusal_text(const std::string& subject, const std::filesystem::path& subject_path,
                         const platform::Untrusted& why, const char* variable, bool a_file) {
  using Kind = platform::Untrusted::Kind;
  // The other kinds mean the path could be used but other users could change it, hence "cannot
  // trust" rather than "cannot use".
  const bool usable = why.kind != Kind::Unusable && why.kind != Kind::NotAFile && why.kind != Kind::NotAFolder;
  std::string text = (usable ? "cannot trust " : "cannot use ") + subject + ": " + where(subject_path, why) + " " +
                     why.reason + ". ";
  const std::string own = std::string("set ") + variable + " to a folder of your own";
  const std::string at = shell_quoted(why.path);
  // A program file is simply removed. A folder may hold the user's data, so it is moved aside to
  // its name with .old added.
  const std::string out_of_the_way = a_file ? "Remove it (rm " + at + ") or " + own
                                             : "Move it out of the way (mv " + at + " " + shell_quoted(why.path.string() + ".old") +
                                                   ") or " + own;
  std::string way;
  switch (why.kind) {
    case Kind::OthersWrite:
      // Only the owner can change permissions or the access list, so these commands are offered
      // only when why.mine is set.
      if (why.mine) way = "Take away the other users' write permission (chmod o-w " + at + ") or " + own;
      break;
    case Kind::GroupWrite:
      if (why.mine) way = "Take away the group's write permission (chmod g-w " + at + ") or " + own;
      break;
    case Kind::ListWrite:
      if (why.mine) way = "Take that entry out of its access list (setfacl -x " + why.list_entry + " " + at + ") or " + own;
      break;
    // What is in the way is moved only where the program's own name is: what lies higher up is the
    // user's, or the system's, to keep.
    case Kind::OtherOwner:
    case Kind::NotAFile:
    case Kind::NotAFolder:
      if (why.movable && why.path == subject_path) way = out_of_the_way;
      break;
    case Kind::Unusable:
      // Unusable cases are tried in order and the first match wins: the user's own file lacking
      // access, another user's entry at the name, a read-only disk, then a holding folder owned by
      // the user or by root.
      if ((why.error == EACCES || why.error == EPERM) && why.exists && why.mine && a_file && why.path == subject_path) {
        way = "Make it readable and writable for you (chmod u+rw " + at + ") or remove it";
      } else if ((why.error == EACCES || why.error == EPERM) && why.exists && !why.mine && why.movable &&
                 why.path == subject_path) {
        way = out_of_the_way;
      } else if (why.error == EROFS) {
        way = std::string("Set ") + variable + " to a folder on a disk that can be written";
      } else if ((why.error == EACCES || why.error == EPERM) && why.holder_mine) {
        // The user owns the holding folder, so a chmod on it is enough.
        way = "Give yourself access to " + shell_quoted(why.path.parent_path()) + " (chmod u+rwx " + shell_quoted(why.path.parent_path()) +
              ") or " + own;
      } else if ((why.error == EACCES || why.error == EPERM) && why.holder_root) {
        // A holding folder owned by root can only be handed over with sudo; the command names this
        // user.
        way = "Have " + shell_quoted(why.path.parent_path()) + " made yours (sudo chown " + this_user() + " " +
              shell_quoted(why.path.parent_path()) + ") or " + own;
      }
      break;
  }
  // When no specific way was found, the generic advice is used with its first letter capitalized,
  // for example "Set XDG_DATA_HOME to a folder of your own".
  if (way.empty()) way = "S" + own.substr(1);
  return text + way + ", then start the program again.";
}

Status make_own_folder(const std::filesystem::path& path, const FolderRole& role) {
  platform::Untrusted why;
  // A trusted folder needs no message. On refusal, why is filled in and becomes the error text
  // together with the role's variable.
  if (platform::hold_trusted_folder(path, platform::FolderUse::Own, &why)) return Status::success();
  return fail(refusal_text(std::string("the ") + role.name + " " + path.string(), path, why, role.variable));
}

}  // namespace veltrane::fw
