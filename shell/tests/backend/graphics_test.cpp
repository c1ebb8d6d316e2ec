// The windows draw in software exactly when the system has no GPU render node.
#include "platform/graphics.h"

#include <gtest/gtest.h>

#include <fstream>

namespace veltrane::platform {
namespace {

// Three folders are filled with empty-named device files, and each case's expected answer depends
// only on which names are present.
TEST(Graphics, AGpuIsThereOnlyWithARenderNode) {
  const auto root = std::filesystem::path(testing::TempDir()) / "veltrane-graphics-test";
  struct Case {
    const char* name;
    std::vector<const char*> nodes;
    bool gpu;
  };
  const Case cases[] = {
      {"render node", {"card0", "renderD128"}, true},
      {"display card only", {"card0"}, false},
      {"empty folder", {}, false},
  };
  for (const Case& c : cases) {
    const auto dir = root / c.name;
    // Clears anything a previous run left in the case folder, so only this case's nodes are in it.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Each node is an ordinary one-byte file.
    for (const char* node : c.nodes) std::ofstream(dir / node).put('\0');
    EXPECT_EQ(make_system_graphics(dir)->has_gpu_renderer(), c.gpu) << c.name;
  }
  // A folder that does not exist is read as having no GPU.
  EXPECT_FALSE(make_system_graphics(root / "no such folder")->has_gpu_renderer());
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace veltrane::platform
