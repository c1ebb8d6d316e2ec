#pragma once
// Which framework commands ("area|command") the pages of which windows may call. A grant names
// window patterns: an exact label, or a pattern ending in "*" that matches any rest of the label.
// The program's own commands are not under these rules.
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::config {

struct Capability {
  std::string name;
  std::vector<std::string> windows;   // "main", "splash", "display-*"
  std::vector<std::string> commands;  // "window|minimize", ...
};

class AccessRules {
 public:
  explicit AccessRules(std::vector<Capability> capabilities) : capabilities_(std::move(capabilities)) {}
  bool allows(std::string_view label, std::string_view command) const;
  const std::vector<Capability>& capabilities() const { return capabilities_; }

 private:
  std::vector<Capability> capabilities_;
};

bool window_pattern_matches(std::string_view pattern, std::string_view label);

// The rules of this program: main-capability for "main" and "splash", display-capability for "display-*",
// main-window-capability for "main" alone (printing, start-up notices).
const AccessRules& access_rules();

}  // namespace veltrane::config
