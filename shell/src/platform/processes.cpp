/*
 * Cuts a byte stream into lines, keeping an unfinished tail between chunks until more data or the
 * end arrives.
 */
#include "platform/processes.h"

namespace veltrane::platform {

void LineSplitter::feed(const char* data, std::size_t size,
                        const std::function<void(std::string)>& on_line) {
  pending_.append(data, size);
  std::size_t start = 0;
  // E.g. with "ab" pending, feeding "c\nd" hands out "abc" and keeps "d" for the next feed or
  // finish().
  for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
    on_line(pending_.substr(start, nl - start));
  }
  pending_.erase(0, start);
}

void LineSplitter::finish(const std::function<void(std::string)>& on_line) {
  if (!pending_.empty()) on_line(std::move(pending_));
  pending_.clear();
}

}  // namespace veltrane::platform
