# Helpers of the end-to-end runs, sourced by e2e/run.sh: a tmux terminal of 80 x 25 driven
# by keys and read back as text, tk4sim on a pseudo-terminal steered through its control
# FIFO, and readers of the files the program writes.
#
# A scenario runs in a subshell with these set by the runner:
#   SCEN  the scenario's name          DIR  the program's working folder (fresh, empty)
#   AUX   the harness's own files      SOCK the scenario's private tmux server
# fail and skip end the subshell; the runner then stops the scenario's tmux server and
# simulators, so no helper has to clean up after itself.

E2E_WAIT=${E2E_WAIT:-15}    # default seconds a wait for the screen may take

# use_build WHO BUILD_DIR: TARVO and TK4SIM from the build folder (BUILD, its full path);
# ends the run with status 1, the message under WHO's name, when either or tmux is missing.
use_build() {
  local who=$1 exe
  BUILD=$(cd "$2" && pwd)
  TARVO=$BUILD/tarvo
  TK4SIM=$BUILD/tk4sim
  for exe in "$TARVO" "$TK4SIM"; do
    [ -x "$exe" ] || { echo "$who: $exe is missing; build it first" >&2; exit 1; }
  done
  command -v tmux >/dev/null || { echo "$who: tmux is missing: sudo apt-get install -y tmux" >&2; exit 1; }
}

# The simulated instrument, given to every tk4sim explicitly so the checks know it.
SIM_STD_M=10
SIM_STD_V=5
SIM_GAIN_HIGH=6.9
SIM_PHASE_HIGH=-37.5
SIM_GAIN_LOW=71
SIM_PHASE_LOW=73
SIM_HOLDER=(3e-5 -2e-5)
SIM_AUTO_HOLDER=(4e-5 1e-5 -2e-5 3e-5 1e-5 -5e-5)
SIM_SPECIMEN=(0.0123 -0.0045 0.031)
SIM_OPTIONS=(--standard "$SIM_STD_M,$SIM_STD_V" --volume 10
  --gain-high "$SIM_GAIN_HIGH" --phase-high "$SIM_PHASE_HIGH"
  --gain-low "$SIM_GAIN_LOW" --phase-low "$SIM_PHASE_LOW"
  --holder-remanence "${SIM_HOLDER[0]},${SIM_HOLDER[1]}"
  --holder-p1 "${SIM_AUTO_HOLDER[0]},${SIM_AUTO_HOLDER[1]}"
  --holder-p2 "${SIM_AUTO_HOLDER[2]},${SIM_AUTO_HOLDER[3]}"
  --holder-p3 "${SIM_AUTO_HOLDER[4]},${SIM_AUTO_HOLDER[5]}"
  --specimen "${SIM_SPECIMEN[0]},${SIM_SPECIMEN[1]},${SIM_SPECIMEN[2]}")
E2E_ENV="TERM=xterm-256color LC_ALL=C.UTF-8"

# ---- reporting --------------------------------------------------------------------------

note() { printf '%s\n' "$*" >>"$AUX/steps.log"; }

screen_numbered() {
  screen | awk '{ printf "%2d|%s\n", NR, $0 }' | sed 's/ *$//'
}

fail() {
  {
    echo "FAIL $SCEN: $*"
    echo "---- screen ----"
    screen_numbered
    echo "---- last steps ----"
    tail -n 12 "$AUX/steps.log" 2>/dev/null
    if [ -s "$AUX/sim.log" ]; then
      echo "---- tk4sim log, last lines ----"
      tail -n 12 "$AUX/sim.log"
    fi
    echo "---- kept in $DIR and $AUX ----"
  } >&2
  exit 1
}

skip() {
  echo "SKIP $SCEN: $*"
  exit 77
}

# poll TICKS ALIVE LATE COMMAND...: runs COMMAND every tenth of a second until it succeeds,
# failing with the message LATE after TICKS tries. A non-empty ALIVE names the wait for
# check_alive, so that a program that died ends it at once.
poll() {
  local ticks=$1 alive=$2 late=$3 i=0
  shift 3
  until "$@"; do
    [ -z "$alive" ] || check_alive "$alive"
    i=$((i + 1))
    [ "$i" -ge "$ticks" ] && fail "$late"
    sleep 0.1
  done
}

# await SECONDS WHAT COMMAND...: poll for WHAT on the program's terminal.
await() { poll $(($1 * 10)) "$2" "time-out after ${1}s waiting for $2" "${@:3}"; }

# ---- the terminal -----------------------------------------------------------------------

# tmux itself runs in a UTF-8 locale, so the program's degree sign reaches the screen whole.
tmx() { LC_ALL=C.UTF-8 tmux -L "$SOCK" -f "$AUX/tmux.conf" "$@"; }

# The screen as 25 lines of 80 columns, trailing blanks kept.
screen() { tmx capture-pane -p -N -t e2e 2>/dev/null; }
row() { screen | sed -n "${1}p"; }

# The program has ended (the wrapper then keeps the pane open, so tmux's own marks of a
# dead pane never cover the terminal state the program left).
pane_dead() {
  [ -f "$AUX/exit.status" ] || [ "$(tmx display -p -t e2e '#{pane_dead}' 2>/dev/null)" = 1 ]
}

# A program that has died while the harness waits for it ends the wait: in a scenario
# that kills it on purpose (E2E_DEATH_EXIT set) the subshell ends with that status.
check_alive() {
  if pane_dead; then
    [ -n "${E2E_DEATH_EXIT:-}" ] && exit "$E2E_DEATH_EXIT"
    fail "the program ended while waiting for $1"
  fi
}

# Trailing blanks of a screen text are not matched: curses does not write blanks over
# blank cells, so the terminal cannot tell them from the empty rest of the row.
trim() { printf '%s' "${1%"${1##*[! ]}"}"; }

# shows TEXT: TEXT stands somewhere on the screen; shows_not TEXT: it does not.
shows() { screen | grep -aqF -- "$(trim "$1")"; }
shows_not() { ! shows "$1"; }
row_matches() { row "$1" | grep -aqE -- "$2"; }

# wait_for TEXT [SECONDS]: until TEXT stands somewhere on the screen.
wait_for() {
  local text
  text=$(trim "$1")
  await "${2:-$E2E_WAIT}" "«$text»" shows "$text"
  note "seen «$text»"
}

# wait_gone TEXT [SECONDS]: until TEXT is no longer on the screen.
wait_gone() {
  local text
  text=$(trim "$1")
  await "${2:-$E2E_WAIT}" "«$text» to go" shows_not "$text"
}

# wait_row ROW REGEX [SECONDS]: until screen row ROW matches the extended REGEX.
wait_row() {
  await "${3:-$E2E_WAIT}" "row $1 to match /$2/" row_matches "$1" "$2"
  note "row $1 matches /$2/"
}

# The label of function key K on the label line (row 25): eight columns per key, the
# key number first.
label() {
  local k=$1
  row 25 | cut -c "$(((k - 1) * 8 + 1 + ${#k}))-$(((k - 1) * 8 + 1 + ${#k} + 5))" | sed 's/ *$//'
}

label_is() { [ "$(label "$1" | sed 's/^ *//')" = "$2" ]; }

# wait_label K LABEL [SECONDS]: until function key K is labelled LABEL.
wait_label() {
  await "${3:-$E2E_WAIT}" "key $1 labelled «$2»" label_is "$1" "$2"
  note "key $1 labelled «$2»"
}

key() {
  note "key $*"
  tmx send-keys -t e2e "$@"
}

# Types a line and Enter; an empty TEXT is Enter alone.
type_line() {
  note "type «$1»"
  [ -n "$1" ] && tmx send-keys -t e2e -l -- "$1"
  tmx send-keys -t e2e Enter
}

# answer PROMPT TEXT: waits for the prompt, then types the answer.
answer() {
  wait_for "$1"
  type_line "$2"
}

# expect TEXT: the screen shows TEXT now.
expect() {
  shows "$1" || fail "the screen does not show «$1»"
}

# reject TEXT: the screen does not show TEXT now.
reject() {
  shows "$1" && fail "the screen shows «$1»"
  return 0
}

# ---- the program ------------------------------------------------------------------------

# tmux.conf for the scenario. Without the alternate screen the program's last screen stays
# readable after it ends; the signal scenarios switch it on to see that it is left.
write_tmux_conf() {
  local alternate=${1:-off}
  cat >"$AUX/tmux.conf" <<EOF
set -g status off
set -g remain-on-exit on
set -g default-size 80x25
set -g history-limit 100
set -g escape-time 0
set -wg alternate-screen $alternate
EOF
}

# tarvo_start [ARG...]: starts the program in DIR on the scenario's terminal, COM1 on the
# simulator's link and COM2 on a path that does not exist, its port locks in the scenario's
# own folder. The wrapper keeps the exit status and the terminal modes before and after, and
# then holds the pane open.
tarvo_start() {
  [ -f "$AUX/tmux.conf" ] || write_tmux_conf
  mkdir -p "$AUX/lock"
  local args="" a
  for a in "$@"; do args="$args '$a'"; done
  cat >"$AUX/run-tarvo.sh" <<EOF
#!/bin/sh
stty -g >"$AUX/stty.before" 2>/dev/null
sh -c 'echo \$\$ >"$AUX/tarvo.pid.new" && mv "$AUX/tarvo.pid.new" "$AUX/tarvo.pid" && exec env $E2E_ENV TARVO_LOCK_DIR="$AUX/lock" "\$0" "\$@"' \\
  "$TARVO" --com1 "$AUX/com1" --com2 "$AUX/no-com2" $args
echo \$? >"$AUX/exit.status.new"
stty -g >"$AUX/stty.after" 2>/dev/null
mv "$AUX/exit.status.new" "$AUX/exit.status"
exec sleep 100000
EOF
  chmod +x "$AUX/run-tarvo.sh"
  rm -f "$AUX/tarvo.pid" "$AUX/exit.status"
  if tmx has-session -t e2e 2>/dev/null; then
    tmx respawn-pane -k -t e2e -c "$DIR" "$AUX/run-tarvo.sh"
  else
    tmx new-session -d -s e2e -x 80 -y 25 -c "$DIR" "$AUX/run-tarvo.sh"
  fi
  poll 50 "" "the program did not start" [ -s "$AUX/tarvo.pid" ]
  note "tarvo started, pid $(tarvo_pid)"
}

tarvo_pid() { cat "$AUX/tarvo.pid"; }

# wait_exit [SECONDS]: waits for the program to end and prints its exit status.
wait_exit() {
  local secs=${1:-$E2E_WAIT}
  poll $((secs * 10)) "" "the program did not end within ${secs}s" [ -f "$AUX/exit.status" ]
  cat "$AUX/exit.status"
}

# ---- the simulator ----------------------------------------------------------------------

# sim_start [OPTION...]: tk4sim with the scenario's instrument (SIM_OPTIONS) and OPTION...,
# control commands on AUX/ctl, its log in AUX/sim.log. Each start serves on a link of its
# own, AUX/link.N, and AUX/com1 (the program's COM1) is pointed at it once it serves; no
# start ever reuses a link that an earlier simulator left pointing at a freed terminal.
sim_start() {
  [ -p "$AUX/ctl" ] || mkfifo "$AUX/ctl"
  [ -f "$AUX/sim.out" ] && cat "$AUX/sim.out" >>"$AUX/sim.out.earlier"
  : >"$AUX/sim.out"
  local n=1
  while [ -e "$AUX/link.$n" ] || [ -L "$AUX/link.$n" ]; do n=$((n + 1)); done
  local link=$AUX/link.$n
  "$TK4SIM" --link "$link" --control "$AUX/ctl" --log "$AUX/sim.log" "${SIM_OPTIONS[@]}" "$@" \
    >"$AUX/sim.out" 2>&1 </dev/null &
  local pid=$! served i=0
  disown "$pid" 2>/dev/null
  echo "$pid" >"$AUX/sim.pid"
  echo "$pid" >>"$AUX/pids"
  # Served once the link points at the terminal this simulator announced.
  while :; do
    served=$(grep -m 1 "^/dev/" "$AUX/sim.out" 2>/dev/null)
    [ -n "$served" ] && [ "$(readlink "$link" 2>/dev/null)" = "$served" ] && break
    kill -0 "$pid" 2>/dev/null || fail "tk4sim did not start: $(tail -n 3 "$AUX/sim.out")"
    i=$((i + 1))
    [ "$i" -ge 50 ] && fail "tk4sim did not make its link"
    sleep 0.1
  done
  ln -sfn "link.$n" "$AUX/com1.new" && mv -T "$AUX/com1.new" "$AUX/com1" ||
    fail "could not point com1 at $link"
  note "tk4sim started, pid $pid, on $served via link.$n: $*"
}

sim_pid() { cat "$AUX/sim.pid"; }

# lines_over FILE N: FILE has more than N lines.
lines_over() { [ "$(wc -l <"$1")" -gt "$2" ]; }
# ended PID: the process is gone.
ended() { ! kill -0 "$1" 2>/dev/null; }

# sim_cmd COMMAND: one control command; fails unless tk4sim answers "ok".
sim_cmd() {
  local before
  kill -0 "$(sim_pid)" 2>/dev/null || fail "tk4sim is not running for «$1»"
  before=$(wc -l <"$AUX/sim.out")
  timeout 5 sh -c 'printf "%s\n" "$1" >"$2"' sim-cmd "$1" "$AUX/ctl" ||
    fail "tk4sim does not take control commands"
  poll 50 "" "tk4sim did not answer «$1»" lines_over "$AUX/sim.out" "$before"
  local reply
  reply=$(tail -n 1 "$AUX/sim.out")
  case $reply in
    ok*) note "tk4sim: $1 -> $reply" ;;
    *) fail "tk4sim refused «$1»: $reply" ;;
  esac
}

# sim_stop [SIGNAL]: ends the simulator and waits until it is gone. COM1 stops leading to
# its terminal first: a killed simulator leaves its own link behind, and the terminal
# number it frees may go to another scenario at once.
sim_stop() {
  local pid
  pid=$(sim_pid)
  rm -f "$AUX/com1"
  kill "-${1:-TERM}" "$pid" 2>/dev/null
  poll 50 "" "tk4sim $pid did not end" ended "$pid"
  note "tk4sim $pid stopped (${1:-TERM})"
}

# How many log lines of tk4sim match the fixed TEXT, e.g. "<- 'g'".
sim_count() { grep -cF -- "$1" "$AUX/sim.log" 2>/dev/null || true; }
# sim_logged TEXT N: tk4sim's log holds TEXT in N lines or more.
sim_logged() { [ "$(sim_count "$1")" -ge "$2" ]; }

# start_position K [SECONDS]: presses position key K and waits (20 s by default) until
# tk4sim has been asked for the measurement.
start_position() {
  local before
  before=$(sim_count "<- 'g'")
  key "F$1"
  poll $((${2:-20} * 10)) "" "position $1 did not start" sim_logged "<- 'g'" $((before + 1))
}

# sim_quiet_then CHECK [QUIET] [SECONDS]: waits until, for QUIET seconds on end, the
# simulator's log has stayed still and the shell command CHECK has held. (tk4sim logs a
# reply when it schedules it, so a still log alone does not say the reply has arrived;
# CHECK looks for it on the screen.)
sim_quiet_then() {
  local check=$1 quiet=${2:-0.8} secs=${3:-$E2E_WAIT}
  local need last now still=0 i=0
  need=$(awk -v q="$quiet" 'BEGIN { printf "%d", q * 10 + 0.5 }')
  last=$(wc -l <"$AUX/sim.log" 2>/dev/null || echo 0)
  while :; do
    sleep 0.1
    i=$((i + 1))
    now=$(wc -l <"$AUX/sim.log" 2>/dev/null || echo 0)
    if [ "$now" = "$last" ] && eval "$check"; then still=$((still + 1)); else still=0; fi
    last=$now
    [ "$still" -ge "$need" ] && return 0
    check_alive "the line to fall quiet"
    [ "$i" -ge $((secs * 10)) ] && fail "time-out after ${secs}s waiting for a quiet line and: $check"
  done
}

# ---- operator steps ---------------------------------------------------------------------

# The menu waits for a key: its prompt is up, the cycle's last exchange is over and the
# action line (row 23) has been written again.
menu_ready() {
  row 1 | grep -aqF -- " --> Select Function Key" &&
    row 23 | grep -aqE -- "--> (Check the set parameters|Execute Calibration)"
}
wait_menu() {
  sim_quiet_then menu_ready 0.8 "${1:-$E2E_WAIT}"
  note "menu ready"
}

# The first menu after start-up, where a specimen an earlier run left half measured is
# offered for resume first: answered with ANSWER (default n), then the menu.
resume_offered() {
  row 23 | grep -aqF -- "left unfinished [Y/N]"
}
wait_first_menu() {
  sim_quiet_then 'menu_ready || resume_offered' 0.8 "$E2E_WAIT"
  if resume_offered; then
    note "resume offered: $(row 23)"
    key "${1:-n}"
  fi
  wait_menu
}

# Start-up from the title screen to the menu. NAME is the data file's name; WAY the
# input-way key (F1 geological file, F2 manual, F3 non-oriented).
startup_title() {
  wait_for "--> Press any key to continue"
  key Enter
}
startup_new_configuration() {
  wait_for "--> Create new parameter file or Exit program [C/E] ?"
  key c
  answer "    Press any key to continue" ""
}
startup_files() {
  local name=$1
  answer "--> Enter Path of the Data file (drive:\\dir1\\dir2\\...) ?" ""
  answer "--> Enter name of data output file (max.8 chars) ?" "$name"
}
startup_input_way() {
  wait_for "--> Select way how to input data : ?"
  key "$1"
}
startup_summary() {
  wait_for "*** Data File           "
  wait_for "--> Press any key to continue"
  key Enter
}

# startup_existing NAME WAY: start-up of a folder that has a configuration already, to the
# menu.
startup_existing() {
  startup_title
  startup_files "$1"
  startup_input_way "$2"
  startup_summary
  wait_menu
}

# startup_new NAME: start-up of an empty folder to the menu: a new configuration, manual
# input and the settings it forces.
startup_new() {
  startup_title
  startup_new_configuration
  startup_files "$1"
  startup_input_way F2
  startup_summary
  forced_settings
  wait_menu
}

# start_calibrated NAME [SIM_OPTION...]: a calibrated configuration for the manual holder,
# tk4sim with SIM_OPTIONs, and the program started on them to the menu.
start_calibrated() {
  local name=$1
  shift
  write_config "$DIR/ZUZOR4.CFG" 2 0
  sim_start "$@"
  tarvo_start
  startup_existing "$name" F2
}

# The dialogues a new configuration forces before the menu waits: P1 and P3 (P2 and P4
# are legal at 0), the specimen volume and the calibration standard.
forced_settings() {
  answer " Enter orientation parameter P1 ?" 12
  answer " Enter orientation parameter P3 ?" 12
  answer " Enter specimen volume [ccm] ?" 10
  answer " Enter Calibration Standard Magnetization [A/m] ?" "$SIM_STD_M"
  answer " Enter Calibration Standard Volume [ccm]        ?" "$SIM_STD_V"
}

calibrate() {
  sim_cmd standard
  key F5
  wait_for " Save new values [Y/N] ?" 40
  expect " CAL:"
  key y
  wait_menu
}

# next_holder_prompt N: the semi-automatic holder asks for its next position after N
# measurements in all.
next_holder_prompt() {
  sim_logged "<- 'g'" "$1" && row 23 | grep -aqF " --> Set next Holder Position, press <CR> to continue"
}

# holder_correction HOLDER: F9 on the empty holder; the semi-automatic holder asks for the
# next position after each of its first two measurements.
holder_correction() {
  local before p
  sim_cmd empty
  before=$(sim_count "<- 'g'")
  key F9
  if [ "$1" = semiauto ]; then
    for p in 1 2; do
      poll 300 "the prompt for holder position $((p + 1))" \
        "time-out waiting for the prompt for holder position $((p + 1))" \
        next_holder_prompt $((before + p))
      key Enter
    done
  fi
  wait_row 23 "Save new values \[Y/N\] \?|Warning : New values are too high" 60
  key y
  wait_menu 30
}

# enter_specimen NAME NOTE ANGLES [FOLIATION [LINEATION]]: F1 and the specimen dialogue of
# a manual input run in tilt or full mode; an empty FOLIATION skips that question.
enter_specimen() {
  local name=$1 note=$2 angles=$3 fol=${4-} lin=${5-}
  key F1
  answer "Specimen name (max.10 chars) :" "$name"
  answer "Demagnet. note (max.8 chars) :" "$note"
  answer "*** Enter comma separated SPECIMEN ANGLES or <CR>" "$angles"
  if [ -n "$fol" ]; then
    answer "FOLIATION:" "$fol"
    [ -n "$lin" ] && answer "LINEATION: Trend, Plunge" "$lin"
  fi
  wait_for "Any changes [Y/N or <CR>] ?"
  key n
  routine_ready
}

# The measuring routine has its keys and the measuring-time exchange is over.
routine_ready() {
  sim_quiet_then "[ -n \"\$(label 1)\" ] && label 9 | grep -aq MTime" 0.5
  note "routine ready"
}

# measure_position K: presses position key K (a press the program did not take is made
# again) and waits until the position is stored and the keys are back.
measure_position() {
  local k=$1 before tries=0 i
  before=$(sim_count "<- 'g'")
  while :; do
    key "F$k"
    i=0
    while [ "$(sim_count "<- 'g'")" -le "$before" ] && [ "$i" -lt 30 ]; do
      check_alive "position $k to start"
      sleep 0.1
      i=$((i + 1))
    done
    [ "$(sim_count "<- 'g'")" -gt "$before" ] && break
    tries=$((tries + 1))
    [ "$tries" -ge 3 ] && fail "position key F$k does not start a measurement"
  done
  # The position is stored and the holder's last "Ok" is shown (row 2); it stays 0.7 s
  # before the keys come back.
  sim_quiet_then "position_done $k" 1.2 60
  note "position $k stored"
}

position_done() {
  screen | grep -aqE "^$1 +-?[0-9]+\.[0-9][0-9]" && row 2 | grep -aqE 'Ok *$'
}

# measure_manual_four: positions 1 to 4 of the manual holder, then Save is offered.
measure_manual_four() {
  local k
  for k in 1 2 3 4; do measure_position "$k"; done
  wait_label 8 Save
}

# measure_semiauto: positions 1 to 3 of the semi-automatic holder.
measure_semiauto() {
  local k
  for k in 1 2 3; do measure_position "$k"; done
  wait_label 8 Save
}

# measure_auto: " Start" runs the automatic holder's whole cycle.
measure_auto() {
  wait_label 1 Start
  key F1
  wait_label 8 Save 60
  wait_label 1 Start 10
}

save_result() {
  wait_label 8 Save
  key F8
  wait_menu
}

exit_program() {
  key F10
  wait_for "    --> Confirm Exit [Y/N] ? "
  key y
  local status
  status=$(wait_exit 10)
  [ "$status" = 0 ] || fail "the program ended with status $status"
  local left
  left=$(ls -A "$AUX/lock" 2>/dev/null)
  [ -z "$left" ] || fail "the program left its port lock behind: $left"
  # The last screen stays readable unless the program ran on the alternate screen.
  if [ "$(tmx show-options -gwv alternate-screen)" = off ]; then
    expect "      *** Program terminated"
  fi
}

# shows_any TEXT...: one of the TEXTs is on the screen; sets SEEN to the first of them.
shows_any() {
  local t
  for t in "$@"; do
    shows "$t" && { SEEN=$t; return 0; }
  done
  return 1
}

# wait_any SECONDS TEXT...: until one of the TEXTs is on the screen; sets SEEN to it.
wait_any() {
  local secs=$1
  shift
  await "$secs" "one of: $*" shows_any "$@"
  note "seen «$SEEN»"
}

# ---- files the program writes -----------------------------------------------------------

# config_value LINE FIELD: a value of ZUZOR4.CFG (fields split at blanks).
config_value() {
  LC_ALL=C awk -v l="$1" -v f="$2" 'NR == l { sub(/\r$/, ""); print $f }' "$DIR/ZUZOR4.CFG"
}

# near A B TOL: |A - B| <= TOL.
near() {
  awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'
}

check_near() {
  near "$2" "$3" "$4" || fail "$1 is $2, expected $3 within $4"
}

# The configuration file's form: thirteen lines of 74 characters, each ended by CR LF.
check_config_form() {
  local f=$DIR/ZUZOR4.CFG
  [ -f "$f" ] || fail "ZUZOR4.CFG is missing"
  LC_ALL=C awk 'BEGIN { RS = "\n" }
    { if (length($0) != 75 || substr($0, 75, 1) != "\r") bad = NR }
    END { if (NR != 13) bad = "count " NR; if (bad != "") { print bad; exit 1 } }' "$f" ||
    fail "ZUZOR4.CFG is not thirteen lines of 74 characters: $(od -c "$f" | head -n 5)"
}

# check_calibration [SPEED]: the gain and phase of the speed (high by default) are the
# simulator's.
check_calibration() {
  local line=8 gain=$SIM_GAIN_HIGH phase=$SIM_PHASE_HIGH
  if [ "${1:-high}" = low ]; then line=9 gain=$SIM_GAIN_LOW phase=$SIM_PHASE_LOW; fi
  check_near "the gain in ZUZOR4.CFG" "$(config_value $line 1)" "$gain" 0.02
  check_near "the phase in ZUZOR4.CFG" "$(config_value $line 2)" "$phase" 0.2
}

# check_holder_values manual|auto: the stored holder remanence is the simulator's, in A/m.
check_holder_values() {
  if [ "$1" = manual ]; then
    check_near "the standard holder's c1" "$(config_value 10 1)" "${SIM_HOLDER[0]}" 1e-6
    check_near "the standard holder's c2" "$(config_value 10 2)" "${SIM_HOLDER[1]}" 1e-6
  else
    local p
    for p in 1 2 3; do
      check_near "the holder's P$p c1" "$(config_value $((10 + p)) 1)" \
        "${SIM_AUTO_HOLDER[$((2 * p - 2))]}" 1e-6
      check_near "the holder's P$p c2" "$(config_value $((10 + p)) 2)" \
        "${SIM_AUTO_HOLDER[$((2 * p - 1))]}" 1e-6
    done
  fi
}

# Number of 82-byte records in the data file; fails when the file is not whole records.
record_count() {
  local f=$1 size
  [ -f "$f" ] || { echo 0; return; }
  size=$(stat -c %s "$f")
  [ $((size % 82)) -eq 0 ] || fail "$(basename "$f") is $size bytes, not whole 82-byte records"
  echo $((size / 82))
}

# check_records FILE: every record is 80 characters of text with a name, then CR LF.
check_records() {
  local why
  why=$(LC_ALL=C awk 'BEGIN { RS = "\n" }
    {
      if (length($0) != 81 || substr($0, 81, 1) != "\r") { print "record " NR " is torn"; exit }
      if (substr($0, 1, 10) ~ /^ *$/ || $0 ~ /[\001-\014\016-\037\177]/) {
        print "record " NR " is not text with a name"; exit
      }
    }' "$1")
  [ -z "$why" ] || fail "$(basename "$1"): $why"
}

# record_field FILE N OFFSET WIDTH: a field of record N (from 1), blanks trimmed.
record_field() {
  dd if="$1" bs=82 skip=$(($2 - 1)) count=1 2>/dev/null | cut -b "$(($3 + 1))-$(($3 + $4))" |
    sed 's/^ *//; s/ *$//'
}

# check_record_vector FILE N X Y Z: the record's mantissas times 10^E are the true vector
# (A/m) within 1 % of its modulus plus the record's rounding.
check_record_vector() {
  local f=$1 n=$2 x y z e
  x=$(record_field "$f" "$n" 18 6)
  y=$(record_field "$f" "$n" 24 6)
  z=$(record_field "$f" "$n" 30 6)
  e=$(record_field "$f" "$n" 36 4)
  awk -v x="$x" -v y="$y" -v z="$z" -v e="$e" -v tx="$3" -v ty="$4" -v tz="$5" '
    function abs(v) { return v < 0 ? -v : v }
    BEGIN {
      s = 10 ^ e; m = sqrt(tx * tx + ty * ty + tz * tz); tol = 0.006 * s + 0.01 * m
      ok = abs(x * s - tx) <= tol && abs(y * s - ty) <= tol && abs(z * s - tz) <= tol
      exit !ok
    }' || fail "record $n holds ($x, $y, $z) E$e, expected ($3, $4, $5) A/m"
}

# check_record_fields FILE N NAME NOTE "A1 A2 FA FD LT LP" "P1 P2 P3 P4"
check_record_fields() {
  local f=$1 n=$2
  [ "$(record_field "$f" "$n" 0 10)" = "$3" ] || fail "record $n is named «$(record_field "$f" "$n" 0 10)», not «$3»"
  [ "$(record_field "$f" "$n" 10 8)" = "$4" ] || fail "record $n has the note «$(record_field "$f" "$n" 10 8)», not «$4»"
  local got="" off
  for off in 40 44 48 52 56 60; do got="$got $(record_field "$f" "$n" $off 4)"; done
  [ "${got# }" = "$5" ] || fail "record $n has the angles «${got# }», not «$5»"
  got=""
  for off in 64 67 70 73; do got="$got $(record_field "$f" "$n" $off 3)"; done
  [ "${got# }" = "$6" ] || fail "record $n has the orientation parameters «${got# }», not «$6»"
}

# report_blocks FILE: prints each result block of the report on one line, lines joined by
# "|", with its completeness first: "complete|..." or "torn|...".
report_blocks() {
  LC_ALL=C awk -v sep="-------------------------------------------" '
    function flush() {
      if (n == 0) return
      # A whole block ends with the separator and two empty lines.
      ok = n >= 4 && line[n] == "" && line[n - 1] == "" && line[n - 2] == sep && has_mean
      out = ok ? "complete" : "torn"
      for (i = 1; i <= n; i++) out = out "|" line[i]
      print out
      n = 0; has_mean = 0
    }
    { sub(/\r$/, "") }
    $0 == "\001" { flush(); n = 1; line[1] = "^A"; next }
    n == 0 { print "stray|" $0; next }
    { line[++n] = $0; if ($0 ~ /^MEAN /) has_mean = 1 }
    END { flush() }' "$1"
}

# report_block FILE NAME: the block of specimen NAME, lines joined by "|".
report_block() {
  report_blocks "$1" | awk -F'|' -v name="$2" '{ split($3, w, " / "); if (w[1] == name) print }'
}

# Declination and inclination of a vector, rounded to whole degrees as the report writes.
dec_inc() {
  awk -v x="$1" -v y="$2" -v z="$3" 'BEGIN {
    pi = atan2(0, -1); d = atan2(y, x) * 180 / pi; if (d < 0) d += 360
    i = atan2(z, sqrt(x * x + y * y)) * 180 / pi
    printf "%d %d\n", (d >= 0 ? int(d + 0.5) : -int(-d + 0.5)), (i >= 0 ? int(i + 0.5) : -int(-i + 0.5))
  }'
}

# check_report_block REPORT NAME X Y Z DATAFILE N: the specimen's block is complete, its
# MEAN row holds the mantissas of record N of DATAFILE, its modulus is the true modulus
# (A/m) and its specimen-system direction is the true vector's within a degree.
check_report_block() {
  local f=$1 name=$2 tx=$3 ty=$4 tz=$5 data=$6 n=$7 block
  block=$(report_block "$f" "$name")
  [ -n "$block" ] || fail "the report has no block for $name"
  [ "$(printf '%s\n' "$block" | wc -l)" = 1 ] || fail "the report has more than one block for $name"
  case $block in complete*) ;; *) fail "the report block of $name is torn: $block" ;; esac
  local mean want modulus m spec
  mean=$(block_line "$block" '^MEAN ' | awk '{ print $2, $3, $4 }')
  want="$(record_field "$data" "$n" 18 6) $(record_field "$data" "$n" 24 6) $(record_field "$data" "$n" 30 6)"
  [ "$mean" = "$want" ] || fail "the MEAN row of $name is «$mean», its data record holds «$want»"
  modulus=$(block_line "$block" '^Modulus' | awk '{ print $2 }')
  m=$(awk -v x="$tx" -v y="$ty" -v z="$tz" 'BEGIN { print sqrt(x * x + y * y + z * z) }')
  awk -v a="$modulus" -v m="$m" 'BEGIN { d = a - m; if (d < 0) d = -d; exit !(a != "" && d <= 0.01 * m) }' ||
    fail "the modulus of $name is «$modulus», expected $m A/m"
  spec=$(block_line "$block" '^SPEC\. S\.' | awk '{ print $3, $4 }')
  check_direction "the specimen-system direction of $name" "$spec" "$(dec_inc "$tx" "$ty" "$tz")"
}

# block_line BLOCK REGEX: the block's first line matching REGEX.
block_line() { printf '%s\n' "$1" | tr '|' '\n' | grep -a -m 1 -E -- "$2"; }

# check_direction WHAT "DEC INC" "DEC INC": within a degree (declination modulo 360).
check_direction() {
  awk -v got="$2" -v want="$3" 'BEGIN {
    if (split(got, g, " ") != 2 || split(want, w, " ") != 2) exit 1
    d = g[1] - w[1]; while (d > 180) d -= 360; while (d < -180) d += 360
    if (d < 0) d = -d; i = g[2] - w[2]; if (i < 0) i = -i
    exit !(d <= 1 && i <= 1)
  }' || fail "$1 is «$2», expected «$3»"
}

# write_config FILE HOLDER P4: a calibrated configuration for the simulator's defaults:
# P = 12 0 12 P4, volume 10, the simulator's standard, gains, phases and holder values.
write_config() {
  local f=$1 holder=$2 p4=$3
  fmt_e() { awk -v v="$1" 'BEGIN { s = sprintf("%.5E", v); if (v >= 0) s = " " s; printf "%s", s }'; }
  pair() { printf ' %s %s' "$(fmt_e "$1")" "$(fmt_e "$2")"; }
  {
    printf '%-29s%-45s\r\n' "  1" "Serial Communication Port Number [ 1 / 2 ]"
    printf '%-29s%-45s\r\n' "$(printf '%3d  %3d  %3d  %3d' 12 0 12 "$p4")" "Orientation Parameters"
    printf '%-29s%-45s\r\n' " 10.00" "Specimen Volume"
    printf '%-29s%-45s\r\n' "$(printf '%6.2f  %6.2f' "$SIM_STD_M" "$SIM_STD_V")" \
      "Calibration Standard Magnetization and Volume"
    printf '%-29s%-45s\r\n' "$(printf '%3d' "$holder")" "Holder Type: 0-Auto  1-SemiAuto  2-Manual"
    printf '%-29s%-45s\r\n' "  0" "Specimen Type: 0-Cylinder  1-Cube"
    printf '%-29s%-45s\r\n' "  0" "Speed of Rotation: 0-High  1-Low"
    printf '%-29s%-45s\r\n' "$(pair "$SIM_GAIN_HIGH" "$SIM_PHASE_HIGH")" "Gain and Phase for High Speed"
    printf '%-29s%-45s\r\n' "$(pair "$SIM_GAIN_LOW" "$SIM_PHASE_LOW")" "Gain and Phase for Low Speed"
    printf '%-29s%-45s\r\n' "$(pair "${SIM_HOLDER[0]}" "${SIM_HOLDER[1]}")" "Standard Holder Remanent Values"
    printf '%-29s%-45s\r\n' "$(pair "${SIM_AUTO_HOLDER[0]}" "${SIM_AUTO_HOLDER[1]}")" "Auto Holder Remanent Values - P1"
    printf '%-29s%-45s\r\n' "$(pair "${SIM_AUTO_HOLDER[2]}" "${SIM_AUTO_HOLDER[3]}")" "Auto Holder Remanent Values - P2"
    printf '%-29s%-45s\r\n' "$(pair "${SIM_AUTO_HOLDER[4]}" "${SIM_AUTO_HOLDER[5]}")" "Auto Holder Remanent Values - P3"
  } >"$f"
}
