/*
 * Builds the tray icon and its three-item menu and routes their events to the main window. Each
 * menu action calls on_tray_menu_event with its item id. Icon activations are turned into
 * TrayIconEvents for on_tray_icon_event. build_tray uses the application's window icon, so it
 * fails unless that icon is set first.
 */
#include "app/tray.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace veltrane {

namespace {

struct MenuItem {
  const char* id;
  const char* text;
};
// Each id is both the action's object name and the string on_tray_menu_event matches.
const MenuItem kMenu[] = {{"tray:show", "Show Veltrane"}, {"tray:hide", "Hide"}, {"tray:quit", "Quit"}};

void show_main(fw::App& app) {
  if (!app.has_window("main")) return;
  (void)app.show_window("main");
  (void)app.focus_window("main");
}

}  // namespace

// Unknown ids are ignored; Quit ends the application with code 0.
void on_tray_menu_event(fw::App& app, const std::string& id) {
  if (id == "tray:show") {
    show_main(app);
  } else if (id == "tray:hide") {
    if (app.has_window("main")) (void)app.hide_window("main");
  } else if (id == "tray:quit") {
    app.exit(0);
  }
}

// Only a released left single click shows the main window; double clicks and other events do
// nothing.
void on_tray_icon_event(fw::App& app, const TrayIconEvent& e) {
  if (e.kind == TrayIconEvent::Kind::Click && e.button == TrayIconEvent::Button::Left &&
      e.state == TrayIconEvent::State::Up)
    show_main(app);
}

Status build_tray(fw::App& app) {
  const QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) return fail("the application has no default window icon for the tray");
  // Both live until the event loop ends.
  auto* menu = new QMenu();
  for (const MenuItem& item : kMenu) {
    QAction* action = menu->addAction(QString::fromUtf8(item.text));
    action->setObjectName(QString::fromLatin1(item.id));
    std::string id = item.id;
    // The lambda copies the id but holds app by reference.
    QObject::connect(action, &QAction::triggered, [&app, id] { on_tray_menu_event(app, id); });
  }
  auto* tray = new QSystemTrayIcon(icon, qApp);
  tray->setObjectName(QStringLiteral("veltrane-tray"));
  tray->setToolTip(QStringLiteral("Veltrane"));
  tray->setContextMenu(menu);  // opened by a right click only
  QObject::connect(tray, &QSystemTrayIcon::activated, [&app](QSystemTrayIcon::ActivationReason reason) {
    // The toolkit reports a left click, once released, as Trigger.
    if (reason == QSystemTrayIcon::Trigger)
      on_tray_icon_event(app, {TrayIconEvent::Kind::Click, TrayIconEvent::Button::Left, TrayIconEvent::State::Up});
    else if (reason == QSystemTrayIcon::DoubleClick)
      on_tray_icon_event(app, {TrayIconEvent::Kind::DoubleClick, TrayIconEvent::Button::Left, TrayIconEvent::State::Up});
  });
  // Gone before the application object is: a tray icon destroyed along with it crashes.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, tray, [tray, menu] {
    // The tray goes before the menu it displays.
    delete tray;
    delete menu;
  });
  // Without a tray host the icon stays hidden, but the build still succeeds.
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray->show();
  else log::warn("no system tray on this desktop; the tray icon is not shown");
  return {};
}

}  // namespace veltrane
