/*
 * Checks that backend_url_script embeds the URL as a JSON string literal. Parsing the literal must
 * give back the exact URL, quotes, backslashes, newlines and markup included. Every byte must be
 * printable ASCII, so no raw control or multi-byte character reaches the page.
 */
#include "backend/startup_script.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace veltrane::backend {
namespace {

TEST(StartupScript, UrlBecomesAnEncodedStringLiteral) {
  const std::string prefix = "window.__VELTRANE_BACKEND_URL__ = ";
  for (const std::string url :
       {"http://127.0.0.1:8000", "http://evil';alert(1);//:1", "http://a\"b\\c:2",
        "http://line\nbreak:3", "http://x\xE2\x80\xA8y</script>:4", ""}) {
    const std::string script = backend_url_script(url);
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    ASSERT_EQ(script.back(), ';');
    const std::string literal = script.substr(prefix.size(), script.size() - prefix.size() - 1);
    EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), url);
    for (const char c : literal) {
      EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "raw byte in " << literal;
    }
  }
}

}  // namespace
}  // namespace veltrane::backend
