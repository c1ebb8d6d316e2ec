// What the user is told when a folder the program keeps its files in is refused: where the fault
// lies, and a way out the user can take (the variable that moves the folder where nothing else can).
#include "framework/own_folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace veltrane::fw {
namespace {

using Kind = platform::Untrusted::Kind;

// Builds a refusal of the given kind for `path`. exists is false only for Unusable, the case where
// the folder may not be there at all; each case's adjust then sets movable, mine, holder_mine or
// exists as it needs.
platform::Untrusted refusal(Kind kind, const char* path, const char* reason, int error = 0) {
  platform::Untrusted why;
  why.kind = kind;
  why.path = path;
  why.reason = reason;
  why.error = error;
  why.exists = kind != Kind::Unusable;
  return why;
}

TEST(RefusalText, NamesTheFaultAndAWayOutTheUserCanTake) {
  // The same path is the folder named in each message and, for the cases of the folder itself, the
  // path refused.
  const std::string state = "/home/a/.local/state/xyz.tindervex.veltrane";
  struct Case {
    const char* name;
    platform::Untrusted why;
    std::function<void(platform::Untrusted&)> adjust;
    bool a_file;
    std::string said;
  };
  // Each case fixes the exact sentence. For example, OtherOwner gives the mv command to a ".old"
  // name only when movable is set, and only XDG_STATE_HOME otherwise. OthersWrite on a folder that
  // is mine says "above it" and offers chmod o-w; when it is not mine it says "on the way to it".
  // NotAFolder gives only the variable, even when movable is set. For Unusable, EROFS asks for a
  // disk that can be written, and EACCES with holder_mine gives chmod u+rwx on the folder above
  // the state folder.
  const Case cases[] = {
      {"another user's, where the user may move it", refusal(Kind::OtherOwner, state.c_str(), "belongs to another user (uid 1001)"),
       [](auto& w) { w.movable = true; }, false,
       "cannot trust the state folder " + state + ": it belongs to another user (uid 1001). Move it out of the way (mv " + state +
           " " + state + ".old) or set XDG_STATE_HOME to a folder of your own, then start the program again."},
      {"another user's in a shared folder", refusal(Kind::OtherOwner, state.c_str(), "belongs to another user (uid 1001)"),
       [](auto&) {}, false,
       "cannot trust the state folder " + state +
           ": it belongs to another user (uid 1001). Set XDG_STATE_HOME to a folder of your own, then start the program again."},
      {"the user's own folder above, open to every user", refusal(Kind::OthersWrite, "/home/a", "can be written by other users (mode 0777)"),
       [](auto& w) { w.mine = true; }, false,
       "cannot trust the state folder " + state + ": the folder /home/a above it can be written by other users (mode 0777). "
           "Take away the other users' write permission (chmod o-w /home/a) or set XDG_STATE_HOME to a folder of your own, then "
           "start the program again."},
      {"root's folder on the way (through a link), open to every user", refusal(Kind::OthersWrite, "/srv", "can be written by other users (mode 0777)"),
       [](auto&) {}, false,
       "cannot trust the state folder " + state + ": the folder /srv on the way to it can be written by other users (mode 0777). "
           "Set XDG_STATE_HOME to a folder of your own, then start the program again."},
      {"a file in the way higher up is left there", refusal(Kind::NotAFolder, "/home/a/.local", "is a file, not a folder"),
       [](auto& w) { w.movable = true; }, false,
       "cannot use the state folder " + state + ": what is at /home/a/.local is a file, not a folder. Set XDG_STATE_HOME to a "
           "folder of your own, then start the program again."},
      {"a read-only disk", refusal(Kind::Unusable, state.c_str(), "cannot be made: Read-only file system", EROFS),
       [](auto& w) { w.holder_mine = true; }, false,
       "cannot use the state folder " + state + ": it cannot be made: Read-only file system. Set XDG_STATE_HOME to a folder on a "
           "disk that can be written, then start the program again."},
      {"a folder of the user's that the user cannot write in",
       refusal(Kind::Unusable, state.c_str(), "cannot be made: Permission denied", EACCES), [](auto& w) { w.holder_mine = true; },
       false,
       "cannot use the state folder " + state + ": it cannot be made: Permission denied. Give yourself access to "
           "/home/a/.local/state (chmod u+rwx /home/a/.local/state) or set XDG_STATE_HOME to a folder of your own, then start the "
           "program again."},
      {"the user's own lock that the user cannot open",
       refusal(Kind::Unusable, state.c_str(), "cannot be opened: Permission denied", EACCES),
       [](auto& w) {
         // exists is set back to true because refusal() clears it for Unusable. Together with mine
         // and a_file, this gives the chmod u+rw or remove advice and no variable.
         w.exists = true;
         w.mine = true;
       },
       true,
       "cannot use the state folder " + state + ": it cannot be opened: Permission denied. Make it readable and writable for you "
           "(chmod u+rw " + state + ") or remove it, then start the program again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so adjust works on a copy of the refusal.
    platform::Untrusted why = c.why;
    c.adjust(why);
    // The arguments are the phrase that names what is refused, its path, the refusal, the variable
    // to offer, and whether the thing refused is a file rather than a folder.
    EXPECT_EQ(refusal_text("the state folder " + state, state, why, "XDG_STATE_HOME", c.a_file), c.said);
  }
}

}  // namespace
}  // namespace veltrane::fw
