#pragma once
// The start-up script that tells a page where the analysis service listens.

#include <string>

namespace veltrane::backend {

// "window.__VELTRANE_BACKEND_URL__ = <url as a JavaScript string literal>;". The URL may come from
// runtime.json, so it is encoded, never pasted between quotes.
std::string backend_url_script(const std::string& url);

}  // namespace veltrane::backend
