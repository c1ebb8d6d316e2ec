// runtime.json as the shell reads it while it starts: from a file the analysis service wrote.
// Input: the file's bytes. Limits: 64 KiB input, 5 s per input, 2 GiB.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "backend/runtime_info.h"
#include "fuzz_input.h"

namespace {

// A plain file of this user's in a private folder: the shell reads runtime.json only from such a
// file (never through a link, which a memory file's /proc path is).
const std::string& input_file() {
  static const std::string path = [] {
    static char folder[] = "/tmp/fuzz-runtime-json-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    std::atexit([] {
      unlink((std::string(folder) + "/runtime.json").c_str());
      rmdir(folder);
    });
    return std::string(folder) + "/runtime.json";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = input_file();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string_view text = fuzz::as_text(data, size);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) std::abort();
  }
  const std::optional<std::string> url = veltrane::backend::read_runtime_json(path);
  if (url) {
    // "<scheme>://<host>:<port>" with a port of digits only.
    FUZZ_CHECK(url->find("://") != std::string::npos);
    const size_t colon = url->rfind(':');
    FUZZ_CHECK(colon != std::string::npos && colon + 1 < url->size());
    FUZZ_CHECK(url->find_first_not_of("0123456789", colon + 1) == std::string::npos);
  }
  return 0;
}
