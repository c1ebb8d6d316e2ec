// The system monitor source on a real X server: Xvfb with two RandR monitors, the second at
// scale 1.5, where Qt's logical size times its scale is a pixel off the native size.
#include "display/monitors.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "xvfb.h"

using namespace veltrane::display;
using veltrane::platform::ScreenRect;

namespace {

veltrane::testing::DisplayServer xvfb;

void stop_xvfb() { xvfb.stop(); }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

class SystemMonitors : public ::testing::Test {
protected:
    // A failure here is reported by the test itself (one in the suite set-up only skips it).
    static void SetUpTestSuite() {
        std::string display;
        for (int attempt = 0; attempt < 3 && display.empty(); ++attempt) {
            xvfb = veltrane::testing::start_xvfb("3200x1080");
            display = xvfb.display;
            const std::string xrandr = "DISPLAY=" + display + " xrandr ";
            if (!display.empty() &&
                (!run(xrandr + "--setmonitor LEFT 1920/508x1080/286+0+0 screen") ||
                 !run(xrandr + "--setmonitor RIGHT 1280/339x1024/271+1920+0 none"))) {
                stop_xvfb();
                display.clear();
            }
        }
        if (display.empty()) {
            setup_error = "no Xvfb with two RandR monitors could be started";
            return;
        }
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_SCREEN_SCALE_FACTORS", "LEFT=1;RIGHT=1.5", 1);
        static int argc = 1;
        static char name[] = "system_monitors_test";
        static char* argv[] = {name, nullptr};
        app = new QGuiApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        stop_xvfb();
    }
    void SetUp() override { ASSERT_TRUE(setup_error.empty()) << setup_error; }
    static QGuiApplication* app;
    static std::string setup_error;
};
QGuiApplication* SystemMonitors::app = nullptr;
std::string SystemMonitors::setup_error;

TEST_F(SystemMonitors, NativeSizesPositionsAndDesktopPlacement) {
    auto source = veltrane::platform::make_system_monitor_source();
    MonitorReport report;
    Monitors monitors(*source, report, nullptr);

    const std::vector<MonitorInfo> infos = monitors.infos();
    EXPECT_EQ(to_json(infos).dump(),
              R"([{"name":"LEFT","index":0,"width":1920,"height":1080,"is_primary":true},)"
              R"({"name":"RIGHT","index":1,"width":1280,"height":1024,"is_primary":false}])");

    const auto right = monitors.geometry(*resolve_monitor_selector(infos, "index:1"));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->x, 1920);
    EXPECT_EQ(right->y, 0);
    EXPECT_DOUBLE_EQ(right->scale, 1.5);
    // Qt keeps the monitor's top-left corner and divides its size by the scale.
    EXPECT_EQ(right->desktop, (ScreenRect{1920, 0, 853, 683}));

    // The toolkit's own list is what the fallback uses: its sizes are derived.
    const auto toolkit = source->toolkit_screens();
    ASSERT_EQ(toolkit.screens.size(), 2u);
    EXPECT_FALSE(toolkit.error);
    EXPECT_EQ(source->toolkit_primary_name(), "LEFT");
}
