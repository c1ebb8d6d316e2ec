#include "backend/startup_script.h"

#include <nlohmann/json.hpp>

namespace veltrane::backend {

std::string backend_url_script(const std::string& url) {
  // ASCII-only JSON is a valid JavaScript string literal in every engine (no raw U+2028/U+2029).
  const std::string literal =
      nlohmann::json(url).dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
  return "window.__VELTRANE_BACKEND_URL__ = " + literal + ";";
}

}  // namespace veltrane::backend
