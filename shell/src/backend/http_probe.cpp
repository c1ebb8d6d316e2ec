/*
 * Implements the health probe as a Qt HTTP GET that blocks the calling thread in a local event
 * loop until the reply finishes or a 2 s timer aborts it. Any network error counts as Failed;
 * otherwise the status and up to 1 MiB of body go to classify_health_answer.
 */
#include "backend/http_probe.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace veltrane::backend {
namespace {

constexpr int kProbeLimitMs = 2000;          // the whole request, connect to last byte
constexpr qint64 kMaxBodyBytes = 1 << 20;    // a health answer is tiny; more is not ours

class HttpProbe : public HealthProbe {
 public:
  ProbeResult probe(const std::string& url) override {
    QNetworkRequest request(QUrl(QString::fromStdString(url)));
    request.setTransferTimeout(kProbeLimitMs);
    QNetworkReply* reply = manager_.get(request);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Aborting makes the reply finish with an error, which quits the loop and yields Failed.
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(kProbeLimitMs);
    // A reply that finished already would never emit finished again, so exec would wait for good.
    if (!reply->isFinished()) loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is read only when the transfer succeeded.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->read(kMaxBodyBytes) : QByteArray();
    const bool failed = reply->error() != QNetworkReply::NoError;
    delete reply;
    if (failed) return ProbeResult::Failed;
    return classify_health_answer(status, body.toStdString());
  }

 private:
  QNetworkAccessManager manager_;
};

}  // namespace

std::unique_ptr<HealthProbe> make_http_probe() { return std::make_unique<HttpProbe>(); }

}  // namespace veltrane::backend
