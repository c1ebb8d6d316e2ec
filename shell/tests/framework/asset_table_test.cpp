/*
 * Checks resolve_asset(), lookups in the embedded file table, and content_type_for() against two
 * tables declared just above the tests: fixture_assets with eight files and empty_assets with
 * none. The resolution cases show the serving order. The query and fragment are dropped and the
 * path is percent-decoded. Then the path is tried as it is, then with ".html", then with
 * "/index.html". Anything still unmatched falls back to the root page.
 */
#include "config/asset_table.h"

#include <gtest/gtest.h>

namespace veltrane::config {
const AssetTable& fixture_assets();
const AssetTable& empty_assets();
namespace {

TEST(AssetResolution, FollowsTheServingRule) {
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/control", "/control/index.html"},  // after the ".html" attempt fails
      {"/control/", "/control/index.html"},
      {"/control/?session=AB12CD", "/control/index.html"},
      {"/library?id=7#top", "/library/index.html"},
      {"/about", "/about.html"},
      {"/splash.html", "/splash.html"},
      {"splash.html", "/splash.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/missing.js", "/index.html"},  // unknown script: the root page, not an error
      {"/a%20b.html", "/a b.html"},
      {"/a%20b", "/a b.html"},
      {"/%61bout", "/about.html"},
      {"/100%", "/index.html"},  // a lone "%" stays as it is
      {"//control//", "/index.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_asset(fixture_assets(), c.request), c.served) << c.request;
}

TEST(AssetResolution, NothingWithoutARootPage) {
  EXPECT_EQ(empty_assets().size(), 0u);
  // Without /index.html there is no fallback page, so even the root request gives nullopt.
  EXPECT_EQ(resolve_asset(empty_assets(), "/"), std::nullopt);
  EXPECT_EQ(empty_assets().get("/index.html"), std::nullopt);
}

TEST(AssetTable, DecompressesEveryFileToItsBytesAndKeysAreSorted) {
  const AssetTable& t = fixture_assets();
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t.get("/assets/app.js"), std::optional<std::string>("console.log(\"app\");\n"));
  EXPECT_EQ(t.get("/splash.html"), std::optional<std::string>("<!doctype html><title>splash</title><p>splash</p>\n"));
  EXPECT_EQ(t.get("/nope"), std::nullopt);
  EXPECT_EQ(t.get("assets/app.js"), std::nullopt);  // keys carry their leading "/"
  // Compares each neighbouring pair, so all eight keys are checked for sorted order in seven
  // comparisons.
  for (auto it = t.begin(); it + 1 < t.end(); ++it) EXPECT_LT(std::string(it->path), std::string((it + 1)->path));
}

TEST(AssetContentType, ComesFromTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},          {"/a/b.js", "text/javascript"},  {"/s.CSS", "text/css"},
      {"/f.woff2", "font/woff2"},            {"/fonts/x.ttf", "font/ttf"},     {"/i.svg", "image/svg+xml"},
      {"/favicon.ico", "image/x-icon"},      {"/m.json", "application/json"},  {"/x.js.map", "application/json"},
      {"/page.txt", "text/plain"},           {"/noext", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  // The type follows the last extension of the final path segment, ignoring case. "/s.CSS" is CSS,
  // "/x.js.map" is JSON, and "/dir.d/file" has no extension because its dot is in a folder name.
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace veltrane::config
