#pragma once
// Window states for tests: a window manager the test scripts. `observe` answers what `look`
// gives (nothing by default); every direct request is recorded and handed to `on_request`.
#include "platform/window_states.h"

#include <functional>
#include <utility>
#include <vector>

namespace veltrane::platform {

class FakeWindowStates final : public WindowStates {
public:
    bool is_available = true;
    bool manages = true;
    std::function<std::optional<ObservedWindow>(uint64_t)> look;
    std::function<void(uint64_t, bool)> on_request;
    std::vector<std::pair<uint64_t, bool>> requests;  // (window, full-screen asked)

    bool available() override { return is_available; }
    bool manages_fullscreen() override { return manages; }
    std::optional<ObservedWindow> observe(uint64_t window) override {
        return look ? look(window) : std::nullopt;
    }
    void request_fullscreen(uint64_t window, bool on) override {
        requests.emplace_back(window, on);
        if (on_request) on_request(window, on);
    }
};

}  // namespace veltrane::platform
