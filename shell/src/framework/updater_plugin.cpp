// The updater plugin's page commands: "updater|check" and "updater|download_and_install", with the
// download's progress sent to the calling window as "updater:download" events.
#include <QJsonDocument>
#include <cstdlib>

#include "config/context.h"
#include "framework/updater_plugin.h"
#include "framework/web_window.h"
#include "updater/bundle_install.h"
#include "updater/update_service.h"

namespace veltrane::fw {

namespace {

Json to_json(const QJsonObject& object) {
  return Json::parse(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

}  // namespace

void register_updater_commands(PluginHost& host) {
  const config::AppContext& context = host.context();
  updater::UpdaterConfig config;
  // A deployment (or a test) may point the check at another manifest; what is installed must still
  // carry a signature by the compiled-in key.
  const char* endpoint = std::getenv("VELTRANE_UPDATE_ENDPOINT");
  config.endpoint = QString::fromStdString(endpoint && *endpoint ? endpoint : context.updater_endpoint);
  config.public_key = QString::fromStdString(updater::test_public_key ? updater::test_public_key
                                                                     : context.updater_public_key);
  config.current_version = QString::fromStdString(context.version);
  config.bundle_dir = QString::fromStdString(host.resource_dir().string());
  auto* service = new updater::UpdateService(std::move(config), &host.qobject());
  // No owner: the entry lasts the whole run, since an install may begin at any moment of it; an
  // entry with an owner goes once its owner does, and an install begun after that would be cut off.
  host.wait_on_exit({"the update install", [service] { service->stop(); }, [service] { return !service->busy(); }});

  host.add_command("updater|check", [service](const Invocation& call, WebWindow&) {
    service->check([call](std::optional<updater::UpdateOffer> offer, QString error) {
      if (!error.isEmpty()) return call.reject(error.toStdString());
      call.resolve(offer ? to_json(offer->to_json()) : Json());
    });
  });
  host.add_command("updater|download_and_install", [&host, service](const Invocation& call, WebWindow&) {
    const std::string label = call.window;
    service->downloadAndInstall(
        [&host, label](const QJsonObject& event) { (void)host.emit_to(label, "updater:download", to_json(event)); },
        [call](QString error) {
          if (!error.isEmpty()) return call.reject(error.toStdString());
          call.resolve(nullptr);
        });
  });
}

}  // namespace veltrane::fw
