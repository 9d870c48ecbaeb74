#!/usr/bin/env bash
# Runs the fuzz targets of the fuzz build side by side, each for SECONDS
# seconds, starting from the seed corpus and the examples, with the
# dictionary. Exits non-zero on any finding: a crash, a sanitizer report, a
# broken promise, a leak, a hang or a blown memory limit. What the fuzzers
# write (new inputs, crash files, logs) goes to a temporary folder, kept and
# named only when something was found, never to the corpus in the repository.
#
# Usage: cmake --workflow --preset fuzz && fuzz/run.sh SECONDS
set -euo pipefail

seconds=${1:?usage: fuzz/run.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FDPRESERVE_FUZZ_BUILD:-$root/build/fuzz}
targets=(report check json propose)
# The longest input each target takes: check_fuzz passes over anything longer
# than its maxBytes, so the fuzzer need not make such inputs.
declare -A maxLength=([report]=4096 [check]=300 [json]=4096 [propose]=600)

for target in "${targets[@]}"; do
  if [[ ! -x $build/fuzz/${target}_fuzz ]]; then
    echo "fuzz/run.sh: $build/fuzz/${target}_fuzz is missing; build it with:" \
      "cmake --workflow --preset fuzz" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/fdpreserve-fuzz.XXXXXX")
# The report target writes two files per input. On a disk, closing a file that
# was emptied and written again waits for the data to reach the disk, which
# would cost most of the fuzzing time; memory-backed storage does not wait.
scratchRoot=${TMPDIR:-/tmp}
if [[ -d /dev/shm && -w /dev/shm ]]; then
  scratchRoot=/dev/shm
fi
scratch=$(mktemp -d "$scratchRoot/fdpreserve-fuzz-scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fuzz() {
  local target=$1 status=0
  # The seeds and the dictionary of the targets that read input files;
  # json_fuzz reads its input as writer calls, which neither the input files
  # nor the input format's tokens describe.
  local seeds=("$root/fuzz/corpus" "$root/examples") dictionary=(-dict="$root/fuzz/fdpreserve.dict")
  if [[ $target == propose ]]; then
    seeds+=("$root/fuzz/corpus/propose")
  fi
  if [[ $target == json ]]; then
    seeds=("$root/fuzz/corpus/json")
    dictionary=()
  fi
  mkdir -p "$work/$target/corpus" "$work/$target/findings" "$scratch/$target"
  # The first folder receives what the fuzzer finds new; the others only seed it.
  TMPDIR=$scratch/$target ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="${maxLength[$target]}" "${dictionary[@]}" \
    -artifact_prefix="$work/$target/findings/" -print_final_stats=1 \
    "$work/$target/corpus" "${seeds[@]}" \
    >"$work/$target/log" 2>&1 || status=$?
  echo "$status" >"$work/$target/status"
}

for target in "${targets[@]}"; do
  fuzz "$target" &
done
wait

found=0
for target in "${targets[@]}"; do
  status=$(cat "$work/$target/status")
  if [[ $status -eq 0 ]]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/log")
    added=$(find "$work/$target/corpus" -type f | wc -l)
    echo "${target}_fuzz: ${runs:-?} runs in ${seconds} s, $added new inputs, no finding"
  else
    found=1
    # libFuzzer ends with 77 on a crash, a sanitizer report or a leak, 70 on a
    # hang; any other status means it could not run as asked.
    echo "${target}_fuzz: ended with status $status; the end of its log ($work/$target/log):" >&2
    tail -n 40 "$work/$target/log" >&2
    ls -l "$work/$target/findings" >&2
  fi
done

if [[ $found -ne 0 ]]; then
  echo "fuzz/run.sh: findings kept in $work" >&2
  exit 1
fi
rm -rf "$work"
