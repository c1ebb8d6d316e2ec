#pragma once
// The health probe over HTTP (Qt Network). Made and used on one thread, which it runs a short
// event loop on for each request.

#include <memory>

#include "backend/health_loop.h"

namespace veltrane::backend {

std::unique_ptr<HealthProbe> make_http_probe();

}  // namespace veltrane::backend
