#include "framework/asset_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "framework/log.h"

namespace veltrane::fw {

void register_page_scheme() {
  QWebEngineUrlScheme scheme(kPageScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl page_url(const QString& page) {
  // "splash.html" and "/splash.html" both give the path "/splash.html", so host and path are
  // always joined by exactly one slash.
  QString path = page.startsWith('/') ? page : QStringLiteral("/") + page;
  return QUrl(QStringLiteral("%1://%2%3").arg(kPageScheme, kPageHost, path));
}

bool (*refuse_asset_hook)(const QUrl& url) = nullptr;

bool is_page_origin(const QUrl& url) {
  return url.scheme() == QLatin1String(kPageScheme) && url.host() == QLatin1String(kPageHost) && url.port() == -1;
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String(kPageHost)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (refuse_asset_hook && refuse_asset_hook(url)) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  // The encoded path keeps percent escapes, which the resolution rule decodes itself.
  const std::string path = url.path(QUrl::FullyEncoded).toStdString();
  auto key = config::resolve_asset(assets_, path);
  std::optional<std::string> body = key ? assets_.get(*key) : std::nullopt;
  if (!body) {
    log::warn("no embedded page for " + url.toString().toStdString());
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The job is the buffer's parent, so the body is freed together with the job.
  auto* buffer = new QBuffer(job);
  buffer->setData(QByteArray::fromStdString(*body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray(config::content_type_for(*key).data(), static_cast<qsizetype>(config::content_type_for(*key).size())), buffer);
}

}  // namespace veltrane::fw
