// runtime.json as the shell reads it while it starts: from a file the analysis service wrote.
// Input: the file's bytes. Limits: 64 KiB input, 5 s per input, 2 GiB.
#include "backend/runtime_info.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file;
  const std::optional<std::string> url =
      veltrane::backend::read_runtime_json(file.write(fuzz::as_text(data, size)));
  if (url) {
    // "<scheme>://<host>:<port>" with a port of digits only.
    FUZZ_CHECK(url->find("://") != std::string::npos);
    const size_t colon = url->rfind(':');
    FUZZ_CHECK(colon != std::string::npos && colon + 1 < url->size());
    FUZZ_CHECK(url->find_first_not_of("0123456789", colon + 1) == std::string::npos);
  }
  return 0;
}
