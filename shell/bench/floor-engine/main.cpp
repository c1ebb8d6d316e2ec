// floor-engine: the least a Qt WebEngine program does to show a page, for benchmarks that measure
// the shell against it. Like the shell it uses one named persistent profile and serves its pages
// on the app://localhost scheme (registered with the same flags); it has no bridge, no scripts and
// no windows of its own making beyond the ones asked for.
//
//   floor-engine [--devtools PORT] [--profile DIR] [--root DIR] [--size WxH] URL [URL2]
//
// URL opens in a first window; URL2, when given, in a second window once the first has loaded.
// app://localhost/<path> answers the file <path> under --root, or a one-line blank page for
// "/blank" ("/line" adds one line of text); anything else is "not found". --devtools opens the engine's DevTools endpoint on
// 127.0.0.1:PORT (as QTWEBENGINE_REMOTE_DEBUGGING does for the shell).
#include <QApplication>
#include <QDateTime>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTextStream>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kScheme = "app";
constexpr const char* kHost = "localhost";

class PageHandler : public QWebEngineUrlSchemeHandler {
 public:
  PageHandler(QString root, QObject* parent) : QWebEngineUrlSchemeHandler(parent), root_(std::move(root)) {}

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    if (url.host() != QLatin1String(kHost)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    const QString path = url.path();
    if (path == QLatin1String("/blank")) {
      return reply(job, "text/html", "<!doctype html><meta charset=utf-8><title>floor</title>");
    }
    if (path == QLatin1String("/line")) {  // one line of text: a page with a contentful paint
      return reply(job, "text/html", "<!doctype html><meta charset=utf-8><title>floor</title><p>floor</p>");
    }
    if (root_.isEmpty() || path.contains(QLatin1String(".."))) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    QFile file(QDir(root_).filePath(path.mid(1)));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    reply(job, QMimeDatabase().mimeTypeForFile(file.fileName()).name().toUtf8(), file.readAll());
  }

 private:
  static void reply(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& body) {
    auto* buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
  }
  QString root_;
};

int usage() {
  std::fputs("usage: floor-engine [--devtools PORT] [--profile DIR] [--root DIR] [--size WxH] URL [URL2]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QString devtools, profileDir, root;
  QSize size(1280, 720);
  QStringList urls;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    const bool hasValue = i + 1 < argc;
    if (a == QLatin1String("--devtools") && hasValue) devtools = QString::fromLocal8Bit(argv[++i]);
    else if (a == QLatin1String("--profile") && hasValue) profileDir = QString::fromLocal8Bit(argv[++i]);
    else if (a == QLatin1String("--root") && hasValue) root = QString::fromLocal8Bit(argv[++i]);
    else if (a == QLatin1String("--size") && hasValue) {
      const QStringList wh = QString::fromLocal8Bit(argv[++i]).split('x');
      if (wh.size() != 2 || wh[0].toInt() <= 0 || wh[1].toInt() <= 0) return usage();
      size = QSize(wh[0].toInt(), wh[1].toInt());
    } else if (a.startsWith(QLatin1String("--"))) return usage();
    else urls << a;
  }
  if (urls.isEmpty() || urls.size() > 2) return usage();
  if (!devtools.isEmpty()) qputenv("QTWEBENGINE_REMOTE_DEBUGGING", ("127.0.0.1:" + devtools).toUtf8());

  // As in the shell: the scheme is registered before the application object exists.
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);

  QApplication app(argc, argv);
  if (profileDir.isEmpty())
    profileDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/floor-engine");
  auto* profile = new QWebEngineProfile(QStringLiteral("floor"));
  profile->setPersistentStoragePath(profileDir + QStringLiteral("/webengine"));
  profile->setCachePath(profileDir + QStringLiteral("/webengine-cache"));
  profile->installUrlSchemeHandler(kScheme, new PageHandler(root, profile));

  QList<QWebEngineView*> views;
  auto open = [&](const QString& address) {
    const qint64 opening = QDateTime::currentMSecsSinceEpoch();
    auto* view = new QWebEngineView;
    view->setPage(new QWebEnginePage(profile, view));
    view->resize(size);
    view->setWindowTitle(QStringLiteral("floor %1").arg(views.size() + 1));
    view->load(QUrl::fromUserInput(address));
    view->show();
    views << view;
    // Benchmarks time the second window's paint from `opening`, before its view was built (wall
    // clock, ms since the epoch).
    std::fprintf(stderr, "floor-engine: window %lld created at %lld (opening at %lld)\n", static_cast<long long>(views.size()),
                 static_cast<long long>(QDateTime::currentMSecsSinceEpoch()), static_cast<long long>(opening));
    return view;
  };
  QWebEngineView* first = open(urls[0]);
  if (urls.size() == 2) {
    QObject::connect(first, &QWebEngineView::loadFinished, first, [&, second = urls[1]](bool) {
      if (views.size() == 1) open(second);
    });
  }
  const int code = app.exec();
  // Pages go before the profile, so the profile's storage is written out in order.
  qDeleteAll(views);
  delete profile;
  return code;
}
