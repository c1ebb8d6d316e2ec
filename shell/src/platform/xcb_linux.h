#pragma once
// What the Linux implementations share for asking the X server: the toolkit's own connection and
// ownership of xcb's malloc'd replies.
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace veltrane::platform::xcb {

template <typename T>
struct FreeReply {
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

// The toolkit's connection to the X server; null when the program does not run on X11.
// GUI thread only.
inline xcb_connection_t* toolkit_connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace veltrane::platform::xcb
