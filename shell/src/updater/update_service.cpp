/*
 * Runs the updater's two steps on the owner's thread. check() fetches the release manifest, keeps
 * a newer release in pending_ and reports it as an offer. downloadAndInstall() streams the pending
 * release's archive into a temporary folder, emitting progress events, then hands verification and
 * unpacking to a worker thread that posts its answer back. Each install's state lives in a shared
 * Install held by the network callbacks, the worker and the service, so the worker can outlive the
 * service. stop() may run on any thread: it sets stopped_, signals the install's control and
 * queues an abort of its reply; the destructor calls it and then waits a bounded time.
 */
#include "updater/update_service.h"

#include "updater/bundle_install.h"
#include "updater/minisign.h"
#include "updater/version.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/threads.h"

namespace veltrane::updater {
namespace {

constexpr int kManifestTimeoutMs = 30000;
// Both timeouts go to setTransferTimeout, which aborts a transfer once no data has moved for that
// long, so a large download is bounded by stalls rather than by its total time.
constexpr int kDownloadStallTimeoutMs = 60000;
// The longest the destructor waits for a busy worker before detaching it.
constexpr int kStopWaitMs = 3000;

// For a status of 400 or above, e.g. 404, the message names the status ("the update server
// answered HTTP 404"); any other failure, such as a timeout or an abort, uses the reply's own
// error text.
QString http_error(QNetworkReply* reply) {
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) return QStringLiteral("the update server answered HTTP %1").arg(status);
    return reply->errorString();
}

}  // namespace

// One download-and-install: shared with its worker thread, which holds nothing else of the service.
struct UpdateService::Install {
    // Shared stop signal: stop() sets it from any thread, the finished handler and the worker poll
    // it, and install_bundle receives its address so it can stop midway.
    InstallControl control;
    // Starts true because an Install is made only as a download starts; finish() or the worker's
    // last step clears it.
    std::atomic<bool> busy{true};
    // Guards worker: the finished handler assigns it, while the destructor and the next
    // downloadAndInstall join or detach it.
    std::mutex mutex;
    std::thread worker;
    // Guarded pointer, so stop() sees null once the reply, deleted later by its finished handler,
    // is gone.
    QPointer<QNetworkReply> reply;
};

QJsonObject UpdateOffer::to_json() const {
    QJsonObject o{{"version", version}, {"currentVersion", current_version}, {"notes", notes}};
    // The date key is always present, written as JSON null when the release has no date.
    o.insert("date", date ? QJsonValue(*date) : QJsonValue(QJsonValue::Null));
    return o;
}

const char* UpdateService::noPendingUpdateError() { return "No pending update — call checkForUpdate() first"; }

UpdateService::UpdateService(UpdaterConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), network_(new QNetworkAccessManager(this)) {}

UpdateService::~UpdateService() {
    stop();
    if (!install_) return;
    // A stopped install ends within moments (its tar is killed, its moves are put back). One that
    // does not is not waited for without end: its thread holds nothing of the service, and the
    // next start puts back what the journal shows half done.
    std::unique_lock<std::mutex> lock(install_->mutex);
    if (!install_->worker.joinable()) return;  // still downloading: nothing runs on a thread
    lock.unlock();
    // Polls busy every 10 ms for up to kStopWaitMs instead of joining, since a join could block
    // without bound.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
    while (install_->busy && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lock.lock();
    // A worker still busy is detached; its lambda holds its own copy of the Install, so the
    // Install stays valid. A worker that ended is joined.
    if (install_->busy) install_->worker.detach();
    else install_->worker.join();
}

void UpdateService::stop() {
    // downloadAndInstall may replace install_ on the owner's thread, so atomic_load takes a stable
    // copy from whatever thread this runs on.
    std::shared_ptr<Install> install = std::atomic_load(&install_);
    // Set before the null check, so a later downloadAndInstall is refused even when nothing is
    // running now.
    stopped_ = true;
    if (!install) return;
    install->control.stop();
    QPointer<QNetworkReply> reply = install->reply;
    // The abort is queued to the reply's thread rather than called here, because stop() may run
    // elsewhere. The lambda checks the QPointer again, since the reply may be deleted before the
    // call runs.
    if (reply) QMetaObject::invokeMethod(reply.data(), [reply] { if (reply) reply->abort(); }, Qt::QueuedConnection);
}

bool UpdateService::busy() const {
    std::shared_ptr<Install> install = std::atomic_load(&install_);
    // False when no install has started yet, or when the latest one has finished.
    return install && install->busy;
}

void UpdateService::check(CheckDone done) {
    QUrl url(config_.endpoint);
    if (config_.endpoint.isEmpty() || !url.isValid()) {
        // An earlier offer is cleared, so a failed check never leaves a stale release to install.
        pending_.reset();
        done(std::nullopt, QStringLiteral("no update endpoint is configured"));
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kManifestTimeoutMs);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        reply->deleteLater();
        // pending_ is cleared before any outcome; only a valid, newer release below refills it.
        pending_.reset();
        if (reply->error() != QNetworkReply::NoError) {
            done(std::nullopt, QStringLiteral("update check failed: %1").arg(http_error(reply)));
            return;
        }
        auto parsed = parse_manifest(reply->readAll().toStdString(), config_.platform.toStdString());
        if (!parsed.release) {
            done(std::nullopt, QString::fromStdString(parsed.error));
            return;
        }
        auto offered = parse_version(parsed.release->version);
        auto running = parse_version(config_.current_version.toStdString());
        if (!offered) {
            done(std::nullopt, QStringLiteral("the release manifest's version \"%1\" is not a version number")
                                   .arg(QString::fromStdString(parsed.release->version)));
            return;
        }
        // An unparsable running version skips this comparison, so any valid offered version is
        // offered. An equal or older version, e.g. 1.2.0 offered while 1.2.0 runs, gives no offer
        // and an empty error.
        if (running && compare_versions(*offered, *running) <= 0) {
            done(std::nullopt, QString());
            return;
        }
        pending_ = parsed.release;
        UpdateOffer offer{QString::fromStdString(pending_->version), config_.current_version,
                          QString::fromStdString(pending_->notes), std::nullopt};
        if (pending_->date) offer.date = QString::fromStdString(*pending_->date);
        done(offer, QString());
    });
}

void UpdateService::downloadAndInstall(Progress progress, InstallDone done) {
    // Each precondition answers synchronously through done, checked in this order: not stopped, no
    // install busy, an offer pending, then a usable key and a usable signature.
    if (stopped_) {
        done(QString::fromUtf8(kStoppedError));
        return;
    }
    if (busy()) {
        done(QStringLiteral("an update is being installed already"));
        return;
    }
    if (!pending_) {
        done(QString::fromUtf8(noPendingUpdateError()));
        return;
    }
    std::string key_error, sig_error;
    auto key = parse_public_key(config_.public_key.toStdString(), &key_error);
    if (!key) {
        done(QStringLiteral("the updater's public key is unusable: %1").arg(QString::fromStdString(key_error)));
        return;
    }
    auto signature = parse_signature(pending_->signature, &sig_error);
    if (!signature) {
        done(QString::fromStdString(sig_error));
        return;
    }

    // The folder and file are shared_ptrs captured by the callbacks and the worker, so the
    // download stays on disk until the last holder ends. QTemporaryDir removes the folder when it
    // is destroyed.
    auto dir = std::make_shared<QTemporaryDir>();
    if (!dir->isValid()) {
        done(QStringLiteral("cannot create a folder for the download"));
        return;
    }
    auto file = std::make_shared<QFile>(dir->filePath(QStringLiteral("update.tar.gz")));
    if (!file->open(QIODevice::WriteOnly)) {
        done(QStringLiteral("cannot write the download: %1").arg(file->errorString()));
        return;
    }

    QNetworkRequest request{QUrl(QString::fromStdString(pending_->url))};
    request.setTransferTimeout(kDownloadStallTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    auto install = std::make_shared<Install>();
    install->reply = reply;
    // The previous Install is replaced only after its worker, if any, is joined under its mutex.
    // busy() was false above, so that worker has already cleared busy and is ending.
    if (install_) {
        std::lock_guard<std::mutex> lock(install_->mutex);
        if (install_->worker.joinable()) install_->worker.join();  // ended: it is not busy
    }
    // Published with atomic_store because stop() and busy() read install_ from other threads.
    std::atomic_store(&install_, install);
    // Every way this install ends goes through here, on the owner's thread.
    auto finish = [install, done](const QString& error) {
        // busy is cleared before done runs, so a done that starts another install is not refused
        // as busy.
        install->busy = false;
        done(error);
    };
    // Flags on the heap, shared by the handlers. started makes announce emit Started only once,
    // whether headers or data arrive first. write_failed stops further writes after a short write.
    auto started = std::make_shared<bool>(false);
    auto write_failed = std::make_shared<bool>(false);
    auto announce = [reply, started, progress] {
        if (*started) return;
        *started = true;
        QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        progress(QJsonObject{{"event", "Started"},
                             {"contentLength", length.isValid() ? QJsonValue(length.toLongLong())
                                                                : QJsonValue(QJsonValue::Null)}});
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, announce);
    connect(reply, &QNetworkReply::readyRead, this, [reply, file, progress, announce, write_failed] {
        announce();
        QByteArray chunk = reply->readAll();
        // After a failed write, data still arriving is read and dropped until the abort takes
        // effect.
        if (chunk.isEmpty() || *write_failed) return;
        if (file->write(chunk) != chunk.size()) {
            *write_failed = true;
            // The abort makes finished fire. Because write_failed is checked before the network
            // error there, the write error is the one reported.
            reply->abort();
            return;
        }
        progress(QJsonObject{{"event", "Progress"}, {"chunkLength", static_cast<qint64>(chunk.size())}});
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, file, dir, progress, announce, write_failed, key = *key, signature = *signature,
             install, finish] {
                reply->deleteLater();
                // Checked first so a stopped download, which ends through an abort, reports
                // kStoppedError instead of a network error.
                if (install->control.stopped()) {
                    finish(QString::fromUtf8(kStoppedError));
                    return;
                }
                if (*write_failed) {
                    finish(QStringLiteral("cannot write the download: %1").arg(file->errorString()));
                    return;
                }
                if (reply->error() != QNetworkReply::NoError) {
                    finish(QStringLiteral("the update download failed: %1").arg(http_error(reply)));
                    return;
                }
                // Called again so a reply that finished with no separate headers or data still
                // emits Started before Finished.
                announce();
                QByteArray rest = reply->readAll();
                if (!rest.isEmpty()) {
                    file->write(rest);
                    progress(QJsonObject{{"event", "Progress"}, {"chunkLength", static_cast<qint64>(rest.size())}});
                }
                if (!file->flush()) {
                    finish(QStringLiteral("cannot write the download: %1").arg(file->errorString()));
                    return;
                }
                file->close();
                progress(QJsonObject{{"event", "Finished"}});
                // Verifying and unpacking take long: a thread of the service's own does them, so no
                // window (the projector's included) stops while they run. The answer comes back here.
                const std::string path = file->fileName().toStdString();
                const std::string bundle = config_.bundle_dir.toStdString();
                // The worker reaches the service only through this QPointer, which turns null if
                // the service is destroyed before the answer is posted.
                QPointer<UpdateService> self(this);
                // Holding the lock makes the assignment to worker exclusive with the destructor
                // and the next install, which read it under the same mutex.
                std::lock_guard<std::mutex> lock(install->mutex);
                install->worker = platform::process_threads().start([self, install, dir, file, path, bundle, key, signature, finish] {
                    QString answer;
                    // Signature verification comes before unpacking, and a stop between the two is
                    // honoured. A kStoppedError from install_bundle maps to the plain stopped
                    // message; any other failure text is wrapped.
                    if (std::string bad = verify_file(path, key, signature); !bad.empty())
                        answer = QStringLiteral("the update was refused: %1").arg(QString::fromStdString(bad));
                    else if (install->control.stopped())
                        answer = QString::fromUtf8(kStoppedError);
                    else if (std::string failed = install_bundle(path, bundle, &install->control); !failed.empty())
                        answer = failed == kStoppedError ? QString::fromUtf8(kStoppedError)
                                                         : QStringLiteral("the update could not be installed: %1")
                                                               .arg(QString::fromStdString(failed));
                    // The answer is queued to the service's thread. dir and file are captured so
                    // the download outlives the worker until the answer is delivered.
                    if (self)
                        QMetaObject::invokeMethod(self.data(), [self, answer, finish, dir, file] {
                            // pending_ is cleared only on success, so a failed install can be
                            // retried with the same offer.
                            if (answer.isEmpty()) self->pending_.reset();
                            finish(answer);
                        }, Qt::QueuedConnection);
                    // The work is over, whether or not anyone is left to hear the answer.
                    install->busy = false;
                });
            });
}

}  // namespace veltrane::updater
