// What the framework's plugins add to the command table.
#include "framework/plugins.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "config/context.h"
#include "framework/updater_plugin.h"
#include "framework/web_window.h"
#include "updater/bundle_install.h"

namespace veltrane::fw {

void DeepLinkPlugin::install(PluginHost& host) {
  // The host is captured by reference, so it must outlive this command. An empty start list
  // answers null, not an empty array.
  host.add_command("deep_link|get_current", [&host](const Invocation& call, WebWindow&) {
    const auto& links = host.startup_deep_links();
    call.resolve(links.empty() ? Json() : Json(links));
  });
}

void DialogPlugin::install(PluginHost& host) {
  const config::AppContext& context = host.context();
  host.add_command("dialog|message", [&host, &context](const Invocation& call, WebWindow& w) {
    QPointer<WebWindow> parent(&w);
    // The title falls back to the product name from the host's context.
    QString title = QString::fromStdString(string_arg_or(call.args, "title", context.product_name));
    QString text = QString::fromStdString(string_arg_or(call.args, "message", ""));
    // The box opens on a zero-delay timer owned by the host's object, so this command returns
    // first. The call is copied in and resolved only after the box is closed. The QPointer is null
    // if the window closes before then.
    QTimer::singleShot(0, &host.qobject(), [call, parent, title, text] {
      QMessageBox::information(parent, title, text);
      call.resolve(nullptr);
    });
  });
  host.add_command("dialog|open", [&host](const Invocation& call, WebWindow& w) {
    const auto multiple = call.args.find("multiple");
    // A null 'multiple' counts as absent. Any other non-boolean is rejected before a dialog is
    // scheduled.
    if (multiple != call.args.end() && !multiple->is_boolean() && !multiple->is_null())
      return call.reject("command dialog|open: argument 'multiple' must be a boolean");
    const bool many = multiple != call.args.end() && multiple->is_boolean() && multiple->get<bool>();
    QPointer<WebWindow> parent(&w);
    QTimer::singleShot(0, &host.qobject(), [call, parent, many] {
      QString title = QString::fromStdString(string_arg_or(call.args, "title", "Open"));
      QString dir = QString::fromStdString(string_arg_or(call.args, "defaultPath", ""));
      if (many) {
        QStringList files = QFileDialog::getOpenFileNames(parent, title, dir);
        // A cancelled dialog answers null; picking two files answers an array of their two paths.
        if (files.isEmpty()) return call.resolve(nullptr);
        Json list = Json::array();
        for (auto& f : files) list.push_back(f.toStdString());
        return call.resolve(list);
      }
      QString file = QFileDialog::getOpenFileName(parent, title, dir);
      // An empty name from a cancelled dialog answers null.
      call.resolve(file.isEmpty() ? Json() : Json(file.toStdString()));
    });
  });
  host.add_command("dialog|save", [&host](const Invocation& call, WebWindow& w) {
    QPointer<WebWindow> parent(&w);
    QTimer::singleShot(0, &host.qobject(), [call, parent] {
      QString file = QFileDialog::getSaveFileName(parent, QString::fromStdString(string_arg_or(call.args, "title", "Save")),
                                                  QString::fromStdString(string_arg_or(call.args, "defaultPath", "")));
      call.resolve(file.isEmpty() ? Json() : Json(file.toStdString()));
    });
  });
}

void UpdaterPlugin::install(PluginHost& host) {
  // The pages use only the plugin's check and its download-and-install.
  for (const char* name : {"updater|download", "updater|install"})
    host.add_command(name, [](const Invocation& call, WebWindow&) {
      // Callers are pointed to the combined command instead.
      call.reject("use updater|download_and_install");
    });
  register_updater_commands(host);
}

bool UpdaterPlugin::recover(const std::filesystem::path& bundle_dir) const {
  // Each line the recovery reports is logged as a warning, and its result is returned as is.
  return updater::recover_interrupted_install(bundle_dir.string(), [](const std::string& line) { log::warn(line); });
}

void ProcessPlugin::install(PluginHost& host) {
  host.add_command("process|exit", [&host](const Invocation& call, WebWindow&) {
    auto it = call.args.find("code");
    // A missing or non-integer code exits with 0: {"code": 3} exits with 3, while {"code": 3.5}
    // exits with 0.
    int code = it != call.args.end() && it->is_number_integer() ? it->get<int>() : 0;
    // The page gets its answer before the exit begins.
    call.resolve(nullptr);
    host.exit(code);
  });
  host.add_command("process|restart", [&host](const Invocation& call, WebWindow&) {
    // The page is answered before the restart begins.
    call.resolve(nullptr);
    host.restart();
  });
}

}  // namespace veltrane::fw
