#include "app/deep_links.h"

#include <QUrl>

#include "framework/url_text.h"

namespace veltrane {

namespace {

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
  if (text.find("://") == std::string::npos) return std::nullopt;  // no host at all
  const std::string host = raw_host(text);
  std::string id = url.path(QUrl::FullyEncoded).toStdString();
  id.erase(0, id.find_first_not_of('/') == std::string::npos ? id.size() : id.find_first_not_of('/'));
  if (id.empty()) return std::nullopt;
  if (host == "session") return DeepLinkTarget{DeepLinkTarget::Kind::Session, id};
  if (host == "display") return DeepLinkTarget{DeepLinkTarget::Kind::Display, id};
  return std::nullopt;
}

void handle_deep_link(fw::App& app, const fw::Json& payload) {
  if (!payload.is_array()) return;
  std::vector<std::string> urls;
  for (const auto& entry : payload) {
    if (!entry.is_string() || !valid_url(parse_url(entry.get<std::string>()))) return;
    urls.push_back(entry.get<std::string>());
  }
  for (const std::string& url : urls) {
    auto target = parse_deep_link(url);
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
