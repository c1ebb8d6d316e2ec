#include "framework/web_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "framework/asset_scheme.h"
#include "framework/bridge.h"
#include "framework/log.h"
#include "framework/page_script.h"

namespace veltrane::fw {

namespace {

QWebEngineScript document_script(const QString& name, const QString& source) {
  QWebEngineScript s;
  s.setName(name);
  s.setSourceCode(source);
  s.setInjectionPoint(QWebEngineScript::DocumentCreation);
  s.setWorldId(QWebEngineScript::MainWorld);
  s.setRunsOnSubFrames(false);
  return s;
}

// Keeps a window on the program's own pages: the main frame may not be taken anywhere else (a
// download of something a page made, a blob of its own, is not a navigation away).
class OwnPagesOnly : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool main_frame) override {
    if (!main_frame || is_page_origin(url)) return true;
    if (url.scheme() == QLatin1String("blob") && is_page_origin(QUrl(url.path()))) return true;
    log::warn("navigation away from the program's pages refused: " + url.toString().left(200).toStdString());
    return false;
  }
};

// Grants the microphone to the program's own pages only.
void answer_permissions(QWebEnginePage* page) {
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     const bool own = is_page_origin(origin);
                     const bool grant = own && feature == QWebEnginePage::MediaAudioCapture;
                     page->setFeaturePermission(origin, feature,
                                                grant ? QWebEnginePage::PermissionGrantedByUser
                                                      : QWebEnginePage::PermissionDeniedByUser);
                   });
}

}  // namespace

WebWindow::WebWindow(WindowHost& app, const WindowOptions& o, QWebEngineProfile* profile)
    : QWidget(nullptr), app_(app), label_(o.label), resizable_(o.resizable) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(o.title));
  setObjectName(QString::fromStdString(o.label));
  Qt::WindowFlags flags = Qt::Window;
  if (!o.decorations) flags |= Qt::FramelessWindowHint;
  setWindowFlags(flags);
  if (o.transparent) setAttribute(Qt::WA_TranslucentBackground);

  view_ = new QWebEngineView(this);
  page_ = new OwnPagesOnly(profile, view_);
  if (o.transparent) {
    page_->setBackgroundColor(Qt::transparent);
    // A see-through background given before the engine's first view of the page is up can be
    // lost: the engine then takes the page for opaque and never clears what it stops drawing (a
    // cleared verse would stay on a transparent output). So it is given again once each load is
    // done, with a change between, as the same colour again would be taken as no change.
    connect(page_, &QWebEnginePage::loadFinished, this, [this] {
      page_->setBackgroundColor(QColor(0, 0, 0, 1));
      page_->setBackgroundColor(Qt::transparent);
    });
  }
  const QString label = QString::fromStdString(o.label);
  page_->scripts().insert(document_script(QStringLiteral("veltrane-page-api"), page_api_script(label)));
  if (!o.startup_script.empty())
    page_->scripts().insert(document_script(QStringLiteral("veltrane-startup"), QString::fromStdString(o.startup_script)));
  channel_ = new QWebChannel(page_);
  bridge_ = new Bridge(app, label, page_);
  channel_->registerObject(QString::fromLatin1(kBridgeObjectName), bridge_);
  page_->setWebChannel(channel_, QWebEngineScript::MainWorld);
  answer_permissions(page_);
  view_->setPage(page_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  update_resize_border();
  connect(page_, &QWebEnginePage::loadStarted, this, [this] { app_.page_load_started(label_); });
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) { app_.page_loaded(label_, ok); });

  if (o.resizable) {
    resize(o.size);
    if (o.min_size) setMinimumSize(*o.min_size);
  } else {
    setFixedSize(o.size);
  }
  if (o.centered) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      QRect area = screen->availableGeometry();
      move(area.center() - QPoint(o.size.width() / 2, o.size.height() / 2));
    }
  } else if (o.position) {
    move(*o.position);
  }
  page_->load(page_url(QString::fromStdString(o.url)));
}

WebWindow::~WebWindow() { app_.window_destroyed(label_, this); }

void WebWindow::set_decorated(bool on) {
  if (decorated() == on) return;
  const bool was_visible = isVisible();
  const QRect geometry = this->geometry();
  setWindowFlag(Qt::FramelessWindowHint, !on);  // hides the window
  setGeometry(geometry);
  update_resize_border();
  if (was_visible) show();
}

void WebWindow::update_resize_border() {
  // A frameless window that may be resized keeps a thin border of its own to grab, except where
  // it cannot be resized: full-screen (a projected picture has no frame) and maximized.
  const bool grab = !decorated() && resizable_ && !isMaximized() && !isFullScreen();
  const int border = grab ? kResizeBorder : 0;
  if (QLayout* l = layout()) l->setContentsMargins(border, border, border, border);
  setMouseTracking(grab);
}

void WebWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) update_resize_border();
}

void WebWindow::set_fullscreen(bool on) {
  if (on) showFullScreen();
  else if (isFullScreen()) showNormal();
}

void WebWindow::close_for_exit() {
  exiting_ = true;
  close();
}

void WebWindow::request_close() {
  close_requested_ = true;
  QPointer<WebWindow> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->close();
  });
}

SavedWindowState WebWindow::saved_state() const {
  SavedWindowState s;
  s.maximized = isMaximized();
  s.fullscreen = isFullScreen();
  s.geometry = (s.maximized || s.fullscreen) ? normalGeometry() : geometry();
  s.visible = isVisible();
  s.decorations = decorated();
  return s;
}

Qt::Edges WebWindow::edges_at(QPoint p) const {
  Qt::Edges edges;
  if (decorated() || !resizable_ || isMaximized() || isFullScreen()) return edges;
  if (p.x() < kResizeBorder) edges |= Qt::LeftEdge;
  if (p.x() >= width() - kResizeBorder) edges |= Qt::RightEdge;
  if (p.y() < kResizeBorder) edges |= Qt::TopEdge;
  if (p.y() >= height() - kResizeBorder) edges |= Qt::BottomEdge;
  return edges;
}

void WebWindow::mousePressEvent(QMouseEvent* event) {
  const Qt::Edges edges = edges_at(event->position().toPoint());
  if (event->button() == Qt::LeftButton && edges && windowHandle()) {
    windowHandle()->startSystemResize(edges);
    return;
  }
  QWidget::mousePressEvent(event);
}

void WebWindow::mouseMoveEvent(QMouseEvent* event) {
  const Qt::Edges e = edges_at(event->position().toPoint());
  if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge)) setCursor(Qt::SizeFDiagCursor);
  else if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge)) setCursor(Qt::SizeBDiagCursor);
  else if (e & (Qt::LeftEdge | Qt::RightEdge)) setCursor(Qt::SizeHorCursor);
  else if (e & (Qt::TopEdge | Qt::BottomEdge)) setCursor(Qt::SizeVerCursor);
  else unsetCursor();
  QWidget::mouseMoveEvent(event);
}

void WebWindow::closeEvent(QCloseEvent* event) {
  if (!exiting_ && !app_.allow_close(*this)) {
    // The program's exit closes it once the pages have finished.
    close_requested_ = false;
    event->ignore();
    return;
  }
  event->accept();
}

void WebWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  (void)app_.emit_to(label_, "window:resized", Json{{"width", width()}, {"height", height()}});
}

}  // namespace veltrane::fw
