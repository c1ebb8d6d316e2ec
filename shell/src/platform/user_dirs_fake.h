#pragma once
// The user's folders for tests: whatever the test sets (none by default).
#include "platform/user_dirs.h"

namespace veltrane::platform {

class FakeUserDirs final : public UserDirs {
 public:
  std::optional<std::filesystem::path> home_folder;
  std::optional<std::filesystem::path> home() const override { return home_folder; }
};

}  // namespace veltrane::platform
