// The camera command bodies as the command table calls them, in an install without the filter.
#include "camera/camera_commands.h"
#include "fake_app.h"

#include <gtest/gtest.h>

TEST(CameraCommandBodies, NoFilterBundledNeverPrompts) {
    veltrane::fw::FakeApp app;
    app.resources = std::filesystem::temp_directory_path() / "veltrane-no-such-install";
    const auto registered = veltrane::camera::register_virtual_camera(app);
    ASSERT_TRUE(registered);
    EXPECT_EQ(*registered, veltrane::fw::Json::parse(
        R"({"registered":false,"declined":false,"message":"The virtual-camera driver isn't bundled in this install."})"));
    const auto unregistered = veltrane::camera::unregister_virtual_camera(app);
    ASSERT_TRUE(unregistered);
    EXPECT_EQ((*unregistered)["registered"], true);
}
