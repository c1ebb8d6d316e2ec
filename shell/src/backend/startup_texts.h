#pragma once
// Texts the user sees while the program starts.

namespace veltrane::backend::texts {

inline constexpr const char* kSplashFirstMilestone =
    "First-time setup \xE2\x80\x94 this only happens once. Hang tight\xE2\x80\xA6";
inline constexpr const char* kSplashSecondMilestone = "Almost ready\xE2\x80\xA6";

// A launch that cannot be built (the single-instance lock refused) or set up (a folder refused, the
// service not started); the text says why and what to change.
inline constexpr const char* kCannotStartTitle = "Veltrane couldn't start";
inline constexpr const char* kTooSlowTitle = "Veltrane couldn't finish starting";
inline constexpr const char* kTooSlowText =
    "Veltrane took too long to start. Try reopening it \xE2\x80\x94 if this keeps happening, check "
    "the application logs.";
inline constexpr const char* kPortConflictTitle = "Backend port conflict";
inline constexpr const char* kPortConflictText =
    "Veltrane's backend couldn't bind a port. Try restarting Veltrane.";
inline constexpr const char* kEarlyExitTitle = "Backend failed to start";
// Followed by the whole seconds and kEarlyExitTextEnd.
inline constexpr const char* kEarlyExitTextStart = "The Veltrane backend exited unexpectedly after ";
inline constexpr const char* kEarlyExitTextEnd = " seconds. Check the application logs for details.";

}  // namespace veltrane::backend::texts
