#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test.
# The builds are the presets of CMakePresets.json:
#   tools/run-tests.sh             preset dev, in build/
#   tools/run-tests.sh --sanitize  preset asan (AddressSanitizer + UBSan), in build-asan/
#   tools/run-tests.sh --tsan      preset tsan (ThreadSanitizer), in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."

preset=dev
build_dir=build
cmake_args=()
case "${1:-}" in
  --sanitize)
    preset=asan
    build_dir=build-asan
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:suppressions=$PWD/tools/sanitizers/asan.supp"
    export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tools/sanitizers/ubsan.supp"
    ;;
  --tsan)
    preset=tsan
    build_dir=build-tsan
    # A report fails its test: the process ends with 66 at its exit.
    export TSAN_OPTIONS="halt_on_error=0:exitcode=66:second_deadlock_stack=1:suppressions=$PWD/tools/sanitizers/tsan.supp"
    ;;
  "") ;;
  *)
    echo "usage: $0 [--sanitize | --tsan]" >&2
    exit 2
    ;;
esac

bash tools/install-deps.sh
# A compiler cache, where the machine has one, spares the rebuilds of unchanged files.
if command -v ccache >/dev/null; then
  cmake_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake --preset "$preset" "${cmake_args[@]}"
cmake --build "$build_dir" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure --timeout 300
