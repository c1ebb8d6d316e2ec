#pragma once
// Checks the release manifest, downloads the offered build with progress, verifies its signature
// and installs it over the program folder. Lives on the thread that owns it (the GUI thread); the
// verification and the unpacking run on a thread of the service's own, which the end of the program
// stops (stop()) and which the service waits for when it is destroyed. Every answer comes back
// through the callbacks on the owner's thread.
#include "updater/manifest.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace veltrane::updater {

struct UpdaterConfig {
    QString endpoint;        // address of the release manifest
    QString public_key;      // base64 of a minisign public key file
    QString current_version; // the running program's version
    QString bundle_dir;      // the program folder the update is unpacked over
    QString platform = QString::fromLatin1(kPlatformKey);
};

struct UpdateOffer {
    QString version;
    QString current_version;
    QString notes;
    std::optional<QString> date;
    QJsonObject to_json() const;  // {version, currentVersion, notes, date}
};

class UpdateService : public QObject {
    Q_OBJECT
public:
    using CheckDone = std::function<void(std::optional<UpdateOffer> offer, QString error)>;
    using Progress = std::function<void(const QJsonObject& event)>;
    using InstallDone = std::function<void(QString error)>;

    explicit UpdateService(UpdaterConfig config, QObject* parent = nullptr);

    // Offers only a version newer than the running one. Remembers the offer for install().
    void check(CheckDone done);
    // Downloads the remembered offer, verifies it and unpacks it. Progress events are
    // {"event":"Started","contentLength":N|null}, {"event":"Progress","chunkLength":N}, {"event":"Finished"}.
    void downloadAndInstall(Progress progress, InstallDone done);

    bool hasPendingUpdate() const { return pending_.has_value(); }

    // The program is ending: a download in progress is given up, a verification or an unpacking is
    // stopped (the program folder stays as it was), and no new install starts. Any thread.
    void stop();
    // Whether an install is still at work (downloading, verifying, unpacking or placing). Any thread.
    bool busy() const;

    ~UpdateService() override;

    static const char* noPendingUpdateError();

private:
    struct Install;
    UpdaterConfig config_;
    QNetworkAccessManager* network_;
    std::optional<Release> pending_;
    std::shared_ptr<Install> install_;  // the latest install, while one has run
    std::atomic<bool> stopped_{false};
};

}  // namespace veltrane::updater
