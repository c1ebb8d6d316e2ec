#pragma once
// The folders the program keeps its files in are used only when no other user could write them or
// replace them. A folder that is refused is named to the user with what is wrong and a way out the
// user can take.
#include <filesystem>
#include <string>

#include "base/result.h"
#include "platform/folder_trust.h"

namespace veltrane::fw {

// What a folder is to the program: its name for the user, and the variable that moves it.
struct FolderRole {
  const char* name;
  const char* variable;
};
inline constexpr FolderRole kDataFolder{"data folder", "XDG_DATA_HOME"};
inline constexpr FolderRole kStateFolder{"state folder", "XDG_STATE_HOME"};
inline constexpr FolderRole kLogFolder{"log folder", "XDG_STATE_HOME"};

// Makes the folder `path` for `role` (0700, with the missing folders above it) and checks that it is
// the user's alone and that no other user could write it or replace it (platform::FolderUse::Own).
// Nothing that exists is changed. An error names the path, what is wrong and what to do.
Status make_own_folder(const std::filesystem::path& path, const FolderRole& role);

// The text for the user when `subject` ("the data folder /home/a/.local/share/xyz.tindervex.veltrane",
// whose path is `subject_path`) is refused for what `why` says of `why.path` (the subject, or a
// folder on the way to it): what is wrong, and what the user can change, with another `variable` as
// the way out where nothing else can be done. `a_file` says the subject is a file of the program's
// that can simply be removed (the lock). One line, starting in lower case.
std::string refusal_text(const std::string& subject, const std::filesystem::path& subject_path,
                         const platform::Untrusted& why, const char* variable, bool a_file = false);

}  // namespace veltrane::fw
