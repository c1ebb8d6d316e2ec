#pragma once
// The virtual camera's command bodies on the running application, as the program's command table
// calls them: each runs the elevated registration script on the system's filters and answers
// {registered, declined, message}; never an error. Asynchronous (they wait for the system's
// approval prompt).
#include "base/result.h"
#include "framework/app.h"

namespace veltrane::camera {

Result<fw::Json> register_virtual_camera(fw::App& app);
Result<fw::Json> unregister_virtual_camera(fw::App& app);

}  // namespace veltrane::camera
