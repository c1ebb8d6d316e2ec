#pragma once
// Naming of the files that pages download: a page's suggested name reduced to one plain file name,
// and the move of a finished download to the first free name ("name.ext", "name (1).ext", ...)
// without ever replacing a file that is already there.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/files.h"

namespace veltrane::fw {

// A plain file name from a suggested one (UTF-8): folder separators become "_", control and
// formatting characters are dropped, surrounding blanks and leading dots go, and the name is cut
// to a length every file system takes (keeping a short extension). "download" when nothing is left.
std::string plain_file_name(std::string_view suggested);

// "name (n).ext" for n >= 1; the name itself for 0. The extension starts at the last dot that is
// not the first character.
std::string numbered_file_name(const std::string& name, int n);

// Gives the file `staged` (inside `folder`) the first free name of the series of `name` in that
// folder, atomically: an existing file is never replaced. Answers the path it now has; an error when
// every name of the series is taken or a move fails for another reason.
Result<std::filesystem::path> publish_without_replacing(const std::filesystem::path& staged,
                                                        const std::filesystem::path& folder,
                                                        const std::string& name, platform::Files& files);

}  // namespace veltrane::fw
