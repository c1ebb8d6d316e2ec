#include "app/system_links.h"

#include <gtest/gtest.h>

#include "platform/system_links_fake.h"

namespace veltrane {
namespace {

TEST(ExternalUrl, OnlyLowerCaseHttpAndHttpsPrefixesOpen) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.org/a?x=1&y=2", true},  // the whole address, ampersand included
      {"http://example.org", true},
      {"http://", true},  // handed over unchanged
      {"HTTP://example.org", false},
      {"Https://example.org", false},
      {"ftp://example.org", false},
      {"file:///etc/passwd", false},
      {"mailto:a@b.c", false},
      {" https://example.org", false},
      {"", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) {
    platform::FakeSystemLinks links;
    CommandResult r = open_external_url_with(links, c.url);
    if (c.opens) {
      ASSERT_TRUE(r.ok()) << c.url;
      // A successful open answers with a null value.
      EXPECT_TRUE(r->is_null());
      EXPECT_EQ(links.opened_urls, std::vector<std::string>{c.url});
    } else {
      ASSERT_FALSE(r.ok()) << c.url;
      EXPECT_EQ(r.error(), "only http(s) URLs are allowed");
      EXPECT_TRUE(links.opened_urls.empty());
    }
  }
}

TEST(SystemLinks, StartFailuresAnswerTheSystemText) {
  platform::FakeSystemLinks links;
  // With a failure set, both openers answer exactly that text; once it is cleared, microphone
  // settings open and are counted once.
  links.failure = "No such file or directory (xdg-open)";
  EXPECT_EQ(open_external_url_with(links, "https://example.org").error(), links.failure);
  EXPECT_EQ(open_microphone_settings_with(links).error(), links.failure);
  links.failure.clear();
  EXPECT_TRUE(open_microphone_settings_with(links).ok());
  EXPECT_EQ(links.microphone_settings_opened, 1);
}

}  // namespace
}  // namespace veltrane
