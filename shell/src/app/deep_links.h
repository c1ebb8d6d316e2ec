#pragma once
// Deep links: veltrane://session/<id> and veltrane://display/<id>.
#include <optional>
#include <string>

#include "framework/app.h"

namespace veltrane {

struct DeepLinkTarget {
  enum class Kind { Session, Display };
  Kind kind;
  std::string session_id;

  // Session("AB12CD")
  std::string debug() const;
  // {"kind": "session", "session_id": "AB12CD"}
  fw::Json payload() const;
};

// Nothing when the link is malformed: another scheme, no host or another host, an empty id.
std::optional<DeepLinkTarget> parse_deep_link(const std::string& url);

// The handler of "deep-link://new-url": payload is a JSON list of URLs.
void handle_deep_link(fw::App& app, const fw::Json& payload);

}  // namespace veltrane
