#include "platform/memory.h"

#include <malloc.h>

namespace veltrane::platform {

void return_free_heap_pages() { malloc_trim(0); }

}  // namespace veltrane::platform
