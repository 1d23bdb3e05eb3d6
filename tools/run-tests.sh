#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test.
#   tools/run-tests.sh             plain build in build/
#   tools/run-tests.sh --sanitize  AddressSanitizer + UBSan build in build-asan/
#   tools/run-tests.sh --tsan      ThreadSanitizer build in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
cmake_args=(-DQIMUBOX_WERROR=ON)
case "${1:-}" in
  --sanitize)
    build_dir=build-asan
    cmake_args+=(-DQIMUBOX_SANITIZE=ON -DQIMUBOX_BUILD_BENCH=OFF)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:suppressions=$PWD/tools/sanitizers/asan.supp"
    export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tools/sanitizers/ubsan.supp"
    ;;
  --tsan)
    build_dir=build-tsan
    cmake_args+=(-DQIMUBOX_TSAN=ON -DQIMUBOX_BUILD_BENCH=OFF)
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
cmake -S . -B "$build_dir" "${cmake_args[@]}"
cmake --build "$build_dir" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build_dir" --output-on-failure --timeout 300
