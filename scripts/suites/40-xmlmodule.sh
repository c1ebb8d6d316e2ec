#!/usr/bin/env bash
# The XML document module's pytest suite, run twice: against the main build, then against a
# build of the module alone with AddressSanitizer and UBSan (own build folder). The interpreter
# is not a C++ program, so the C++ runtime is preloaded with the sanitizer runtime: otherwise
# the sanitizer cannot intercept exceptions thrown by the parser library.
set -uo pipefail
tests="$ROOT/xmlmodule/tests"
status=0

run_suite() {  # <label> <folder holding pugixml_cython/> [env assignments...]
  local label=$1 parent=$2
  shift 2
  env "$@" PUGIXML_PACKAGE_PARENT="$parent" /usr/bin/python3 -m pytest -q -p no:cacheprovider \
    "$tests" --junitxml="$RESULTS_DIR/xml-$label.xml" -o junit_suite_name="xml-$label" \
    --junitprefix="$label" || status=1
}

run_suite plain "$BUILD_DIR/xmlmodule"

asan_dir="$BUILD_DIR/xml-asan"
if cmake -S "$ROOT" -B "$asan_dir" -G Ninja -DPython3_EXECUTABLE=/usr/bin/python3 \
     -DVELTRANE_BUILD_SHELL=OFF -DVELTRANE_BUILD_LAUNCHER=OFF -DVELTRANE_SANITIZE=ON >/dev/null &&
   cmake --build "$asan_dir" --target pugixml_ext pugiwrapper_probe; then
  run_suite asan "$asan_dir/xmlmodule" \
    LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)" \
    PYTHONMALLOC=malloc \
    ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
else
  echo "sanitizer build of the XML module failed"
  status=1
fi
exit $status
