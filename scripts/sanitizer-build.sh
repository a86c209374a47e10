#!/usr/bin/env bash
# The clang build under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, with the
# fuzz targets as libFuzzer binaries; builds, then runs every test but the window ones in it.
# Usage: scripts/sanitizer-build.sh [build directory]   (default: build-fuzz beside this script)
# The output goes to configure.log, build.log and ctest.log in the build directory; it prints a
# line per step, the output of any test that fails and what the tests came to.
set -euo pipefail

source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-${source_dir}/build-fuzz}"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fsanitize=fuzzer-no-link"
logged="${source_dir}/scripts/logged"

echo "${build_dir}: configuring and building (logs: ${build_dir}/configure.log, ${build_dir}/build.log)"
"${logged}" "${build_dir}/configure.log" cmake -S "${source_dir}" -B "${build_dir}" -G Ninja \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="${sanitizers} -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="${sanitizers}" \
  -DPARTICLES_FUZZ=ON
"${logged}" "${build_dir}/build.log" cmake --build "${build_dir}"

# Leak checks stay on (the default under AddressSanitizer on Linux); any report fails the test.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "${build_dir}: testing (log: ${build_dir}/ctest.log)"
ctest --test-dir "${build_dir}" --output-on-failure -LE window -j "$(nproc)" \
  --output-junit "${build_dir}/ctest-results.xml" >"${build_dir}/ctest.log" 2>&1 || true
python3 "${source_dir}/tools/test_summary.py" "${build_dir}"
