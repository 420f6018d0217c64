#!/usr/bin/env bash
# Benchmarks of the real program: tarvo in a tmux terminal of 80 x 25 against tk4sim on a
# pseudo-terminal, measured from outside as an operator's machine would see it.
#
#   CPU at the menu and during a measurement wait   /proc/PID/stat, over a fixed time
#   wake-ups at the menu and during that wait       context switches of /proc/PID/task/*/status
#                                                   over the same time: every wake from a wait
#                                                   is one, so they bound the wake-ups above
#   reply CR to the next command byte               tk4sim's log of automatic-holder cycles,
#                                                   replies paced at line speed and in one block
#   pause overshoot                                 the same logs: an "Ok" and the next holder
#                                                   command lie two pauses (0.7 s + 0.5 s) and
#                                                   one trip over the line and back apart; the
#                                                   fastest reply-to-command of the log bounds
#                                                   that trip from below
#   bytes to the terminal per update and redraw     tmux pipe-pane of the program's output
#   the line's own round trip, as a floor           bench/line_round_trip: a byte to a reader
#                                                   that only answers it, over a pty
#   peak resident memory                            VmHWM of /proc/PID/status at the end, the
#                                                   manual part's folder holding the largest
#                                                   journal below
#   the journal's readers at 1k, 10k, 100k saved    bench/journal_readers: journals built once
#   specimens                                       into BUILD_DIR/bench through the journal's
#                                                   write API; each reader timed (and its
#                                                   peak memory taken) against its target
#   geological lookup against a plain buffered scan  bench/geo_lookup_bench (Google Benchmark)
#
# Usage: bench/run.sh [--quick] BUILD_DIR
#   --quick runs each measurement briefly, and the journal's readers at 1k and 10k only; CI
#   uses it to see that they run. The figures are
#   printed against their targets and never decide the exit status, which only says
#   whether the measurements could be taken. With BENCH_KEEP set the run's folders stay,
#   each position's terminal bytes in manual/aux/update-K.out. BENCH_PARTS (default
#   "journal manual paced block geo") runs only the parts it names, e.g. BENCH_PARTS=block while
#   working on the latency. The parts with a terminal (manual, paced, block) run side by
#   side, each on its own tmux server and simulator; every figure is of one process, so
#   none counts another part's work. BENCH_SERIAL set runs them one after another. The
#   geological lookup, a CPU benchmark, runs once they have ended.
set -uo pipefail
export LC_ALL=C
# The runs make tmux servers of their own, also when started from inside a tmux session.
unset TMUX

quick=no
if [ "${1:-}" = --quick ]; then
  quick=yes
  shift
fi
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=e2e/lib.sh
source "$root/e2e/lib.sh"
use_build bench "${1:?usage: bench/run.sh [--quick] BUILD_DIR}"
build=$BUILD
BUILD_BENCH=$build/bench

journal_sizes="1000 10000 100000"
[ "$quick" = yes ] && journal_sizes="1000 10000"
largest_journal=$BUILD_BENCH/journal-${journal_sizes##* }/TARVO.JNL
if [ "$quick" = yes ]; then
  IDLE_SECONDS=2 WAIT_SCALE=0.3 WAIT_SECONDS=1.5 CYCLE_SCALE=0.02 PACED_SCALE=0.02
else
  # A Normal measurement lasts 10 s at time scale 1: 2.4 makes the 24 s wait (its
  # time-out is 25.1 s) of which 20 s are measured. Paced replies need time scale 1, the
  # only one at which the bytes come at the line's own 19200 baud.
  IDLE_SECONDS=60 WAIT_SCALE=2.4 WAIT_SECONDS=20 CYCLE_SCALE=0.2 PACED_SCALE=1
fi

PARTS=" ${BENCH_PARTS:-journal manual paced block geo} "
part_on() { [[ "$PARTS" == *" $1 "* ]]; }

BENCH_TMP=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-bench.XXXXXX")
SCEN=bench
SOCK="tarvo-bench-$$"
part_pids=()

# Stops the terminal and every simulator of part NAME, $1 (lib.sh records their pids).
stop_part() {
  tmux -L "tarvo-bench-$$-$1" kill-server 2>/dev/null
  local pid
  if [ -f "$BENCH_TMP/$1/aux/pids" ]; then
    while read -r pid; do kill -TERM "$pid" 2>/dev/null; done <"$BENCH_TMP/$1/aux/pids"
  fi
  return 0
}
cleanup() {
  local pid s
  for pid in "${part_pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for s in manual auto block; do stop_part "$s"; done
  [ -n "${BENCH_KEEP:-}" ] || rm -rf "$BENCH_TMP"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A fresh folder and terminal for each part, which runs in a subshell of its own; fail
# (lib.sh) ends that subshell, and with it the run.
begin_part() {
  SCEN=$1
  SOCK="tarvo-bench-$$-$1"
  DIR=$BENCH_TMP/$1/work
  AUX=$BENCH_TMP/$1/aux
  mkdir -p "$DIR" "$AUX"
  : >"$AUX/steps.log"
  trap 'stop_part "$SCEN"' EXIT
}

# save_part NAME [VAR=VALUE...]: the part's rows of the table and the values the figures
# over several parts need, for the main shell to read.
save_part() {
  local name=$1 kv
  shift
  : >"$BENCH_TMP/$name.rows"
  [ "${#RESULTS[@]}" -eq 0 ] || printf '%s\n' "${RESULTS[@]}" >"$BENCH_TMP/$name.rows"
  : >"$BENCH_TMP/$name.vars"
  for kv in "$@"; do printf '%s=%q\n' "${kv%%=*}" "${kv#*=}" >>"$BENCH_TMP/$name.vars"; done
}

clock_ticks() { getconf CLK_TCK; }

# CPU seconds (user + system) the process has used so far.
cpu_seconds() {
  awk -v hz="$(clock_ticks)" '{
    # The command name may hold blanks; the fields after its closing parenthesis count.
    sub(/^.*\) /, ""); print ($12 + $13) / hz
  }' "/proc/$1/stat"
}

# cpu_percent PID SECONDS: the share of one core the process used over SECONDS.
cpu_percent() {
  local pid=$1 secs=$2 before after t0 t1
  before=$(cpu_seconds "$pid")
  t0=$(date +%s.%N)
  sleep "$secs"
  after=$(cpu_seconds "$pid")
  t1=$(date +%s.%N)
  awk -v a="$before" -v b="$after" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.3f", (b - a) / (t1 - t0) * 100 }'
}

# Context switches of every thread of the process so far: each wake from a blocking wait
# is one, so the count bounds the wake-ups from above.
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}

# measure_window PID SECONDS: the share of one core (CPU, in %) and the wake-ups per second
# (WAKES) of the process over SECONDS.
measure_window() {
  local pid=$1 secs=$2 s0 s1 t0 t1
  s0=$(switches "$pid")
  t0=$(date +%s.%N)
  CPU=$(cpu_percent "$pid" "$secs")
  s1=$(switches "$pid")
  t1=$(date +%s.%N)
  WAKES=$(awk -v a="$s0" -v b="$s1" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", (b - a) / (t1 - t0) }')
}

# Bytes the program has written to its terminal so far (tmux pipe-pane into a file).
pipe_bytes() { stat -c %s "$AUX/terminal.out" 2>/dev/null || echo 0; }
pipe_start() {
  : >"$AUX/terminal.out"
  tmx pipe-pane -o -t e2e "cat >>'$AUX/terminal.out'"
}

# Waits until the program has written nothing for a while.
output_quiet() {
  local last now still=0 i=0
  last=$(pipe_bytes)
  while [ "$still" -lt 8 ]; do
    sleep 0.1
    now=$(pipe_bytes)
    if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; last=$now; fi
    i=$((i + 1))
    [ "$i" -ge 300 ] && fail "the terminal output did not fall quiet"
  done
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

RESULTS=()
paced_log="" block_log="" paced_trip="" block_trip="" byte_time=0 hwm_manual=0
# result WHAT TARGET VALUE UNIT LIMIT: one row of the table; LIMIT is the target's number,
# met below it, or also at it when TARGET begins with "<=".
result() {
  local what=$1 target=$2 value=$3 unit=$4 limit=$5 verdict incl=0
  [[ "$target" == "<="* ]] && incl=1
  if [ -z "$value" ]; then
    verdict="not measured"
  elif awk -v v="$value" -v l="$limit" -v i="$incl" 'BEGIN { exit !(v < l || (i && v == l)) }'; then
    verdict=ok
  else
    verdict=MISSED
  fi
  RESULTS+=("$(printf '%-44s %-12s %12s %-6s %s' "$what" "$target" "$value" "$unit" "$verdict")")
}

# ---- part 1: the manual holder: idle CPU, a measurement wait, bytes per update --------

bench_manual() {
  begin_part manual
  # The measuring program with a year's journal in its folder.
  [ -f "$largest_journal" ] && cp "$largest_journal" "$DIR/TARVO.JNL"
  start_calibrated BENCH --time-scale "$WAIT_SCALE"
  sleep 1
  measure_window "$(tarvo_pid)" "$IDLE_SECONDS"
  result "CPU at the menu, idle (${IDLE_SECONDS} s)" "<= 0.05 %" "$CPU" "%" 0.05
  result "wake-ups at the menu, idle" "<= 0 /s" "$WAKES" "/s" 0

  enter_specimen S1 NRM 120,30 30,40
  pipe_start
  start_position 1 5
  sleep 1
  measure_window "$(tarvo_pid)" "$WAIT_SECONDS"
  result "CPU during a measurement wait (${WAIT_SECONDS} s)" "< 1 % core" "$CPU" "%" 1
  result "wake-ups during a measurement wait" "<= 0 /s" "$WAKES" "/s" 0
  sim_quiet_then "position_done 1" 1.2 60
  output_quiet
  first_update=$(pipe_bytes)

  # The remaining positions on a quick instrument (told where the specimen stands): bytes
  # from the key to the stored line.
  sim_stop TERM
  sim_start --time-scale 0.02
  updates=("$first_update")
  for k in 2 3 4; do
    sim_cmd "position $k"
    b0=$(pipe_bytes)
    measure_position "$k"
    output_quiet
    updates+=($(($(pipe_bytes) - b0)))
    [ -n "${BENCH_KEEP:-}" ] && tail -c +$((b0 + 1)) "$AUX/terminal.out" >"$AUX/update-$k.out"
  done
  wait_label 8 Save
  per_update=$(printf '%s\n' "${updates[@]}" | median)
  result "bytes per position update (median of 4)" "< 400" "$per_update" "bytes" 400

  # A full redraw of the complete result screen: after a window too small, every cell again.
  tmx resize-window -t e2e -x 70 -y 20
  wait_for "Terminal too small:"
  output_quiet
  b0=$(pipe_bytes)
  tmx resize-window -t e2e -x 80 -y 25
  wait_for "SPEC.S. (Dec,Inc)"
  output_quiet
  redraw=$(($(pipe_bytes) - b0))
  result "bytes per full redraw (result screen)" "< 6,000" "$redraw" "bytes" 6000
  save_result

  hwm_manual=$(awk '/^VmHWM:/ { print $2 }' "/proc/$(tarvo_pid)/status")
  exit_program
  save_part manual hwm_manual="$hwm_manual"
}

# ---- parts 2 and 3: the automatic holder: reply-to-command latency, pauses ----------

# From a simulator log: each reply line's CR (the line's start plus its bytes at BYTE_TIME
# each; a line in one block is logged when it is handed over, so BYTE_TIME is 0), then the
# first byte the program sent after it. Pairs more than 0.3 s apart are the program's own
# pauses (0.5 s between holder moves, 0.7 s after "Ok"), not latency, and are left out.
cr_to_command() {
  awk -v bt="$2" '
  $2 == "->" {
    line = substr($0, index($0, "-> ") + 3)
    ok = (line == "Ok<13>")
    gsub(/<[0-9]+>/, "x", line)
    cr = (index($0, "<13>") > 0) ? $1 + (length(line) - 1) * bt : -1
    next
  }
  $2 == "<-" && cr >= 0 {
    d = $1 - cr
    if (mode == "latency" && d >= 0 && d < 0.3) printf "%.3f\n", d * 1000
    # After "Ok" the program pauses 0.7 s, then 0.5 s before the next holder command: each
    # pause ends once more than its length is past. What this interval holds beyond the
    # pauses is their overshoot plus the line there and back; less TRIP (ms), the fastest
    # reply-to-command of the same log, which the trip of any exchange cannot undercut,
    # what is left, shared by the two pauses, bounds their overshoot from above. It comes
    # out below 0 only when pauses end early.
    if (mode == "pause" && ok && $3 ~ /^.[wtr].$/ && d > 1.0 && d < 1.5)
      printf "%.3f\n", ((d - 1.20) * 1000 - trip) / 2
    cr = -1
  }' mode="$3" trip="${4:-0}" "$1"
}

# auto_part NAME SCALE DELIVERY: two specimens of a whole automatic cycle each, on one
# simulator, so that every line in its log went at the same line speed.
auto_part() {
  begin_part "$1"
  write_config "$DIR/ZUZOR4.CFG" 0 0
  sim_start --time-scale "$2" --holder auto
  sim_cmd "delivery $3" >/dev/null
  tarvo_start
  startup_existing BENCH F2
  for s in A1 A2; do
    enter_specimen "$s" NRM 120,30 30,40
    # measure_auto, with room for a cycle at time scale 1 (about 70 s)
    wait_label 1 Start
    key F1
    wait_label 8 Save 180
    wait_label 1 Start 10
    save_result
  done
  hwm_auto=$(awk -v h="${hwm_auto:-0}" '/^VmHWM:/ { print ($2 > h) ? $2 : h }' "/proc/$(tarvo_pid)/status")
  exit_program
}

# largest_row MS: the row under a median that gives the largest of its values, if any.
largest_row() {
  [ -z "$1" ] || RESULTS+=("$(printf '%-44s %-12s %12s %-6s' "  (the largest of them)" "" "$1" "ms")")
}

# latency_rows LOG BYTE_TIME DELIVERY TARGET LIMIT: the rows of the log's reply-to-command
# latencies against TARGET; TRIP is set to the fastest of them.
latency_rows() {
  local latencies pairs lat
  latencies=$(cr_to_command "$1" "$2" latency | grep .)
  pairs=$(printf '%s\n' "$latencies" | grep -c . || true)
  lat=$(printf '%s\n' "$latencies" | median)
  TRIP=$(printf '%s\n' "$latencies" | sort -n | head -n 1)
  result "reply CR to next command, $3, median of $pairs" "$4" "$lat" "ms" "$5"
  largest_row "$(printf '%s\n' "$latencies" | sort -n | tail -n 1)"
}

bench_paced() {
  auto_part auto "$PACED_SCALE" paced
  paced_log=$AUX/sim.log
  byte_time=$(awk -v s="$PACED_SCALE" 'BEGIN { printf "%.9f", 10 / 19200 * s }')
  latency_rows "$paced_log" "$byte_time" paced "<= 0.3 ms" 0.3
  paced_trip=$TRIP
  save_part paced paced_log="$paced_log" byte_time="$byte_time" paced_trip="$paced_trip" \
    hwm_paced="$hwm_auto"
}

bench_block() {
  auto_part block "$CYCLE_SCALE" block
  block_log=$AUX/sim.log
  latency_rows "$block_log" 0 block "<= 0.5 ms" 0.5
  block_trip=$TRIP
  save_part block block_log="$block_log" block_trip="$block_trip" hwm_block="$hwm_auto"
}

# ---- part 0: the journal's readers, alone on the machine before the terminal parts ----

journal_table=""
if part_on journal && [ -x "$build/bench/journal_readers" ]; then
  # shellcheck disable=SC2086
  "$build/bench/journal_readers" "$TARVO" "$BUILD_BENCH" $journal_sizes >"$BENCH_TMP/journal.out"
  rc=$?
  # 3: a target missed, which the table shows; anything else: it could not measure.
  [ "$rc" -eq 0 ] || [ "$rc" -eq 3 ] || { cat "$BENCH_TMP/journal.out"; exit 1; }
  journal_table=$(sed -n '/^journal reader/,$p' "$BENCH_TMP/journal.out")
fi

failed=no
for part in manual paced block; do
  part_on "$part" || continue
  (
    RESULTS=()
    "bench_$part"
  ) &
  if [ -n "${BENCH_SERIAL:-}" ]; then
    wait "$!" || failed=yes
  else
    part_pids+=("$!")
  fi
done
for pid in "${part_pids[@]}"; do wait "$pid" || failed=yes; done
part_pids=()
[ "$failed" = no ] || exit 1
hwm_paced=0 hwm_block=0
for part in manual paced block; do
  # shellcheck disable=SC1090
  [ -f "$BENCH_TMP/$part.vars" ] && source "$BENCH_TMP/$part.vars"
  [ -s "$BENCH_TMP/$part.rows" ] && mapfile -t -O "${#RESULTS[@]}" RESULTS <"$BENCH_TMP/$part.rows"
done

overshoots=$({
  [ -n "$paced_log" ] && cr_to_command "$paced_log" "$byte_time" pause "$paced_trip"
  [ -n "$block_log" ] && cr_to_command "$block_log" 0 pause "$block_trip"
} | grep .)
pauses=$(printf '%s\n' "$overshoots" | grep -c . || true)
over=$(printf '%s\n' "$overshoots" | median)
over_max=$(printf '%s\n' "$overshoots" | sort -n | tail -n 1)
result "pause overshoot, median of $((pauses * 2)) pauses" "<= 0.5 ms" "$over" "ms" 0.5
largest_row "$over_max"

# The floor under both latencies: a byte over a pseudo-terminal to a reader that only sends
# one back, waiting as the program does. What a latency above shows beyond it is the
# program's own work (and the simulator's timing of its bytes).
if { part_on paced || part_on block; } && [ -x "$build/bench/line_round_trip" ]; then
  trip_n=200
  [ "$quick" = yes ] && trip_n=20
  mkdir -p "$BENCH_TMP/lock"
  floor=$(TARVO_LOCK_DIR=$BENCH_TMP/lock "$build/bench/line_round_trip" "$trip_n" 2>/dev/null)
  floor_med=$(awk '{ print $5 }' <<<"$floor")
  floor_rng=$(awk '{ print $7 "-" $9 }' <<<"$floor")
  [ -n "$floor_med" ] && RESULTS+=("$(printf '%-44s %-12s %12s %-6s' "line there and back, no work (median of $trip_n)" "(floor)" "$floor_med" "ms")")
  [ -n "$floor_med" ] && RESULTS+=("$(printf '%-44s %-12s %12s %-6s' "  (the least and the largest)" "" "$floor_rng" "ms")")
fi

hwm=$hwm_manual
for h in "$hwm_paced" "$hwm_block"; do [ "$h" -gt "$hwm" ] && hwm=$h; done
hwm_mb=$(awk -v k="$hwm" 'BEGIN { printf "%.1f", k / 1024 }')
journal_note=""
[ -f "$largest_journal" ] && journal_note=", journal of ${journal_sizes##* }"
[ "$hwm" -gt 0 ] && result "peak resident memory (VmHWM$journal_note)" "<= 8 MB" "$hwm_mb" "MB" 8

# ---- part 3: the geological lookup against a plain read of the same file ------------

if part_on geo && [ -x "$build/bench/geo_lookup_bench" ]; then
  geo_args=()
  [ "$quick" = yes ] && geo_args=(--benchmark_min_time=0.05)
  geo=$("$build/bench/geo_lookup_bench" "${geo_args[@]}" 2>/dev/null |
    awk '/^geological lookup/ { print $3, $8 }')
  geo_ns=${geo% *}
  geo_plain=${geo#* }
  geo_ratio=$(awk -v a="$geo_ns" -v b="$geo_plain" 'BEGIN { if (b > 0) printf "%.2f", a / b }')
  result "geological lookup / plain scan ($geo_ns vs $geo_plain ns/rec)" "<= 2 x" "$geo_ratio" "x" 2.0001
fi

echo
[ "$quick" = yes ] && echo "(quick run: short windows; the figures only show that each measurement runs)"
printf '%-44s %-12s %12s %-6s %s\n' "measurement" "target" "value" "unit" ""
printf '%s\n' "${RESULTS[@]}"
if [ -n "$journal_table" ]; then
  echo
  printf '%s\n' "$journal_table"
fi
