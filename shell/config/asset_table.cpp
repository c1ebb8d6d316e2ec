/*
 * Looks up, decompresses and types the pages compiled into the program, and maps a request path to
 * the key it is served from. find binary-searches the entry index, and get then Brotli-decodes
 * that entry's slice of the blob. resolve_asset only tests keys through contains, so the caller
 * still needs get for the bytes.
 */
#include "config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

namespace veltrane::config {

const AssetEntry* AssetTable::find(std::string_view path) const {
  // lower_bound needs the entries ascending by plain byte-wise string_view comparison; if the
  // table were unsorted, present paths could look absent.
  auto it = std::lower_bound(begin(), end(), path,
                             [](const AssetEntry& e, std::string_view key) { return std::string_view(e.path) < key; });
  return it != end() && std::string_view(it->path) == path ? it : nullptr;
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const AssetEntry* e = find(path);
  if (!e) return std::nullopt;
  std::string out(e->size, '\0');
  // decoded goes in as the buffer's capacity and comes back as the bytes written, so a short
  // output is rejected below together with a decoder failure. An empty asset returns before Brotli
  // is called.
  std::size_t decoded = e->size;
  if (e->size == 0) return out;
  auto rc = BrotliDecoderDecompress(e->compressed_size, blob_ + e->offset, &decoded,
                                    reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != e->size) return std::nullopt;
  return out;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" without two hex digits stays as it is.
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Two characters must follow the "%": "a%20b" gives "a b", while "%2" at the end or "%zz" is
    // copied unchanged.
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += in[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> resolve_asset(const AssetTable& table, std::string_view request_path) {
  // For "/docs/?tab=1" the query is cut and the slash dropped, then "/docs", "/docs.html",
  // "/docs/index.html" and last "/index.html" are tried; "/" ends up as "/index.html". Only one
  // trailing slash is removed.
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string key = percent_decode(path);
  if (key.empty()) key = "index.html";
  if (key.front() != '/') key.insert(key.begin(), '/');
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")})
    if (table.contains(candidate)) return candidate;
  return std::nullopt;
}

std::string_view content_type_for(std::string_view path) {
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},         {".htm", "text/html"},          {".js", "text/javascript"},
      {".mjs", "text/javascript"},    {".css", "text/css"},           {".json", "application/json"},
      {".map", "application/json"},   {".txt", "text/plain"},         {".svg", "image/svg+xml"},
      {".png", "image/png"},          {".jpg", "image/jpeg"},         {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},          {".webp", "image/webp"},        {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},       {".woff", "font/woff"},         {".ttf", "font/ttf"},
      {".otf", "font/otf"},           {".wasm", "application/wasm"},  {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},         {".webmanifest", "application/manifest+json"},
  };
  // An extension counts only when the last dot lies after the last slash. "/img/Logo.PNG" gives
  // ".png" after lowering, hence image/png. "/a.b/c" has none, and "/x.tar.gz" yields ".gz", which
  // is not listed, so application/octet-stream.
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  std::string ext(path.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : types)
    if (ext == e) return type;
  return "application/octet-stream";
}

}  // namespace veltrane::config
