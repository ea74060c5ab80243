#!/usr/bin/env bash
# Builds the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
# (leak detection on) in ./build-asan and under ThreadSanitizer in
# ./build-tsan (installing what is missing, as setup.sh does), runs it, and
# prints one line per build: the tests that passed, and the sanitizer reports
# of every process the tests started, those with a frame in this project's
# code (its sources, and the code generated into the build) apart from the
# others. The suppressions are in scripts/sanitizer-suppressions.txt.
# Exits 1 when a test failed or a report was left. Slow: not part of CI.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
suppressions=$here/scripts/sanitizer-suppressions.txt
jobs=${QUILLON_SANITIZE_JOBS:-$(nproc)}
# The checks of GCC's -fsanitize=undefined, as its suppressions name them.
ubsan_checks="alignment|bool|bounds|builtin|enum|float-cast-overflow|float-divide-by-zero|integer-divide-by-zero"
ubsan_checks+="|nonnull-attribute|null|object-size|pointer-overflow|return|returns-nonnull-attribute"
ubsan_checks+="|shift-base|shift-exponent|signed-integer-overflow|unreachable|vla-bound|vptr"

# The lines of the suppressions file for one tool (the given types).
suppressions_for() {
  local types=$1 out=$2
  grep -E "^($types):" "$suppressions" > "$out" || true
}

# Prints the report blocks of the log files in $1 whose frames include one
# in the project, and counts them and the others into project_reports and
# other_reports.
count_reports() {
  local logs=$1
  project_reports=0
  other_reports=0
  local file counts
  for file in "$logs"/*; do
    [ -e "$file" ] || continue
    # A block starts at a sanitizer's headline and ends at its SUMMARY line
    # (UndefinedBehaviorSanitizer: at the next headline or the file's end).
    counts=$(awk -v root="$here/" '
      function flush() {
        if (open) { if (mine) project++; else other++ }
        open = 0; mine = 0
      }
      /ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:/ { flush(); open = 1 }
      open && index($0, root) { mine = 1 }
      /^SUMMARY: / { flush() }
      END { flush(); printf "%d %d\n", project, other }
    ' "$file")
    project_reports=$((project_reports + ${counts% *}))
    other_reports=$((other_reports + ${counts#* }))
  done
}

# run_build NAME FOLDER COMPILER-FLAGS LINKER-FLAGS RUN-ENVIRONMENT...
run_build() {
  local name=$1 build=$here/$2 cflags=$3 ldflags=$4
  shift 4
  local logs=$build/sanitizer-logs
  # The flags reach CMake through the environment, which only a first
  # configuration reads: a folder configured otherwise starts again.
  if [ -f "$build/CMakeCache.txt" ] && ! grep -q -- "CMAKE_CXX_FLAGS:STRING=$cflags\$" "$build/CMakeCache.txt"; then
    rm -rf "$build"
  fi
  mkdir -p "$build"
  echo "$name: building in $build (log: $build/sanitize-build.log)"
  # The test discovery at build time runs the test programs: no report there.
  if ! CFLAGS=$cflags CXXFLAGS=$cflags LDFLAGS=$ldflags QUILLON_BUILD_DIR=$build \
       ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=0 TSAN_OPTIONS=report_bugs=0 \
       "$here/scripts/setup.sh" > "$build/sanitize-build.log" 2>&1; then
    tail -n 30 "$build/sanitize-build.log"
    echo "$name: build failed"
    return 1
  fi
  rm -rf "$logs"
  mkdir -p "$logs"
  local tests_log=$build/sanitize-tests.log
  echo "$name: running the tests (log: $tests_log)"
  local status=0
  (cd "$build" && env "$@" ctest -j "$jobs" --timeout 900 > "$tests_log" 2>&1) || status=$?
  local summary
  summary=$(grep -E '^[0-9]+% tests passed' "$tests_log" | tail -n 1 || true)
  count_reports "$logs"
  summaries+=("$name: ${summary:-no test result}; $project_reports reports in project code, $other_reports elsewhere (reports: $logs)")
  if [ "$status" -ne 0 ]; then
    grep -E '^\s+[0-9]+ - ' "$tests_log" || true
  fi
  [ "$status" -eq 0 ] && [ "$project_reports" -eq 0 ] && [ "$other_reports" -eq 0 ]
}

summaries=()
result=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
suppressions_for leak "$work/lsan.supp"
suppressions_for "$ubsan_checks" "$work/ubsan.supp"
suppressions_for "race|race_top|thread|mutex|signal|deadlock|called_from_lib" "$work/tsan.supp"

# With these sanitizers GCC 12 warns falsely: it takes the virtual bases of
# the IDL compiler's servant classes for accesses out of bounds, and finds
# std::regex's functions maybe uninitialised.
run_build "asan+ubsan" build-asan \
  "-fsanitize=address,undefined -fno-omit-frame-pointer -Wno-array-bounds -Wno-maybe-uninitialized" \
  "-fsanitize=address,undefined" \
  "ASAN_OPTIONS=detect_leaks=1:log_path=$here/build-asan/sanitizer-logs/asan" \
  "LSAN_OPTIONS=suppressions=$work/lsan.supp:print_suppressions=0" \
  "UBSAN_OPTIONS=print_stacktrace=1:suppressions=$work/ubsan.supp:log_path=$here/build-asan/sanitizer-logs/ubsan" \
  || result=1

run_build "tsan" build-tsan \
  "-fsanitize=thread -fno-omit-frame-pointer" "-fsanitize=thread" \
  "TSAN_OPTIONS=log_path=$here/build-tsan/sanitizer-logs/tsan:suppressions=$work/tsan.supp:second_deadlock_stack=1:print_suppressions=0" \
  || result=1

printf '%s\n' "${summaries[@]}"
exit $result
