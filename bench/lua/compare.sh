#!/usr/bin/env bash
# The interpreter beside Lua 5.4 on the same work: each benchmark of player_interpreter_bench and
# its Lua form (bench/lua/interpreter.lua) on locals and on a table, run in turn on one core, and
# the ratio of statements per second.
#
#   bench/lua/compare.sh [BENCH [CORE [ROUNDS]]]
#
# BENCH is the player_interpreter_bench binary (build/release/bench/player/... by default), CORE
# the core every run is pinned to (6), ROUNDS how many times the whole set runs (5): the runs of
# each round are interleaved, so a change of load touches both sides alike, and each figure is
# the median of its rounds. Needs lua5.4 (Debian's package of that name).
set -euo pipefail

here=$(dirname "$(realpath "$0")")
bench=${1:-$here/../../build/release/bench/player/player_interpreter_bench}
core=${2:-6}
rounds=${3:-5}
lua=${LUA:-lua5.4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# rkora benchmark name and Lua benchmark name, in pairs.
pairs=(
  BM_VariableStatements variable_statements
  BM_OneVariableStatement one_variable_statement
  BM_JumpsAndLoopsIn60KB jumps_and_loops
)

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); core $core; median of $rounds rounds"
for _ in $(seq "$rounds"); do
  for ((i = 0; i < ${#pairs[@]}; i += 2)); do
    name=${pairs[i]} lua_name=${pairs[i + 1]}
    taskset -c "$core" "$bench" --benchmark_filter="^$name\$" 2>/dev/null |
      awk -v n="$name" '$1 == n { for (f = 1; f <= NF; ++f) if ($f ~ /^statements\/s=/) {
          v = substr($f, 14); m = 1
          if (v ~ /k\/s$/) m = 1e3; else if (v ~ /M\/s$/) m = 1e6; else if (v ~ /G\/s$/) m = 1e9
          sub(/[kMG]?\/s$/, "", v); print v * m } }' >>"$work/$name.rkora"
    for form in locals table; do
      taskset -c "$core" "$lua" "$here/interpreter.lua" "$lua_name" "$form" |
        awk '{ print $2 }' >>"$work/$name.$form"
    done
  done
done

median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-26s %12s %12s %12s %9s %9s\n' benchmark "rkora M/s" "Lua locals" "Lua table" "x locals" "x table"
for ((i = 0; i < ${#pairs[@]}; i += 2)); do
  name=${pairs[i]}
  r=$(median "$work/$name.rkora")
  l=$(median "$work/$name.locals")
  t=$(median "$work/$name.table")
  awk -v n="$name" -v r="$r" -v l="$l" -v t="$t" \
    'BEGIN { printf "%-26s %12.1f %12.1f %12.1f %8.2fx %8.2fx\n", n, r / 1e6, l / 1e6, t / 1e6, r / l, r / t }'
done
