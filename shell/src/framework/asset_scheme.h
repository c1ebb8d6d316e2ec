#pragma once
// The origin the embedded pages are served from (app://localhost) and its scheme handler.
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include "config/asset_table.h"

namespace veltrane::fw {

inline constexpr const char* kPageScheme = "app";
inline constexpr const char* kPageHost = "localhost";

// Must run before the QApplication is constructed.
void register_page_scheme();

// The full URL of a page of the embedded origin: "splash.html" -> app://localhost/splash.html.
QUrl page_url(const QString& page);
// Whether a URL belongs to the embedded origin.
bool is_page_origin(const QUrl& url);

// Set only by a test build of the program: a request it answers true for fails as a lost connection
// would, so a test can see how the pages live through code that does not arrive.
extern bool (*refuse_asset_hook)(const QUrl& url);

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  explicit AssetSchemeHandler(const config::AssetTable& assets, QObject* parent = nullptr)
      : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const config::AssetTable& assets_;
};

}  // namespace veltrane::fw
