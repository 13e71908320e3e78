#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test twice: in the normal build and in an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Fails on any failing test or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

# The benchmarks are built (never run) with the normal tree, so they keep compiling. The tests
# need no debugging information in the optimised build (the sanitizer build keeps it for its
# reports): leaving it out makes the build markedly faster.
scripts/setup.sh -DTOLVANA_BENCH=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"

# The tree stays formatted with the root .clang-format: unformatted code fails the run.
echo "== formatting =="
mapfile -t sources < <(find platform entity frames visual shell modkit modules tests bench \( -name '*.cpp' -o -name '*.h' \) | sort)
clang-format --dry-run --Werror "${sources[@]}"

# The benchmarks are never run under the sanitizers: that tree does not build them.
TOLVANA_BUILD_DIR=build-asan scripts/setup.sh -DTOLVANA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DTOLVANA_BENCH=OFF

# A Firebird server of our own on a loopback port, for the tests of the server path.
server_dir=$(mktemp -d /tmp/tolvana-fbserver-XXXXXX)
cleanup() { scripts/test-server.sh stop "$server_dir" || true; rm -rf "$server_dir"; }
trap cleanup EXIT
if scripts/test-server.sh start "$server_dir"; then
  # shellcheck disable=SC1091
  source "$server_dir/env"
  export TOLVANA_TEST_FB_SERVER TOLVANA_TEST_FB_PASSWORD
else
  echo "error: the test Firebird server did not start; the server tests cannot run" >&2
  exit 1
fi

# intercept_tls_get_addr=0: the Firebird client loads its plugins with dlopen and unloads them at
# shutdown, leaving stale dynamic-TLS entries that crash the leak checker's thread scan; without the
# interception the leak checker does not walk those entries.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$root/tests/sanitizer/ubsan.supp:print_stacktrace=1:halt_on_error=1"

# Each run includes the date and time tests once more under UTC, America/Santiago and
# Europe/Madrid (tests named "<area>.<test>@<zone>", tests/CMakeLists.txt): stored date-times have
# no zone, and those two zones skip a wall-clock reading at their daylight-saving changes.
for zone in UTC America/Santiago Europe/Madrid; do
  listed=$(ctest --test-dir build -N -R "@$zone\$")
  if [[ $listed != *"Total Tests: "[1-9]* ]]; then
    echo "error: no date and time tests registered under $zone" >&2
    exit 1
  fi
done
# ctest starts the slowest tests first, by the times it kept from the tree's last run; a fresh tree
# starts from the times kept with the tests (tests/test-times.txt, ctest's own format: the tests of
# a second or more in the normal build), so that no long test is left to run alone at the end.
for tree in build build-asan; do
  if [ ! -s "$tree/Testing/Temporary/CTestCostData.txt" ]; then
    mkdir -p "$tree/Testing/Temporary"
    cp tests/test-times.txt "$tree/Testing/Temporary/CTestCostData.txt"
  fi
done
# Most tests spend their time waiting on the database files, not computing: on a machine of few
# cores, four at a time keep the cores busy.
test_jobs=$((jobs < 4 ? 4 : jobs))
echo "== tests =="
ctest --test-dir build --output-on-failure -j "$test_jobs"
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ctest --test-dir build-asan --output-on-failure -j "$test_jobs"
