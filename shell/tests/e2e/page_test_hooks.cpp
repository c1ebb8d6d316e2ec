// Linked only into the test build of the program (veltrane-page-test): the first request for a page
// asset whose path starts with VELTRANE_TEST_REFUSE_ASSET_ONCE fails as a lost connection would, and
// every request for such an asset is written to standard error ("test asset: refused URL" or
// "test asset: served URL"), since the engine shows a test no fetch of the program's own scheme.
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/asset_scheme.h"

namespace {

std::string prefix;
bool refused = false;

bool refuse_once(const QUrl& url) {
  const std::string path = url.path().toStdString();
  if (path.rfind(prefix, 0) != 0) return false;
  const bool refuse = !refused;
  refused = true;
  std::fprintf(stderr, "test asset: %s %s\n", refuse ? "refused" : "served", url.toString().toStdString().c_str());
  std::fflush(stderr);
  return refuse;
}

[[maybe_unused]] const bool installed = [] {
  if (const char* p = std::getenv("VELTRANE_TEST_REFUSE_ASSET_ONCE"); p && *p) {
    prefix = p;
    veltrane::fw::refuse_asset_hook = refuse_once;
  }
  return true;
}();

}  // namespace
