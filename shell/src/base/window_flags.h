#pragma once
// How a window looks and behaves when it is made: the same settings for the window the compiled
// context declares and for the windows the program builds in code. Plain data, no dependencies.

namespace veltrane {

struct WindowFlags {
  bool centered = false;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool visible = true;
  bool focus = true;
};

}  // namespace veltrane
