/*
 * Entry point whose exit code is whatever launch_backend returns.
 */
#include "launch.h"

int main() { return veltrane::launcher::launch_backend(); }
