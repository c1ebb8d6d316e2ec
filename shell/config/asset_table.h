#pragma once
// The web pages compiled into the program: every file of the web interface's export, Brotli-
// compressed in one blob, found through an index sorted by path. Each request decompresses anew.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::config {

struct AssetEntry {
  const char* path;  // from the export root, with a leading "/": "/control/index.html"
  std::uint64_t offset;
  std::uint64_t compressed_size;
  std::uint64_t size;
};

class AssetTable {
 public:
  AssetTable(const AssetEntry* entries, std::size_t count, const unsigned char* blob)
      : entries_(entries), count_(count), blob_(blob) {}

  std::size_t size() const { return count_; }
  const AssetEntry* begin() const { return entries_; }
  const AssetEntry* end() const { return entries_ + count_; }

  bool contains(std::string_view path) const { return find(path) != nullptr; }
  // The decompressed bytes of one asset; nothing when the path is not a key or the data is damaged.
  std::optional<std::string> get(std::string_view path) const;

 private:
  const AssetEntry* find(std::string_view path) const;
  const AssetEntry* entries_;
  std::size_t count_;
  const unsigned char* blob_;
};

// The key a page request is served from: the request path without query and fragment, one trailing
// "/" dropped, percent-decoded ("" means "index.html"); when that is not a key, the path with
// ".html", then with "/index.html", and last "/index.html". Nothing only when none of them exists.
std::optional<std::string> resolve_asset(const AssetTable& table, std::string_view request_path);

// The content type for an asset path, chosen from its extension.
std::string_view content_type_for(std::string_view path);

// The pages of this program (generated at build time from the web interface's export).
const AssetTable& embedded_assets();

}  // namespace veltrane::config
