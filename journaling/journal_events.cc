/*
 * Turns the events of a measurement run into rows of the journal, from the run's start through
 * calibrations, settings, specimens and readings to saves. A typical function returns at once
 * without an attached journal, builds an event from the program's state, hands it to the Journal
 * and passes the outcome to check(). The RunJournal holds what they share: the attached or parked
 * journal, the rows of the current specimen and result, and the angle texts as typed. A failed
 * write parks the journal, and journalSpecimenBegins tries a parked one again. Row id 0 means no
 * row, and functions given it skip their write.
 */
#include "journaling/journal_events.h"

#include "console/instrument_corner.h"
#include "console/screen_regions.h"
#include "files/config_file.h"
#include "platform/file_io.h"
#include "text/number_text.h"

namespace tarvo {

namespace {

// Writes held up this long by another program's lock are said; a moment's lock is not.
constexpr double kLockedNoticeAfter = 1.0;
// How often an idle wait tries the waiting writes again.
constexpr double kIdleRetrySeconds = 0.25;
// journalIdle compares this text, blanks included, with the corner cut to kCornerWidth. Its length
// has to match that width, or the notice would never be recognised as already shown.
constexpr const char* kLockedNotice = "  ### Journal locked        ";

// A write that failed: the one "###" line, in the corner where the routines show their
// messages, and the program goes on without the journal.
void check(const Wiring& wiring, RunJournal& journaling, bool ok) {
  // The second test matters when an earlier failure has already parked the journal: there is
  // nothing left to park and no second message to give.
  if (ok || journaling.journal() == nullptr) return;
  // Fetched before park(), because afterwards journaling.journal() gives null while the notice
  // still has to be asked of the same Journal.
  Journal* journal = journaling.journal();
  journaling.park();
  if (!journal->takeFailureNotice() || wiring.console() == nullptr) return;
  Console& c = *wiring.console();
  // The message is written while the operator may be in the middle of an entry, so the cursor goes
  // back where it was. The colour is not remembered but set to kNormal.
  int row = c.cursorRow(), column = c.cursorColumn();
  cornerMessage(c, kMessageRow, "  ### Journal not written   ", kLightRed);
  c.beep();
  c.moveCursor(row, column);
  c.setColour(kNormal);
}

}  // namespace

std::string holderTypeText(HolderType type) {
  switch (type) {
    case HolderType::Auto:
      return "Auto";
    case HolderType::SemiAuto:
      return "SemiAuto";
    case HolderType::Manual:
      return "Manual";
  }
  // Reached only by a value that is none of the enumerators; the text is then empty.
  return "";
}

// Every value other than Cube reads as "Cylinder".
std::string specimenShapeText(SpecimenShape shape) {
  return shape == SpecimenShape::Cube ? "Cube" : "Cylinder";
}

namespace {

std::string tectonicText(TectonicCorrection t) {
  switch (t) {
    case TectonicCorrection::None:
      return "None";
    case TectonicCorrection::Tilt:
      return "Tilt";
    case TectonicCorrection::Full:
      return "Full";
  }
  return "";
}

// The two angles of a typed pair, split as the entry splits them.
std::pair<std::string, std::string> splitPair(const std::string& text) {
  // Only the first comma splits: "120,30" gives "120" and "30", and "120" alone gives "120" and an
  // empty second text. Blanks around the comma stay in the texts.
  std::size_t comma = text.find(',');
  if (comma == std::string::npos) return {text, ""};
  return {text.substr(0, comma), text.substr(comma + 1)};
}

}  // namespace

// Ownership goes to the caller, while the RunJournal gets only a raw pointer through attach(). The
// returned object must therefore stay alive until journalRunEnds has detached it.
std::unique_ptr<Journal> openRunJournal(const Wiring& wiring, RunJournal& journaling,
                                        const RunStart& run) {
  // Done before the open, so that a journal that cannot be opened also leaves a fresh track.
  journaling.resetTrack();
  JournalOpen opened = Journal::open(journalPathIn(wiring.fs()->hostCwd()), *wiring.clock());
  if (opened.status != JournalStatus::Ok) {
    Console& c = *wiring.console();
    c.printLine("### " + opened.message);
    c.beep();
    c.print("--> The program runs without its journal; press any key to continue ");
    c.readKey();
    c.printLine();
    return nullptr;
  }
  journaling.attach(opened.journal.get());
  // If the start cannot be written, check() parks the journal, but the pointer is still returned,
  // so a later specimen can try it again.
  check(wiring, journaling, journaling.journal()->startRun(run));
  // A member of a local is not moved implicitly on return and a unique_ptr cannot be copied, so
  // the move has to be written out.
  return std::move(opened.journal);
}

void journalRunFiles(RunState& st) {
  if (!st.files().output().open) return;
  RunFiles files;
  std::optional<std::string> folder = st.wiring().fs()->toHost(st.files().output().dataPath);
  // When the data path has no host form, the path as the program knows it is recorded instead.
  files.dataFolder = folder ? *folder : st.files().output().dataPath;
  files.dataFile = st.files().output().dataHostPath;
  files.reportFile = st.files().output().reportHostPath;
  // An attached journal goes through check() as usual. A parked one is still given the files,
  // because the run's start may be the very write that failed.
  if (st.journaling().journal() != nullptr) {
    check(st.wiring(), st.journaling(), st.journaling().journal()->setRunFiles(files));
  } else if (st.journaling().track().parked != nullptr) {
    st.journaling().track().parked->setRunFiles(
        files);  // failing: kept for the run's row when it is retried
  }
}

void journalRunEnds(const Wiring& wiring, RunJournal& journaling) {
  // The open specimen is closed first, while the run is still open and the journal attached. Each
  // write here can park the journal, which is why the pointer is tested again before each later
  // step.
  journalSpecimenKilled(wiring, journaling);
  if (journaling.journal() != nullptr) check(wiring, journaling, journaling.journal()->endRun());
  // Entries still waiting for another program's lock are worth a few seconds at the end.
  if (journaling.journal() != nullptr) journaling.journal()->flushWaiting();
  journaling.detach();
}

void journalCalibration(const Wiring& wiring, const RunSettings& settings, RunJournal& journaling,
                        const DeviceReply& reply, float gain, float phase, bool accepted) {
  if (journaling.journal() == nullptr) return;
  CalibrationEvent e;
  e.speed = rotationSpeedOf(settings.config());
  e.reply = reply.text;
  e.gain = gain;
  e.phase = phase;
  // A refused calibration is recorded too, with this flag false; the drift checks leave such
  // entries out of their history.
  e.accepted = accepted;
  check(wiring, journaling, journaling.journal()->addCalibration(e));
}

void journalHolderCorrection(const Wiring& wiring, RunJournal& journaling, HolderType holder,
                             const std::array<ComponentPair, 3>& pairs, bool accepted) {
  if (journaling.journal() == nullptr) return;
  HolderCorrectionEvent e;
  e.holderType = holder;
  // A Manual holder has one pair, so only pairs[0] is read and the other two are ignored; the
  // other types record all three.
  int count = holder == HolderType::Manual ? 1 : 3;
  for (int i = 0; i < count; ++i) e.pairs.push_back({pairs[i][0], pairs[i][1]});
  e.accepted = accepted;
  check(wiring, journaling, journaling.journal()->addHolderCorrection(e));
}

// journalSettingChanges compares two of these lists by position, so the number and order of
// entries must not depend on the settings' values.
SettingTexts settingTexts(const RunSettings& settings) {
  const InstrumentConfig& c = settings.config();
  SettingTexts texts = {{"serial port", shortestText(c.serialPort)}};
  for (int k = 0; k < 4; ++k)
    texts.push_back({"P" + std::to_string(k + 1), shortestText(c.enteredOrientationParams[k])});
  texts.push_back({"specimen volume", shortestText(c.specimenVolume)});
  texts.push_back({"standard magnetization", shortestText(c.standardMagnetization)});
  texts.push_back({"standard volume", shortestText(c.standardVolume)});
  texts.push_back({"holder type", holderTypeText(holderTypeOf(c))});
  texts.push_back({"specimen shape", specimenShapeText(specimenShapeOf(c))});
  texts.push_back({"rotation speed", rotationSpeedOf(c) == RotationSpeed::High ? "High" : "Low"});
  texts.push_back({"tectonic correction", tectonicText(settings.tectonic())});
  return texts;
}

// Writes one row for each text that differs. A shape changed from Cube to Cylinder gives the row
// "specimen shape", "Cube", "Cylinder"; a value entered again unchanged gives none.
void journalSettingChanges(const Wiring& wiring, const RunSettings& settings,
                           RunJournal& journaling, const SettingTexts& before) {
  if (journaling.journal() == nullptr) return;
  SettingTexts after = settingTexts(settings);
  // The journal is tested on every pass because a failed write parks it in the middle of the loop;
  // the changes after that one are not written.
  for (std::size_t i = 0; i < after.size() && i < before.size() && journaling.journal(); ++i)
    if (after[i].second != before[i].second)
      check(wiring, journaling,
            journaling.journal()->addSettingChange(after[i].first, before[i].second,
                                                   after[i].second));
}

void journalConfigSave(const Wiring& wiring, RunJournal& journaling, const std::string& bytes,
                       bool ok) {
  // `ok` goes into the row as part of the event; whether the row itself was written is a separate
  // outcome, which check() handles.
  if (journaling.journal() != nullptr)
    check(wiring, journaling, journaling.journal()->addConfigSave(bytes, ok));
}

void noteEnteredAngles(RunJournal& journaling, int pair, const std::string& text) {
  // The text is also kept while the journal is parked, since journalSpecimenBegins may bring the
  // journal back and then needs what was typed.
  if (journaling.journal() == nullptr && journaling.track().parked == nullptr) return;
  journaling.noteAngleText(pair, text);
}

SpecimenStart specimenStartOn(const InstrumentConfig& c) {
  SpecimenStart s;
  s.volume = c.specimenVolume;
  s.holderType = holderTypeOf(c);
  s.shape = specimenShapeOf(c);
  s.speed = rotationSpeedOf(c);
  s.gain = c.activeGain;
  s.phase = c.activePhase;
  // The remanences of both the standard and the automatic holder are copied, whichever holder type
  // is in force.
  s.standardHolder = {c.standardHolderRemanence[0], c.standardHolderRemanence[1]};
  for (int k = 0; k < 3; ++k)
    s.autoHolder[k] = {c.autoHolderRemanence[k][0], c.autoHolderRemanence[k][1]};
  return s;
}

// Works in a fixed order: retry a parked journal, close a specimen still open, collect the new
// one's data, then write its row. The old specimen must be closed before beginSpecimen replaces
// its row in the track, or it could no longer be marked killed.
void journalSpecimenBegins(const Wiring& wiring, const RunSettings& settings,
                           const MeasuredSpecimen& measured, const DataFiles& files,
                           RunJournal& journaling) {
  if (journaling.journal() == nullptr && journaling.track().parked == nullptr) return;
  const JournalTrack& t = journaling.track();
  if (journaling.journal() == nullptr && t.parked != nullptr && t.parked->retry()) {
    journaling.unpark();
  }
  if (journaling.journal() == nullptr) {
    // These angles belong to the specimen now beginning; left in place, they would be recorded for
    // a later one once the journal is back.
    journaling.dropTypedAngles();
    return;
  }
  journalSpecimenKilled(wiring, journaling);  // the one before was dropped without a Save
  const SpecimenInfo& sp = measured.info();
  SpecimenStart s = specimenStartOn(settings.config());
  s.name = sp.name;
  s.note = sp.demagNote;
  // Angles typed by hand count as keyboard input even when a geological file is the chosen way.
  s.inputWay = files.inputWay() == InputWay::GeologicalFile && !t.anglesTyped ? "geological file"
                                                                              : "keyboard";
  const float values[6] = {sp.specimenAngle1, sp.specimenAngle2, sp.foliationAzimuth,
                           sp.foliationDip,   sp.lineationTrend, sp.lineationPlunge};
  // Two neighbouring angles share one typed text, found by i / 2. With angleTexts[1] holding
  // "30,40", i = 2 takes "30" and i = 3 takes "40". Angles that were not typed get the text of
  // their value instead.
  for (int i = 0; i < 6; ++i) {
    s.angles[i].value = values[i];
    if (t.anglesTyped) {
      auto [first, second] = splitPair(t.angleTexts[i / 2]);
      s.angles[i].text = i % 2 == 0 ? first : second;
    } else {
      s.angles[i].text = shortestText(values[i]);
    }
  }
  // These come from orientationParams, whereas settingTexts shows enteredOrientationParams; the
  // two fields are not interchangeable.
  for (int k = 0; k < 4; ++k) s.orientationParams[k] = settings.config().orientationParams[k];
  s.tectonicMode = settings.tectonic();
  s.positions = measured.positionsMeasured(holderTypeOf(settings.config()));
  RowId id = 0;
  bool ok = journaling.journal()->startSpecimen(s, id);
  // A failed start leaves row 0 in the track, so this specimen's readings, tries, results and
  // saves are skipped rather than tied to the specimen before.
  journaling.beginSpecimen(ok ? id : 0);
  check(wiring, journaling, ok);
}

void journalPositionSet(const Wiring& wiring, const RunSettings& settings,
                        const MeasuredSpecimen& measured, RunJournal& journaling) {
  if (journaling.journal() == nullptr || journaling.track().specimen == 0) return;
  check(wiring, journaling,
        journaling.journal()->setSpecimenPositions(
            journaling.track().specimen,
            measured.positionsMeasured(holderTypeOf(settings.config()))));
}

void journalPositionBegins(RunJournal& journaling, int k) {
  if (journaling.journal() == nullptr) return;
  journaling.beginPosition(k);
}

RowId journalReading(const Wiring& wiring, RunJournal& journaling, int k, const DeviceReply& reply,
                     const ConvertedReading* conv, bool stored) {
  if (journaling.journal() == nullptr) return 0;
  if (journaling.track().specimen == 0) return 0;
  ReadingEvent r;
  r.specimen = journaling.track().specimen;
  r.position = k;
  // countReading counts this reply as it numbers it, so it is called only once it is certain that
  // a row will be tried, and once per reply.
  r.repetition = journaling.countReading(k);
  r.reply = reply.text;
  // A reply without data still gets its row with the text received; range and components then stay
  // unset. Otherwise before1 and before2 take the phased pair, and after1 and after2 the corrected
  // one.
  if (conv != nullptr) {
    r.range = reply.range;
    r.before1 = conv->phased.c1;
    r.before2 = conv->phased.c2;
    r.after1 = conv->corrected[0];
    r.after2 = conv->corrected[1];
  }
  r.stored = stored;
  RowId id = 0;
  bool ok = journaling.journal()->addReading(r, &id);
  check(wiring, journaling, ok);
  return ok ? id : 0;
}

RowId journalPositionTry(const Wiring& wiring, const MeasuredSpecimen& measured,
                         RunJournal& journaling, int k, RowId reading,
                         std::optional<double> departure) {
  if (journaling.journal() == nullptr || journaling.track().specimen == 0) return 0;
  const PositionReadings& r = measured.readings();
  PositionTry t;
  t.specimen = journaling.track().specimen;
  t.reading = reading;
  t.position = k;
  // The tries already counted for this position plus this one: the first try is number 1, and
  // after two earlier ones it is number 3.
  t.tryNumber = measured.tries()[k] + 1;
  // Positions count from one and each fills two slots, 2k - 1 and 2k: position 3 reads a(5) and
  // a(6). When the first slot or the exponent is empty, the row is written without a moment.
  if (r.a(2 * k - 1) != kEmptySlot && r.E != kEmptySlot) {
    t.m1 = r.a(2 * k - 1);
    t.m2 = r.a(2 * k);
    t.exponent = r.E;
  }
  t.departure = departure;
  RowId id = 0;
  // The id is passed on only after a successful write, so the caller gets 0 and not a row that
  // does not exist.
  bool ok = journaling.journal()->addPositionTry(t, &id);
  check(wiring, journaling, ok);
  return ok ? id : 0;
}

void journalTryRejected(const Wiring& wiring, RunJournal& journaling, RowId id,
                        const std::string& why, std::optional<double> departure) {
  if (journaling.journal() == nullptr || id == 0) return;
  check(wiring, journaling, journaling.journal()->rejectPositionTry(id, why, departure));
}

void journalSpecimenCheck(const Wiring& wiring, RunJournal& journaling, const SpecimenCheck& c) {
  if (journaling.journal() == nullptr || journaling.track().specimen == 0) return;
  // The caller's check is copied to add the rows it belongs to. They come from the track, so a
  // check meant for a new result has to follow journalResult.
  SpecimenCheck kept = c;
  kept.specimen = journaling.track().specimen;
  kept.result = journaling.track().result;
  check(wiring, journaling, journaling.journal()->addSpecimenCheck(kept));
}

void journalResult(const Wiring& wiring, const MeasuredSpecimen& measured, RunJournal& journaling) {
  if (journaling.journal() == nullptr) return;
  if (journaling.track().specimen == 0) return;
  const MagnetizationResult& m = measured.result();
  const DirectionSet& d = measured.directions();
  ResultEvent r;
  r.specimen = journaling.track().specimen;
  r.x = m.X;
  r.y = m.Y;
  r.z = m.Z;
  r.exponent = measured.readings().E;
  r.modulus = m.modulus;
  r.precision = m.precision;
  r.deviation = m.deviation;
  // Both arrays run in step with dec and inc: 0 specimen, 1 geographic, 2 tilt, 3 full. The
  // specimen direction is always there; one of the others that is absent leaves its two fields
  // unset.
  const DirectionPair* pairs[4] = {&d.specimen, &d.geographic, &d.tilt, &d.full};
  const bool present[4] = {true, d.hasGeographic, d.hasTilt, d.hasFull};
  for (int i = 0; i < 4; ++i) {
    if (!present[i]) continue;
    r.dec[i] = pairs[i]->dec;
    r.inc[i] = pairs[i]->inc;
  }
  RowId id = 0;
  bool ok = journaling.journal()->addResult(r, id);
  // The track's result row is what later checks and saves refer to; a failed write leaves it as it
  // was.
  if (ok) journaling.resultRecorded(id);
  check(wiring, journaling, ok);
}

void journalSpecimenKilled(const Wiring& wiring, RunJournal& journaling) {
  if (journaling.journal() == nullptr) return;
  // Copied first, because leaveSpecimen() clears the row from the track. Leaving before the write
  // means the specimen is closed here even when the write fails.
  RowId id = journaling.track().specimen;
  if (id == 0) return;
  journaling.leaveSpecimen();
  check(wiring, journaling, journaling.journal()->setSpecimenState(id, SpecimenState::Killed));
}

RowId journalSaveBegins(const Wiring& wiring, const DataFiles& files, RunJournal& journaling,
                        const std::string& record, const std::string& block) {
  if (journaling.journal() == nullptr || journaling.track().specimen == 0) return 0;
  const OutputFiles& f = files.output();
  SaveBegin b;
  b.specimen = journaling.track().specimen;
  b.result = journaling.track().result;
  b.dataPath = f.dataHostPath;
  b.reportPath = f.reportHostPath;
  // The record about to be written is not in the count yet: with 4 records in the file this is
  // number 5.
  b.recordNumber = f.recordCount + 1;
  b.record = record;
  b.reportBlock = block;
  // Both lengths must be taken before the Save writes anything, since they tell where each file
  // ended.
  b.dataLengthBefore = fileSize(f.dataFd);
  b.reportLengthBefore = fileSize(f.reportFd);
  if (b.dataLengthBefore < 0 || b.reportLengthBefore < 0) return 0;  // nothing to undo to
  RowId id = 0;
  check(wiring, journaling, journaling.journal()->beginSave(b, id));
  // A failed write has parked the journal by now, so null here means that there is no entry, and
  // the returned 0 makes journalSaveStep skip the later steps.
  return journaling.journal() != nullptr ? id : 0;
}

void journalSaveStep(const Wiring& wiring, RunJournal& journaling, RowId save, SaveState state,
                     const std::string& why) {
  if (save == 0 || journaling.journal() == nullptr) return;
  check(wiring, journaling, journaling.journal()->setSaveState(save, state, why));
}

double journalIdleDeadline(const Wiring& wiring, const RunJournal& journaling) {
  if (journaling.journal() == nullptr || !journaling.journal()->idleWorkDue()) return kNoDeadline;
  // An absolute time on the program's clock, not a duration: at 100.0 the deadline is 100.25.
  return wiring.clock()->now() + kIdleRetrySeconds;
}

void journalIdle(const Wiring& wiring, RunJournal& journaling) {
  if (journaling.journal() == nullptr) return;
  Journal& journal = *journaling.journal();
  journal.idle();
  // idle() is judged by the journal's health afterwards; an unhealthy one is treated like a failed
  // write, and the lock notice is left alone.
  if (!journal.healthy()) {
    check(wiring, journaling, false);
    return;
  }
  if (wiring.console() == nullptr) return;
  Console& c = *wiring.console();
  std::optional<double> since = journal.waitingSince();
  // With writes waiting since 10.0, nothing is said at 10.9, and at 11.0 the notice is due.
  bool locked = since && wiring.clock()->now() - *since >= kLockedNoticeAfter;
  // The screen itself is asked, not the track, so a notice wiped by a new screen is noticed.
  // Columns count from one and the string from zero, hence the - 1.
  bool shown = c.rowText(kMessageRow).substr(kCornerColumn - 1, kCornerWidth) == kLockedNotice;
  // Nothing is drawn unless the state and the screen disagree, so repeated idle steps cause no
  // flicker or further bells.
  if (locked == shown) return;
  int row = c.cursorRow(), column = c.cursorColumn();
  if (locked) {
    // Shown again after a screen that cleared it; the bell only once while it lasts.
    cornerMessage(c, kMessageRow, kLockedNotice, kLightRed);
    if (!journaling.track().lockedShown) c.beep();
    journaling.showLockedNotice(true);
  } else {
    blankCorner(c, kMessageRow);  // written after all
    journaling.showLockedNotice(false);
  }
  c.moveCursor(row, column);
}

void journalSpecimenResumed(RunJournal& journaling, RowId specimen) {
  if (journaling.journal() == nullptr) return;
  journaling.resumeSpecimen(specimen);
}

void journalSpecimenLeft(RunJournal& journaling) {
  // Only the track changes and no row is written, so this needs no journal, unlike
  // journalSpecimenKilled.
  journaling.leaveSpecimen();
}

RowId journalSpecimenId(const RunJournal& journaling) {
  return journaling.track().specimen;
}

RowId journalResultId(const RunJournal& journaling) {
  return journaling.track().result;
}

}  // namespace tarvo
