/*
 * Runs a file once to collect its trace lines, a second time to collect encoded snapshots, then
 * once more from each decoded snapshot, comparing lines as they come. LineMaker turns run events
 * into JSON lines and hands them to a virtual Line, which OriginalLines stores and RestoredLines
 * compares. The first two runs must share their options, since a snapshot's linesBefore indexes
 * the lines of the first. The restored runs are spread over threads that only read those lines and
 * the snapshots.
 */
#include "headless/snapshot_check.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "headless/sha256_hex.h"
#include "headless/trace_lines.h"

namespace rkora::headless {

namespace {

// The trace's lines as text, one call of Line per line; a frame equal to the last one reuses its
// hash.
class LineMaker : public VirtualRunObserver {
 public:
  void OnLoad(const rkora::Player& player, bool ok,
              const std::vector<std::pair<std::string, std::string>>& messages) override {
    loaded = ok;
    Line(LoadLine(player, ok, messages, Sha256Hex));
  }
  void OnPresent(uint32_t t, const rkora::Player& player, const rkora::WindowSurface&) override {
    // RestoredLines swallows its first line unread and ignores those after a disagreement, so an
    // empty value will do and the frame need not be hashed.
    if (!Wanted()) return Line({});
    TraceJson line = PresentLine(t, player, colours_.Of(player, Sha256Hex));
    line["frame"] = Frame(player);
    Line(line);
  }
  void OnSoundPlay(uint32_t t, int clip, bool loop) override { Line(SoundPlayLine(t, clip, loop)); }
  void OnSoundStop(uint32_t t) override { Line(SoundStopLine(t)); }
  void OnSoundRate(uint32_t t, int32_t rate) override { Line(SoundRateLine(t, rate)); }
  void OnSoundReset(uint32_t t) override { Line(SoundResetLine(t)); }
  void OnBeep(uint32_t t) override { Line(BeepLine(t)); }
  void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player& player,
             const rkora::VirtualWaveDevice&) override {
    TraceJson line = EndLine(t, reason, player, Sha256Hex);
    line["frame"] = Frame(player);
    Line(line);
  }

  bool loaded = false;

 protected:
  // Whether the lines are still looked at (a restored run that already disagrees is not).
  virtual bool Wanted() const { return true; }
  virtual void Line(const TraceJson& line) = 0;

 private:
  // Compares with a copy of its own, since the player's buffer can change between events. The
  // returned reference shows a new hash once a different frame comes.
  const std::string& Frame(const rkora::Player& player) {
    const uint8_t* frame = player.frameBits.get();
    if (last_.empty() || std::memcmp(last_.data(), frame, rkora::kFrameBytes) != 0) {
      last_.assign(frame, frame + rkora::kFrameBytes);
      lastHash_ = Sha256Hex(frame, rkora::kFrameBytes);
    }
    return lastHash_;
  }

  ColoursHash colours_;
  std::vector<uint8_t> last_;
  std::string lastHash_;
};

// The original run: its lines.
class OriginalLines final : public LineMaker {
 public:
  std::vector<std::string> lines;

 private:
  void Line(const TraceJson& line) override { lines.push_back(line.dump()); }
};

// The original run again, without lines: its snapshots, in their binary form, with the number of
// lines printed before each.
class SnapshotTaker final : public VirtualRunObserver {
 public:
  // linesBefore counts the load line too, so it is also the index of the first line after the
  // snapshot: after a load and two presents it is 3, and lines[3] comes next.
  struct Taken {
    uint32_t t = 0;
    size_t linesBefore = 0;
    std::vector<uint8_t> bytes;
  };
  SnapshotTaker(uint32_t startMs, uint32_t everyMs) : startMs_(startMs), everyMs_(everyMs) {}
  void OnLoad(const rkora::Player&, bool,
              const std::vector<std::pair<std::string, std::string>>&) override {
    // Each handler here must count the one line LineMaker makes for the same event, or every later
    // linesBefore would be shifted.
    ++lines_;
  }
  void OnPresent(uint32_t, const rkora::Player&, const rkora::WindowSurface&) override { ++lines_; }
  void OnSoundPlay(uint32_t, int, bool) override { ++lines_; }
  void OnSoundStop(uint32_t) override { ++lines_; }
  void OnSoundRate(uint32_t, int32_t) override { ++lines_; }
  void OnSoundReset(uint32_t) override { ++lines_; }
  void OnBeep(uint32_t) override { ++lines_; }
  void OnTick(uint32_t t, const rkora::RunDriver& driver) override {
    // Only ticks at an exact multiple of everyMs_ from the start count: from 500 with 1000, those
    // at 500, 1500 and 2500. The unsigned difference stays right if the clock wraps.
    if ((t - startMs_) % everyMs_ != 0) return;
    taken.push_back({t, lines_, rkora::EncodeSnapshot(driver.TakeSnapshot())});
  }

  std::vector<Taken> taken;

 private:
  uint32_t startMs_;
  uint32_t everyMs_;
  size_t lines_ = 0;
};

// A restored run, held against the original's lines from `first` on.
class RestoredLines final : public LineMaker {
 public:
  RestoredLines(const std::vector<std::string>& original, size_t first, uint32_t snapshotMs)
      : original_(original), next_(first), snapshotMs_(snapshotMs) {}
  void OnFinished(const rkora::RunDriver&) override {
    if (!disagreement && next_ < original_.size()) Disagree("");
  }
  void OnRefused(const std::string& message) override {
    if (!disagreement) Disagree("(refused: " + message + ")");
  }

  std::optional<SnapshotDisagreement> disagreement;

 private:
  bool Wanted() const override { return started_ && !disagreement; }
  void Line(const TraceJson& line) override {
    if (!started_) {  // the load line, which the lines after the snapshot do not include
      started_ = true;
      return;
    }
    if (disagreement) return;
    std::string text = line.dump();
    // A line beyond the original's end disagrees too; testing the size first keeps the index in
    // range. next_ stays on the differing line for Disagree.
    if (next_ >= original_.size() || text != original_[next_]) return Disagree(std::move(text));
    ++next_;
  }
  void Disagree(std::string restored) {
    disagreement =
        SnapshotDisagreement{snapshotMs_, next_ + 1,
                             next_ < original_.size() ? original_[next_] : "", std::move(restored)};
  }

  const std::vector<std::string>& original_;
  size_t next_;
  uint32_t snapshotMs_;
  bool started_ = false;
};

}  // namespace

SnapshotCheck CheckSnapshots(const std::string& file, const VirtualRunOptions& options,
                             uint32_t everyMs, unsigned threads) {
  SnapshotCheck check;
  VirtualRunOptions run = options;
  run.drawSurface = false;
  run.logWave = false;
  run.replay.reset();
  run.resume.reset();
  OriginalLines original;
  RunVirtual(file, run, original);
  check.loaded = original.loaded;
  if (!check.loaded) return check;

  // An interval of 0 becomes 1, since OnTick divides by it.
  SnapshotTaker taker(run.startMs, std::max<uint32_t>(everyMs, 1));
  RunVirtual(file, run, taker);
  check.snapshots = taker.taken.size();

  // One slot per snapshot, so that the threads need no lock and the disagreements keep the
  // snapshots' order.
  std::vector<std::optional<SnapshotDisagreement>> results(taker.taken.size());
  std::atomic<size_t> nextJob{0};
  auto work = [&] {
    // fetch_add gives each index to one thread only; a thread stops at the first index past the
    // end.
    for (size_t i; (i = nextJob.fetch_add(1)) < taker.taken.size();) {
      const SnapshotTaker::Taken& taken = taker.taken[i];
      RestoredLines restored(original.lines, taken.linesBefore, taken.t);
      auto snapshot = std::make_shared<rkora::RunSnapshot>();
      std::string error;
      if (!rkora::DecodeSnapshot(taken.bytes, *snapshot, error)) {
        restored.OnRefused(error);
      } else {
        VirtualRunOptions resumed = run;
        resumed.resume = std::move(snapshot);
        RunVirtual(file, resumed, restored);
      }
      results[i] = std::move(restored.disagreement);
    }
  };
  // hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; a count of
  // 8 becomes 4. A number the caller gives is not held to 4.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  threads = std::min<unsigned>(threads, static_cast<unsigned>(taker.taken.size()));
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread runs work itself. With no snapshots no thread starts,
  // and that call returns at once.
  for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  for (std::optional<SnapshotDisagreement>& result : results) {
    if (result) check.disagreements.push_back(std::move(*result));
  }
  return check;
}

}  // namespace rkora::headless
