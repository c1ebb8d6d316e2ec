#include "app/deep_links.h"

#include <QUrl>

#include <cctype>
#include <string_view>
#include <vector>

#include "framework/url_text.h"

namespace veltrane {

namespace {

// Wraps the text in double quotes and puts a backslash before each quote or backslash, so ab"c
// becomes "ab\"c".
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The host as written (the URL standard keeps a host of a non-special scheme as it is).
std::string raw_host(const std::string& url) {
  auto start = url.find("://");
  if (start == std::string::npos) return {};
  start += 3;
  auto end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (auto colon = authority.rfind(':'); colon != std::string::npos) authority.erase(colon);
  return authority;
}

// The path of `url` (cleaned, with "://") as the URL standard serialises it for a scheme like ours:
// characters of its path percent-encode set escaped in UTF-8, percent-escapes kept as written (even
// one that is not hex, like "%zz"), "|" kept, and "." and ".." segments (also written "%2e")
// resolved. Empty without a path.
std::string standard_path(const std::string& url) {
  // Assumes "://" is present; parse_deep_link checks for it before calling.
  const std::size_t slash = url.find_first_of("/?#", url.find("://") + 3);
  if (slash == std::string::npos || url[slash] != '/') return {};
  // With no '?' or '#', the length wraps to a huge value and substr takes the rest of the text.
  const std::string raw = url.substr(slash + 1, url.find_first_of("?#", slash) - slash - 1);
  auto encoded = [](const std::string& segment) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : segment) {
      // Escapes controls, space, bytes of 0x7F and above, and the listed ASCII characters, so a
      // space becomes %20 and é (C3 A9) becomes %C3%A9. '%' passes through, so escapes already
      // written survive.
      if (c <= 0x20 || c >= 0x7F || std::string_view("\"#<>?`{}").find(static_cast<char>(c)) != std::string_view::npos) {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  };
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::vector<std::string> segments;
  std::size_t from = 0;
  for (;;) {
    const std::size_t to = raw.find('/', from);
    const bool last = to == std::string::npos;
    const std::string segment = raw.substr(from, last ? std::string::npos : to - from);
    const std::string name = lower(segment);
    // Dot segments are matched in lower case so "%2E" counts. A ".." in the last place keeps an
    // empty segment for the trailing slash: "a/.." yields "/", which leaves an empty id.
    if (name == ".." || name == ".%2e" || name == "%2e." || name == "%2e%2e") {
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else if (name == "." || name == "%2e") {
      if (last) segments.emplace_back();
    } else {
      segments.push_back(encoded(segment));
    }
    if (last) break;
    from = to + 1;
  }
  std::string path;
  for (const std::string& segment : segments) path += "/" + segment;
  return path;
}

QUrl parse_url(const std::string& text) { return fw::parse_url_text(text); }

bool valid_url(const QUrl& url) { return url.isValid() && !url.scheme().isEmpty(); }

}  // namespace

std::string DeepLinkTarget::debug() const {
  return std::string(kind == Kind::Session ? "Session" : "Display") + "(" + quoted(session_id) + ")";
}

fw::Json DeepLinkTarget::payload() const {
  fw::Json p = fw::Json::object();
  p["kind"] = kind == Kind::Session ? "session" : "display";
  p["session_id"] = session_id;
  return p;
}

std::optional<DeepLinkTarget> parse_deep_link(const std::string& given) {
  const std::string text = fw::clean_url_text(given);
  QUrl url = parse_url(text);
  if (!valid_url(url) || url.scheme() != QLatin1String("veltrane")) return std::nullopt;
  // A link such as veltrane:session/x passes the scheme check but has no "://", so it is refused
  // here.
  if (text.find("://") == std::string::npos) return std::nullopt;  // no host at all
  const std::string host = raw_host(text);
  std::string id = standard_path(text);
  // Strips every leading slash, so "//AB" gives "AB" and a path of only slashes gives an empty id.
  id.erase(0, id.find_first_not_of('/') == std::string::npos ? id.size() : id.find_first_not_of('/'));
  if (id.empty()) return std::nullopt;
  // The host is compared byte for byte, so "SESSION" matches neither kind.
  if (host == "session") return DeepLinkTarget{DeepLinkTarget::Kind::Session, id};
  if (host == "display") return DeepLinkTarget{DeepLinkTarget::Kind::Display, id};
  return std::nullopt;
}

void handle_deep_link(fw::App& app, const fw::Json& payload) {
  if (!payload.is_array()) return;
  std::vector<std::string> urls;
  for (const auto& entry : payload) {
    // One non-string or unparsable entry drops the whole list before anything is emitted.
    if (!entry.is_string() || !valid_url(parse_url(entry.get<std::string>()))) return;
    urls.push_back(entry.get<std::string>());
  }
  for (const std::string& url : urls) {
    auto target = parse_deep_link(url);
    // A malformed link is skipped while the rest of the list is still handled.
    if (!target) {
      log::warn("Ignoring malformed deep link: " + url);
      continue;
    }
    log::info("Deep link received: " + target->debug());
    (void)app.emit_all("deep-link", target->payload());
    if (app.has_window("main")) {
      (void)app.show_window("main");
      (void)app.focus_window("main");
    }
  }
}

}  // namespace veltrane
