/*
 * Loads every label's saved state from the JSON file once, at construction, into a map that get
 * and put read and change, and save writes the whole map back. The deny patterns apply only
 * through tracks, in get and put; the constructor keeps entries for denied labels too, so save
 * writes them out again.
 */
#include "framework/window_state.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>

#include "config/access.h"
#include "framework/log.h"
#include "platform/files.h"

namespace veltrane::fw {

WindowStateStore::WindowStateStore(std::filesystem::path file, std::vector<std::string> deny)
    : file_(std::move(file)), deny_(std::move(deny)) {
  std::ifstream in(file_);
  if (!in) return;
  // With exceptions off, a malformed or empty file yields a discarded value, which is not an
  // object, so the store starts empty.
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (!doc.is_object()) {
    log::warn("window state file " + file_.string() + " is not valid; starting afresh");
    return;
  }
  for (auto& [label, s] : doc.items()) {
    if (!s.is_object()) continue;
    std::string bad;
    // A missing key gives 0; a value that is not an integer or lies outside the int range marks
    // the key bad. For example, "width": 1.5 sets bad to "width".
    auto number = [&](const char* key) {
      auto it = s.find(key);
      if (it == s.end()) return 0;
      if (!it->is_number_integer() || *it < INT32_MIN || *it > INT32_MAX) {
        bad = key;
        return 0;
      }
      return it->get<int>();
    };
    auto flag = [&](const char* key, bool fallback) {
      auto it = s.find(key);
      if (it == s.end()) return fallback;
      if (!it->is_boolean()) {
        bad = key;
        return fallback;
      }
      return it->get<bool>();
    };
    SavedWindowState st;
    st.geometry = QRect(number("x"), number("y"), number("width"), number("height"));
    st.maximized = flag("maximized", false);
    st.visible = flag("visible", true);
    st.decorations = flag("decorations", true);
    st.fullscreen = flag("fullscreen", false);
    // bad keeps only the last wrong key, and any wrong key drops the whole entry.
    if (!bad.empty()) {
      log::warn("window state of '" + label + "' in " + file_.string() + " has a wrong '" + bad + "'; it is not used");
      continue;
    }
    // An entry whose width or height is missing or not positive is also dropped.
    if (st.geometry.width() > 0 && st.geometry.height() > 0) states_[label] = st;
  }
}

bool WindowStateStore::tracks(const std::string& label) const {
  // A label is tracked unless some deny pattern matches it, so an empty deny list tracks every
  // label.
  return std::none_of(deny_.begin(), deny_.end(),
                      [&](const std::string& pattern) { return config::window_pattern_matches(pattern, label); });
}

std::optional<SavedWindowState> WindowStateStore::get(const std::string& label) const {
  auto it = states_.find(label);
  if (!tracks(label) || it == states_.end()) return std::nullopt;
  return it->second;
}

void WindowStateStore::put(const std::string& label, const SavedWindowState& state) {
  if (tracks(label)) states_[label] = state;
}

void WindowStateStore::save() const {
  nlohmann::json doc = nlohmann::json::object();
  for (auto& [label, s] : states_)
    doc[label] = {{"x", s.geometry.x()},          {"y", s.geometry.y()},
                  {"width", s.geometry.width()},  {"height", s.geometry.height()},
                  {"maximized", s.maximized},     {"visible", s.visible},
                  {"decorations", s.decorations}, {"fullscreen", s.fullscreen}};
  platform::make_private_folders(file_.parent_path());
  // Writing to the ".tmp" file and then renaming it means a failed write leaves the previous file
  // as it was.
  const auto tmp = file_.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << doc.dump(2);
    if (!out) {
      log::warn("could not write the window state file " + tmp);
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, file_, ec);
  if (ec) log::warn("could not write the window state file " + file_.string() + ": " + ec.message());
}

}  // namespace veltrane::fw
