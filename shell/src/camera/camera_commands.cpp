// The virtual camera command bodies on the running application.
#include "camera/camera_commands.h"
#include "camera/registration.h"

#include <memory>

namespace veltrane {
namespace {

void log_to_app(camera::LogLevel level, const std::string& text) {
    switch (level) {
        case camera::LogLevel::Error: log::error(text); break;
        case camera::LogLevel::Warn: log::warn(text); break;
        case camera::LogLevel::Info: log::info(text); break;
    }
}

std::filesystem::path temp_root() {
    std::error_code ec;
    std::filesystem::path root = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : root;
}

template <class Command>
Result<fw::Json> run_camera_command(fw::App& app, Command command) {
    // A registration still waiting for its prompt or running when the program ends is ended, with
    // everything it started, before the program goes.
    const std::shared_ptr<platform::ElevatedRunner> runner = platform::make_system_elevated_runner();
    // The exit's entry for this run lives as long as the run does.
    const auto running = std::make_shared<bool>(true);
    const std::weak_ptr<const void> run_alive = running;
    app.wait_on_exit({"the virtual camera registration", [runner] { runner->stop(); },
                      [run_alive] { return run_alive.expired(); }, run_alive});
    const auto registrar = platform::make_system_camera_filter_registrar();
    const camera::RegistrationContext context{*runner, *registrar, temp_root(), camera::system_clock_ms,
                                              platform::system_files()};
    const camera::VirtualCameraOutcome outcome =
        command(camera::locate_softcam_dlls(app.resource_dir()), context, log_to_app);
    return fw::Json::parse(camera::to_json(outcome).dump());
}

}  // namespace

Result<fw::Json> camera::register_virtual_camera(fw::App& app) {
    return run_camera_command(app, [](const auto&... a) { return camera::register_virtual_camera(a...); });
}

Result<fw::Json> camera::unregister_virtual_camera(fw::App& app) {
    return run_camera_command(app, [](const auto&... a) { return camera::unregister_virtual_camera(a...); });
}

}  // namespace veltrane
