/*
 * Fills the application context with fixed identity strings, one declared window (a borderless,
 * transparent, fixed-size splash centred on screen), the deep-link scheme, the updater settings,
 * the sidecar's name and the default icon. It also stores pointers to the access rules and to the
 * given asset table.
 */
#include "config/context.h"

#include "config/build_settings.h"

extern "C" const unsigned char veltrane_default_icon_png[];
extern "C" const unsigned char veltrane_default_icon_png_end[];

namespace veltrane::config {

AppContext build_application_context(const AssetTable& assets) {
  AppContext c;
  c.product_name = "Veltrane";
  c.version = "2.3.0";
  c.identifier = "xyz.tindervex.veltrane";
  c.description = "Real-time scripture extraction and display for live sermons";
  c.authors = "Tindervex <support@tindervex.xyz>";

  DeclaredWindow splash;
  splash.label = "splash";
  splash.page = "splash.html";
  splash.title = "Veltrane";
  splash.width = 480;
  splash.height = 320;
  splash.centered = true;
  splash.resizable = false;
  splash.decorations = false;
  splash.transparent = true;
  c.windows.push_back(splash);

  c.deep_link_schemes = {"veltrane"};
  c.updater_endpoint = std::string(kUpdateServer) + "/clients/brennix/artifacts/releases/latest.json";
  c.updater_public_key = kUpdaterPublicKey;
  c.sidecar = "veltrane-backend";
  // The icon's bytes lie between two linked symbols, so its length is their pointer difference.
  c.default_icon_png = std::string_view(reinterpret_cast<const char*>(veltrane_default_icon_png),
                                        static_cast<std::size_t>(veltrane_default_icon_png_end - veltrane_default_icon_png));
  c.access = &access_rules();
  // Only the address is kept, so the asset table must outlive the context.
  c.assets = &assets;
  return c;
}

}  // namespace veltrane::config
