// Monitor enumeration on Linux: Qt's screens, with native sizes and positions from RandR
// monitors on X11 (Qt's logical size times its scale factor is off by one at 1.5).
#include "platform/monitors.h"
#include "platform/xcb_linux.h"

#include <QScreen>

#include <xcb/randr.h>

#include <cmath>
#include <cstdlib>

namespace veltrane::platform {
namespace {

using xcb::Reply;

// Connector names of panels built into the machine, matched by prefix without regard to case, e.g.
// "eDP-1".
bool is_internal_connector(const QString& connector) {
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (connector.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
    return false;
}

// The name a person would recognise: the model name from EDID; for a laptop panel without one
// "Built-in Display"; otherwise the connector (or RandR monitor) name.
std::optional<std::string> friendly_name(const QScreen* screen) {
    // A model made only of spaces counts as none.
    QString model = screen->model().trimmed();
    if (!model.isEmpty()) return model.toStdString();
    const QString connector = screen->name();
    if (is_internal_connector(connector)) return std::string("Built-in Display");
    if (connector.isEmpty()) return std::nullopt;
    return connector.toStdString();
}

ScreenRect desktop_rect(const QScreen* screen) {
    const QRect g = screen->geometry();
    // Negative sizes are clamped to 0 before the unsigned cast.
    return {g.x(), g.y(), static_cast<uint32_t>(std::max(0, g.width())),
            static_cast<uint32_t>(std::max(0, g.height()))};
}

ScreenInfo from_qt(const QScreen* screen) {
    ScreenInfo info;
    info.name = friendly_name(screen);
    info.desktop = desktop_rect(screen);
    info.scale = screen->devicePixelRatio();
    // Physical size guessed from Qt's logical size: at scale 1.5 a desktop height of 683 gives
    // lround(1024.5) = 1025 on a 1024-pixel panel, which is why system_screens() overwrites it
    // with RandR's rectangle.
    info.physical = {info.desktop.x, info.desktop.y,
                     static_cast<uint32_t>(std::lround(info.desktop.width * info.scale)),
                     static_cast<uint32_t>(std::lround(info.desktop.height * info.scale))};
    info.primary = screen == QGuiApplication::primaryScreen();
    return info;
}

// One RandR monitor: its name as text and its rectangle in root-window pixels.
struct RandrMonitor {
    std::string name;
    ScreenRect rect;
};

std::vector<RandrMonitor> randr_monitors(xcb_connection_t* c) {
    std::vector<RandrMonitor> out;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    // Without the RandR extension on the server the list stays empty, so the toolkit's list is
    // used.
    if (!ext || !ext->present) return out;
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!root) return out;
    Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
        c, xcb_randr_get_monitors(c, root->root, 1), nullptr));
    if (!reply) return out;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        Reply<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(c, xcb_get_atom_name(c, m->name), nullptr));
        // One name that cannot be fetched drops the whole list rather than leaving a monitor out.
        if (!name) return {};
        out.push_back({std::string(xcb_get_atom_name_name(name.get()),
                                   static_cast<size_t>(xcb_get_atom_name_name_length(name.get()))),
                       {m->x, m->y, m->width, m->height}});
    }
    return out;
}

class QtMonitorSource final : public MonitorSource {
public:
    // Pairs each RandR monitor with the Qt screen of the same name, keeping Qt's name, desktop
    // rect, scale and primary flag but RandR's physical rect; the result follows RandR's order.
    std::vector<ScreenInfo> system_screens() override {
        xcb_connection_t* connection = xcb::toolkit_connection();
        // Without the toolkit's xcb connection there is no server to ask; empty means the
        // toolkit's list is used.
        if (!connection) return {};
        const std::vector<RandrMonitor> monitors = randr_monitors(connection);
        const QList<QScreen*> screens = QGuiApplication::screens();
        std::vector<ScreenInfo> out;
        for (const RandrMonitor& m : monitors) {
            const QScreen* match = nullptr;
            // Names are compared exactly; if two Qt screens share one, the last wins.
            for (const QScreen* s : screens)
                if (s->name().toStdString() == m.name) match = s;
            // A monitor Qt does not know cannot be placed on; let the toolkit's list stand.
            if (!match) return {};
            ScreenInfo info = from_qt(match);
            info.physical = m.rect;
            out.push_back(std::move(info));
        }
        return out;
    }

    ToolkitScreens toolkit_screens() override {
        ToolkitScreens out;
        // Screens exist only in a QGuiApplication; a plain QCoreApplication, or none at all, gets
        // the error instead of an empty list.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            out.error = "no GUI application is running";
            return out;
        }
        for (const QScreen* s : QGuiApplication::screens()) out.screens.push_back(from_qt(s));
        return out;
    }

    std::optional<std::string> toolkit_primary_name() override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return std::nullopt;
        const QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) return std::nullopt;
        // Named as every other screen is, so it can be compared with the name field of entries
        // from either list.
        return friendly_name(primary);
    }
};

}  // namespace

std::unique_ptr<MonitorSource> make_system_monitor_source() {
    return std::make_unique<QtMonitorSource>();
}

}  // namespace veltrane::platform
