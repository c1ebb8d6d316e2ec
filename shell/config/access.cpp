/*
 * Decides whether a page in a labelled window may call a framework command, and holds this
 * program's fixed grants. allows walks every Capability and succeeds as soon as one both has a
 * window pattern matching the label and lists the command, so a window's rights are the union of
 * all grants that match it. The grants are built from string tables on the first call to
 * access_rules and then shared read-only for the rest of the run.
 */
#include "config/access.h"

#include <algorithm>

namespace veltrane::config {

// A trailing "*" turns the pattern into a prefix. "display-*" compares the first 8 characters, so
// "display-2" and "display-" match while "disp" does not: substr on a shorter label yields the
// whole label, which then differs. A lone "*" matches every label. Without a star the match is
// exact, and an empty pattern matches only an empty label.
bool window_pattern_matches(std::string_view pattern, std::string_view label) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return label.substr(0, pattern.size()) == pattern;
  }
  return pattern == label;
}

bool AccessRules::allows(std::string_view label, std::string_view command) const {
  // Several grants may match one label. "main" matches both main-capability and
  // main-window-capability, so it may call print|document. "splash" is matched only by the first,
  // so it may not.
  for (const Capability& c : capabilities_) {
    bool window = std::any_of(c.windows.begin(), c.windows.end(),
                              [&](const std::string& p) { return window_pattern_matches(p, label); });
    if (window && std::find(c.commands.begin(), c.commands.end(), command) != c.commands.end()) return true;
  }
  // A label that no grant covers is denied, and so is every call when the list is empty.
  return false;
}

namespace {

// Granted to every window of the program.
const char* const kShared[] = {
    // application
    "app|version", "app|name", "app|identifier", "app|bundle_type", "app|framework_version",
    "app|register_listener", "app|remove_listener",
    // a page's answer to the closing event (every page may have work to finish)
    "app|closing_done",
    // events
    "event|listen", "event|unlisten", "event|emit", "event|emit_to",
    // images
    "image|new", "image|from_bytes", "image|from_path", "image|rgba", "image|size",
    // menus
    "menu|new", "menu|append", "menu|prepend", "menu|insert", "menu|remove", "menu|remove_at", "menu|items",
    "menu|get", "menu|popup", "menu|create_default", "menu|set_as_app_menu", "menu|set_as_window_menu",
    "menu|text", "menu|set_text", "menu|is_enabled", "menu|set_enabled", "menu|set_accelerator",
    "menu|is_checked", "menu|set_checked", "menu|set_icon", "menu|set_as_help_menu", "menu|set_as_windows_menu",
    // tray
    "tray|new", "tray|get_by_id", "tray|remove_by_id", "tray|set_icon", "tray|set_menu", "tray|set_tooltip",
    "tray|set_title", "tray|set_visible", "tray|set_temp_dir_path", "tray|set_icon_as_template",
    "tray|set_show_menu_on_left_click",
    // paths
    "path|resolve_directory", "path|resolve", "path|normalize", "path|join", "path|dirname", "path|extname",
    "path|basename", "path|is_absolute",
    // resources
    "resources|close",
    // webviews
    "webview|get_all_webviews", "webview|webview_position", "webview|webview_size",
    "webview|internal_toggle_devtools",
    // window state
    "window|get_all_windows", "window|scale_factor", "window|inner_position", "window|outer_position",
    "window|inner_size", "window|outer_size", "window|title", "window|theme", "window|is_focused",
    "window|is_visible", "window|is_decorated", "window|is_fullscreen", "window|is_maximized",
    "window|is_minimized", "window|is_resizable", "window|is_maximizable", "window|is_minimizable",
    "window|is_closable", "window|is_enabled", "window|is_always_on_top", "window|current_monitor", "window|primary_monitor", "window|available_monitors",
    "window|monitor_from_point", "window|cursor_position", "window|internal_toggle_maximize",
    // the window's own visibility
    "window|show", "window|hide", "window|close", "window|set_focus",
};

// The operator's windows: the main window and the splash.
const char* const kMainOnly[] = {
    "window|minimize", "window|toggle_maximize", "window|start_dragging",
    "dialog|message", "dialog|open", "dialog|save",
    "process|exit", "process|restart",
    "updater|check", "updater|download", "updater|install", "updater|download_and_install",
    "deep_link|get_current",
    "shell|execute",
};

// Display windows.
const char* const kDisplayOnly[] = {"window|set_fullscreen", "window|set_decorations"};

// The main window alone: printing a document it hands over, and hearing what the previous run left
// to tell the operator (a reset that could not clear the settings).
const char* const kMainWindow[] = {"print|document", "app|startup_notices"};

// Concatenates two string tables into one command list, with a's entries first, copying each C
// string into a std::string.
template <std::size_t N1, std::size_t N2>
std::vector<std::string> join(const char* const (&a)[N1], const char* const (&b)[N2]) {
  std::vector<std::string> out(std::begin(a), std::end(a));
  out.insert(out.end(), std::begin(b), std::end(b));
  return out;
}

}  // namespace

const AccessRules& access_rules() {
  // Being a function-local static, the rules are built once, on first use, with thread-safe
  // initialization, and the returned reference stays valid until the program ends.
  static const AccessRules rules({
      {"main-capability", {"main", "splash"}, join(kShared, kMainOnly)},
      {"display-capability", {"display-*"}, join(kShared, kDisplayOnly)},
      {"main-window-capability", {"main"}, {std::begin(kMainWindow), std::end(kMainWindow)}},
  });
  return rules;
}

}  // namespace veltrane::config
