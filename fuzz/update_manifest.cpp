// The release manifest the update server publishes, then the signature it carries, parsed the
// way the update check does before it downloads anything.
// Input: the manifest's text. Limits: 64 KiB input, 5 s per input, 2 GiB.
#include "fuzz_input.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltrane::updater;
  const ManifestResult result = parse_manifest(std::string(fuzz::as_text(data, size)));
  FUZZ_CHECK(result.release.has_value() == result.error.empty());
  if (!result.release) return 0;
  const Release& r = *result.release;
  FUZZ_CHECK(!r.version.empty() && !r.url.empty() && !r.signature.empty());
  std::string error;
  if (!parse_signature(r.signature, &error)) FUZZ_CHECK(!error.empty());
  return 0;
}
