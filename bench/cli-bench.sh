#!/usr/bin/env bash
# Command-line scan over the generated benchmark corpus, timed in one run beside a reference:
#   cold   our command line with a new cache (decodes and fingerprints every file)
#   warm   the same command again with that cache (decodes nothing)
#   fpcalc `fpcalc -length 30` over the same files in 8 processes
#   start  the program on an empty list: process start-up, which the warm run pays too
# Prints the seconds of each and the ratios: fpcalc / cold (goal >= 3), cold / warm (goal >= 50).
set -euo pipefail
build=${1:-build}
prog="$build/vorelane"
corpus="$build/bench-corpus"
work="$build/cli-bench"
bench/make-corpus "$corpus" >/dev/null
rm -rf "$work" && mkdir -p "$work"
find "$(cd "$corpus" && pwd -P)" -type f ! -path '*/.work/*' ! -name '.complete' | sort > "$work/list.txt"
files=$(wc -l < "$work/list.txt")

now() { date +%s.%N; }
best_of() {  # N command... : the least wall time of N runs, in seconds
  local n=$1 best="" t0 t1 t
  shift
  for _ in $(seq "$n"); do
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}
scan() { "$prog" -src_list "$work/list.txt" -log "$work/result.txt" -db "$work/cache/bench"; }
cold() { rm -rf "$work/cache"; scan; }
fpcalc8() { tr '\n' '\0' < "$work/list.txt" | xargs -0 -P 8 -n 1 fpcalc -length 30 >/dev/null 2>&1 || true; }

t_cold=$(best_of 2 cold)
scan >/dev/null 2>&1  # leave a warm cache behind
t_warm=$(best_of 3 scan)
t_fpcalc=$(best_of 1 fpcalc8)
: > "$work/empty.txt"
t_start=$(best_of 5 "$prog" -src_list "$work/empty.txt" -log "$work/empty-result.txt" -db "$work/cache/empty")
groups=$(grep -c '^\* DUPLICATES OF' "$work/result.txt" || true)

printf 'command-line scan of %d files (%d groups)\n' "$files" "$groups"
printf '  cold  %8.3f s\n  warm  %8.3f s\n  fpcalc -length 30, 8 processes  %8.3f s\n' "$t_cold" "$t_warm" "$t_fpcalc"
printf '  fpcalc / cold = %.2f   (goal >= 3)\n' "$(echo "$t_fpcalc / $t_cold" | bc -l)"
printf '  cold / warm   = %.1f   (goal >= 50)\n' "$(echo "$t_cold / $t_warm" | bc -l)"
printf '  start-up alone (empty list) %.3f s; warm run without it %.3f s; cold / that = %.0f\n' "$t_start" \
  "$(echo "$t_warm - $t_start" | bc -l)" "$(echo "$t_cold / ($t_warm - $t_start + 0.0005)" | bc -l)"
