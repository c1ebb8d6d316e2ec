// The embedded pages' serving rule: a request path (as the scheme handler passes it, percent
// escapes kept) resolved to an asset key, then the asset's bytes and content type.
// Input: the request path. Limits: 4 KiB input, 5 s per input, 2 GiB.
// brotli is Debian's and uninstrumented: damage inside its decoder is not seen, only what
// reaches our side of the call.
#include <brotli/encode.h>

#include <algorithm>
#include <map>

#include "config/asset_table.h"
#include "fuzz_input.h"

namespace {

using veltrane::config::AssetEntry;
using veltrane::config::AssetTable;

// The shape of the web interface's export: pages at the top, folders with index pages, hashed
// scripts, fonts, a file with spaces and non-ASCII bytes in its name, and one empty file.
const std::map<std::string, std::string>& asset_files() {
  static const std::map<std::string, std::string> files = {
      {"/index.html", "<!doctype html><title>home</title>"},
      {"/404.html", "<!doctype html><title>not found</title>"},
      {"/splash.html", "<!doctype html><title>splash</title>"},
      {"/control/index.html", "<!doctype html><title>control</title>"},
      {"/display/index.html", "<!doctype html><title>display</title>"},
      {"/settings.html", "<!doctype html><title>settings</title>"},
      {"/assets/index-3f9a1c.js", "console.log('app');"},
      {"/assets/index-3f9a1c.css", "body{margin:0}"},
      {"/fonts/inter-latin.woff2", std::string(300, '\x7f')},
      {"/images/stage backdrop \xC3\xA9.webp", "RIFF....WEBP"},
      {"/empty.txt", ""},
  };
  return files;
}

struct Table {
  std::vector<AssetEntry> entries;
  std::string blob;
  std::vector<std::string> paths;  // keep the entries' path pointers alive
};

const Table& table() {
  static const Table built = [] {
    Table t;
    for (const auto& [path, body] : asset_files()) t.paths.push_back(path);
    std::sort(t.paths.begin(), t.paths.end());
    for (const std::string& path : t.paths) {
      const std::string& body = asset_files().at(path);
      std::string out(BrotliEncoderMaxCompressedSize(body.size()) + 16, '\0');
      size_t out_size = out.size();
      if (!body.empty() &&
          !BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                                 reinterpret_cast<const uint8_t*>(body.data()), &out_size,
                                 reinterpret_cast<uint8_t*>(out.data())))
        std::abort();
      if (body.empty()) out_size = 0;
      t.entries.push_back({nullptr, t.blob.size(), out_size, body.size()});
      t.blob.append(out.data(), out_size);
    }
    for (size_t i = 0; i < t.entries.size(); ++i) t.entries[i].path = t.paths[i].c_str();
    return t;
  }();
  return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Table& t = table();
  const AssetTable assets(t.entries.data(), t.entries.size(),
                          reinterpret_cast<const unsigned char*>(t.blob.data()));
  const std::string_view request = fuzz::as_text(data, size);
  const std::optional<std::string> key = veltrane::config::resolve_asset(assets, request);
  // The index page always exists, so every request resolves; only keys of the table come back.
  FUZZ_CHECK(key.has_value());
  FUZZ_CHECK(asset_files().count(*key) == 1);
  const std::optional<std::string> body = assets.get(*key);
  FUZZ_CHECK(body && *body == asset_files().at(*key));
  FUZZ_CHECK(!veltrane::config::content_type_for(*key).empty());
  FUZZ_CHECK(!veltrane::config::content_type_for(request).empty());
  FUZZ_CHECK(assets.contains(request) == (asset_files().count(std::string(request)) == 1));
  return 0;
}
