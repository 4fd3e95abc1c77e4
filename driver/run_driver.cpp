/*
 * Plays a script for a host by standing between the Player and the host's clock, keys, wave device
 * and window, so that what a run reads can be held, recorded, replayed and put back. A load fills
 * player_ and settles the file's hash, Start resets the run and opens a recording, and live slices
 * and replayed calls alike then go through RecordedRunTick. The clock and position reads made
 * inside that call come back into the driver, which answers from the host or the recorded call and
 * logs the answer. lagMs_, heldAt_ and sliceClock_ together define the scripts' time, which
 * ScriptsTime works out. Presentations land in surface_, and the screen hears of them by notices.
 */
#include "driver/run_driver.h"

#include <algorithm>

#include "codecs/palette_data.h"
#include "codecs/presentation.h"
#include "codecs/sound_clip.h"
#include "player/scenario_loader.h"
#include "player/script/run_tick.h"
#include "player/script/scanner.h"
#include "player/script/tick_clock.h"

namespace rkora {

namespace {

// Hands the loader the file's bytes and hashes every one of them, the bytes it skips too.
class HashingReader final : public ByteReader {
 public:
  explicit HashingReader(ByteReader& file) : file_(file) {}
  size_t Read(uint8_t* out, size_t n) override {
    const size_t got = file_.Read(out, n);
    // Only the bytes that really arrived are hashed; after a short read the rest of `out` holds
    // nothing from the file.
    hash_.Update(std::span<const uint8_t>(out, got));
    return got;
  }
  // Skipping goes through Read in pieces of at most 16384 bytes, because bytes passed over without
  // being read would be missing from the hash. A skip of 40000 reads 16384, 16384 and 7232 bytes.
  uint64_t Skip(uint64_t n) override {
    uint8_t buffer[16384];
    uint64_t skipped = 0;
    while (skipped < n) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(n - skipped, sizeof buffer));
      const size_t got = Read(buffer, want);
      skipped += got;
      // A short read is taken as the end of the file. This is what ends the skip of UINT64_MAX
      // bytes in Finish.
      if (got < want) break;
    }
    return skipped;
  }
  uint64_t Remaining() const override { return file_.Remaining(); }
  // The hash of the whole file: what the load left unread is read now.
  Sha256Digest Finish() {
    Skip(UINT64_MAX);
    return hash_.Finish();
  }

 private:
  ByteReader& file_;
  Sha256 hash_;
};

// The recorded run the next reading of a replay comes from: the last run stands for every reading
// after it. Null when the call recorded none.
template <typename Run>
const Run* NextRun(const std::vector<Run>& runs, size_t& run, size_t& used) {
  if (runs.empty()) return nullptr;
  // `used` counts the readings already taken from the current run. With counts 2 and 3, readings
  // one and two come from the first run, and the third finds used at 2, moves on and resets it.
  // The last run is not left, however far `used` grows.
  while (run + 1 < runs.size() && used >= runs[run].count) {
    ++run;
    used = 0;
  }
  ++used;
  return &runs[run];
}

// A palette's red after `applications` applications: each adds 1 up to 255, then 255 and 254
// alternate.
uint8_t RedAfter(uint8_t red, uint32_t applications) {
  // For a red of 250 toTop is 5: five applications give 255, six give 254 and seven give 255
  // again.
  const uint32_t toTop = 255u - red;
  if (applications <= toTop) return static_cast<uint8_t>(red + applications);
  return ((applications - toTop) & 1) != 0 ? 254 : 255;
}

// The fewest applications that take the loaded reds to the current ones (at most 257), or
// nothing when no number of applications does.
std::optional<uint16_t> Applications(const std::vector<uint8_t>& loaded, const uint8_t* colours) {
  const size_t count = loaded.size();
  bool same = true;
  for (size_t i = 0; i < count && same; ++i) same = colours[3 * i] == loaded[i];
  // An empty palette leaves here too, since `same` is still true, so the minimum below is taken
  // over at least one red.
  if (same) return 0;
  // The lowest red reaches the top last: what it has become tells the candidates.
  const size_t low =
      static_cast<size_t>(std::min_element(loaded.begin(), loaded.end()) - loaded.begin());
  const uint32_t from = loaded[low];
  const uint32_t now = colours[3 * low];
  std::vector<uint32_t> candidates;
  // The candidates go in from small to large, so the first that fits is the fewest. With a lowest
  // red of 10, a current 254 gives 244 (still climbing) and 246 (one step past the top), and 255
  // gives 245. Larger counts need no test: with every red at the top, the pattern repeats every
  // two applications.
  if (now >= from && now <= 254) candidates.push_back(now - from);
  if (now == 255) candidates.push_back(255 - from);
  if (now == 254) candidates.push_back(256 - from);
  for (const uint32_t n : candidates) {
    bool fits = true;
    // One red only suggests a count; the others must agree with it, or the colours were changed in
    // some other way.
    for (size_t i = 0; i < count && fits; ++i) fits = RedAfter(loaded[i], n) == colours[3 * i];
    if (fits) return static_cast<uint16_t>(n);
  }
  return std::nullopt;
}

// Sixteen hex digits, the first 8 bytes of the hash: enough to tell files apart in a message. The
// comparisons themselves use the whole digest.
std::string ShortHex(const Sha256Digest& digest) {
  return HexDigest(digest).substr(0, 16);
}

}  // namespace

// The host's own devices are kept in source_, hostKeys_ and hostWave_, while the Player gets a
// copy of the host with the driver in their place. The Player is the last member, so a call back
// from its constructor finds the others constructed, though the surface gets its size only in the
// body.
RunDriver::RunDriver(const Host& host, uint16_t options, SurfaceScreen* screen)
    : source_(host.clock),
      hostKeys_(host.keys),
      hostWave_(host.wave),
      screen_(screen),
      player_(Wired(host), options) {
  // The window opens with the content size of screen mode 0; the stretch option does not enter
  // until a screen mode or an option command resizes it.
  const ContentSize initial = WindowContentSize(0, options & kOptionDebug);
  surface_.Resize(initial.width, initial.height);
}

RunDriver::~RunDriver() = default;

// Window and clock are replaced in any case, so the Player has a clock even when the host gave
// none. Keys and wave device stay null where the host has none, and the driver's wave methods,
// once called by the Player, can therefore use hostWave_ without a test.
Host RunDriver::Wired(const Host& host) {
  Host wired = host;
  wired.window = this;
  wired.clock = this;
  if (host.keys != nullptr) wired.keys = this;
  if (host.wave != nullptr) wired.wave = this;
  return wired;
}

bool RunDriver::Load(const std::string& path) {
  const std::unique_ptr<FileReader> file = FileReader::Open(path);
  return LoadHashed(file.get());
}

bool RunDriver::LoadFrom(ByteReader* file) {
  return LoadHashed(file);
}

bool RunDriver::LoadFrom(ByteReader& file, const Sha256Digest& digest) {
  return LoadHashed(&file, &digest);
}

bool RunDriver::LoadInSteps(std::span<const uint8_t> file, const Sha256Digest& digest) {
  MemoryReader reader(file);
  auto pending = std::make_unique<PendingClips>(file);
  const bool loaded = LoadHashed(&reader, &digest, pending.get());
  // Stored only after the load, because LoadHashed begins by dropping pendingClips_; set earlier,
  // the new clips would be dropped with the old ones.
  pendingClips_ = std::move(pending);
  return loaded;
}

bool RunDriver::FillClips(uint64_t budgetBytes) {
  // With nothing pending this falls through and reports completion at once, so Start can call it
  // after any kind of load.
  if (pendingClips_ != nullptr && !pendingClips_->Fill(player_, budgetBytes)) return false;
  pendingClips_.reset();
  return true;
}

bool RunDriver::LoadHashed(ByteReader* file, const Sha256Digest* digest, PendingClips* pending) {
  // Clips left over from an earlier load refer to that load's bytes and must not be filled into
  // the new scenario.
  pendingClips_.reset();
  bool loaded;
  // `pending` requires `digest`, which is dereferenced here without a test; LoadInSteps passes
  // both.
  if (file != nullptr && pending != nullptr) {
    loaded = LoadScenarioFrom(player_, file, *pending);
    scenario_ = *digest;
  } else if (file != nullptr && digest != nullptr) {
    loaded = LoadScenarioFrom(player_, file);
    scenario_ = *digest;
  } else if (file != nullptr) {
    HashingReader hashing(*file);
    loaded = LoadScenarioFrom(player_, &hashing);
    // The hash is finished after the load, since Finish reads on from where the loader stopped.
    // This happens after a failed load too, so scenario_ still names the whole file.
    scenario_ = hashing.Finish();
  } else {
    loaded = LoadScenarioFrom(player_, nullptr);
    // With no file the identity becomes the hash of zero bytes, so that the previous scenario's
    // hash does not linger.
    scenario_ = Sha256Of({});
  }
  ++loads_;
  breakpoints_.SetText(player_.text(), player_.HasScript() ? player_.scriptLength : 0);
  // A negative palette count is taken as zero; converted to size_t as it is, it would ask for an
  // enormous vector.
  loadedReds_.assign(static_cast<size_t>(std::max<int16_t>(player_.paletteCount, 0)), {});
  for (size_t i = 0; i < loadedReds_.size(); ++i) {
    const PaletteData* palette = player_.palettes[i].get();
    if (palette == nullptr || palette->colours == nullptr) continue;
    // Colours lie three bytes apiece with red first, so entry k has its red at 3 * k. These copies
    // are the base from which snapshots count and redo palette applications.
    for (int k = 0; k < palette->colourCount; ++k) {
      loadedReds_[i].push_back(palette->colours[3 * k]);
    }
  }
  return loaded;
}

void RunDriver::Start() {
  // The run may play any clip from its first slice, so whatever LoadInSteps left is filled now
  // without a budget.
  FillClips(UINT64_MAX);
  // Resume comes before the start time is read below, so the new run's clock carries on from the
  // held reading instead of standing still.
  if (paused_) Resume();
  replay_.reset();
  replayReader_.reset();
  replayHasNext_ = false;
  ResetPlayer(player_);
  breakpoints_.Restart(player_);
  // The keys held now reach the scripts at the first slice, and the recording has them there.
  keysDown_.fill(false);
  // The header is filled after ResetPlayer, so it holds the options, switches and random state the
  // first call will meet. The first argument is left out, as it is not one of the switches.
  RecordingHeader header;
  header.scenario = scenario_;
  header.options = player_.options;
  if (player_.arguments.size() > 1) {
    header.switches.assign(player_.arguments.begin() + 1, player_.arguments.end());
  }
  header.randomState = player_.random.state();
  // ScriptsTime is asked directly because Milliseconds would log a clock reading before the
  // recording has begun.
  header.startMs = ScriptsTime();
  recorder_.Start(header);
  Invalidate(/*eraseBackground=*/true);
}

// The order matters: a run that is over counts as ended whatever runEnd says, and a break is told
// apart before WaitsForTime, which knows only the statement limit and the text at the cursor.
SliceEnd RunDriver::Classify(bool more) const {
  if (!more) return SliceEnd::kEnded;
  if (player_.runEnd == RunEnd::kBreak) return SliceEnd::kBreak;
  return WaitsForTime(player_) ? SliceEnd::kWaiting : SliceEnd::kMore;
}

bool RunDriver::RecordedRunTick() {
  // The budget and limit are handed over before the tick, while they still hold what the caller
  // set; a replay gives the same two values back. Clock and position reads made by RunTick fall
  // between BeginCall and EndCall.
  recorder_.BeginCall(player_.statementBudget, player_.bulkWorkLimit);
  const bool more = RunTick(player_);
  recorder_.EndCall(player_);
  return more;
}

void RunDriver::SyncKeys() {
  if (hostKeys_ == nullptr) return;
  const bool* table = hostKeys_->DownTable();
  for (int code = 0; code < 256; ++code) {
    // The table spares 256 virtual calls when the host offers one; otherwise each key is asked for
    // singly. Only differences are recorded, so a key held over many slices costs one entry when
    // it goes down and one when it comes up.
    const bool down = table != nullptr ? table[code] : hostKeys_->IsDown(code);
    if (down == keysDown_[code]) continue;
    keysDown_[code] = down;
    recorder_.KeyChanged(static_cast<uint8_t>(code), down);
  }
}

bool RunDriver::IsDown(int virtualKey) const {
  // Codes outside 0 to 255 count as not down, which also keeps the index within the array.
  return virtualKey >= 0 && virtualKey < 256 && keysDown_[virtualKey];
}

SliceEnd RunDriver::Slice(uint64_t statements, uint64_t bulkBytes) {
  // The keys are copied before the first RunTick, so each change is recorded ahead of the call
  // that sees it and the keys stay fixed for the whole slice.
  SyncKeys();
  inSlice_ = true;
  // Reset once per slice, not per RunTick: RunWithBreakpoints makes many calls and compares the
  // running total with the limit.
  player_.bulkWork = 0;
  player_.bulkWorkLimit = bulkBytes;
  bool more;
  if (armed_) {
    more = RunWithBreakpoints(statements);
  } else {
    player_.statementBudget = statements;
    more = RecordedRunTick();
  }
  inSlice_ = false;
  const SliceEnd end = Classify(more);
  // Pausing here holds the scripts' clock, so the time spent looking at a break does not pass for
  // the run.
  if (end == SliceEnd::kBreak) Pause();
  return end;
}

SliceEnd RunDriver::RunSlice(uint64_t statements) {
  if (paused_) return SliceEnd::kPaused;
  return Slice(statements, UINT64_MAX);
}

SliceEnd RunDriver::RunHostSlice() {
  if (paused_) return SliceEnd::kPaused;
  return Slice(kSliceStatements, kSliceBulkBytes);
}

SliceEnd RunDriver::RunFor(uint32_t shareMs) {
  if (paused_) return SliceEnd::kPaused;
  const uint32_t start = source_ != nullptr ? source_->Milliseconds() : 0;
  for (;;) {
    const SliceEnd end = RunHostSlice();
    if (end != SliceEnd::kMore) return end;
    // Only a slice that ran out of statements goes on at once; the end of a loop pass waits for
    // the next call like a wait does, as one RunTick per period always has.
    if (player_.runEnd != RunEnd::kLimit) return end;
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 it is 32 ms.
    // At least one slice runs even for a share of 0, and without a clock exactly one, as there
    // would be nothing to stop the loop.
    if (source_ == nullptr || source_->Milliseconds() - start >= shareMs) return end;
  }
}

std::optional<uint32_t> RunDriver::QuietMs() const {
  const Player& p = player_;
  if (!p.clockWaitTick || !p.clockStarted || p.runEnd != RunEnd::kNone || paused_ || armed_ ||
      replaying()) {
    return std::nullopt;
  }
  // Asking through ScriptsTime leaves the recording untouched, so a host may call this as often as
  // it likes.
  return MsUntilDue(p, *p.clockWaitTick, ScriptsTime());
}

void RunDriver::Pause() {
  if (paused_) return;
  // The time is taken before paused_ is set, because ScriptsTime returns heldAt_ itself once the
  // driver is paused.
  heldAt_ = ScriptsTime();
  paused_ = true;
}

void RunDriver::Resume() {
  // Without a pause heldAt_ is out of date and must not be used to set the lag. After one, scripts
  // held at 500 and let go when the host's clock says 2000 get a lag of 1500, and so read 510 at
  // host time 2010.
  if (!paused_) return;
  paused_ = false;
  // The scripts' clock goes on from where it was held.
  lagMs_ = (source_ != nullptr ? source_->Milliseconds() : 0) - heldAt_;
}

SliceEnd RunDriver::StepTick() {
  // The clock moves before the slice, so a wait due within this tick is already over when the
  // statements run. Slice is called directly because RunHostSlice refuses to run while paused.
  if (paused_) heldAt_ += kTickMs;
  return Slice(kSliceStatements, kSliceBulkBytes);
}

SliceEnd RunDriver::StepStatement() {
  return Slice(1, UINT64_MAX);
}

// RunTick one statement at a time, with the breakpoints asked before each. The interpreter stays
// the loop it is without a debugger; what one RunTick call would do over the whole slice
// stays the same: the clock is read once (it is held at that reading until the slice is over),
// and the slice ends where that call would return.
bool RunDriver::RunWithBreakpoints(uint64_t statements) {
  // Read before holdSlice_ is set; from then on ScriptsTime returns sliceClock_, and the previous
  // slice's value would come back.
  sliceClock_ = ScriptsTime();
  holdSlice_ = true;
  // What the host changed while the run stood (a debugger's edit) is no change a data
  // breakpoint stops for.
  breakpoints_.SyncData(player_);
  bool more = true;
  for (;;) {
    // To the statement's first byte, which RunTick would also pass over blanks and comments to.
    SkipBlanks(player_);
    // At the end of the script there is no statement to stop before, so the breakpoints are not
    // asked and RunTick handles the end.
    if (player_.cursor < player_.scriptLength &&
        breakpoints_.StopsBefore(player_, player_.cursor)) {
      // `more` is still true here, as it must be: Classify looks at it first and would otherwise
      // report an ended run.
      player_.runEnd = RunEnd::kBreak;
      break;
    }
    // Tested after the breakpoint, so a slice whose budget runs out just before a marked statement
    // reports the break and not the limit.
    if (statements == 0) {
      player_.runEnd = RunEnd::kLimit;
      break;
    }
    --statements;
    player_.statementBudget = 1;
    more = RecordedRunTick();
    // A data breakpoint stops after the statement that changed its variable, before the next.
    if (breakpoints_.StopsAfter(player_)) {
      if (more && player_.runEnd == RunEnd::kLimit) player_.runEnd = RunEnd::kBreak;
      break;
    }
    // Only a statement that let the loop go on to the next one continues the slice, and only
    // while the slice's bulk work is within its limit: a statement past it ended its RunTick call
    // as the budget does, and ends the slice there too.
    if (!more || player_.runEnd != RunEnd::kLimit) break;
    if (player_.bulkWork > player_.bulkWorkLimit) break;
  }
  holdSlice_ = false;
  return more;
}

void RunDriver::ArmBreakpoints(bool armed) {
  armed_ = armed;
}

uint32_t RunDriver::ScriptsTime() const {
  // The slice's fixed reading comes first, then the pause, then the running clock. While stepping
  // in a pause with armed breakpoints the first two agree, since sliceClock_ was taken from
  // heldAt_.
  if (holdSlice_) return sliceClock_;
  if (paused_) return heldAt_;
  return (source_ != nullptr ? source_->Milliseconds() : 0) - lagMs_;
}

uint32_t RunDriver::Milliseconds() {
  uint32_t now;
  // Inside a replayed call the recorded readings are used, with the live time only if that call
  // recorded none. Either way the answer is logged again, so a replay builds up a recording of its
  // own.
  if (replayInCall_) {
    const ClockRun* run = NextRun(replayCall_.clock, clockRun_, clockUsed_);
    now = run != nullptr ? run->value : ScriptsTime();
  } else {
    now = ScriptsTime();
  }
  recorder_.ClockRead(now);
  lastRead_ = now;
  return now;
}

// ---------------------------------------------------------------------------------------------
// The Player's wave device

bool RunDriver::Open(uint32_t samplesPerSecond) {
  waveRate_ = samplesPerSecond;
  // Whatever the device was playing counts as over, whether or not the open succeeds; a snapshot
  // taken now must not claim that a clip is playing.
  wavePlaying_ = false;
  waveOpen_ = hostWave_->Open(samplesPerSecond);
  return waveOpen_;
}

void RunDriver::Close() {
  waveOpen_ = false;
  wavePlaying_ = false;
  hostWave_->Close();
}

void RunDriver::Stop() {
  wavePlaying_ = false;
  hostWave_->Stop();
}

void RunDriver::Play(std::span<const uint8_t> samples, uint32_t times) {
  if (waveOpen_) {
    wavePlaying_ = true;
    waveClip_ = -1;
    // The clip is found by its samples, since the Player passes only those. The search goes on
    // after a match, so the highest matching index stays; with none the clip remains -1 and
    // snapshots leave the sound out.
    for (int i = 0; i < player_.soundCount; ++i) {
      if (player_.sounds[i] != nullptr && player_.sounds[i]->Played(samples)) {
        waveClip_ = static_cast<int16_t>(i);
      }
    }
    waveTimes_ = times;
    // The start is noted on two clocks: the host's, from which a snapshot works out how long the
    // clip has played, and the scripts', which EndReplay needs because a replay may run faster
    // than real time.
    wavePlayedAt_ = source_ != nullptr ? source_->Milliseconds() : 0;
    wavePlayedRead_ = lastRead_;
  }
  hostWave_->Play(samples, times);
}

std::optional<uint64_t> RunDriver::PositionBytes() {
  std::optional<uint64_t> position;
  // A recorded reading may itself be empty, so it is the pointer that tells whether a recorded one
  // exists; only without it is the real device asked.
  const PositionRun* run =
      replayInCall_ ? NextRun(replayCall_.positions, positionRun_, positionUsed_) : nullptr;
  position = run != nullptr ? run->value : hostWave_->PositionBytes();
  recorder_.PositionRead(position);
  return position;
}

// ---------------------------------------------------------------------------------------------
// Snapshots

RunSnapshot RunDriver::TakeSnapshot() const {
  RunSnapshot s;
  const Player& p = player_;
  s.scenario = scenario_;
  // ScriptsTime, not Milliseconds: a snapshot must not add a clock reading to the recording it
  // marks a point in.
  s.clockMs = ScriptsTime();
  s.recording = recorder_.Point();
  s.cursor = p.cursor;
  s.scriptBody = p.scriptBody;
  s.callStack = p.callStack;
  s.callDepth = p.callDepth;
  s.loopCounters = p.loopCounters;
  s.loopStarts = p.loopStarts;
  s.loopDepth = p.loopDepth;
  s.frameWaited = p.frameWaited;
  s.waitPending = p.waitPending;
  s.tickRate = p.tickRate;
  s.clockStarted = p.clockStarted;
  s.startTime = p.startTime;
  s.elapsedTicks = p.elapsedTicks;
  s.runEnd = p.runEnd;
  s.variables = p.variables;
  s.randomState = p.random.state();
  s.diagnostics = p.diagnostics;
  if (p.arguments.size() > 1) s.switches.assign(p.arguments.begin() + 1, p.arguments.end());
  s.options = p.options;
  s.views = p.views;
  s.screenMode = p.screenMode;
  s.currentPalette = p.currentPalette;
  s.colours = p.colours.Entries();
  for (size_t i = 0; i < loadedReds_.size(); ++i) {
    const PaletteData* palette = p.palettes[i].get();
    if (palette == nullptr || palette->colours == nullptr) continue;
    const uint16_t n = Applications(loadedReds_[i], palette->colours.get()).value_or(0);
    // Only palettes that have moved are listed; RestoreSnapshot takes one that is absent as
    // applied 0 times.
    if (n != 0) s.paletteApplications.emplace_back(static_cast<uint16_t>(i), n);
  }
  s.frame.assign(p.frameBits.get(), p.frameBits.get() + kFrameBytes);
  s.surfaceWidth = surface_.width();
  s.surfaceHeight = surface_.height();
  s.repaintPending = repaintPending_;
  s.erasePending = erasePending_;
  s.currentSound = p.currentSound;
  s.sound.deviceOpen = waveOpen_;
  s.sound.rate = waveRate_;
  s.sound.playing = wavePlaying_ && waveClip_ >= 0;
  if (s.sound.playing) {
    s.sound.clip = waveClip_;
    s.sound.times = waveTimes_;
    s.sound.playedMs = (source_ != nullptr ? source_->Milliseconds() : 0) - wavePlayedAt_;
    s.sound.positionBytes = hostWave_->PositionBytes().value_or(0);
  }
  s.keysDown = keysDown_;
  return s;
}

namespace {

// What no run of the loaded scenario can have: a message, or empty.
std::string Impossible(const RunSnapshot& s, const Player& p) {
  const uint32_t length = p.scriptLength;
  if (s.scriptBody != p.scriptBody) return "its script starts elsewhere";
  // A cursor equal to the length is allowed: that is where a finished script stands.
  if (s.cursor > length) return "its cursor lies past the script";
  // Both depths are checked before the loops below use them as bounds for indexing the stacks.
  if (s.callDepth < 0 || s.callDepth > kStackDepth) return "it has too many calls open";
  if (s.loopDepth < 0 || s.loopDepth > kStackDepth) return "it has too many loops open";
  for (int i = 0; i < s.callDepth; ++i) {
    if (s.callStack[i] > length) return "a call returns past the script";
  }
  for (int i = 0; i < s.loopDepth; ++i) {
    if (s.loopStarts[i] > length) return "a loop starts past the script";
  }
  if (s.screenMode < 0 || s.screenMode > 3) return "its screen mode does not exist";
  if (s.runEnd > RunEnd::kBreak) return "its run ended in a way that does not exist";
  if (s.frame.size() != kFrameBytes) return "its frame buffer has the wrong size";
  if (s.surfaceWidth <= 0 || s.surfaceHeight <= 0 || s.surfaceWidth > 4096 ||
      s.surfaceHeight > 4096) {
    return "its window size is out of bounds";
  }
  // RestoreSnapshot dereferences this clip without another test, so both the index and the pointer
  // have to be settled here.
  if (s.sound.playing &&
      (s.sound.clip < 0 || s.sound.clip >= p.soundCount || p.sounds[s.sound.clip] == nullptr)) {
    return "it plays a clip the scenario does not hold";
  }
  return {};
}

}  // namespace

bool RunDriver::RestoreSnapshot(const RunSnapshot& s, std::string& error) {
  if (!player_.HasScript()) {
    error = "no scenario is loaded to restore the saved state into";
    return false;
  }
  if (s.scenario != scenario_) {
    error = "the saved state belongs to another scenario file (SHA-256 " + ShortHex(s.scenario) +
            "...), not to the one loaded (" + ShortHex(scenario_) + "...)";
    return false;
  }
  if (const std::string why = Impossible(s, player_); !why.empty()) {
    error = "the saved state does not fit the scenario: " + why;
    return false;
  }
  // A replay under way belongs to the state being left. ReplayFrom therefore sets up its own
  // replay only after this method has returned.
  replay_.reset();
  replayReader_.reset();
  replayHasNext_ = false;

  Player& p = player_;
  p.cursor = s.cursor;
  p.callStack = s.callStack;
  p.callDepth = s.callDepth;
  p.loopCounters = s.loopCounters;
  p.loopStarts = s.loopStarts;
  p.loopDepth = s.loopDepth;
  p.frameWaited = s.frameWaited;
  p.waitPending = s.waitPending;
  p.clockWaitTick.reset();  // known again after the next slice
  p.tickRate = s.tickRate;
  p.clockStarted = s.clockStarted;
  p.startTime = s.startTime;
  p.elapsedTicks = s.elapsedTicks;
  p.runEnd = s.runEnd;
  p.variables = s.variables;
  p.random.Seed(s.randomState);
  p.diagnostics = s.diagnostics;
  // The first argument belongs to this process and stays; everything after it is replaced by the
  // snapshot's switches.
  p.arguments.resize(1);
  p.arguments.insert(p.arguments.end(), s.switches.begin(), s.switches.end());
  p.options = s.options;
  p.views = s.views;
  p.screenMode = s.screenMode;
  p.currentPalette = s.currentPalette;
  for (int i = 0; i < ColourModel::kSize; ++i) p.colours.Set(i, s.colours[i]);
  std::vector<uint16_t> applications(loadedReds_.size(), 0);
  for (const auto& [palette, n] : s.paletteApplications) applications[palette] = n;
  for (size_t i = 0; i < loadedReds_.size(); ++i) {
    PaletteData* palette = p.palettes[i].get();
    if (palette == nullptr || palette->colours == nullptr) continue;
    for (size_t k = 0; k < loadedReds_[i].size(); ++k) {
      // The red is worked out from the loaded value, not the current one, so the result does not
      // depend on how far this driver's run had moved it. Zero applications give the loaded red
      // back.
      palette->colours[3 * k] = RedAfter(loadedReds_[i][k], applications[i]);
    }
  }
  std::copy(s.frame.begin(), s.frame.end(), p.frameBits.get());
  p.currentSound = s.currentSound;
  keysDown_ = s.keysDown;
  lastRead_ = s.clockMs;

  // The scripts' clock goes on from the snapshot's time.
  const uint32_t hostNow = source_ != nullptr ? source_->Milliseconds() : 0;
  // Either form makes ScriptsTime return the snapshot's time at this moment. Running, with the
  // host at 10000 and the snapshot at 3000, the lag is 7000.
  if (paused_) {
    heldAt_ = s.clockMs;
  } else {
    lagMs_ = hostNow - s.clockMs;
  }

  // The sound: the device at the rate it had, playing what it played from where it was.
  if (hostWave_ != nullptr) {
    if (!s.sound.deviceOpen) {
      Close();
    } else if (!waveOpen_ || waveRate_ != s.sound.rate) {
      Open(s.sound.rate);
    }
    // Asked anew because the Open above can fail; there is then no sound, but the rest of the
    // state is still restored.
    if (waveOpen_) {
      if (s.sound.playing) {
        const std::span<const uint8_t> samples = p.sounds[s.sound.clip]->PlayedSamples();
        wavePlaying_ = true;
        waveClip_ = s.sound.clip;
        waveTimes_ = s.sound.times;
        // Both start readings are dated back. With 400 ms played and the host at 10000 the clip
        // counts as begun at 9600, so a later snapshot goes on counting from there. PlayFrom goes
        // straight to the host's device, past Play, which is why these fields are set by hand.
        wavePlayedAt_ = hostNow - s.sound.playedMs;
        wavePlayedRead_ = s.clockMs - s.sound.playedMs;
        hostWave_->PlayFrom(samples, s.sound.times, s.sound.playedMs, s.sound.positionBytes);
      } else {
        Stop();
      }
    }
  }

  // The window at its size, repainted from the frame buffer.
  if (s.surfaceWidth != surface_.width() || s.surfaceHeight != surface_.height()) {
    surface_.Resize(s.surfaceWidth, s.surfaceHeight);
    if (screen_ != nullptr) screen_->SurfaceResized();
  }
  RepaintNow();
  // RepaintNow clears both flags, so the snapshot's values can only be put in after it.
  repaintPending_ = s.repaintPending;
  erasePending_ = s.erasePending;

  recorder_.Resume(s.recording);
  return true;
}

bool RunDriver::RestoreSnapshotOnPath(const RunSnapshot& s, const RunRecording& path,
                                      std::string& error) {
  if (!RestoreSnapshot(s, error)) return false;
  if (path.firstCall == 0 && path.header.scenario == s.scenario) {
    // RestoreSnapshot has already cut this driver's own recording back; the adopted one replaces
    // it and must be cut at the same point in its turn.
    recorder_.Adopt(path);
    recorder_.Resume(s.recording);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Replays

bool RunDriver::StartReplay(std::shared_ptr<const RunRecording> recording, bool anyScenario,
                            std::string& error) {
  error.clear();
  if (recording == nullptr || recording->firstCall != 0) {
    error = "the recording does not start at the start of a run";
    return false;
  }
  const RecordingHeader& header = recording->header;
  if (header.scenario != scenario_) {
    error = "the recording was made with another scenario file (SHA-256 " +
            ShortHex(header.scenario) + "...), not with the one loaded (" + ShortHex(scenario_) +
            "...)";
    // With anyScenario the message stays in `error` although the replay goes ahead, so a caller
    // has to look at the return value to tell a refusal from a warning.
    if (!anyScenario) return false;
  }
  // Options, switches and random state are set before Start, which copies them into the new
  // recording's header.
  player_.options = header.options;
  player_.arguments.resize(std::min<size_t>(player_.arguments.size(), 1));
  player_.arguments.insert(player_.arguments.end(), header.switches.begin(), header.switches.end());
  player_.random.Seed(header.randomState);
  // Resume sets lagMs_ itself, so it has to come before the line that sets the lag for the replay.
  // With the host at 9000 and a recorded start of 1200 that lag is 7800, and Start then reads the
  // recorded start time.
  if (paused_) Resume();
  lagMs_ = (source_ != nullptr ? source_->Milliseconds() : 0) - header.startMs;
  Start();
  // Assigned after Start, which drops any replay it finds.
  replay_ = std::move(recording);
  replayReader_ = std::make_unique<RecordingReader>(*replay_);
  replayHasNext_ = replayReader_->Next(replayNext_);
  mismatch_.reset();
  if (!replayHasNext_ && replayReader_->damaged()) {
    mismatch_ = ReplayMismatch{1, 0, "the recording is damaged from its first call"};
  }
  return true;
}

std::optional<uint32_t> RunDriver::NextReplayClock() const {
  if (!replayHasNext_ || replayNext_.clock.empty()) return std::nullopt;
  return replayNext_.clock.front().value;
}

bool RunDriver::ReplayCall(SliceEnd& end) {
  if (replay_ == nullptr) return false;
  // The recording is used up: the replay is dropped and false returned without running a
  // statement, so `end` is left unset.
  if (!replayHasNext_) {
    replay_.reset();
    replayReader_.reset();
    return false;
  }
  replayCall_ = std::move(replayNext_);
  // The next call is read before this one runs, so that the checks below know whether the
  // recording goes on.
  replayHasNext_ = replayReader_->Next(replayNext_);
  // The recorded key changes take the place of SyncKeys, and the host's keys are not asked. They
  // go to the recorder before the call, just as in a live slice.
  for (const auto& [code, down] : replayCall_.keys) {
    keysDown_[code] = down;
    recorder_.KeyChanged(code, down);
  }
  clockRun_ = clockUsed_ = positionRun_ = positionUsed_ = 0;
  replayInCall_ = true;
  inSlice_ = true;
  player_.bulkWork = 0;
  player_.bulkWorkLimit = replayCall_.bulkWorkLimit;
  player_.statementBudget = replayCall_.statements;
  // RecordedRunTick is called directly, so armed breakpoints do not split the call and it matches
  // the recorded one.
  const bool more = RecordedRunTick();
  inSlice_ = false;
  replayInCall_ = false;
  end = Classify(more);

  const uint64_t call = recorder_.calls();
  if (!replayHasNext_ && replayReader_->damaged() && !mismatch_) {
    mismatch_ = ReplayMismatch{call + 1, 0, "the recording is damaged after this call"};
  }
  const uint32_t runMs =
      (replayCall_.clock.empty() ? 0 : replayCall_.clock.front().value) - replay_->header.startMs;
  // Not every call need carry a hash, and once a mismatch is noted the later checks are passed
  // over, so the first point of difference is kept.
  if (!mismatch_ && replayCall_.hash && StateHash(player_) != *replayCall_.hash) {
    mismatch_ = ReplayMismatch{call, runMs,
                               "the frame buffer or the variables differ from the recording's"};
  }
  // The opposite case, a recording that stops before the run does, is no mismatch: the run simply
  // goes on live.
  if (!mismatch_ && end == SliceEnd::kEnded && replayHasNext_) {
    mismatch_ = ReplayMismatch{
        call, runMs,
        "the run ended here, and the recording goes on to call " + std::to_string(replay_->calls)};
  }
  return true;
}

bool RunDriver::ReplayFrom(std::shared_ptr<const RunRecording> recording,
                           const RunSnapshot& snapshot, std::string& error) {
  error.clear();
  if (recording == nullptr || recording->firstCall != 0) {
    error = "the recording does not start at the start of a run";
    return false;
  }
  // A snapshot is a point of this recording only if the recording reaches its call and both share
  // the start time and the scenario.
  if (snapshot.recording.calls > recording->calls ||
      snapshot.recording.runStartMs != recording->header.startMs ||
      recording->header.scenario != snapshot.scenario) {
    error = "the saved state is not a point of the recording";
    return false;
  }
  if (!RestoreSnapshot(snapshot, error)) return false;
  // The state is already restored at this point. If the recording cannot be followed up to the
  // snapshot, the driver's own recording is cut there instead and no replay is set up.
  if (!recorder_.ResumeIn(*recording, snapshot.recording)) {
    recorder_.Resume(snapshot.recording);
    error = "the recording is damaged before the saved state's call";
    return false;
  }
  replay_ = std::move(recording);
  replayReader_ = std::make_unique<RecordingReader>(*replay_);
  RecordedCall skipped;
  // The reader begins at the first call, so the calls the snapshot already contains are read and
  // thrown away. With a snapshot after call 120, the call read next is 121.
  while (replayReader_->calls() < snapshot.recording.calls && replayReader_->Next(skipped)) {
  }
  replayHasNext_ = replayReader_->Next(replayNext_);
  mismatch_.reset();
  return true;
}

bool RunDriver::ReplayTo(uint64_t call) {
  while (replaying() && recordedCalls() < call) {
    SliceEnd end;
    if (!ReplayCall(end) || end == SliceEnd::kEnded) break;
  }
  // True at once if the run already stands at `call`, and false if it is past it, since a replay
  // only goes forward.
  return recordedCalls() == call;
}

void RunDriver::EndReplay() {
  if (replay_ == nullptr) return;
  replay_.reset();
  replayReader_.reset();
  replayHasNext_ = false;
  // The last clock reading in the recording is where the replayed run stands. Live time goes on
  // from it, through heldAt_ or the lag, so the scripts see no jump.
  const uint32_t last = recorder_.Point().lastClockMs;
  const uint32_t hostNow = source_ != nullptr ? source_->Milliseconds() : 0;
  if (paused_) {
    heldAt_ = last;
  } else {
    lagMs_ = hostNow - last;
  }
  // A replay made faster than real time left the device behind the run: the clip plays on from
  // where the replayed run had it.
  if (hostWave_ != nullptr && waveOpen_ && wavePlaying_ && waveClip_ >= 0 &&
      waveClip_ < player_.soundCount && player_.sounds[waveClip_] != nullptr) {
    // Measured on the scripts' clock, because host time says nothing about a fast replay. With the
    // last reading at 5000 and the clip begun at 4200, 800 ms have played; at a rate of 8000 that
    // is byte 6400.
    const uint32_t playedMs = last - wavePlayedRead_;
    wavePlayedAt_ = hostNow - playedMs;
    hostWave_->PlayFrom(player_.sounds[waveClip_]->PlayedSamples(), waveTimes_, playedMs,
                        uint64_t{playedMs} * waveRate_ / 1000);
  }
}

bool RunDriver::ShowSurface(const WindowSurface& shown) {
  // Pixel form is compared as well as size: the copy below replaces the whole surface, and the
  // screen would otherwise be handed a form it was not set up for.
  if (shown.width() != surface_.width() || shown.height() != surface_.height() ||
      shown.pixels() != surface_.pixels()) {
    return false;
  }
  surface_ = shown;
  if (screen_ != nullptr) screen_->SurfaceRepainted();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The Player's window

void RunDriver::Invalidate(bool eraseBackground) {
  // The erase is added before the early return, so a plain request already pending becomes an
  // erasing one. The screen still gets a single notice for all requests until the repaint is
  // carried out.
  erasePending_ = erasePending_ || eraseBackground;
  if (repaintPending_) return;
  repaintPending_ = true;
  if (screen_ != nullptr) screen_->RepaintRequested();
}

void RunDriver::RepaintPending() {
  if (!repaintPending_) return;  // an immediate repaint has taken care of it
  // Cleared before presenting, so that a request arriving meanwhile counts as a new one and is not
  // lost.
  repaintPending_ = false;
  if (erasePending_) surface_.Clear();
  erasePending_ = false;
  PresentFrame(player_);  // which tells the screen
}

void RunDriver::RepaintNow() {
  // Painting at once also settles whatever repaint was still pending.
  repaintPending_ = false;
  erasePending_ = false;
  surface_.Clear();
  PresentFrame(player_);
  if (screen_ != nullptr) screen_->SurfaceRepainted();
}

void RunDriver::ResizeWindow() {
  const ContentSize size = WindowContentSize(player_.screenMode, player_.options);
  // The surface is resized only when its size differs, but the repaint below happens in either
  // case, because a new mode or option may change the picture at the same size.
  if (size.width != surface_.width() || size.height != surface_.height()) {
    surface_.Resize(size.width, size.height);
    // The window follows its content at once and keeps its left and top.
    if (screen_ != nullptr) screen_->SurfaceResized();
  }
  RepaintNow();
}

void RunDriver::Present(std::span<const uint8_t, kFrameBytes> frameBits,
                        std::span<const PaletteEntry, 256> colours,
                        std::span<const Transfer> transfers) {
  // With drawing off the pixels stay as they are, but the notices still go out, so a host can
  // count presentations without paying for them.
  if (drawSurface_) surface_.Draw(frameBits.data(), colours, transfers);
  if (screen_ == nullptr) return;
  if (inSlice_) screen_->PresentedInSlice();
  screen_->SurfaceUpdated();
}

bool WaitsForTime(const Player& player) {
  if (player.runEnd == RunEnd::kLimit) return false;
  // The tests run in this order so that the character is read only when there is a text and the
  // cursor lies inside it. With no text, or at its end, the result is true: calling again at once
  // would gain nothing.
  return player.text() == nullptr || player.cursor >= player.scriptLength ||
         player.text()[player.cursor] != '[';
}

}  // namespace rkora
