// Linked only into the test build of the program (veltrane-update-test): an update signed by a
// key of the test's own is accepted (VELTRANE_TEST_UPDATER_PUBKEY), and the process kills itself
// at a chosen step of the placement (VELTRANE_TEST_KILL_AT_STEP), as a power cut or a kill would.
#include <csignal>
#include <cstdlib>

#include "updater/bundle_install.h"

namespace {

int kill_at = 0;

[[maybe_unused]] const bool installed = [] {
  if (const char* key = std::getenv("VELTRANE_TEST_UPDATER_PUBKEY")) veltrane::updater::test_public_key = key;
  if (const char* step = std::getenv("VELTRANE_TEST_KILL_AT_STEP")) {
    kill_at = std::atoi(step);
    veltrane::updater::placement_step_hook = [](int n) {
      if (n == kill_at) std::raise(SIGKILL);
    };
  }
  return true;
}();

}  // namespace
