// Deep links as the system hands them over (veltrane://session/<id>, veltrane://display/<id>).
// Input: the URL text. Limits: 4 KiB input, 5 s per input, 2 GiB.
// The parser rests on QUrl; Debian's Qt is uninstrumented, so memory faults inside QUrl itself
// are not seen, only wrong results and faults on our side.
#include "app/deep_links.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(fuzz::as_text(data, size));
  const std::optional<veltrane::DeepLinkTarget> target = veltrane::parse_deep_link(url);
  if (!target) return 0;
  FUZZ_CHECK(!target->session_id.empty());
  (void)target->debug();
  // The payload goes to the pages as JSON text: it must serialise (valid UTF-8 only).
  const std::string json = target->payload().dump();
  FUZZ_CHECK(!json.empty());
  return 0;
}
