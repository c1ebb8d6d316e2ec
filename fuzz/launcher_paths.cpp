// The launcher's handling of byte strings from the system: its own folder and the values of
// VELTRANE_RESOURCES_DIR and PYTHONPATH, checked as UTF-8, shown lossily and joined into the
// runtime candidates and the service's PYTHONPATH.
// Input: NUL-separated fields: launcher folder, resources value, inherited PYTHONPATH.
// Limits: 4 KiB input, 5 s per input, 2 GiB.
#include <cstdlib>

#include "fuzz_input.h"
#include "runtime_search.h"
#include "utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltrane::launcher;
  const std::string_view whole = fuzz::as_text(data, size);
  const bool valid = is_valid_utf8(whole);
  const std::string shown = utf8_lossy(whole);
  FUZZ_CHECK(is_valid_utf8(shown));
  FUZZ_CHECK(valid == (shown == whole));
  FUZZ_CHECK(shown.size() <= 3 * whole.size());

  const std::vector<std::string> parts = fuzz::fields(whole, 3);
  // Environment values go through the same door as in the launcher. The variables point into
  // buffers of our own (putenv keeps the pointer), as setenv would keep every old value.
  static char resources_var[16384], python_path_var[16384];
  std::snprintf(resources_var, sizeof resources_var, "VELTRANE_FUZZ_RESOURCES=%s",
                parts.size() > 1 ? parts[1].c_str() : "");
  std::snprintf(python_path_var, sizeof python_path_var, "VELTRANE_FUZZ_PYTHONPATH=%s",
                parts.size() > 2 ? parts[2].c_str() : "");
  static const bool put = putenv(resources_var) == 0 && putenv(python_path_var) == 0;
  FUZZ_CHECK(put);
  const std::optional<std::string> resources = usable_env("VELTRANE_FUZZ_RESOURCES");
  const std::optional<std::string> inherited = usable_env("VELTRANE_FUZZ_PYTHONPATH");
  if (resources) FUZZ_CHECK(!resources->empty() && is_valid_utf8(*resources));

  const std::vector<std::filesystem::path> candidates = runtime_candidates(parts[0], resources);
  FUZZ_CHECK(candidates.size() >= 3 && candidates.size() <= 5);
  for (const auto& root : candidates) {
    (void)utf8_lossy(interpreter_path(root).native());
    const std::string python_path = compose_python_path(root, inherited);
    FUZZ_CHECK(python_path.rfind(site_packages_path(root).native(), 0) == 0);
  }
  return 0;
}
