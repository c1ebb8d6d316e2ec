// Window states on Linux: asked of the X server over the toolkit's own xcb connection, with the
// window manager's extended hints (_NET_WM_STATE, _NET_FRAME_EXTENTS, _NET_SUPPORTED).
#include "platform/window_states.h"
#include "platform/xcb_linux.h"

#include <algorithm>
#include <cstring>

namespace veltrane::platform {
namespace {

using xcb::Reply;

// With only_if_exists set to 0, the server creates the atom if it is missing. A failed round trip
// yields XCB_ATOM_NONE. Each call blocks for one reply.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : XCB_ATOM_NONE;
}

// The 32-bit values of a property, at most `limit` of them; empty when it is absent.
std::vector<uint32_t> property32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                 xcb_atom_t type, uint32_t limit) {
    // The request length counts 32-bit units, so limit is a count of values. A property of another
    // type or format reads as absent.
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, limit), nullptr));
    if (!r || r->format != 32 || r->type != type) return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    // The value length is in bytes, so four extents (16 bytes) give four values.
    return {values, values + xcb_get_property_value_length(r.get()) / 4};
}

bool contains(const std::vector<uint32_t>& values, uint32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

class X11WindowStates final : public WindowStates {
public:
    bool available() override { return connection() != nullptr; }

    // Follows the extended hints: the root names a check window. Only when that window still
    // exists is the supported list searched for the full-screen state.
    bool manages_fullscreen() override {
        xcb_connection_t* c = connection();
        if (!c) return false;
        const xcb_window_t root = root_window(c);
        const std::vector<uint32_t> check = property32(c, root, atoms_.check, XCB_ATOM_WINDOW, 1);
        if (check.empty()) return false;
        // A stale hint of a window manager that has gone names a window that no longer exists.
        Reply<xcb_get_window_attributes_reply_t> alive(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, check[0]), nullptr));
        if (!alive) return false;
        return contains(property32(c, root, atoms_.supported, XCB_ATOM_ATOM, 4096), atoms_.fullscreen);
    }

    std::optional<ObservedWindow> observe(uint64_t id) override {
        xcb_connection_t* c = connection();
        // X window ids are 32-bit. Zero or anything larger is answered without a request.
        if (!c || id == 0 || id > UINT32_MAX) return std::nullopt;
        const auto window = static_cast<xcb_window_t>(id);
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        if (!attributes) return std::nullopt;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        if (!geometry) return std::nullopt;
        // Geometry positions are relative to the parent, which is often the manager's frame
        // window. Translating the window's (0,0) to the root gives its position on screen.
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, geometry->root, 0, 0), nullptr));
        if (!origin) return std::nullopt;

        ObservedWindow out;
        // Only VIEWABLE counts. A window that is mapped but has an unmapped ancestor reads as not
        // mapped.
        out.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        out.fullscreen =
            contains(property32(c, window, atoms_.state, XCB_ATOM_ATOM, 64), atoms_.fullscreen);
        const std::vector<uint32_t> extents =
            property32(c, window, atoms_.extents, XCB_ATOM_CARDINAL, 4);
        uint32_t left = 0, right = 0, top = 0, bottom = 0;
        // decorated stays unset unless exactly four extents are present. In that case, all-zero
        // extents mean undecorated.
        if (extents.size() == 4) {
            left = extents[0], right = extents[1], top = extents[2], bottom = extents[3];
            out.decorated = left + right + top + bottom > 0;
        }
        // The frame adds the extents around the window: origin (100, 50), extents left 2, right 2,
        // top 30, bottom 2, and size 800×600 give the frame (98, 20, 804, 632).
        out.frame = {origin->dst_x - static_cast<int32_t>(left),
                     origin->dst_y - static_cast<int32_t>(top), geometry->width + left + right,
                     geometry->height + top + bottom};
        return out;
    }

    // An extended-hints state change goes to the root window with the substructure masks so the
    // window manager receives it. data32[2] stays zero, meaning no second property. The flush
    // sends it now instead of with later requests.
    void request_fullscreen(uint64_t id, bool on) override {
        xcb_connection_t* c = connection();
        if (!c || id == 0 || id > UINT32_MAX) return;
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = static_cast<xcb_window_t>(id);
        event.type = atoms_.state;
        event.data.data32[0] = on ? 1 : 0;  // add or remove
        event.data.data32[1] = atoms_.fullscreen;
        event.data.data32[3] = 1;  // asked by an application
        xcb_send_event(c, 0, root_window(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }

private:
    struct Atoms {
        xcb_atom_t state = XCB_ATOM_NONE, fullscreen = XCB_ATOM_NONE, extents = XCB_ATOM_NONE,
                   supported = XCB_ATOM_NONE, check = XCB_ATOM_NONE;
    };

    // The connection, with the atoms interned on first use.
    xcb_connection_t* connection() {
        // Atoms belong to a connection's server, so they are interned again whenever the toolkit's
        // connection differs from the last one seen.
        xcb_connection_t* c = xcb::toolkit_connection();
        if (c && c != interned_for_) {
            atoms_.state = intern(c, "_NET_WM_STATE");
            atoms_.fullscreen = intern(c, "_NET_WM_STATE_FULLSCREEN");
            atoms_.extents = intern(c, "_NET_FRAME_EXTENTS");
            atoms_.supported = intern(c, "_NET_SUPPORTED");
            atoms_.check = intern(c, "_NET_SUPPORTING_WM_CHECK");
            interned_for_ = c;
        }
        return c;
    }

    // Uses the first screen in the setup data.
    static xcb_window_t root_window(xcb_connection_t* c) {
        const xcb_setup_t* setup = xcb_get_setup(c);
        return xcb_setup_roots_iterator(setup).data->root;
    }

    xcb_connection_t* interned_for_ = nullptr;
    Atoms atoms_;
};

}  // namespace

// Nothing connects here; each call asks the toolkit for its connection, so availability can change
// between calls.
std::unique_ptr<WindowStates> make_system_window_states() {
    return std::make_unique<X11WindowStates>();
}

}  // namespace veltrane::platform
