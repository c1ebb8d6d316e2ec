// Monitor name cleaning, selector resolution and the monitor list built from a fake source.
#include "display/monitors.h"
#include "platform/monitors_fake.h"

#include <gtest/gtest.h>

using namespace veltrane::display;
using veltrane::platform::FakeMonitorSource;
using veltrane::platform::ScreenInfo;
using std::nullopt;
using std::optional;
using std::string;

// Accepted names come back unchanged. Names are rejected when they are missing, empty, or made
// only of white space, including no-break and ideographic spaces. Names that are all digits once
// the surrounding spaces are ignored are also rejected. So is any name beginning with the 11-byte
// \\.\display prefix in any letter case, which "4K TV" and the 10-byte "\\.\displa" escape.
TEST(CleanMonitorName, Table) {
    struct Case {
        optional<string> in;
        optional<string> out;
    };
    const Case cases[] = {
        {nullopt, nullopt},
        {"DELL U2720Q", "DELL U2720Q"},
        {"  Projector ", "  Projector "},  // kept untrimmed once accepted
        {"", nullopt},
        {" \t\u00a0\u3000", nullopt},  // only (Unicode) white space
        {"12345", nullopt},
        {" 42 ", nullopt},
        {"4K TV", "4K TV"},
        {"\\\\.\\DISPLAY1", nullopt},
        {"\\\\.\\display", nullopt},  // exactly the 11-byte prefix
        {"\\\\.\\displa", "\\\\.\\displa"},
        {"Built-in Display", "Built-in Display"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clean_monitor_name(c.in), c.out) << (c.in ? *c.in : "<none>");
}

// The selector is trimmed of Unicode white space and then first matched against monitor names,
// ignoring case and taking the first match. Only failing that does the lowercase "index:" rule
// apply. That rule takes an optional '+' and decimal digits, leading zeros allowed, and the result
// must be below the list length. Inner spaces, trailing junk, a sign alone, and values past 2^64
// resolve to nothing.
TEST(ResolveMonitorSelector, Table) {
    const std::vector<MonitorInfo> three = {
        {"Studio", 0, 1920, 1080, true}, {"projector", 1, 1280, 720, false},
        {"projector", 2, 1280, 720, false}};
    // The second monitor is literally named "index:0", so a name match and the index rule disagree
    // here.
    const std::vector<MonitorInfo> named_index = {{"Left", 0, 1, 1, true},
                                                  {"index:0", 1, 1, 1, false}};
    // Same first two monitors, so index 2 is past the end.
    const std::vector<MonitorInfo> two = {three[0], three[1]};
    struct Case {
        const std::vector<MonitorInfo>* list;
        string selector;
        optional<uint64_t> expected;
    };
    const Case cases[] = {
        {&three, "", nullopt},
        {&three, " \u2003 ", nullopt},
        {&three, "projector", 1},  // first of two with that name
        {&three, " Projector ", 1},
        {&three, "PROJECTOR", 1},
        {&three, "projecto", nullopt},
        {&three, "Studio2", nullopt},
        {&three, "index:2", 2},
        {&two, "index:2", nullopt},  // only while three are listed
        {&three, "index:+2", 2},
        {&three, "index:002", 2},
        {&three, "index:0", 0},
        {&three, "index:-1", nullopt},
        {&three, "index:", nullopt},
        {&three, "index:+", nullopt},
        {&three, "index: 2", nullopt},
        {&three, "Index:2", nullopt},
        {&three, "index:2x", nullopt},
        {&three, "index:18446744073709551616", nullopt},  // 2^64
        {&three, "  index:1\t", 1},
        {&named_index, "index:0", 1},  // a monitor bearing that name wins over the index rule
        {&named_index, "INDEX:0", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_monitor_selector(*c.list, c.selector), c.expected) << c.selector;
}

namespace {

// The desktop rectangle keeps the origin and divides the size by the scale, truncating. For
// example, 1280 / 1.5 = 853.33 gives 853.
ScreenInfo screen(optional<string> name, int32_t x, uint32_t w, uint32_t h, double scale,
                  bool primary) {
    ScreenInfo s;
    s.name = std::move(name);
    s.physical = {x, 0, w, h};
    s.desktop = {x, 0, static_cast<uint32_t>(w / scale), static_cast<uint32_t>(h / scale)};
    s.scale = scale;
    s.primary = primary;
    return s;
}

// Records every log call so tests can count warnings and read messages. The returned callback
// captures this, so each Recorder is declared before the Monitors that uses it and outlives it.
struct Recorder {
    std::vector<std::pair<LogLevel, string>> records;
    Log log() {
        return [this](LogLevel level, const string& text) { records.emplace_back(level, text); };
    }
    int count(LogLevel level) const {
        int n = 0;
        for (const auto& r : records) n += r.first == level;
        return n;
    }
};

}  // namespace

// The system list is used directly. The "  " name cleans to null, and asking past the end yields
// nothing.
TEST(Monitors, SystemListGivesInfosAndGeometries) {
    FakeMonitorSource source;
    source.system = {screen("LEFT", 0, 1920, 1080, 1.0, true), screen("  ", 1920, 1280, 1024, 1.5, false)};
    MonitorReport report;
    Monitors monitors(source, report, nullptr);

    const auto infos = monitors.infos();
    EXPECT_EQ(to_json(infos).dump(),
              R"([{"name":"LEFT","index":0,"width":1920,"height":1080,"is_primary":true},)"
              R"({"name":null,"index":1,"width":1280,"height":1024,"is_primary":false}])");

    const auto right = monitors.geometry(1);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->name, nullopt);
    EXPECT_EQ(right->x, 1920);
    EXPECT_EQ(right->width, 1280u);
    EXPECT_EQ(right->scale, 1.5);
    EXPECT_EQ(right->desktop.width, 853u);
    EXPECT_FALSE(monitors.geometry(2));  // past the end: no fallback to the toolkit
}

// With no system monitors, the toolkit list is used. A monitor is primary when its name equals
// primary_name exactly. Index 0 is also primary when no primary name is known or when it has no
// name. So {nullopt, "B"} with primary "B" marks both.
TEST(Monitors, ToolkitFallbackAndItsPrimaryRule) {
    struct Case {
        std::vector<optional<string>> names;
        optional<string> primary_name;
        std::vector<bool> expected_primary;
    };
    const Case cases[] = {
        {{"A", "B"}, "B", {false, true}},
        {{"A", "A", "B"}, "A", {true, true, false}},  // both bearing the primary's name
        {{"A", "B"}, "b", {false, false}},            // byte for byte
        {{"A", "B"}, nullopt, {true, false}},         // no primary name: first is primary
        {{nullopt, "B"}, "B", {true, true}},          // nameless monitor: index 0 only rule
        {{"A", "123"}, "A", {true, false}},
    };
    for (const Case& c : cases) {
        FakeMonitorSource source;
        for (size_t i = 0; i < c.names.size(); ++i)
            source.toolkit.screens.push_back(screen(c.names[i], 1000 * int32_t(i), 800, 600, 1.0, false));
        source.primary_name = c.primary_name;
        MonitorReport report;
        Recorder rec;
        Monitors monitors(source, report, rec.log());
        const auto infos = monitors.infos();
        ASSERT_EQ(infos.size(), c.expected_primary.size());
        for (size_t i = 0; i < infos.size(); ++i)
            EXPECT_EQ(infos[i].is_primary, c.expected_primary[i]) << "case row " << &c - cases << " index " << i;
        // Each listing via the toolkit fallback logs exactly one warning.
        EXPECT_EQ(rec.count(LogLevel::Warn), 1);
        EXPECT_TRUE(monitors.geometry(1));
    }
}

// A toolkit error yields an empty list and no geometry. Two warnings are logged, the last one
// carrying the error text.
TEST(Monitors, ToolkitFailureGivesEmptyList) {
    FakeMonitorSource source;
    source.toolkit.error = "no screens";
    MonitorReport report;
    Recorder rec;
    Monitors monitors(source, report, rec.log());
    EXPECT_TRUE(monitors.infos().empty());
    EXPECT_FALSE(monitors.geometry(0));
    ASSERT_EQ(rec.count(LogLevel::Warn), 2);
    EXPECT_NE(rec.records.back().second.find("no screens"), string::npos);
}

TEST(Monitors, InfoLineOncePerChange) {
    FakeMonitorSource source;
    source.system = {screen("LEFT", 0, 1920, 1080, 1.0, true), screen(nullopt, 1920, 1280, 1024, 1.0, false)};
    MonitorReport report;
    Recorder rec;
    Monitors monitors(source, report, rec.log());
    monitors.infos();
    monitors.infos();
    monitors.geometry(0);
    // Three queries over an unchanged list log one line only.
    ASSERT_EQ(rec.records.size(), 1u);
    EXPECT_EQ(rec.records[0].second,
              "monitor_geometries: the system reports 2 display(s) [LEFT, <unnamed>]");
    source.system.pop_back();
    monitors.infos();
    ASSERT_EQ(rec.records.size(), 2u);
    EXPECT_EQ(rec.records[1].second, "monitor_geometries: the system reports 1 display(s) [LEFT]");
    // Every infos() and geometry() call asks the source again: three infos calls and one geometry
    // call make 4.
    EXPECT_EQ(source.system_calls, 4);  // nothing cached
}
