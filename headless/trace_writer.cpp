#include "headless/trace_writer.h"

#include <openssl/evp.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/sha256.h"
#include "headless/sha256_hex.h"
#include "headless/sha256_lanes.h"
#include "headless/trace_lines.h"
#include "player/player.h"

namespace rkora::headless {

namespace {

using Json = TraceJson;

// A frame is held in pieces of ten rows. A frame that follows another shares the pieces that did
// not change, so an animation's frames in flight cost little more than what moved in them, and
// the lanes still hash each frame as one buffer.
constexpr size_t kPieceBytes = 6400;
constexpr size_t kFramePieces = rkora::kFrameBytes / kPieceBytes;
static_assert(kFramePieces * kPieceBytes == rkora::kFrameBytes && kPieceBytes % 64 == 0);
// At most this much of frame copies at a time: the run waits for hashes beyond it.
constexpr size_t kMaxCopyBytes = size_t{8} << 20;
constexpr size_t kMaxPieces = kMaxCopyBytes / kPieceBytes;
static_assert(kMaxPieces >= 2 * kFramePieces);  // the last frame and a whole new one

using Piece = std::array<uint8_t, kPieceBytes>;

// The frame buffer as it was at one presentation.
struct FrameSnapshot {
  std::array<std::shared_ptr<const Piece>, kFramePieces> pieces;
  std::array<const uint8_t*, kFramePieces> bytes{};  // pieces[k]->data(), for the lanes
};

std::string Sha256HexOfPieces(const FrameSnapshot& frame) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  for (const uint8_t* piece : frame.bytes) EVP_DigestUpdate(context, piece, kPieceBytes);
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest.data(), &length);
  EVP_MD_CTX_free(context);
  return rkora::HexDigest(digest);
}

// Worker threads that hash frames. Where the processor has the lanes for it, a worker waits for
// 16 frames and hashes them together; a caller about to wait for a hash calls Hurry, and the
// workers then take whatever is queued. Without workers (a process that may run on one core
// only), the caller hashes the frames itself, a batch at a time, instead of handing them to a
// thread that would only take turns with it.
class FrameHashPool {
 public:
  explicit FrameHashPool(unsigned workers) : batch_(Sha256LanesAvailable() ? kSha256Lanes : 1) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~FrameHashPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  std::shared_future<std::string> Submit(std::shared_ptr<const FrameSnapshot> frame) {
    Job job{std::move(frame), {}};
    std::shared_future<std::string> result = job.result.get_future().share();
    bool full;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      full = jobs_.size() >= batch_;
    }
    if (full && threads_.empty()) HashHere();
    if (full) wake_.notify_one();
    return result;
  }
  void Hurry() {
    if (threads_.empty()) {
      HashHere();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return;
      hurry_ = true;
    }
    wake_.notify_all();
  }

 private:
  struct Job {
    std::shared_ptr<const FrameSnapshot> frame;
    std::promise<std::string> result;
  };
  // What one thread needs to hash a batch.
  struct Hasher {
    std::vector<Job> batch;
    std::vector<const uint8_t* const*> frames;
    std::vector<Sha256Digest> digests = std::vector<Sha256Digest>(kSha256Lanes);
  };

  // Moves up to a batch of jobs from the queue (under mutex_).
  void TakeBatch(Hasher& hasher) {
    while (!jobs_.empty() && hasher.batch.size() < batch_) {
      hasher.batch.push_back(std::move(jobs_.front()));
      jobs_.pop_front();
    }
    if (jobs_.empty()) hurry_ = false;
  }

  // Hashes the batch, then lets its frames go, so that their pieces are free again.
  void HashBatch(Hasher& hasher) const {
    std::vector<Job>& batch = hasher.batch;
    if (batch_ > 1) {
      hasher.frames.clear();
      for (const Job& job : batch) hasher.frames.push_back(job.frame->bytes.data());
      Sha256LanesOfPieces(hasher.frames, kPieceBytes, rkora::kFrameBytes, hasher.digests);
      for (size_t i = 0; i < batch.size(); ++i)
        batch[i].result.set_value(rkora::HexDigest(hasher.digests[i]));
    } else {
      for (Job& job : batch) job.result.set_value(Sha256HexOfPieces(*job.frame));
    }
    batch.clear();
  }

  // Without workers: everything queued, on the caller's thread.
  void HashHere() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return;
        TakeBatch(here_);
      }
      HashBatch(here_);
    }
  }

  void Work() {
    Hasher hasher;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] {
          return stopping_ || jobs_.size() >= batch_ || (hurry_ && !jobs_.empty());
        });
        if (jobs_.empty()) return;
        TakeBatch(hasher);
      }
      HashBatch(hasher);
    }
  }

  const size_t batch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool hurry_ = false;
  Hasher here_;  // the caller's, without workers
  std::vector<std::thread> threads_;
};

// The copies of frame pieces, at most kMaxPieces of them at a time. Pieces go back to a free
// list when the last frame holding them is let go, so that copying touches memory that is
// already mapped.
class PieceStore {
 public:
  explicit PieceStore(FrameHashPool& pool) : pool_(pool), state_(std::make_shared<State>()) {}
  // A copy of the kPieceBytes at `bytes`. While the copies are at their limit, the workers are
  // hurried and the run waits for them to let frames go.
  std::shared_ptr<const Piece> Copy(const uint8_t* bytes) {
    Piece* piece = nullptr;
    {
      std::unique_lock lock(state_->mutex);
      while (state_->live >= kMaxPieces) {
        lock.unlock();
        pool_.Hurry();
        lock.lock();
        state_->freed.wait(lock, [this] { return state_->live < kMaxPieces; });
      }
      ++state_->live;
      if (!state_->free.empty()) {
        piece = state_->free.back().release();
        state_->free.pop_back();
      }
    }
    if (piece == nullptr) piece = new Piece;
    std::memcpy(piece->data(), bytes, kPieceBytes);
    return std::shared_ptr<const Piece>(piece, [state = state_](const Piece* used) {
      {
        std::lock_guard lock(state->mutex);
        state->free.emplace_back(const_cast<Piece*>(used));
        --state->live;
      }
      state->freed.notify_one();
    });
  }

 private:
  // Shared with the pieces, which may outlive the store on a worker.
  struct State {
    std::mutex mutex;
    std::condition_variable freed;
    size_t live = 0;  // pieces held by frames
    std::vector<std::unique_ptr<Piece>> free;
  };
  FrameHashPool& pool_;
  std::shared_ptr<State> state_;
};

// The hash of the frame buffer as it is now, reusing the last one while the frame is unchanged.
class FrameHashes {
 public:
  explicit FrameHashes(FrameHashPool& pool) : pool_(pool), store_(pool) {}
  std::shared_future<std::string> Hash(const uint8_t* frame) {
    std::array<bool, kFramePieces> changed{};
    bool any = false;
    for (size_t k = 0; k < kFramePieces; ++k) {
      changed[k] = last_ == nullptr ||
                   std::memcmp(last_->bytes[k], frame + k * kPieceBytes, kPieceBytes) != 0;
      any = any || changed[k];
    }
    if (!any) return lastHash_;
    auto snapshot = std::make_shared<FrameSnapshot>();
    for (size_t k = 0; k < kFramePieces; ++k) {
      snapshot->pieces[k] = changed[k] ? store_.Copy(frame + k * kPieceBytes) : last_->pieces[k];
      snapshot->bytes[k] = snapshot->pieces[k]->data();
    }
    last_ = std::move(snapshot);
    lastHash_ = pool_.Submit(last_);
    return lastHash_;
  }

 private:
  FrameHashPool& pool_;
  PieceStore store_;
  std::shared_ptr<const FrameSnapshot> last_;
  std::shared_future<std::string> lastHash_;
};

// Writes lines in event order; a line that waits for its frame hash holds back the ones after
// it. At most kPending lines wait at a time: enough for every worker to hash a full batch while
// the run goes on (the frames they hold are bounded by PieceStore).
class LineWriter {
 public:
  LineWriter(std::FILE* out, FrameHashPool& pool) : out_(out), pool_(pool) {}
  void Add(Json line, std::shared_future<std::string> frame = {}) {
    pending_.push_back(Pending{std::move(line), std::move(frame)});
    while (!pending_.empty() && (pending_.size() > kPending || !pending_.front().frame.valid() ||
                                 pending_.front().frame.wait_for(std::chrono::seconds(0)) ==
                                     std::future_status::ready)) {
      WriteFront();
    }
  }
  void Finish() {
    Drain();
    std::fflush(out_);
  }
  // Writes every line made so far, waiting for their frames' hashes.
  void Drain() {
    while (!pending_.empty()) WriteFront();
  }
  // The bytes written so far, and whether a write failed.
  uint64_t written() const { return written_; }
  bool failed() const { return std::ferror(out_) != 0; }

 private:
  static constexpr size_t kPending = 1024;
  struct Pending {
    Json line;
    std::shared_future<std::string> frame;
  };
  void WriteFront() {
    Pending& front = pending_.front();
    if (front.frame.valid()) {
      if (front.frame.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        pool_.Hurry();
      }
      front.line["frame"] = front.frame.get();
    }
    const std::string text = front.line.dump() + "\n";
    written_ += std::fwrite(text.data(), 1, text.size(), out_);
    pending_.pop_front();
  }

  std::FILE* out_;
  uint64_t written_ = 0;
  FrameHashPool& pool_;
  std::deque<Pending> pending_;
};

class TraceObserver final : public VirtualRunObserver {
 public:
  TraceObserver(std::FILE* out, unsigned workers, const TraceBounds& bounds, TraceOutcome* outcome)
      : pool_(workers), frames_(pool_), writer_(out, pool_), bounds_(bounds), outcome_(outcome) {}

  void OnLoad(const rkora::Player& player, bool ok,
              const std::vector<std::pair<std::string, std::string>>& messages) override {
    loadMessages_ = messages;
    if (ok) AddLoadFindings(player, findings_);
    writer_.Add(LoadLine(player, ok, messages, Sha256Hex));
  }
  void OnPresent(uint32_t t, const rkora::Player& player, const rkora::WindowSurface&) override {
    writer_.Add(PresentLine(t, player, colours_.Of(player, Sha256Hex)),
                frames_.Hash(player.frameBits.get()));
  }
  void OnSoundPlay(uint32_t t, int clip, bool loop) override {
    writer_.Add(SoundPlayLine(t, clip, loop));
  }
  void OnSoundStop(uint32_t t) override { writer_.Add(SoundStopLine(t)); }
  void OnSoundRate(uint32_t t, int32_t rate) override { writer_.Add(SoundRateLine(t, rate)); }
  void OnSoundReset(uint32_t t) override { writer_.Add(SoundResetLine(t)); }
  void OnBeep(uint32_t t) override { writer_.Add(BeepLine(t)); }
  bool KeepRunning(bool) override {
    if (writer_.failed()) return false;
    if (bounds_.maxBytes == 0) return true;
    // Lines wait for their frames' hashes before they are written; a bounded trace counts them
    // once written, so that it stops within a tick's lines of its bound.
    writer_.Drain();
    return writer_.written() < bounds_.maxBytes;
  }
  void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player& player,
             const rkora::VirtualWaveDevice&) override {
    AddRunFindings(player, findings_);
    writer_.Add(EndLine(t, reason, player, Sha256Hex), frames_.Hash(player.frameBits.get()));
  }
  void OnFinished(const rkora::RunDriver& driver) override {
    if (outcome_ == nullptr) return;
    outcome_->recording = driver.recording();
    outcome_->mismatch = driver.replayMismatch();
  }
  void OnRefused(const std::string& message) override {
    if (outcome_ != nullptr) outcome_->refusals.push_back(message);
  }

  void Finish() { writer_.Finish(); }
  const std::vector<std::pair<std::string, std::string>>& loadMessages() const {
    return loadMessages_;
  }
  const TraceFindings& findings() const { return findings_; }

 private:
  FrameHashPool pool_;
  FrameHashes frames_;
  LineWriter writer_;
  TraceBounds bounds_;
  ColoursHash colours_;
  std::vector<std::pair<std::string, std::string>> loadMessages_;
  TraceFindings findings_;
  TraceOutcome* outcome_;
};

// One thread runs the scenario; as many hash as the process has cores to run on (its CPU
// affinity, which taskset and container limits set), so that the hashing fills the run's idle
// time too. On one core the run hashes its frames itself.
unsigned HashingThreads() {
  unsigned cores = 0;
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = unsigned(CPU_COUNT(&allowed));
#endif
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return cores <= 1 ? 0 : std::min(cores, 64u);
}

}  // namespace

int WriteTrace(const std::string& file, const VirtualRunOptions& options, std::FILE* out,
               std::vector<std::pair<std::string, std::string>>* loadMessages,
               TraceFindings* findings, TraceOutcome* outcome) {
  const std::unique_ptr<rkora::FileReader> reader = rkora::FileReader::Open(file);
  return WriteTraceFrom(file, reader.get(), options, out, TraceBounds{}, loadMessages, findings,
                        outcome);
}

int WriteTraceFrom(const std::string& file, rkora::ByteReader* reader,
                   const VirtualRunOptions& options, std::FILE* out, const TraceBounds& bounds,
                   std::vector<std::pair<std::string, std::string>>* loadMessages,
                   TraceFindings* findings, TraceOutcome* outcome) {
  VirtualRunOptions traced = options;
  traced.drawSurface = false;  // the trace reports the frame buffer, not the window's pixels
  TraceObserver observer(out, HashingThreads(), bounds, outcome);
  const int status = RunVirtualFrom(file, reader, traced, observer);
  observer.Finish();
  if (loadMessages != nullptr) *loadMessages = observer.loadMessages();
  if (findings != nullptr) *findings = observer.findings();
  return status;
}

}  // namespace rkora::headless
