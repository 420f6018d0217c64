#!/usr/bin/env bash
# End-to-end runs: the real tarvo in a real terminal (tmux, 80 x 25, no status line),
# talking to tk4sim over a pseudo-terminal. Each scenario starts in a fresh folder, drives
# the program by keys, reads the screen back as text and checks the files it wrote against
# the simulated instrument's true values.
#
# Usage: e2e/run.sh BUILD_DIR [SCENARIO...]
#   BUILD_DIR holds tarvo and tk4sim; SCENARIO names (see the list at the end) pick some.
#   E2E_JOBS scenarios run at a time (default 3), each with its own tmux server, tk4sim
#   and folders; E2E_KEEP=1 keeps the folders of passed scenarios too; E2E_KILLS sets the
#   number of kills of the durability run (default 12).
set -uo pipefail
# The harness reads files and screens byte by byte.
export LC_ALL=C
# The runs make tmux servers of their own, also when started from inside a tmux session.
unset TMUX

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: e2e/run.sh BUILD_DIR [SCENARIO...]}
shift

# shellcheck source=e2e/lib.sh
source "$here/lib.sh"
use_build e2e "$build"

# needs TEXT FEATURE: skips the scenario when the program has no screen text of the feature.
needs() {
  grep -aqF -- "$1" "$TARVO" || skip "$2 has not landed in this build (no «$1» in tarvo)"
}

specimen_cmd() { echo "specimen $1 $2 $3"; }

# ---- scenarios --------------------------------------------------------------------------

# Position 3 has been measured a second time: seven measurements in all.
measured_again() { sim_logged "<- 'g'" 7 && position_done 3; }

# (n) A specimen whose third position wobbles, with automatic re-measure switched on in
# TARVO.QCF: the line names position 3, the operator confirms, position 3 alone is measured
# again, and `tarvo journal --specimen` lists both of its tries, the first rejected.
scenario_noisy_remeasure() {
  needs "<CR> measure again, <N> no" "automatic re-measure"
  printf 'auto_remeasure = 1\n' >"$DIR/TARVO.QCF"
  sim_start --time-scale 0.02
  tarvo_start
  startup_new RUN1
  calibrate
  holder_correction manual
  sim_cmd "$(specimen_cmd "${SIM_SPECIMEN[@]}")"
  enter_specimen S1 NRM 120,30 30,40
  sim_cmd "wobble 3 30"
  local k
  for k in 1 2 3; do measure_position "$k"; done
  key F4
  wait_for "<CR> measure again, <N> no"
  expect "*** Position 3 departs"
  expect "*** Position 3 is measured"
  expect "--> Place it at position 3"
  sim_cmd "position 3"  # the operator turns the specimen back to position 3
  key Enter
  poll 300 "position 3 to be measured again" "position 3 was not measured again" measured_again
  save_result
  reject "departs"
  exit_program

  [ "$(record_count "$DIR/RUN1.TK4")" = 1 ] || fail "RUN1.TK4 holds $(record_count "$DIR/RUN1.TK4") records"
  check_record_vector "$DIR/RUN1.TK4" 1 "${SIM_SPECIMEN[@]}"
  local listing
  listing=$(cd "$DIR" && "$TARVO" journal --specimen S1) || fail "tarvo journal --specimen S1 failed"
  note "$listing"
  [ "$(grep -c "try pos" <<<"$listing")" = 5 ] || fail "the journal lists $(grep -c "try pos" <<<"$listing") tries"
  grep -q "try pos 3 #1 rejected .*position departs" <<<"$listing" || fail "the first try of position 3 is not rejected"
  grep -q "try pos 3 #2 used" <<<"$listing" || fail "the second try of position 3 is not used"
}

# (a) An empty folder to a calibrated instrument on the manual holder, then a specimen of
# four positions saved and the program ended from the menu.
scenario_manual() {
  needs "  *** CALIBRATION IS RUNNING " "calibration"
  needs "   *** CORRECTION IS RUNNING " "holder correction"
  sim_start --time-scale 0.02
  tarvo_start
  startup_title
  startup_new_configuration
  [ -f "$DIR/ZUZOR4.CFG" ] || fail "the new configuration was not written"
  startup_files RUN1
  startup_input_way F2
  startup_summary
  forced_settings
  wait_menu
  expect " --> Execute Calibration"
  [ -z "$(label 1)" ] || fail "F1 is offered before a calibration: «$(label 1)»"
  calibrate
  check_calibration high
  expect " --> Check the set parameters"
  holder_correction manual
  check_holder_values manual
  sim_cmd "$(specimen_cmd "${SIM_SPECIMEN[@]}")"
  enter_specimen S1 NRM 120,30 30,40
  measure_manual_four
  expect "Mean "
  expect "SPEC.S. (Dec,Inc)"
  save_result
  exit_program

  check_config_form
  check_calibration high
  check_holder_values manual
  [ "$(config_value 2 1) $(config_value 2 2) $(config_value 2 3) $(config_value 2 4)" = "12 0 12 0" ] ||
    fail "ZUZOR4.CFG holds the orientation parameters «$(sed -n 2p "$DIR/ZUZOR4.CFG")»"
  [ "$(record_count "$DIR/RUN1.TK4")" = 1 ] || fail "RUN1.TK4 holds $(record_count "$DIR/RUN1.TK4") records"
  check_records "$DIR/RUN1.TK4"
  check_record_fields "$DIR/RUN1.TK4" 1 S1 NRM "120 30 30 40 0 0" "12 0 12 0"
  check_record_vector "$DIR/RUN1.TK4" 1 "${SIM_SPECIMEN[@]}"
  check_report_block "$DIR/RUN1.TXT" S1 "${SIM_SPECIMEN[@]}" "$DIR/RUN1.TK4" 1
}

# Calibration and holder correction on the automatic or semi-automatic holder, chosen
# with F7 from the manual holder of a new configuration.
calibrated_on_holder() {
  local holder=$1
  sim_start --time-scale 0.02 --holder auto
  tarvo_start
  startup_new RUN1
  # F7 goes Manual -> Auto -> SemiAuto; each asks for the specimen type (F7 cylinder).
  key F7
  wait_for " *** Auto Holder is selected"
  wait_label 7 Cyl
  key F7
  wait_menu 30
  expect " *** TK-4A READY"
  if [ "$holder" = semiauto ]; then
    key F7
    wait_for " *** SemiAuto Holder is selected"
    wait_label 7 Cyl
    key F7
    wait_menu
    sim_cmd "holder semiauto cylinder"
  fi
  calibrate
  check_calibration high
  holder_correction "$holder"
  check_holder_values auto
}

# (b) The automatic holder: calibration, holder correction and one full cycle.
scenario_auto() {
  needs "   *** CORRECTION IS RUNNING " "holder correction"
  calibrated_on_holder auto
  sim_cmd "$(specimen_cmd "${SIM_SPECIMEN[@]}")"
  enter_specimen A1 NRM 120,30 30,40
  local from sequence
  from=$(wc -l <"$AUX/sim.log")
  measure_auto
  # Rest and init, then for each of the three positions: measure, main, work, next, rest.
  sequence=$(tail -n +"$((from + 1))" "$AUX/sim.log" | awk '$2 == "<-" { printf "%s", $3 }' | tr -d "'")
  [ "$sequence" = "rygiwtrgiwtrgiwtr" ] || fail "the automatic cycle sent «$sequence»"
  save_result
  expect " *** TK-4A READY"
  exit_program
  check_config_form
  [ "$(config_value 5 1)" = 0 ] || fail "ZUZOR4.CFG holds holder type $(config_value 5 1), not 0"
  [ "$(record_count "$DIR/RUN1.TK4")" = 1 ] || fail "RUN1.TK4 holds $(record_count "$DIR/RUN1.TK4") records"
  check_records "$DIR/RUN1.TK4"
  check_record_vector "$DIR/RUN1.TK4" 1 "${SIM_SPECIMEN[@]}"
  check_report_block "$DIR/RUN1.TXT" A1 "${SIM_SPECIMEN[@]}" "$DIR/RUN1.TK4" 1
}

# (b) The semi-automatic holder: the operator places each position.
scenario_semiauto() {
  needs "   *** CORRECTION IS RUNNING " "holder correction"
  calibrated_on_holder semiauto
  sim_cmd "$(specimen_cmd "${SIM_SPECIMEN[@]}")"
  enter_specimen B1 NRM 120,30 30,40
  measure_semiauto
  save_result
  exit_program
  [ "$(config_value 5 1)" = 1 ] || fail "ZUZOR4.CFG holds holder type $(config_value 5 1), not 1"
  [ "$(record_count "$DIR/RUN1.TK4")" = 1 ] || fail "RUN1.TK4 holds $(record_count "$DIR/RUN1.TK4") records"
  check_record_vector "$DIR/RUN1.TK4" 1 "${SIM_SPECIMEN[@]}"
  check_report_block "$DIR/RUN1.TXT" B1 "${SIM_SPECIMEN[@]}" "$DIR/RUN1.TK4" 1
}

# (c) Repeat mode on the manual holder: ten repetitions per position, the last three
# averaged; an Esc ends the series of position 2 early.
scenario_repeat() {
  needs "   *** Repetition terminated" "repeat mode"
  start_calibrated REP --time-scale 0.05 --noise 0.0001 --seed 7
  enter_specimen R1 AF10 200,45 10,20
  wait_label 8 Rep
  key F8
  wait_for "Repeat mode"
  local g before
  measure_position 1
  [ "$(sim_count "<- 'x'")" = 1 ] || fail "the tenth repetition was not announced with x"
  expect "10. P1"
  # Position 2: Esc after two repetitions ends the series; the position is still stored.
  before=$(sim_count "-> GR")
  key F2
  poll 100 "" "position 2 did not repeat" sim_logged "-> GR" $((before + 2))
  key Escape
  wait_for "   *** Repetition terminated"
  sim_quiet_then "screen | grep -aqE '^2 +-?[0-9]+\\.[0-9][0-9]'" 1.2 30
  [ "$(sim_count "<- 'x'")" = 2 ] || fail "Esc during the repetition did not send x"
  measure_position 3
  measure_position 4
  wait_label 8 Save
  save_result
  exit_program
  check_records "$DIR/REP.TK4"
  check_record_fields "$DIR/REP.TK4" 1 R1 AF10 "200 45 10 20 0 0" "12 0 12 0"
  check_record_vector "$DIR/REP.TK4" 1 "${SIM_SPECIMEN[@]}"
  check_report_block "$DIR/REP.TXT" R1 "${SIM_SPECIMEN[@]}" "$DIR/REP.TK4" 1
}

# Two specimens at NRM, AF10 and AF20 on the simulated instrument, then the folder's journal
# exported as a MagIC contribution that the validator passes with the sites' facts given, and
# the data file checked: PmagPy misreads the AF notes.
scenario_magic_export() {
  needs "Usage: tarvo export magic OUTDIR" "tarvo export magic"
  start_calibrated MAG --time-scale 0.05
  local name note
  for name in QB01A QB02A; do
    for note in NRM AF10 AF20; do
      sim_cmd "rock $name $note"
      enter_specimen "$name" "$note" 120,30 30,40
      measure_manual_four
      save_result
    done
  done
  exit_program
  [ "$(record_count "$DIR/MAG.TK4")" = 6 ] || fail "MAG.TK4 holds $(record_count "$DIR/MAG.TK4") records"

  printf '%s\n' "site,location,location_type,lat,lon,geologic_classes,geologic_types,lithologies,age,age_sigma,age_unit" \
    "MAG,Quarry,Outcrop,45.25,12.5,Igneous,Lava Flow,Basalt,12,1,Ma" >"$AUX/sites.csv"
  local out status
  out=$(cd "$DIR" && "$TARVO" export magic out --sites "$AUX/sites.csv" 2>&1)
  status=$?
  [ "$status" = 0 ] || fail "tarvo export magic ended with $status: $out"
  local t
  for t in contribution locations sites samples specimens measurements upload; do
    [ -s "$DIR/out/$t.txt" ] || fail "the export wrote no $t.txt"
  done
  [ "$(grep -c 'LT-AF-Z' "$DIR/out/measurements.txt")" = 4 ] || fail "measurements.txt: $(cat "$DIR/out/measurements.txt")"
  out=$(cd "$DIR" && "$TARVO" check --magic out 2>&1)
  status=$?
  [ "$status" = 0 ] || fail "tarvo check --magic out found: $out"
  note "the contribution passes: $out"
  out=$(cd "$DIR" && "$TARVO" check MAG.TK4 2>&1)
  status=$?
  [ "$status" = 1 ] || fail "tarvo check MAG.TK4 ended with $status: $out"
  grep -q 'PmagPy' <<<"$out" || fail "tarvo check names no reader: $out"
  grep -qi 'F10' <<<"$out" || fail "tarvo check does not say how AF10 is misread: $out"
}

# A geological file of 64-byte records: the header with P1..P4, then one record per key.
write_geological_file() {
  local f=$1
  {
    printf '%-50s%3d%3d%3d%3d\r\n' "E2E FIELD DATA" 12 0 12 90
    printf '%-12s%4d%4d%-2s%4d%4d%4d%4d%-2s%4d%4d%4d%4d%-6s\r\n' XX 10 10 "" 0 0 0 0 "" 0 0 0 0 ""
    printf '%-12s%4d%4d%-2s%4d%4d%4d%4d%-2s%4d%4d%4d%4d%-6s\r\n' S7 120 30 BF 30 40 200 20 "" 0 0 0 0 ""
  } >"$f"
}

# (d) Orientation data from a geological file: its parameters override the configuration
# after the warning, a found specimen takes its angles from the file, and a specimen not in
# the file is asked for by hand. The specimen is the worked example's vector, whose
# directions in every system are known.
scenario_geological() {
  needs "*** Selection of the geological file " "the geological file"
  write_config "$DIR/ZUZOR4.CFG" 2 0
  write_geological_file "$DIR/GEO.GED"
  sim_start --time-scale 0.02
  tarvo_start
  startup_title
  startup_files GEOR
  startup_input_way F1
  answer "--> Enter name of .GED data file (max.8 chars) ?" GEO
  wait_for "### Orientation parameters in Geological file and"
  wait_for "--> Confirm or Exit the program [C/E] ?"
  key c
  wait_for "*** Geological File     "
  startup_summary
  wait_menu
  [ "$(config_value 2 4)" = 90 ] || fail "the file's P4 did not reach ZUZOR4.CFG: $(sed -n 2p "$DIR/ZUZOR4.CFG")"
  [ -z "$(label 3)" ] || fail "F3 is offered with a geological file: «$(label 3)»"

  local v=(0.01 0.005 -0.0025)
  sim_cmd "$(specimen_cmd "${v[@]}")"
  key F1
  answer "Specimen name (max.10 chars) :" S7A
  answer "Demagnet. note (max.8 chars) :" NRM
  wait_for "*** Record found :"
  expect "TECTONIC ANGLES    30   40  200   20"
  answer "--> Press any key to continue" ""
  routine_ready
  measure_manual_four
  expect "FULL Corr."
  save_result

  sim_cmd "$(specimen_cmd "${SIM_SPECIMEN[@]}")"
  key F1
  answer "Specimen name (max.10 chars) :" Q1
  # An empty note keeps the one before.
  answer "Demagnet. note (max.8 chars) :" ""
  wait_for "### Record not found"
  answer "*** Enter comma separated SPECIMEN ANGLES or <CR>" 90,10
  answer "FOLIATION:" 0,0
  wait_for "Any changes [Y/N or <CR>] ?"
  key n
  routine_ready
  measure_manual_four
  save_result
  exit_program

  [ "$(record_count "$DIR/GEOR.TK4")" = 2 ] || fail "GEOR.TK4 holds $(record_count "$DIR/GEOR.TK4") records"
  check_records "$DIR/GEOR.TK4"
  check_record_fields "$DIR/GEOR.TK4" 1 S7A NRM "120 30 30 40 200 20" "12 0 12 90"
  check_record_vector "$DIR/GEOR.TK4" 1 "${v[@]}"
  check_report_block "$DIR/GEOR.TXT" S7A "${v[@]}" "$DIR/GEOR.TK4" 1
  local block
  block=$(report_block "$DIR/GEOR.TXT" S7A)
  check_direction "the geographic direction" "$(block_line "$block" '^GEOGR\.S\.' | awk '{ print $2, $3 }')" "154 -39"
  check_direction "the tilt-corrected direction" "$(block_line "$block" '^TILT Corr\.' | awk '{ print $3, $4 }')" "198 -64"
  check_direction "the fully corrected direction" "$(block_line "$block" '^FULL Corr\.' | awk '{ print $3, $4 }')" "208 -64"
  check_record_fields "$DIR/GEOR.TK4" 2 Q1 NRM "90 10 0 0 0 0" "12 0 12 90"
  check_report_block "$DIR/GEOR.TXT" Q1 "${SIM_SPECIMEN[@]}" "$DIR/GEOR.TK4" 2
}

# Nothing of a measurement that did not finish is in the files.
check_nothing_saved() {
  [ "$(record_count "$DIR/$1.TK4")" = 0 ] || fail "$1.TK4 holds a record of a measurement that failed"
  [ -z "$(report_blocks "$DIR/$1.TXT" 2>/dev/null)" ] || fail "$1.TXT holds a block of a measurement that failed"
}

kill_routine() {
  key F10
  wait_for "    --> Confirm Kill [Y/N] ? "
  key y
  wait_menu
}

# measure_after_kill NAME SPECIMEN: after the routine is killed, SPECIMEN measures at NRM
# and is saved as the one record of NAME.TK4.
measure_after_kill() {
  kill_routine
  enter_specimen "$2" NRM 120,30 30,40
  measure_manual_four
  save_result
  [ "$(record_count "$DIR/$1.TK4")" = 1 ] || fail "$1.TK4 holds $(record_count "$DIR/$1.TK4") records"
  check_record_fields "$DIR/$1.TK4" 1 "$2" NRM "120 30 30 40 0 0" "12 0 12 0"
  check_record_vector "$DIR/$1.TK4" 1 "${SIM_SPECIMEN[@]}"
}

# (e) No reply to a measurement: the time-out is reported, nothing is saved, and after
# the routine is killed the next specimen measures and saves.
scenario_no_reply() {
  start_calibrated NOREP --time-scale 0.02
  enter_specimen N1 NRM 120,30 30,40
  measure_position 1
  sim_cmd "fault no-reply"
  key F2
  # The measurement time-out at high speed, Normal time, is 25.1 s.
  wait_for "     ### No message received" 40
  sim_quiet_then "true" 1
  check_nothing_saved NOREP
  measure_after_kill NOREP N2
  exit_program
}

# (e) The instrument goes away in the middle of a measurement (tk4sim killed): the program
# stays up and says so, nothing is saved, and once tk4sim serves the same link again the
# next measurement works without restarting the program.
scenario_sim_killed() {
  start_calibrated GONE --time-scale 0.3
  enter_specimen K1 NRM 120,30 30,40
  start_position 1
  sim_stop KILL
  # The line is gone: the program says so in the instrument corner and stays up.
  wait_row 1 "### No message received" 20
  note "instrument corner: $(row 1 | cut -c 52-)"
  sleep 1
  check_alive "the program to stay up"
  check_nothing_saved GONE
  sim_start --time-scale 0.02
  sim_cmd "$(specimen_cmd "${SIM_SPECIMEN[@]}")"
  measure_after_kill GONE K2
  exit_program
}

# (f) The command line: --version, --help, an unknown option and no terminal.
scenario_command_line() {
  local out status
  out=$("$TARVO" --version 2>&1)
  status=$?
  [ "$status" = 0 ] || fail "--version ended with $status"
  [ "$out" = "TARVO ver. 1.7" ] || fail "--version printed «$out»"
  "$TARVO" --help >"$AUX/help.out" 2>&1 || fail "--help ended with $?"
  grep -aq -- "--com1" "$AUX/help.out" || fail "--help does not name --com1"
  (cd "$DIR" && "$TARVO" --no-such-option --com1 "$AUX/none" --com2 "$AUX/none" \
    >"$AUX/unknown.out" 2>&1 </dev/null)
  status=$?
  [ "$status" = 2 ] || fail "an unknown option ended with $status, not 2"
  grep -aq "usage" "$AUX/unknown.out" || fail "an unknown option printed no usage: $(cat "$AUX/unknown.out")"
  (cd "$DIR" && timeout 10 "$TARVO" --com1 "$AUX/none" --com2 "$AUX/none" \
    >"$AUX/noterm.out" 2>&1 </dev/null)
  status=$?
  [ "$status" = 2 ] || fail "a run without a terminal ended with $status, not 2"
  [ -s "$AUX/noterm.out" ] || fail "a run without a terminal said nothing"
  [ -z "$(ls -A "$DIR")" ] || fail "a run without a terminal left files: $(ls -A "$DIR")"
}

# holds_lock PID: the folder's lock names PID.
holds_lock() { [ "$(cat "$DIR/TARVO.LCK" 2>/dev/null)" = "$1" ]; }
# gone_or_zombie PID: the process has ended; tmux may take a while to reap its pane's.
gone_or_zombie() { ! ps -o stat= -p "$1" | grep -v Z >/dev/null; }

# (h) A second program in a folder another holds, and a folder whose lock cannot be taken:
# each start is refused with a non-zero status and its reason stays on the terminal after
# the alternate screen is left.
scenario_refused_start() {
  write_tmux_conf on
  write_config "$DIR/ZUZOR4.CFG" 2 0
  sim_start
  tmx new-session -d -s first -x 80 -y 25 -c "$DIR" \
    "exec env $E2E_ENV TARVO_LOCK_DIR='$AUX/lock' '$TARVO' --com1 '$AUX/com1' --com2 '$AUX/no-com2'"
  local first status
  first=$(tmx display -p -t first '#{pane_pid}')
  echo "$first" >>"$AUX/pids"
  poll $((E2E_WAIT * 10)) "" "the first program did not take the folder lock" holds_lock "$first"
  tarvo_start
  status=$(wait_exit 10)
  [ "$status" = 1 ] || fail "the second program ended with status $status, not 1"
  expect "tarvo: The instrument of this folder is in use by process $first"
  check_terminal_restored
  kill -TERM "$first"
  poll $((E2E_WAIT * 10)) "" "the first program did not end within ${E2E_WAIT}s" gone_or_zombie "$first"

  rm -f "$DIR/TARVO.LCK" "$DIR"/TARVO.JNL*
  ln -s "$AUX/elsewhere" "$DIR/TARVO.LCK"
  tarvo_start
  status=$(wait_exit 10)
  [ "$status" = 1 ] || fail "a folder with a linked lock file ended with status $status, not 1"
  expect "tarvo: $DIR/TARVO.LCK is a symbolic link"
  [ ! -e "$AUX/elsewhere" ] || fail "the lock was taken through the link"
  [ ! -e "$DIR/TARVO.JNL" ] || fail "a refused start opened the journal"
  check_terminal_restored
}

# The terminal is as it was before the program: the same line modes, the normal screen,
# a visible cursor.
check_terminal_restored() {
  [ -s "$AUX/stty.before" ] && [ -s "$AUX/stty.after" ] || fail "the terminal modes were not recorded"
  cmp -s "$AUX/stty.before" "$AUX/stty.after" ||
    fail "the terminal modes differ after the program: $(cat "$AUX/stty.before") / $(cat "$AUX/stty.after")"
  [ "$(tmx display -p -t e2e '#{alternate_on}')" = 0 ] || fail "the alternate screen was not left"
  [ "$(tmx display -p -t e2e '#{cursor_flag}')" = 1 ] || fail "the cursor was left hidden"
}

# After an end by signal the folder starts again: the configuration loads (no "missing or
# damaged"), the data file is offered for appending and the menu comes up.
check_restarts() {
  local name=$1
  tarvo_start
  startup_title
  answer "--> Enter Path of the Data file (drive:\\dir1\\dir2\\...) ?" ""
  reject "ZUZOR4.CFG is missing or damaged"
  answer "--> Enter name of data output file (max.8 chars) ?" "$name"
  wait_for "--> Append to File :"
  key y
  startup_input_way F2
  startup_summary
  wait_menu
}

# ended_by_signal SIGNAL WHEN: SIGNAL ends the program with status 0, the terminal put back
# and the files whole, G1's record and report block still the only ones (WHEN closes the
# record count's message).
ended_by_signal() {
  local status
  kill "-$1" "$(tarvo_pid)"
  status=$(wait_exit 5)
  [ "$status" = 0 ] || fail "SIG$1 ended the program with status $status"
  check_terminal_restored
  check_config_form
  [ "$(record_count "$DIR/SIG.TK4")" = 1 ] || fail "SIG.TK4 holds $(record_count "$DIR/SIG.TK4") records$2"
  check_report_block "$DIR/SIG.TXT" G1 "${SIM_SPECIMEN[@]}" "$DIR/SIG.TK4" 1
}

# (g) SIGTERM at the menu and SIGHUP in a measurement wait: the program ends at once with
# its files closed and the terminal put back; the folder starts again. A window smaller
# than 80 x 25 shows the notice, and the program carries on once it is resized.
scenario_signals() {
  needs "Terminal too small:" "the small-window notice"
  write_tmux_conf on
  start_calibrated SIG --time-scale 0.02
  enter_specimen G1 NRM 120,30 30,40
  measure_manual_four
  save_result

  # A smaller window in the middle of a dialogue, then the dialogue goes on.
  key F4
  wait_for " Enter specimen volume [ccm] ?"
  tmx resize-window -t e2e -x 70 -y 20
  wait_for "Terminal too small:"
  tmx resize-window -t e2e -x 80 -y 25
  wait_for " Enter specimen volume [ccm] ?"
  expect "Calibration constants"
  type_line 10
  wait_menu

  ended_by_signal TERM ""

  # SIGHUP while the program waits for a measurement that will not come.
  check_restarts SIG
  enter_specimen G2 NRM 120,30 30,40
  measure_position 1
  sim_cmd "fault no-reply"
  start_position 2
  sleep 1
  ended_by_signal HUP " after SIGHUP"
  check_restarts SIG
  exit_program
}

# The files after an end at any moment: whole records, whole report blocks that belong to
# records and agree with them, a configuration of thirteen whole lines, and every result
# the operator saw saved (the menu came back after Save) in both files.
check_durable_files() {
  local name=$1 n blocks
  check_config_form
  n=$(record_count "$DIR/$name.TK4")
  [ "$n" -ge "$DURABLE_RECORDS" ] || fail "$name.TK4 went from $DURABLE_RECORDS to $n records"
  DURABLE_RECORDS=$n
  [ "$n" -gt 0 ] && check_records "$DIR/$name.TK4"
  [ -f "$DIR/$name.TXT" ] || return 0
  blocks=$(report_blocks "$DIR/$name.TXT")
  printf '%s\n' "$blocks" | grep -aq '^torn' &&
    fail "$name.TXT holds a torn block: $(printf '%s\n' "$blocks" | grep -a '^torn' | head -n 1)"
  printf '%s\n' "$blocks" | grep -aq '^stray' && fail "$name.TXT holds lines outside any block"
  local k=0 r=1 bname mean
  while IFS= read -r b; do
    [ -n "$b" ] || continue
    k=$((k + 1))
    bname=$(printf '%s\n' "$b" | awk -F'|' '{ split($3, w, " / "); print w[1] }')
    # Blocks follow their records in order; a record may lack its block (an end between
    # the two writes), a block never lacks its record.
    while [ "$r" -le "$n" ] && [ "$(record_field "$DIR/$name.TK4" "$r" 0 10)" != "$bname" ]; do r=$((r + 1)); done
    [ "$r" -le "$n" ] || fail "report block $k ($bname) has no data record"
    mean=$(block_line "$b" '^MEAN ' | awk '{ print $2, $3, $4 }')
    [ "$mean" = "$(record_field "$DIR/$name.TK4" "$r" 18 6) $(record_field "$DIR/$name.TK4" "$r" 24 6) $(record_field "$DIR/$name.TK4" "$r" 30 6)" ] ||
      fail "report block $k ($bname) disagrees with record $r"
    r=$((r + 1))
  done <<<"$blocks"
  local saved
  if [ -f "$AUX/saved" ]; then
    while read -r saved; do
      [ -n "$(report_block "$DIR/$name.TXT" "$saved")" ] || fail "$saved was saved but has no report block"
      local j found=no
      for j in $(seq 1 "$n"); do
        [ "$(record_field "$DIR/$name.TK4" "$j" 0 10)" = "$saved" ] && found=yes
      done
      [ "$found" = yes ] || fail "$saved was saved but has no data record"
    done <"$AUX/saved"
  fi
  note "files whole: $n records, $k report blocks"
}

# durable_operator NAME PLAN: one operator session: start-up, then specimen after
# specimen of two positions, each after a change of the specimen volume (which saves the
# configuration). PLAN says when the operator kills the program itself: "save SECONDS"
# that long after pressing Save, "config SECONDS" after answering the volume; "none"
# leaves it to the runner. The subshell ends with status 99 once the program is gone.
durable_operator() {
  local name=$1 plan=$2 at=${3:-0} i serial
  E2E_DEATH_EXIT=99
  startup_title
  wait_any 15 "--> Enter Path of the Data file" "ZUZOR4.CFG is missing or damaged" "cut short: "
  if [ "$SEEN" = "cut short: " ]; then
    # A Save the kill cut short is settled from the journal before anything is asked.
    note "recovered: $(screen | grep -a 'cut short: ' | head -n 1)"
    wait_for "--> Press any key to continue"
    key Enter
    wait_any 15 "--> Enter Path of the Data file" "ZUZOR4.CFG is missing or damaged"
  fi
  [ "$SEEN" = "--> Enter Path of the Data file" ] || fail "ZUZOR4.CFG does not load after a kill"
  type_line ""
  answer "--> Enter name of data output file (max.8 chars) ?" "$name"
  # An existing file is offered for appending, unless the end came before its first
  # record; a report still empty then asks whether to go on.
  wait_any 15 "--> Append to File :" "--> Select way how to input data"
  if [ "$SEEN" = "--> Append to File :" ]; then
    key y
    wait_any 15 "--> Continue or Exit program [C/E] ?" "--> Select way how to input data"
    [ "$SEEN" = "--> Continue or Exit program [C/E] ?" ] && key c
  fi
  startup_input_way F2
  startup_summary
  # A kill during a measurement leaves its specimen to be resumed; this operator declines.
  wait_first_menu n
  for i in $(seq 1 1000); do
    key F4
    answer " Enter specimen volume [ccm] ?" 10
    if [ "$plan" = config ]; then
      sleep "$at"
      kill -KILL "$(tarvo_pid)"
    fi
    wait_menu
    serial=$(($(cat "$AUX/serial") + 1))
    echo "$serial" >"$AUX/serial"
    enter_specimen "D$serial" "K$i" 120,30 30,40
    # LMP twice: four positions, six, then two.
    key F7
    wait_label 5 P5
    key F7
    wait_label 3 ""
    measure_position 1
    measure_position 2
    wait_label 8 Save
    key F8
    if [ "$plan" = save ]; then
      sleep "$at"
      kill -KILL "$(tarvo_pid)"
    fi
    wait_menu
    echo "D$serial" >>"$AUX/saved"
  done
}

# (h) Durability: tk4sim answers at once and an operator saves specimen after specimen
# while the program is killed with SIGKILL, again and again: at random moments, and within
# a few milliseconds of Save and of a configuration save, where the files are written.
# After each kill the files are whole and the configuration loads.
scenario_durability() {
  write_config "$DIR/ZUZOR4.CFG" 2 0
  sim_start --time-scale 0
  DURABLE_RECORDS=0
  echo 0 >"$AUX/serial"
  local kills=${E2E_KILLS:-12} budget=${E2E_DURABILITY_SECONDS:-120} k start=$SECONDS plan at op rc
  RANDOM=$$
  for k in $(seq 1 "$kills"); do
    [ $((SECONDS - start)) -ge "$budget" ] && break
    case $((k % 3)) in
      0) plan=none at=$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.5 + (r % 90) / 10 }') ;;
      1) plan=save at=$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", (r % 40) / 1000 }') ;;
      2) plan=config at=$(awk -v r=$RANDOM 'BEGIN { printf "%.3f", (r % 30) / 1000 }') ;;
    esac
    tarvo_start
    (durable_operator DUR "$plan" "$at") &
    op=$!
    if [ "$plan" = none ]; then
      sleep "$at"
      kill -KILL "$(tarvo_pid)" 2>/dev/null
    fi
    wait "$op"
    rc=$?
    [ "$rc" = 99 ] || fail "the operator stopped before the kill (status $rc)"
    note "kill $k: $plan $at"
    check_durable_files DUR
  done
  # The last start must still reach the menu with everything loaded.
  E2E_DEATH_EXIT=
  tarvo_start
  startup_title
  wait_for "--> Enter Path of the Data file"
  reject "ZUZOR4.CFG is missing or damaged"
  echo "   durability: $((k)) kills, $DURABLE_RECORDS records saved"
}

# ---- the runner -------------------------------------------------------------------------

# Longest first, so that the parallel runs end together.
# ---- the live plots ---------------------------------------------------------------------

# The second terminal, running `tarvo view --follow` in the same folder on the same tmux
# server; its screen read back as the first one's is.
view_start() {
  cat >"$AUX/run-view.sh" <<EOF
#!/bin/sh
env $E2E_ENV "$TARVO" view --follow
echo \$? >"$AUX/view.status"
exec sleep 100000
EOF
  chmod +x "$AUX/run-view.sh"
  tmx new-session -d -s view -x 80 -y 25 -c "$DIR" "$AUX/run-view.sh"
}
view_screen() { tmx capture-pane -p -N -t view 2>/dev/null; }
view_row() { view_screen | sed -n "${1}p"; }

# view_shows_step NAME K NOTE: after the Save the view is on specimen NAME with K steps,
# the table on step K (NOTE), and the new step on every plot. The view looks once a second;
# the wait is ten, for a busy machine, and the time it took goes into the log (bench/ holds
# the latency's target, not this test).
view_shows_step() {
  local name=$1 k=$2 note=$3 i=0 decay start=$EPOCHREALTIME
  until view_row 23 | grep -aqF -- "Step $k/$k $note" &&
    view_screen | grep -aqE -- "$name +$k $note "; do
    [ -f "$AUX/view.status" ] && fail "tarvo view ended ($(cat "$AUX/view.status")): $(view_screen)"
    i=$((i + 1))
    [ "$i" -ge 100 ] && fail "tarvo view does not show step $k ($note) of $name ten seconds after its Save:
$(view_screen)"
    sleep 0.1
  done
  note "view shows $name step $k $note after $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }') s"
  # The decay has a point per step and labels the new one; the other plots have points.
  decay=$(view_screen | sed -n 17,21p | grep -o "■" | wc -l)
  [ "$decay" = "$k" ] || fail "the decay shows $decay points, not $k:
$(view_screen)"
  view_row 22 | grep -aqF -- "$note" || view_row 22 | grep -aqw -- "$k" ||
    fail "the decay does not label step $k: $(view_row 22)"
  # Filled points (■) and open ones (o; row 15 holds the axis name "S/Down"): the
  # Zijderveld diagram's horizontal point and the equal-area one at least.
  local filled open
  filled=$(view_screen | sed -n 3,15p | grep -o "■" | wc -l)
  open=$(view_screen | sed -n 3,14p | grep -o "o" | wc -l)
  [ "$filled" -ge 1 ] && [ $((filled + open)) -ge 2 ] ||
    fail "the Zijderveld and equal-area plots show $filled filled and $open open points: $(view_screen)"
}

# measure_simulated K: position key K of the manual holder with the built-in simulator
# (no tk4sim log to watch): a press the program did not take (the corner does not say the
# position runs) is made again; then until its line is on the screen and the keys are back.
measure_simulated() {
  local tries=0 i
  while :; do
    key "F$1"
    i=0
    until screen | grep -aqF -- "*** P$1 IS RUNNING" || position_done "$1" || [ "$i" -ge 30 ]; do
      check_alive "position $1 to start"
      sleep 0.1
      i=$((i + 1))
    done
    [ "$i" -lt 30 ] && break
    tries=$((tries + 1))
    [ "$tries" -ge 5 ] && fail "position key F$1 does not start a measurement"
  done
  poll 600 "position $1" "position $1 was not measured" position_done "$1"
  sleep 1
  note "position $1 stored"
}

# (k) Plots while measuring: tarvo --simulate measures one specimen NRM, AF10, AF20, AF40
# in one terminal while `tarvo view --follow` runs in a second in the same folder; after
# each Save the second shows the new step; then `tarvo plot` writes the specimen's SVG.
scenario_live_plots() {
  needs "TARVO view - " "tarvo view"
  : >"$AUX/sim.log"  # no tk4sim: the built-in simulator keeps no log to watch
  tarvo_start --simulate
  startup_new RUN1
  view_start
  calibrate_simulated
  local note k=0
  for note in NRM AF10 AF20 AF40; do
    measure_saved S1 "$note"
    k=$((k + 1))
    view_shows_step S1 "$k" "$note"
  done
  [ "$(record_count "$DIR/RUN1.TK4")" = 4 ] || fail "RUN1.TK4 holds $(record_count "$DIR/RUN1.TK4") records"
  # The view only reads; it ends on q.
  tmx send-keys -t view q
  poll 50 "" "tarvo view did not end on q" [ -f "$AUX/view.status" ]
  [ "$(cat "$AUX/view.status")" = 0 ] || fail "tarvo view ended with $(cat "$AUX/view.status")"
  exit_program

  (cd "$DIR" && "$TARVO" plot S1 -o "$AUX/S1.svg" --system geographic) >"$AUX/plot.out" 2>&1 ||
    fail "tarvo plot ended with $?: $(cat "$AUX/plot.out")"
  [ -s "$AUX/S1.svg" ] || fail "tarvo plot wrote no SVG"
  python3 - "$AUX/S1.svg" <<'PY' || fail "the SVG does not hold the four steps on each plot"
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
plots = {}
for e in root.iter():
    if e.get("data-step"):
        plots.setdefault(e.get("data-plot"), []).append(int(e.get("data-step")))
for name in ["zijderveld-horizontal", "zijderveld-vertical", "equal-area", "intensity-decay"]:
    if sorted(plots.get(name, [])) != [1, 2, 3, 4]:
        sys.exit("plot %s has steps %s" % (name, plots.get(name)))
title = "".join(root.find("{http://www.w3.org/2000/svg}title").itertext())
if "S1" not in title or "geographic" not in title:
    sys.exit("title " + title)
PY
}

# The built-in instrument's calibration, which takes its real time: about 25 s a position.
calibrate_simulated() {
  key F5
  wait_for " Save new values [Y/N] ?" 150
  key y
  wait_menu
}

# measure_saved NAME NOTE: one step of a specimen on the built-in simulator, saved.
measure_saved() {
  local i
  enter_specimen "$1" "$2" 120,30 30,40
  for i in 1 2 3 4; do measure_simulated "$i"; done
  wait_label 8 Save
  key F8
  wait_menu
}

# view_wait TEXT: until the view's screen shows TEXT (10 s at most).
view_wait() {
  local i=0
  until view_screen | grep -aqF -- "$1"; do
    [ -f "$AUX/view.status" ] && fail "tarvo view ended ($(cat "$AUX/view.status")): $(view_screen)"
    i=$((i + 1))
    [ "$i" -ge 100 ] && fail "tarvo view does not show «$1»:
$(view_screen)"
    sleep 0.1
  done
}

# proposal_step K NOTE: step K (NOTE) of S1 saved and shown by the view, whose screen is
# kept and whose proposal and stop lines go into the log.
proposal_step() {
  measure_saved S1 "$2"
  view_shows_step S1 "$1" "$2"
  view_screen >"$AUX/view-$1-$2.txt"
  note "after $2: $(view_row 21 | cut -c1-29) | $(view_row 22 | cut -c1-29) | $(view_row 24)"
}

# (l) The component while measuring: tarvo --simulate measures S1 at NRM, A5, A10, A20, A40
# and A80 (and A100, A120 while the view asks for a further step) while `tarvo view
# --follow` proposes the line to the origin after each Save and says whether a further
# step is needed; F9 keeps the proposal, tarvo export magic writes
# it as a DE-BFL row the validator passes; a second specimen's fit gives the site a mean
# that tarvo plot --site draws. The view's screen after each Save is kept in the folder.
scenario_live_proposal() {
  needs "Proposed: none yet" "the live proposal"
  : >"$AUX/sim.log"
  write_config "$DIR/ZUZOR4.CFG" 2 0
  tarvo_start --simulate
  startup_existing RUN1 F2
  view_start
  local note k=0 stop
  for note in NRM A5 A10 A20 A40 A80; do
    k=$((k + 1))
    proposal_step "$k" "$note"
  done
  # The operator goes on while the stop line asks for a further step: two more at most.
  for note in A100 A120; do
    stop=$(view_row 24)
    grep -aqF "No further step" <<<"$stop" && break
    k=$((k + 1))
    proposal_step "$k" "$note"
  done
  stop=$(view_row 24)
  grep -aqF "No further step" <<<"$stop" || fail "the view still asks for a step: $stop"
  view_row 21 | grep -aqF "Proposed A" || fail "no proposal after A80: $(view_screen)"
  tmx send-keys -t view F9
  view_wait "Saved: line "
  view_screen >"$AUX/view-accepted.txt"
  for note in NRM A20 A40 A80; do measure_saved S2 "$note"; done
  tmx send-keys -t view q
  exit_program

  local out status
  out=$(cd "$DIR" && "$TARVO" fit S2 --steps A20..A80 --save 2>&1) || fail "tarvo fit S2 --save: $out"
  printf '%s\n' "site,location,location_type,lat,lon,geologic_classes,geologic_types,lithologies,age,age_sigma,age_unit" \
    "RUN1,Quarry,Outcrop,45.25,12.5,Igneous,Lava Flow,Basalt,12,1,Ma" >"$AUX/sites.csv"
  out=$(cd "$DIR" && "$TARVO" export magic out --sites "$AUX/sites.csv" 2>&1)
  status=$?
  [ "$status" = 0 ] || fail "tarvo export magic ended with $status: $out"
  grep -aq "DE-BFL" "$DIR/out/specimens.txt" || fail "specimens.txt has no DE-BFL row: $(cat "$DIR/out/specimens.txt")"
  out=$(cd "$DIR" && "$TARVO" check --magic out 2>&1)
  status=$?
  [ "$status" = 0 ] || fail "tarvo check --magic out found: $out"
  grep -a "DE-BFL\|DE-FM" "$DIR/out/specimens.txt" "$DIR/out/sites.txt" >"$AUX/magic-rows.txt"
  out=$(cd "$DIR" && "$TARVO" plot --site RUN1 -o "$AUX/site.svg" 2>&1) || fail "tarvo plot --site: $out"
  grep -aq 'data-plot="site-mean"' "$AUX/site.svg" || fail "the site plot has no mean"
  grep -aq 'data-plot="site-alpha95"\|alpha95 too wide to draw' "$AUX/site.svg" ||
    fail "the site plot has no alpha95 circle nor says why"
  out=$(cd "$DIR" && "$TARVO" plot S1 -o "$AUX/S1.svg" --system geographic 2>&1) || fail "tarvo plot S1: $out"
  grep -aq 'data-plot="zijderveld-fit-horizontal"' "$AUX/S1.svg" || fail "the plot of S1 draws no fit"
}

# (m) A lab's two instruments: two tarvo --simulate folders, each with its own tmux server,
# measure with $TARVO_LAB set, so each pushes in the background (tarvo lab push --follow)
# to one PostgreSQL server of the scenario's own. The server is stopped for
# E2E_LAB_OUTAGE seconds (default 60) while both Save a specimen; the Saves go on as ever,
# and once the server is back every row reaches it: `tarvo journal --lab` lists both
# instruments' specimens once each, and the lab's MagIC export passes tarvo check --magic.
# Not in the default list: it takes about eight minutes. e2e/run.sh BUILD lab_two_instruments
lab_wait_file() {
  poll "${2:-9000}" "" "waited in vain for $(basename "$1")" [ -f "$1" ]
}
lab_instrument() {
  local who=$1 n backlog i=0
  export TARVO_INSTRUMENT=$who
  trap 'tmx kill-server 2>/dev/null' EXIT
  : >"$AUX/sim.log"
  tarvo_start --simulate
  startup_new "$who"
  calibrate_simulated
  local notes=(NRM AF10 AF20)
  for n in 1 2 3; do
    # One specimen demagnetized in three steps: a series every reader takes.
    enter_specimen "$who-1" "${notes[$((n - 1))]}" 120,30 30,40
    for i in 1 2 3 4; do measure_simulated "$i"; done
    wait_label 8 Save
    if [ "$n" = 2 ]; then
      touch "$LAB_FLAGS/ready.$who"
      lab_wait_file "$LAB_FLAGS/halted"
    fi
    key F8
    wait_menu
    note "$who-1 ${notes[$((n - 1))]} saved at $(date -u +%T)"
    [ "$(record_count "$DIR/$who.TK4")" = "$n" ] || fail "$who.TK4 holds $(record_count "$DIR/$who.TK4") records"
    [ "$n" = 2 ] && { echo "$who: $who-1 AF10 saved at $(date -u +%T) while the lab server is down"; lab_wait_file "$LAB_FLAGS/resumed"; }
  done
  i=0
  until backlog=$(cd "$DIR" && "$TARVO" journal 2>&1 >/dev/null) && printf '%s' "$backlog" | grep -qF ": 0 rows not yet in lab"; do
    i=$((i + 1))
    [ "$i" -ge 150 ] && fail "the journal's backlog never emptied: $backlog"
    sleep 1
  done
  echo "$who: $(date -u +%T) $backlog"
  exit_program
  echo "---- $who: TARVOLAB.LOG ----"
  cat "$DIR/TARVOLAB.LOG"
  grep -qF "cannot connect" "$DIR/TARVOLAB.LOG" || fail "the follower never met the server down"
}
scenario_lab_two_instruments() {
  local pgs=$here/../scripts/pg_test_server.sh who pids=() st out
  ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 || skip "no PostgreSQL server here"
  # A folder of its own: the server's user cannot enter the scenarios' private one.
  PG=$(mktemp -d /tmp/tarvo-lab-e2e.XXXXXX)
  LAB_FLAGS=$E2E_TMP/$SCEN/flags
  mkdir -p "$LAB_FLAGS"
  "$pgs" start "$PG" >/dev/null || fail "the PostgreSQL server did not start"
  # Expanded now: the function's locals are gone when the scenario's shell exits.
  trap "'$pgs' stop '$PG'" EXIT
  export PGHOST=$PG PGUSER=postgres PGDATABASE=postgres TARVO_LAB=dbname=postgres
  "$TARVO" lab init "$TARVO_LAB" || fail "tarvo lab init failed"
  for who in A B; do
    (
      DIR=$E2E_TMP/$SCEN/$who AUX=$E2E_TMP/$SCEN/aux-$who SOCK=$SOCK-$who
      mkdir -p "$DIR" "$AUX"
      : >"$AUX/steps.log"
      lab_instrument "$who"
    ) &
    pids+=($!)
  done
  lab_wait_file "$LAB_FLAGS/ready.A"
  lab_wait_file "$LAB_FLAGS/ready.B"
  "$pgs" halt "$PG" || fail "the server did not stop"
  echo "lab server stopped at $(date -u +%T) for ${E2E_LAB_OUTAGE:-60} s"
  touch "$LAB_FLAGS/halted"
  sleep "${E2E_LAB_OUTAGE:-60}"
  "$pgs" resume "$PG" || fail "the server did not start again"
  echo "lab server started again at $(date -u +%T)"
  touch "$LAB_FLAGS/resumed"
  st=0
  for who in "${pids[@]}"; do wait "$who" || st=1; done
  [ "$st" = 0 ] || fail "an instrument failed"
  echo "---- tarvo journal --lab $TARVO_LAB ----"
  out=$("$TARVO" journal --lab "$TARVO_LAB") || fail "tarvo journal --lab ended with $?"
  printf '%s\n' "$out"
  for who in A B; do
    for n in NRM AF10 AF20; do
      [ "$(printf '%s\n' "$out" | grep -cE "^$who +[^ ]+ +$who-1 +$n ")" = 1 ] || fail "$who-1 $n is not listed once"
    done
  done
  [ "$(printf '%s\n' "$out" | wc -l)" = 7 ] || fail "tarvo journal --lab lists more than six steps"
  echo "---- tarvo export magic --lab $TARVO_LAB OUT; tarvo check --magic OUT ----"
  # The sites are the data files' names, one per instrument here.
  printf '%s\n' "site,location,location_type,lat,lon,geologic_classes,geologic_types,lithologies,age,age_sigma,age_unit" \
    "A,Quarry,Outcrop,45.25,12.5,Igneous,Lava Flow,Basalt,12,1,Ma" \
    "B,Quarry,Outcrop,45.25,12.5,Igneous,Lava Flow,Basalt,12,1,Ma" >"$E2E_TMP/$SCEN/sites.csv"
  "$TARVO" export magic --lab "$TARVO_LAB" "$E2E_TMP/$SCEN/magic" --sites "$E2E_TMP/$SCEN/sites.csv" ||
    fail "the lab's MagIC export failed"
  "$TARVO" check --magic "$E2E_TMP/$SCEN/magic" || fail "tarvo check --magic finds the lab's export invalid"
  echo "tarvo check --magic: exit $?"
  echo "---- measurements.txt: specimen, instrument_codes ----"
  python3 - "$E2E_TMP/$SCEN/magic/measurements.txt" <<'PY' || fail "measurements.txt does not name each instrument"
import sys
lines = open(sys.argv[1]).read().splitlines()
head = lines[1].split("\t")
rows = [dict(zip(head, l.split("\t"))) for l in lines[2:]]
for r in rows:
    print(r["specimen"], r["instrument_codes"])
if sorted((r["specimen"], r["instrument_codes"]) for r in rows) != sorted([("A-1", "A")] * 3 + [("B-1", "B")] * 3):
    sys.exit("instrument codes: %s" % [(r["specimen"], r["instrument_codes"]) for r in rows])
PY
}

SCENARIOS=(durability auto no_reply repeat geological signals semiauto sim_killed manual command_line magic_export
  live_plots live_proposal refused_start noisy_remeasure)

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-e2e.XXXXXX")

# Stops what a scenario started: its own tmux server and the simulators it recorded.
cleanup_scenario() {
  local name=$1 aux=$E2E_TMP/$1/aux pid
  tmux -L "tarvo-e2e-$$-$name" kill-server 2>/dev/null
  [ -f "$aux/pids" ] || return 0
  while read -r pid; do kill -TERM "$pid" 2>/dev/null; done <"$aux/pids"
  sleep 0.2
  while read -r pid; do kill -KILL "$pid" 2>/dev/null; done <"$aux/pids"
  return 0
}

cleanup_all() {
  local d
  for d in "$E2E_TMP"/*/; do
    [ -d "$d" ] && cleanup_scenario "$(basename "$d")"
  done
}
# An interrupted run stops the scenarios still running (each is its own process group)
# before their terminals and simulators.
stop_running() {
  local name
  for name in "${!running[@]}"; do kill -TERM -- "-${running[$name]}" 2>/dev/null; done
  return 0
}
declare -A running=()
trap 'cleanup_all' EXIT
trap 'stop_running; sleep 0.3; cleanup_all; [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_TMP"; exit 130' INT TERM

# Runs one scenario to its end and leaves its output and status beside its folders.
run_one() {
  local name=$1 began=$SECONDS rc
  SCEN=$name
  DIR=$E2E_TMP/$name/work
  AUX=$E2E_TMP/$name/aux
  SOCK="tarvo-e2e-$$-$name"
  mkdir -p "$DIR" "$AUX"
  : >"$AUX/steps.log"
  (trap - EXIT INT TERM; "scenario_$name") >"$E2E_TMP/$name.out" 2>&1 </dev/null
  rc=$?
  cleanup_scenario "$name"
  echo "$rc $((SECONDS - began))" >"$E2E_TMP/$name.rc"
}

wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=("${SCENARIOS[@]}")
for name in "${wanted[@]}"; do
  if ! declare -F "scenario_$name" >/dev/null; then
    echo "e2e: no scenario «$name»; there are: ${SCENARIOS[*]}" >&2
    exit 2
  fi
done

passed=0
failed=0
skipped=0
jobs_max=${E2E_JOBS:-3}

# Reports every scenario that has ended since the last call.
collect() {
  local name rc took
  for name in "${!running[@]}"; do
    [ -f "$E2E_TMP/$name.rc" ] || continue
    wait "${running[$name]}" 2>/dev/null
    unset "running[$name]"
    read -r rc took <"$E2E_TMP/$name.rc"
    case $rc in
      0)
        cat "$E2E_TMP/$name.out"
        echo "PASS $name (${took}s)"
        passed=$((passed + 1))
        [ -n "${E2E_KEEP:-}" ] || rm -rf "${E2E_TMP:?}/$name"
        ;;
      77)
        cat "$E2E_TMP/$name.out"
        skipped=$((skipped + 1))
        ;;
      *)
        cat "$E2E_TMP/$name.out"
        echo "FAIL $name (${took}s), its folders: $E2E_TMP/$name/work $E2E_TMP/$name/aux"
        failed=$((failed + 1))
        ;;
    esac
  done
}

for name in "${wanted[@]}"; do
  while [ "${#running[@]}" -ge "$jobs_max" ]; do
    sleep 0.5
    collect
  done
  # Job control for the launch only: the scenario gets a process group of its own.
  set -m
  run_one "$name" &
  running[$name]=$!
  set +m
done
while [ "${#running[@]}" -gt 0 ]; do
  sleep 0.5
  collect
done

[ "$failed" -eq 0 ] && [ -z "${E2E_KEEP:-}" ] && rm -rf "$E2E_TMP"
[ "$skipped" -gt 0 ] && echo "$skipped skipped (features not in this build)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
