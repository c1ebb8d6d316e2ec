#pragma once
// Remembers each window's size, position, maximized, visible, decorations and full-screen state
// across runs, in one JSON file. Denied labels are exact, or patterns ending in "*".
#include <QRect>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::fw {

struct SavedWindowState {
  QRect geometry;  // normal (not maximized, not full-screen) geometry, logical desktop coordinates
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool fullscreen = false;
};

class WindowStateStore {
 public:
  WindowStateStore(std::filesystem::path file, std::vector<std::string> deny);
  bool tracks(const std::string& label) const;
  std::optional<SavedWindowState> get(const std::string& label) const;
  void put(const std::string& label, const SavedWindowState& state);
  void save() const;

 private:
  std::filesystem::path file_;
  std::vector<std::string> deny_;
  std::map<std::string, SavedWindowState> states_;
};

}  // namespace veltrane::fw
