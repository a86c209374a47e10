#!/usr/bin/env bash
# The clang build under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, with the
# fuzz targets as libFuzzer binaries; builds, then runs every test but the window ones in it.
# Usage: scripts/sanitizer-build.sh [build directory]   (default: build-fuzz beside this script)
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-${source_dir}/build-fuzz}"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"

cmake -S "${source_dir}" -B "${build_dir}" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="${sanitizers} -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="${sanitizers}" \
  -DPARTICLES_FUZZ=ON
cmake --build "${build_dir}"

# Leak checks stay on (the default under AddressSanitizer on Linux); any report fails the test.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "${build_dir}" --output-on-failure -LE window -j "$(nproc)"
