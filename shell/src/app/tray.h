#pragma once
// The notification-area icon and its menu.
#include <string>

#include "framework/app.h"

namespace veltrane {

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class State { Up, Down };
  Kind kind;
  Button button = Button::Left;
  State state = State::Up;
};

// Creates the icon (with the application's window icon) and its menu. Without a tray host the icon
// is created but not shown, and a warning is logged.
Status build_tray(fw::App& app);
void on_tray_menu_event(fw::App& app, const std::string& id);
void on_tray_icon_event(fw::App& app, const TrayIconEvent& event);

}  // namespace veltrane
