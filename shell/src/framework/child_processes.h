#pragma once
// The child-process plugin: spawns through the platform layer and hands the child's output out
// as a blocking stream of events.
#include "framework/child_process.h"

namespace veltrane::fw {

Result<SpawnedChild> spawn_child_process(const ChildSpec& spec);

}  // namespace veltrane::fw
