#pragma once
// An elevated runner for tests: records the scripts it was asked to run (with their text at that
// moment) and plays the part of the approved script by writing a chosen log text.
#include "platform/elevated_runner.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

namespace veltrane::platform {

class FakeElevatedRunner final : public ElevatedRunner {
public:
    struct Call {
        std::string script_path;
        std::string output_path;
        std::string script_text;
    };
    std::vector<Call> calls;
    std::optional<std::string> launch_error;
    // Called with the call; returns the exit code. Tests write the script's output here.
    std::function<int(const Call& call)> on_run;

    ElevatedRun run_script(const std::string& script_path, const std::string& output_path) override {
        std::ifstream in(script_path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        calls.push_back({script_path, output_path, text});
        ElevatedRun run;
        if (launch_error) {
            run.launch_error = launch_error;
            return run;
        }
        run.exit_code = on_run ? on_run(calls.back()) : 0;
        return run;
    }
    void stop() override { ++stops; }
    int stops = 0;
};

}  // namespace veltrane::platform
