#!/usr/bin/env bash
# Times the discovery on the real tables that extract.py writes from Debian's
# packages (those missing are skipped): for each table, what was found and the
# whole process's wall time, processor time (user + system) and peak memory,
# reading the CSV file included: the median of RUNS runs (default 3), by wall
# time. Two threads check candidates; the wide tables run under a time limit
# of 60 seconds.
#
#   [RUNS=N] bench/tables/run.sh [BUILD_FOLDER [TABLE_FOLDER]]
#
# BUILD_FOLDER is a release build (cmake --preset default: build/default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/default}
tables=${2:-${TMPDIR:-/tmp}/fdpreserve-tables}
driver=$build/bench/discover_tables
if [[ ! -x $driver ]]; then
  echo "run.sh: no $driver; build it first (cmake --preset default && cmake --build build/default)" >&2
  exit 2
fi
python3 "$here/extract.py" "$tables" >&2

printf '%-14s %7s %7s %12s %8s %6s %8s %8s %9s\n' table rows columns dependencies complete whole wall_s cpu_s peak_MiB
for name in iris breast-cancer letter shuttle diamonds movielens ticdata dna supermarket; do
  file=$tables/$name.csv
  [[ -f $file ]] || continue
  options=(--threads 2)
  case $name in ticdata | dna | supermarket) options+=(--time-limit 60) ;; esac
  timing=$(mktemp)
  runs=()
  for ((run = 0; run < ${RUNS:-3}; ++run)); do
    line=$(/usr/bin/time -o "$timing" -f '%e %U %S %M' "$driver" "${options[@]}" "$file")
    runs+=("$(cat "$timing")")
  done
  rm -f "$timing"
  read -r wall user system peak < <(printf '%s\n' "${runs[@]}" | sort -n | sed -n "$(((${#runs[@]} + 1) / 2))p")
  field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<< "$line"; }
  printf '%-14s %7s %7s %12s %8s %6s %8s %8.2f %9d\n' "$name" "$(field rows)" "$(field columns)" \
    "$(field dependencies)" "$(field complete)" "$(field whole)" "$wall" \
    "$(echo "$user + $system" | bc)" "$((peak / 1024))"
done
