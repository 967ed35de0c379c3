#!/usr/bin/env bash
# Times parlune-compare --exact (bytes count, line breaks included) against
# diff -a --minimal, the diff mode that makes the same shortest script:
# --exact --count against diff's exit status alone (-q cannot be used: it
# stops at the first difference), and --exact -u against diff -a --minimal -u.
#
# Every row is generated with CR LF breaks in four shapes (words, random
# characters, code-like lines, Cyrillic and Polish words); the row reports
# the shape where we fare worst against diff, by the median wall time of
# the runs, and our peak resident memory there.
#
# bench/exact-vs-diff.sh [-r RUNS] [-s SEED]
# BENCH_BUILD=DIR uses an existing Release build instead of build-bench/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs=3 seed=$(( $(date +%s) % 100000 ))
while getopts "r:s:" o; do
  case $o in
    r) runs=$OPTARG ;;
    s) seed=$OPTARG ;;
    *) echo "usage: $0 [-r RUNS] [-s SEED]" >&2; exit 2 ;;
  esac
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [[ -n "${BENCH_BUILD:-}" ]]; then
  exe="$BENCH_BUILD/src/cli/parlune-compare"
else
  "$here/scripts/setup.sh"
  "$here/scripts/build.sh" "$here/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
  exe="$here/build-bench/src/cli/parlune-compare"
fi
echo "seed $seed, $runs runs, load $(cut -d' ' -f1-3 /proc/loadavg)"

# Median wall seconds and the largest peak memory (KiB) of a command's runs.
measure() {
  local times=() mem=0 t m
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    read -r t m < <(tail -n 1 "$work/time")
    times+=("$t")
    (( m > mem )) && mem=$m
  done
  printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")" "$mem"
}

rows=(
  "1M lines, 1000 edits|1000000 1000"
  "1M lines, 50000 edits|1000000 50000"
  "1M lines, entirely different|1000000 0 --different"
  "one line of 100 MB|1 0 --long 100000000"
)
printf '%-30s %-8s %10s %10s %8s %10s %10s %8s %9s\n' row shape count diff ratio -u "diff -u" ratio "MiB"
for row in "${rows[@]}"; do
  name="${row%%|*}"
  read -r -a args <<< "${row#*|}"
  worst=""
  for shape in words chars code cyrpl; do
    python3 "$here/bench/gen_pair.py" "${args[0]}" "${args[1]}" "$work/a.txt" "$work/b.txt" \
      --seed "$seed" --shape "$shape" --crlf "${args[@]:2}"
    read -r ours mem < <(measure "$exe" --exact --count "$work/a.txt" "$work/b.txt")
    read -r theirs _ < <(measure diff -a --minimal "$work/a.txt" "$work/b.txt")
    read -r oursU memU < <(measure "$exe" --exact -u "$work/a.txt" "$work/b.txt")
    read -r theirsU _ < <(measure diff -a --minimal -u "$work/a.txt" "$work/b.txt")
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    ratioU=$(awk -v a="$oursU" -v b="$theirsU" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    line=$(printf '%-30s %-8s %10s %10s %8s %10s %10s %8s %9s' "$name" "$shape" "$ours" "$theirs" "$ratio" \
      "$oursU" "$theirsU" "$ratioU" "$(( (mem > memU ? mem : memU) / 1024 ))")
    if [[ -z "$worst" ]] || awk -v a="$ratioU" -v b="$worstRatio" 'BEGIN { exit !(a > b) }'; then
      worst="$line" worstRatio=$ratioU
    fi
  done
  echo "$worst"
done
