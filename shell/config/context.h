#pragma once
// The compiled application context: identity, the window declared in configuration, the deep-link
// scheme, the updater settings, the access rules and the embedded pages. Built once at start-up,
// read-only afterwards.
#include <string>
#include <string_view>
#include <vector>

#include "config/access.h"
#include "config/asset_table.h"
#include "base/window_flags.h"

namespace veltrane::config {

struct DeclaredWindow : WindowFlags {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string authors;
  std::vector<DeclaredWindow> windows;  // created when the event loop starts
  std::vector<std::string> deep_link_schemes;
  std::string updater_endpoint;
  std::string updater_public_key;  // base64 of a minisign public key file
  std::string sidecar;             // program beside the shell that is started as the sidecar
  std::string_view default_icon_png;  // 32 by 32 RGBA
  const AccessRules* access = nullptr;
  const AssetTable* assets = nullptr;
};

AppContext build_application_context(const AssetTable& assets);

}  // namespace veltrane::config
