/*
 * Receives a page's calls. invoke first checks that the page still shows the embedded origin, then
 * parses the arguments for the named command and passes them to the host's dispatch with this
 * window's label. It sends the result back through answered on the GUI thread.
 */
#include "framework/bridge.h"

#include <QWebEnginePage>

#include "framework/asset_scheme.h"
#include "framework/invocation.h"
#include "framework/window_host.h"

namespace veltrane::fw {

// The page is the bridge's parent, so the bridge is destroyed with its page.
Bridge::Bridge(WindowHost& app, QString label, QWebEnginePage* page)
    : QObject(page), app_(app), label_(std::move(label)), page_(page) {}

void Bridge::invoke(const QString& id, const QString& command, const QString& args_json) {
  // Only the program's own pages may call the shell; a page that navigated elsewhere may not.
  if (!page_ || !is_page_origin(page_->url())) {
    emit answered(id, false, QStringLiteral("calls are accepted only from the program's own pages"));
    return;
  }
  Result<Json> args = call_arguments(command.toStdString(), args_json.toStdString());
  if (!args) {
    emit answered(id, false, QString::fromStdString(args.error()));
    return;
  }
  // The answer can come after the page and its bridge are gone; the guarded pointer then drops the
  // answer.
  QPointer<Bridge> self(this);
  app_.dispatch(label_.toStdString(), command.toStdString(), std::move(*args), [self, id, &app = app_](Result<Json> r) {
    app.run_on_main([self, id, r = std::move(r)] {
      if (!self) return;
      if (r.ok()) self->send_answer(id, true, QString::fromStdString(json_text(r.value())));
      else self->send_answer(id, false, QString::fromStdString(r.error()));
    });
  });
}

}  // namespace veltrane::fw
