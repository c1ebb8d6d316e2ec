// Display window labels, page addresses, the start-up script, and planning an open request.
#include "display/display_window.h"

#include <gtest/gtest.h>

using namespace veltrane::display;
using veltrane::platform::ScreenRect;
using std::nullopt;
using std::optional;
using std::string;

// The missing channel becomes "main". An empty channel leaves the label ending in a dash. Each
// character other than ASCII letters, digits, '_' and '-' turns into a single '-'. So "AB/12"
// gives "AB-12", and "x:y" gives "x-y".
TEST(DisplayWindowLabel, Table) {
    struct Case {
        string session;
        optional<string> channel;
        string label;
    };
    const Case cases[] = {
        {"AB12CD", nullopt, "display-AB12CD-main"},
        {"AB12CD", "lobby 2", "display-AB12CD-lobby-2"},
        {"AB12CD", "", "display-AB12CD-"},
        {"AB12CD", "a_b-C", "display-AB12CD-a_b-C"},
        {"AB/12", "é€😀", "display-AB-12----"},  // one "-" per character, however many bytes
        {"s.s", "x:y", "display-s-s-x-y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_window_label(c.session, c.channel), c.label) << c.label;
}

// The session is always the first parameter, and channel, theme and bg follow in that order, each
// only when set and non-empty. bg is written only when false, as bg=0; true is left out. Values
// are percent-encoded byte by byte as UTF-8, so "é" becomes %C3%A9, and '&', '=' and '#' are
// escaped.
TEST(DisplayPageUrl, Table) {
    struct Case {
        string session;
        optional<string> channel, theme;
        optional<bool> bg;
        string url;
    };
    const Case cases[] = {
        {"AB12CD", nullopt, nullopt, nullopt, "/display/?session=AB12CD"},
        {"AB12CD", "lobby 2", nullopt, nullopt, "/display/?session=AB12CD&channel=lobby%202"},
        {"AB12CD", "", "", nullopt, "/display/?session=AB12CD"},
        {"AB12CD", "main", "preset-1", false, "/display/?session=AB12CD&channel=main&theme=preset-1&bg=0"},
        {"AB12CD", nullopt, nullopt, true, "/display/?session=AB12CD"},
        // Values cannot add or change parameters.
        {"A&bg=0", "x#y", "t=1&session=Z", nullopt,
         "/display/?session=A%26bg%3D0&channel=x%23y&theme=t%3D1%26session%3DZ"},
        {"AB", "é", nullopt, nullopt, "/display/?session=AB&channel=%C3%A9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(display_page_url(c.session, c.channel, c.theme, c.bg), c.url) << c.url;
}

// The URL is written as a double-quoted JavaScript string assigned to a global. The expected text
// shows quote, backslash, newline and U+2028 in escaped form, while single quotes pass through
// unchanged.
TEST(BackendUrlScript, WritesAStringLiteral) {
    EXPECT_EQ(backend_url_script("http://127.0.0.1:8000"),
              R"(window.__VELTRANE_BACKEND_URL__ = "http://127.0.0.1:8000";)");
    // Quotes, backslashes and line breaks stay inside the literal.
    EXPECT_EQ(backend_url_script("http://x';alert(1);'\"\\\n\u2028"),
              R"(window.__VELTRANE_BACKEND_URL__ = "http://x';alert(1);'\"\\\n\u2028";)");
    // An empty URL still gives a complete statement with an empty literal.
    EXPECT_EQ(backend_url_script(""), R"(window.__VELTRANE_BACKEND_URL__ = "";)");
}

// A main window covers a monitor when its centre lies inside the monitor rectangle, with the left
// and top edges inclusive and the right and bottom edges exclusive. The centre is the position
// plus half the size, or just the position when the size is unknown. Without a frame or a
// position, the answer is false.
TEST(CoversControlWindow, Table) {
    // This monitor spans x 1920..3199 and y 0..1023.
    const ScreenRect right{1920, 0, 1280, 1024};
    using Frame = WindowFrame;
    struct Case {
        ScreenRect monitor;
        optional<Frame> main;
        bool covers;
    };
    const Case cases[] = {
        {right, nullopt, false},                                    // no main window
        {right, Frame{nullopt, std::pair{100u, 100u}}, false},      // position unreadable
        {right, Frame{std::pair{2000, 100}, std::pair{400u, 300u}}, true},
        {right, Frame{std::pair{1700, 100}, std::pair{400u, 300u}}, false},  // centre 1900
        {right, Frame{std::pair{1720, 100}, std::pair{400u, 300u}}, true},   // centre 1920: left edge in
        {right, Frame{std::pair{3000, 0}, std::pair{400u, 300u}}, false},    // centre 3200: right edge out
        {right, Frame{std::pair{3199, 1023}, nullopt}, true},                // position stands for centre
        {right, Frame{std::pair{3200, 0}, nullopt}, false},
        {right, Frame{std::pair{2000, -400}, std::pair{400u, 300u}}, false},  // centre above
        {{1920, 0, 0, 1024}, Frame{std::pair{2000, 100}, nullopt}, false},    // empty monitor
        {{-1280, 0, 1280, 1024}, Frame{std::pair{-700, 200}, std::pair{100u, 100u}}, true},
        {{2147483000, 0, 4000, 10}, Frame{std::pair{2147483600, 5}, nullopt}, true},  // no overflow
    };
    for (const Case& c : cases)
        EXPECT_EQ(covers_control_window(c.monitor, c.main), c.covers) << "row " << &c - cases;
}

namespace {

// Fills only the fields these tests read. The y offset is not set here.
MonitorGeometry geometry(optional<string> name, int32_t x, uint32_t w, uint32_t h, double scale,
                         ScreenRect desktop) {
    MonitorGeometry g;
    g.name = std::move(name);
    g.x = x;
    g.width = w;
    g.height = h;
    g.scale = scale;
    g.desktop = desktop;
    return g;
}

}  // namespace

// Index 0 is the named, primary LEFT monitor. Index 1 is unnamed at scale 1.5, and its desktop
// rectangle is its 1280x1024 size divided by 1.5.
TEST(PlanDisplayWindow, Table) {
    const ScreenRect left_desktop{0, 0, 1920, 1080}, right_desktop{1920, 0, 853, 683};
    const std::vector<MonitorInfo> infos = {{"LEFT", 0, 1920, 1080, true},
                                            {nullopt, 1, 1280, 1024, false}};
    // The main window sits in the middle of LEFT.
    const WindowFrame main_frame{std::pair{240, 90}, std::pair{1440u, 900u}};

    struct Case {
        const char* what;
        OpenDisplayRequest request;
        // When false, monitor_geometry returns nothing for every index, so even a resolvable
        // selector ends in the fallback.
        bool listed;  // whether a placement exists at a resolved position
        bool fullscreen, decorations, transparent;
        optional<ScreenRect> desktop;
        OpenDisplayResult result;
    };
    // A resolved monitor means fullscreen without decorations, unless fullscreen is explicitly
    // false. bg=false alone turns on transparency. An empty selector counts as no selector, but
    // whitespace, unknown names, out-of-range indexes and missing placements all fall back to a
    // plain window. An explicit fullscreen request survives the fallback.
    const Case cases[] = {
        {"plain", {"AB12CD", nullopt, nullopt, nullopt, nullopt, nullopt}, true,
         false, true, false, nullopt, {false, nullopt, false}},
        {"no background", {"AB12CD", nullopt, nullopt, nullopt, nullopt, false}, true,
         false, true, true, nullopt, {false, nullopt, false}},
        {"empty selector means none", {"AB12CD", nullopt, nullopt, "", nullopt, true}, true,
         false, true, false, nullopt, {false, nullopt, false}},
        {"resolved, fullscreen by default", {"AB12CD", nullopt, nullopt, "index:1", nullopt, nullopt}, true,
         true, false, false, right_desktop, {false, nullopt, false}},
        {"resolved by name, main window there", {"AB12CD", nullopt, nullopt, "left", nullopt, nullopt}, true,
         true, false, false, left_desktop, {false, "LEFT", true}},
        {"resolved, windowed on the main window's monitor", {"AB12CD", nullopt, nullopt, "LEFT", false, nullopt}, true,
         false, true, false, left_desktop, {false, "LEFT", false}},
        {"fullscreen without monitor", {"AB12CD", nullopt, nullopt, nullopt, true, nullopt}, true,
         true, false, false, nullopt, {false, nullopt, false}},
        {"unknown name", {"AB12CD", nullopt, nullopt, "Stage", nullopt, nullopt}, true,
         false, true, false, nullopt, {true, nullopt, false}},
        {"blank selector falls back", {"AB12CD", nullopt, nullopt, "  ", nullopt, nullopt}, true,
         false, true, false, nullopt, {true, nullopt, false}},
        {"no placement at the position", {"AB12CD", nullopt, nullopt, "index:0", nullopt, nullopt}, false,
         false, true, false, nullopt, {true, nullopt, false}},
        {"fallback keeps an explicit fullscreen", {"AB12CD", nullopt, nullopt, "index:5", true, nullopt}, true,
         true, false, false, nullopt, {true, nullopt, false}},
    };
    for (const Case& c : cases) {
        int listings = 0;
        DisplayEnvironment env;
        // Counts how often the monitor list is fetched. The last check requires exactly one fetch
        // for any non-empty selector, even "  ", and none otherwise.
        env.monitor_infos = [&] {
            ++listings;
            return infos;
        };
        env.monitor_geometry = [&](uint64_t i) -> optional<MonitorGeometry> {
            if (!c.listed) return nullopt;
            return i == 0 ? geometry("LEFT", 0, 1920, 1080, 1.0, left_desktop)
                          : geometry(nullopt, 1920, 1280, 1024, 1.5, right_desktop);
        };
        env.main_window_frame = [&] { return optional<WindowFrame>(main_frame); };

        const PlannedDisplay p = plan_display_window(c.request, "http://127.0.0.1:8123", env);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(p.plan.label, "display-AB12CD-main");
        EXPECT_EQ(p.plan.backend_url, "http://127.0.0.1:8123");
        EXPECT_EQ(p.plan.fullscreen, c.fullscreen);
        EXPECT_EQ(p.plan.decorations, c.decorations);
        EXPECT_EQ(p.plan.transparent, c.transparent);
        // Only the chosen monitor's desktop rectangle is compared.
        EXPECT_EQ(p.plan.monitor ? optional<ScreenRect>(p.plan.monitor->desktop) : nullopt, c.desktop);
        // Results are compared through their JSON form, so null fields and field names must match
        // as well.
        EXPECT_EQ(to_json(p.result).dump(), to_json(c.result).dump());
        // A warning is produced exactly when the plan fell back to a window.
        EXPECT_EQ(p.warning.has_value(), c.result.fell_back_to_window);
        EXPECT_EQ(listings, c.request.monitor && !c.request.monitor->empty() ? 1 : 0);
    }
}

// The spacing runs inside the expected strings are part of the exact text. Position and size come
// from the geometry's x and its physical 1280x1024, not from the scaled desktop rectangle.
TEST(PlanDisplayWindow, LogLines) {
    DisplayEnvironment env;
    env.monitor_infos = [] { return std::vector<MonitorInfo>{{"RIGHT", 0, 1280, 1024, false}}; };
    env.monitor_geometry = [](uint64_t) -> optional<MonitorGeometry> {
        return geometry("RIGHT", 1920, 1280, 1024, 1.5, {1920, 0, 853, 683});
    };
    // With no main window frame, covers_control_window is false.
    env.main_window_frame = [] { return optional<WindowFrame>(); };

    PlannedDisplay p = plan_display_window({"S1", "a", nullopt, "right", nullopt, false}, "u", env);
    EXPECT_EQ(p.info_line,
              "open_display_window 'display-S1-a': requested=Some(\"right\") resolved_index=Some(0) "
              "monitor=Some(\"RIGHT\")          mode=project decorations=false transparent=true "
              "position=Some((1920, 0)) size=Some((1280, 1024))          fell_back_to_window=false "
              "covers_control_window=false");
    EXPECT_FALSE(p.warning);

    // With only one monitor listed, index 9 cannot resolve. The warning names the selector and the
    // count of enumerated displays.
    p = plan_display_window({"S1", "a", nullopt, "index:9", nullopt, nullopt}, "u", env);
    EXPECT_EQ(*p.warning,
              "open_display_window 'display-S1-a': screen target Some(\"index:9\") did not resolve "
              "against 1              enumerated display(s) — opening as a window instead");
}
