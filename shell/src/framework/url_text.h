#pragma once
// A URL given as text (a deep link from the system or a second launch), read the way the URL
// standard reads it: surrounding spaces and control characters are dropped, tabs and line breaks
// removed, and characters a URL does not hold as they are (a space in its path) are
// percent-encoded instead of refusing the whole URL. Header only: the deep-link fuzz target
// compiles the parser without the framework.
#include <QString>
#include <QUrl>
#include <string>

namespace veltrane::fw {

// The text without what the URL standard drops before it parses.
inline std::string clean_url_text(const std::string& text) {
  std::size_t start = 0, end = text.size();
  auto outer = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (start < end && outer(text[start])) ++start;
  while (end > start && outer(text[end - 1])) --end;
  std::string out;
  for (std::size_t i = start; i < end; ++i)
    if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') out += text[i];
  return out;
}

inline QUrl parse_url_text(const std::string& text) {
  const std::string clean = clean_url_text(text);
  return QUrl(QString::fromUtf8(clean.data(), static_cast<qsizetype>(clean.size())), QUrl::TolerantMode);
}

}  // namespace veltrane::fw
