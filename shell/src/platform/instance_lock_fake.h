#pragma once
// Instance locks for tests: the locks made from one FakeLockFile exclude each other as locks on
// one file do, and the file tells who holds it and how often it was let go.
#include "platform/instance_lock.h"

#include <memory>

namespace veltrane::platform {

struct FakeLockFile {
    const void* holder = nullptr;
    int releases = 0;
};

class FakeInstanceLock final : public InstanceLock {
public:
    explicit FakeInstanceLock(std::shared_ptr<FakeLockFile> file) : file_(std::move(file)) {}
    ~FakeInstanceLock() override {
        if (file_->holder != this) return;
        file_->holder = nullptr;
        ++file_->releases;
    }
    bool try_take() override {
        if (!file_->holder) file_->holder = this;
        return file_->holder == this;
    }

private:
    std::shared_ptr<FakeLockFile> file_;
};

}  // namespace veltrane::platform
