#include "framework/downloads.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "framework/asset_scheme.h"
#include "framework/download_names.h"
#include "framework/plugin_host.h"
#include "framework/web_window.h"

namespace veltrane::fw {

namespace {

// What the program's pages download: their own files and what they made themselves (a blob of
// theirs, a data address); never a file of another site, even from a frame inside one of them.
bool own_download(const QUrl& url) {
  if (url.scheme() == QLatin1String("data")) return true;
  return is_page_origin(url) || (url.scheme() == QLatin1String("blob") && is_page_origin(QUrl(url.path())));
}

// The label of the window whose page started the download; empty when none of ours did, or when
// the page shows anything but the program's own origin.
std::string label_of(PluginHost& host, const QWebEnginePage* page) {
  if (!page || !is_page_origin(page->url())) return {};
  for (const std::string& label : host.window_labels())
    if (WebWindow* w = host.window(label); w && w->page() == page) return label;
  return {};
}

// Where the download is written until it is complete: a hidden name of its own in the same folder,
// so a partial file never carries the real name and the final move stays on one file system.
QString staging_name() {
  return QStringLiteral(".veltrane-download-%1.part").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace

void install_download_handler(PluginHost& app, QWebEngineProfile* profile) {
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, &app.qobject(), [&app](QWebEngineDownloadRequest* download) {
    const std::string label = own_download(download->url()) ? label_of(app, download->page()) : std::string();
    if (label.empty()) {
      log::warn("Download refused: it did not come from a page of the program (" +
                download->url().toString().left(200).toStdString() + ")");
      download->cancel();
      return;
    }
    const std::string suggested = download->suggestedFileName().toStdString();
    const std::string name = plain_file_name(suggested);
    Json outcome{{"url", download->url().toString().toStdString()}, {"suggested_name", suggested}};
    auto finish = [&app, label, outcome](Result<std::filesystem::path> saved) mutable {
      if (saved) {
        log::info("Download saved as " + saved->string());
        outcome["ok"] = true;
        outcome["file_name"] = saved->filename().string();
        outcome["path"] = saved->string();
      } else {
        log::warn("Download not saved: " + saved.error());
        outcome["ok"] = false;
        outcome["error"] = saved.error();
      }
      (void)app.emit_to(label, kDownloadFinishedEvent, outcome);
    };

    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
      download->cancel();
      return finish(fail("the download folder " + folder.toStdString() + " could not be created"));
    }
    const QString staged = staging_name();
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(staged);
    QObject::connect(download, &QWebEngineDownloadRequest::isFinishedChanged, &app.qobject(),
                     [download, folder, staged, name, finish]() mutable {
                       if (!download->isFinished()) return;
                       const std::filesystem::path dir = folder.toStdString();
                       const std::filesystem::path part = dir / staged.toStdString();
                       if (download->state() == QWebEngineDownloadRequest::DownloadCompleted) {
                         auto saved = publish_without_replacing(part, dir, name, platform::system_files());
                         if (!saved) QFile::remove(QString::fromStdString(part.string()));
                         return finish(std::move(saved));
                       }
                       QFile::remove(QString::fromStdString(part.string()));
                       const QString reason = download->state() == QWebEngineDownloadRequest::DownloadCancelled
                                                  ? QStringLiteral("cancelled")
                                                  : download->interruptReasonString();
                       finish(fail("the download of " + name + " stopped: " + reason.toStdString()));
                     });
    download->accept();
  });
}

}  // namespace veltrane::fw
