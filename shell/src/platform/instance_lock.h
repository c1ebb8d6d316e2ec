#pragma once
// A lock that one process holds at a time: taken without waiting, held until it is destroyed or
// the process ends (however it ends).
#include <memory>
#include <string>

namespace veltrane::platform {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // True when this process holds the lock now (taken now or earlier).
  virtual bool try_take() = 0;
};

// Opens (creating it, readable by the user alone) the lock file at `path`; null with the reason in
// `error` when it cannot be opened.
std::unique_ptr<InstanceLock> open_instance_lock(const std::string& path, std::string* error);

}  // namespace veltrane::platform
