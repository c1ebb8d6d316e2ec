// How large a document the print command takes: the engine's limit on the data address it is shown
// from counts the text after percent-encoding, not as handed over.
#include "framework/print_document.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrane::fw {
namespace {

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(PrintSize, CountedAsTheEngineCountsTheAddress) {
  const std::size_t room = 2 * 1024 * 1024 - std::string("data:text/html;charset=UTF-8,").size();
  const struct {
    const char* name;
    std::string html;
    bool fits;
  } cases[] = {
      {"plain letters filling the address", std::string(room, 'a'), true},
      {"one letter more", std::string(room + 1, 'a'), false},
      // 800 KB of accented text: 2.4 MB once each byte is written as %XX.
      {"accented text", repeat("\xC3\xA9", 400000), false},
      {"markup a third of the room", std::string(room / 3, '<'), true},
      {"markup past a third of the room", std::string(room / 3 + 1, '<'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(fits_print_address(c.html), c.fits) << c.name;
}

}  // namespace
}  // namespace veltrane::fw
