#pragma once
// Unpacks a verified update (a gzip'd tar of the program folder's contents) over the program folder.
#include <string>

namespace veltrane::updater {

// Extracts into a staging folder inside `bundle_dir` first, then moves every file into place with
// a rename, so a running program file is replaced, never rewritten. All or nothing: a broken
// archive, or a failure while moving files, leaves the installed program as it was. Empty on
// success; else why it failed.
std::string install_bundle(const std::string& archive_path, const std::string& bundle_dir);

}  // namespace veltrane::updater
