#pragma once
// The modal error dialog of the program's failures, on the GUI thread.
#include <string>

namespace veltrane::fw {

// Shows a modal error box with one acknowledging button and returns once it is dismissed.
void show_error_box(const std::string& title, const std::string& text);

// A failure before the application exists, shown where a person can see it: the error box, unless
// the toolkit's platform has no screen anyone sees (offscreen, minimal), where it would wait for
// ever. True when it was shown (and has been dismissed).
bool show_error_where_seen(const std::string& title, const std::string& text);

}  // namespace veltrane::fw
