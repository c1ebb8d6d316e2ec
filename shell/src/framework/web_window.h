#pragma once
// A top-level window showing one page of the embedded origin, known by its label.
#include <QWidget>

#include "framework/window_host.h"
#include "framework/window_state.h"

class QWebEngineView;
class QWebEnginePage;
class QWebEngineProfile;
class QWebChannel;

namespace veltrane::fw {

class Bridge;

class WebWindow : public QWidget {
  Q_OBJECT
 public:
  WebWindow(WindowHost& host, const WindowOptions& options, QWebEngineProfile* profile);
  ~WebWindow() override;

  const std::string& label() const { return label_; }
  Bridge* bridge() const { return bridge_; }
  QWebEnginePage* page() const { return page_; }
  bool decorated() const { return !(windowFlags() & Qt::FramelessWindowHint); }
  bool resizable() const { return resizable_; }
  void set_decorated(bool on);
  void set_fullscreen(bool on);
  // Closes without asking the page (the exit path).
  void close_for_exit();
  // Closes a moment later (so a page may close its own window); close_requested() is true from now.
  void request_close();
  bool close_requested() const { return close_requested_; }
  // The page's listening as its page API reports it, and its answer to the closing event.
  void page_listens(const std::string& event, bool on) { app_.set_listening(label_, event, on); }
  void page_answered_closing(const Json& token) { app_.closing_answered(label_, token); }
  // What the window-state store keeps of this window now.
  SavedWindowState saved_state() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  static constexpr int kResizeBorder = 4;
  Qt::Edges edges_at(QPoint p) const;
  void update_resize_border();
  WindowHost& app_;
  std::string label_;
  bool resizable_ = true;
  bool exiting_ = false;
  bool close_requested_ = false;
  QWebEngineView* view_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  QWebChannel* channel_ = nullptr;
  Bridge* bridge_ = nullptr;
};

}  // namespace veltrane::fw
