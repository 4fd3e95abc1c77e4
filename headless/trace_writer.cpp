#include "headless/trace_writer.h"

#include <openssl/evp.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

// The frame buffer as it was at one presentation, and its hash once a worker has it. The run's
// thread owns it; the workers read the pieces, and write the states and the digest.
//
// A frame usually shares its first pieces with the frame before (its parent): the rows above
// what moved. SHA-256 goes through the bytes in order, so after those pieces its state is the
// parent's state there, and the lanes take the frame from that point on. The parent may still be
// on its way in another lane: the frame then starts from the furthest state the parent has.
struct FrameRecord {
  std::array<const uint8_t*, kFramePieces> pieces{};
  FrameRecord* parent = nullptr;  // held by this frame until its hash is written
  size_t shared = 0;              // the pieces this frame shares with its parent, from the first
  // states[k]: the state after the first k pieces, for k up to `known` (the lanes only).
  std::array<rkora::Sha256State, kFramePieces + 1> states{};
  std::atomic<size_t> known{0};
  Sha256Digest digest{};
  std::atomic<bool> hashed{false};
  // The run's thread only: the lines that wait for this hash, plus one while it is the last frame
  // and one while the frame after it waits for its hash.
  uint32_t uses = 0;
  std::vector<Piece*> lastUsed;  // pieces no frame after this one holds
  std::string hex;               // the digest in hex, once a line asked for it
};

Sha256Digest Sha256OfPieces(const FrameRecord& frame) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  for (const uint8_t* piece : frame.pieces) EVP_DigestUpdate(context, piece, kPieceBytes);
  Sha256Digest digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest.data(), &length);
  EVP_MD_CTX_free(context);
  return digest;
}

// The block after a frame's bytes: 0x80, zeros, and the length in bits.
constexpr std::array<uint8_t, 64> FramePadding() {
  std::array<uint8_t, 64> block{};
  block[0] = 0x80;
  const uint64_t bits = uint64_t{rkora::kFrameBytes} * 8;
  for (size_t i = 0; i < 8; ++i) block[63 - i] = static_cast<uint8_t>(bits >> (8 * i));
  return block;
}
static_assert(rkora::kFrameBytes % 64 == 0);  // the padding is a block of its own
constexpr std::array<uint8_t, 64> kFramePadding = FramePadding();
// What a free lane hashes, since every lane goes on.
alignas(64) constexpr Piece kSparePiece{};

// Worker threads that hash frames. Where the processor has the lanes for it, a worker waits for
// 16 frames and hashes them together, a piece at a time; a lane whose frame is done takes the
// next one queued, and the worker goes on until its lanes are empty. The run's thread, rather than
// wait for a hash, hashes what is queued in lanes of its own, and hurries the workers when it has
// nothing left: a waiting worker then takes whatever is queued. Without workers (a process that
// may run on one core only), the run's thread hashes the frames itself whenever the queue can fill
// its lanes.
class FrameHashPool {
 public:
  explicit FrameHashPool(unsigned workers) : lanes_(Sha256LanesAvailable()) {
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
  void Submit(FrameRecord* frame) {
    size_t queued;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(frame);
      queued = jobs_.size();
    }
    if (threads_.empty()) {
      if (queued >= (lanes_ ? kSha256Lanes - here_.busy : 1)) HashHere(nullptr);
    } else if (queued >= (lanes_ ? kSha256Lanes : 1)) {
      wake_.notify_one();
    }
  }
  // Returns once the frame's digest is there. Until then the caller hashes what is queued itself,
  // and sleeps only when it has nothing left to hash.
  void WaitFor(const FrameRecord& frame) {
    HashHere(&frame);
    if (frame.hashed.load(std::memory_order_acquire)) return;
    std::unique_lock lock(mutex_);
    hurry_ = true;
    waiting_ = true;
    wake_.notify_all();
    hashed_.wait(lock, [&] { return frame.hashed.load(std::memory_order_acquire); });
    waiting_ = false;
  }

 private:
  // One thread's lanes and the frames in them.
  struct Hasher {
    Sha256LaneStates states;
    std::array<FrameRecord*, kSha256Lanes> frames{};  // null: a free lane
    std::array<size_t, kSha256Lanes> piece{};         // the next piece of each lane's frame
    size_t busy = 0;
  };

  static void Finish(FrameRecord& frame, const Sha256Digest& digest) {
    frame.digest = digest;
    frame.hashed.store(true, std::memory_order_release);
  }

  // Puts queued frames in the free lanes (under mutex_), each from the furthest state its parent
  // has for the pieces they share, or a frame put back partway through from where it was.
  void Fill(Hasher& hasher) {
    for (size_t lane = 0; lane < kSha256Lanes && !jobs_.empty(); ++lane) {
      if (hasher.frames[lane] != nullptr) continue;
      FrameRecord& frame = *jobs_.front();
      jobs_.pop_front();
      size_t start = frame.known.load(std::memory_order_relaxed);
      if (start == 0) {
        frame.states[0] = rkora::kSha256Initial;
        if (frame.parent != nullptr) {
          start = std::min(frame.shared, frame.parent->known.load(std::memory_order_acquire));
          std::copy_n(frame.parent->states.begin() + 1, start, frame.states.begin() + 1);
        }
        frame.known.store(start, std::memory_order_release);
      }
      hasher.states.Set(lane, frame.states[start]);
      hasher.frames[lane] = &frame;
      hasher.piece[lane] = start;
      ++hasher.busy;
    }
    if (jobs_.empty()) hurry_ = false;
  }

  // The run's thread, done waiting, puts the frames of its lanes back at the front of the queue,
  // for the workers to go on with from the states they reached, rather than keep them (and the
  // lines after them) until it next waits.
  void PutBack() {
    std::vector<FrameRecord*> frames;
    for (size_t lane = 0; lane < kSha256Lanes; ++lane) {
      if (here_.frames[lane] != nullptr)
        frames.push_back(std::exchange(here_.frames[lane], nullptr));
    }
    here_.busy = 0;
    if (frames.empty()) return;
    {
      std::lock_guard lock(mutex_);
      jobs_.insert(jobs_.begin(), frames.begin(), frames.end());
      hurry_ = true;
    }
    wake_.notify_one();
  }

  // One piece of every busy lane's frame; a frame whose last piece this was is done. True when
  // one was.
  static bool Step(Hasher& hasher) {
    std::array<const uint8_t*, kSha256Lanes> blocks{};
    for (size_t lane = 0; lane < kSha256Lanes; ++lane) {
      const FrameRecord* frame = hasher.frames[lane];
      blocks[lane] = frame != nullptr ? frame->pieces[hasher.piece[lane]] : kSparePiece.data();
    }
    hasher.states.Compress(blocks, kPieceBytes / 64);
    bool done = false;
    for (size_t lane = 0; lane < kSha256Lanes; ++lane) {
      FrameRecord* frame = hasher.frames[lane];
      if (frame == nullptr) continue;
      const size_t piece = ++hasher.piece[lane];
      rkora::Sha256State& state = frame->states[piece];
      state = hasher.states.Get(lane);
      frame->known.store(piece, std::memory_order_release);
      if (piece < kFramePieces) continue;
      rkora::Sha256State last = state;
      rkora::Sha256Compress(last, kFramePadding.data());
      Finish(*frame, rkora::Sha256DigestOf(last));
      hasher.frames[lane] = nullptr;
      --hasher.busy;
      done = true;
    }
    return done;
  }

  // Without lanes: one frame at a time. False when none is queued.
  bool HashOne() {
    FrameRecord* frame;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return false;
      frame = jobs_.front();
      jobs_.pop_front();
    }
    Finish(*frame, Sha256OfPieces(*frame));
    return true;
  }

  // On the caller's thread, what is queued and what its lanes hold: until `until` is hashed (or
  // the caller has nothing left to hash), or (null) until a lane is free with nothing queued to
  // fill it. Without workers the caller's lanes keep what is left for the next call; with them, it
  // goes back to the queue.
  void HashHere(const FrameRecord* until) {
    auto done = [until] {
      return until != nullptr && until->hashed.load(std::memory_order_acquire);
    };
    if (!lanes_) {
      while (!done() && HashOne()) {
      }
      return;
    }
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        Fill(here_);
      }
      if (done() || here_.busy == 0 || (until == nullptr && here_.busy < kSha256Lanes)) break;
      Step(here_);
    }
    if (!threads_.empty()) PutBack();
  }

  void Work() {
    if (!lanes_) {
      for (;;) {
        {
          std::unique_lock lock(mutex_);
          wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
          if (jobs_.empty()) return;
        }
        while (HashOne()) Notify();
      }
    }
    Hasher hasher;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] {
          return stopping_ || jobs_.size() >= kSha256Lanes || (hurry_ && !jobs_.empty());
        });
        if (jobs_.empty()) return;
        Fill(hasher);
      }
      while (hasher.busy > 0) {
        if (!Step(hasher)) continue;
        std::lock_guard lock(mutex_);
        if (waiting_) hashed_.notify_one();
        Fill(hasher);
      }
    }
  }
  // Tells the run's thread, if it waits, that a digest came.
  void Notify() {
    std::lock_guard lock(mutex_);
    if (waiting_) hashed_.notify_one();
  }

  const bool lanes_;
  std::mutex mutex_;
  std::condition_variable wake_;    // for the workers: jobs, a hurry, or the end
  std::condition_variable hashed_;  // for the run's thread, while it waits for a digest
  std::deque<FrameRecord*> jobs_;
  bool stopping_ = false;
  bool hurry_ = false;
  bool waiting_ = false;
  Hasher here_;  // the run's thread's
  std::vector<std::thread> threads_;
};

// The frames handed to the hashers and the copies of their pieces, all owned by the run's thread.
// A piece is free again once every frame that held it is released; frames are released in the
// order they were made (their lines are written in that order, and a frame holds its parent until
// its own hash is there), so a piece is freed with the last frame that held it. At most
// kMaxPieces copies exist at a time.
class FramePipeline {
 public:
  explicit FramePipeline(unsigned workers) : pool_(workers) {}

  // The record of the frame buffer as it is now (its digest still coming), reusing the last one
  // while the frame is unchanged. `makeRoom` is called while the copies are at their limit, to
  // release frames (false: it has none to release). The caller releases the record once for each
  // call.
  FrameRecord* Hash(const uint8_t* frame, const std::function<bool()>& makeRoom) {
    std::array<bool, kFramePieces> changed{};
    bool any = false;
    for (size_t k = 0; k < kFramePieces; ++k) {
      changed[k] = last_ == nullptr ||
                   std::memcmp(last_->pieces[k], frame + k * kPieceBytes, kPieceBytes) != 0;
      any = any || changed[k];
    }
    if (!any) {
      ++last_->uses;
      return last_;
    }
    FrameRecord* record = NewRecord();
    record->shared = 0;
    while (last_ != nullptr && !changed[record->shared]) ++record->shared;
    for (size_t k = 0; k < kFramePieces; ++k) {
      if (!changed[k]) {
        record->pieces[k] = last_->pieces[k];
        continue;
      }
      while (live_ >= kMaxPieces && makeRoom()) {
      }
      Piece* piece = NewPiece();
      std::memcpy(piece->data(), frame + k * kPieceBytes, kPieceBytes);
      record->pieces[k] = piece->data();
      // The piece this one replaces is held by no later frame.
      if (last_ != nullptr) last_->lastUsed.push_back(PieceAt(last_->pieces[k]));
    }
    record->uses = 2;  // the caller's, and the last frame's
    // The last frame's hold on its record passes to the new frame, as its parent.
    record->parent = last_;
    record->known.store(0, std::memory_order_relaxed);
    last_ = record;
    pool_.Submit(record);
    return record;
  }
  // The digest of a record, in hex, once the hashers have it. The record no longer needs its
  // parent then.
  const std::string& Hex(FrameRecord* record) {
    if (record->hex.empty()) {
      pool_.WaitFor(*record);
      record->hex = rkora::HexDigest(record->digest);
      if (record->parent != nullptr) Release(std::exchange(record->parent, nullptr));
    }
    return record->hex;
  }
  bool Hashed(const FrameRecord* record) const {
    return record->hashed.load(std::memory_order_acquire);
  }
  void Release(FrameRecord* record) {
    if (--record->uses > 0) return;
    for (Piece* piece : record->lastUsed) freePieces_.push_back(piece);
    live_ -= record->lastUsed.size();
    record->lastUsed.clear();
    record->hex.clear();
    record->hashed.store(false, std::memory_order_relaxed);
    freeFrames_.push_back(record);
  }

 private:
  FrameRecord* NewRecord() {
    if (freeFrames_.empty()) {
      frames_.push_back(std::make_unique<FrameRecord>());
      return frames_.back().get();
    }
    FrameRecord* record = freeFrames_.back();
    freeFrames_.pop_back();
    return record;
  }
  Piece* NewPiece() {
    ++live_;
    if (freePieces_.empty()) {
      pieces_.push_back(std::make_unique<Piece>());
      return pieces_.back().get();
    }
    Piece* piece = freePieces_.back();
    freePieces_.pop_back();
    return piece;
  }
  static Piece* PieceAt(const uint8_t* bytes) {
    return reinterpret_cast<Piece*>(const_cast<uint8_t*>(bytes));
  }

  std::vector<std::unique_ptr<FrameRecord>> frames_;
  std::vector<FrameRecord*> freeFrames_;
  std::vector<std::unique_ptr<Piece>> pieces_;
  std::vector<Piece*> freePieces_;
  size_t live_ = 0;  // pieces held by frames
  FrameRecord* last_ = nullptr;
  // Last, so that it goes first: its workers hash what is queued and stop before the frames and
  // pieces they read are freed.
  FrameHashPool pool_;
};

// Writes lines in event order; a line that waits for its frame hash holds back the ones after
// it. At most kPending lines wait at a time: enough for every worker to hash a full batch while
// the run goes on (the frames they hold are bounded by FramePipeline).
class LineWriter {
 public:
  LineWriter(std::FILE* out, FramePipeline& frames) : out_(out), frames_(frames) {}
  void Add(Json line, FrameRecord* frame = nullptr) {
    pending_.push_back(Pending{std::move(line), {}, frame});
    WriteReady();
  }
  // A present line, its frame hash to come.
  void Add(PresentText line, FrameRecord* frame) {
    pending_.push_back(Pending{nullptr, std::move(line), frame});
    WriteReady();
  }
  void Finish() {
    Drain();
    std::fflush(out_);
  }
  // Writes every line made so far, waiting for their frames' hashes.
  void Drain() {
    while (!pending_.empty()) WriteFront();
  }
  // Writes the oldest line, waiting for its frame's hash; false when no line waits.
  bool WriteFront() {
    if (pending_.empty()) return false;
    Pending& front = pending_.front();
    std::string text;
    if (!front.present.text.empty()) {
      text = std::move(front.present.text);
      text.insert(front.present.frameAt, frames_.Hex(front.frame));
    } else {
      if (front.frame != nullptr) front.line["frame"] = frames_.Hex(front.frame);
      text = front.line.dump();
    }
    text += '\n';
    if (front.frame != nullptr) frames_.Release(front.frame);
    written_ += std::fwrite(text.data(), 1, text.size(), out_);
    pending_.pop_front();
    return true;
  }
  // The bytes written so far, and whether a write failed.
  uint64_t written() const { return written_; }
  bool failed() const { return std::ferror(out_) != 0; }

 private:
  static constexpr size_t kPending = 1024;
  struct Pending {
    Json line;            // a line other than a presentation's, or
    PresentText present;  // a presentation's
    FrameRecord* frame;   // the frame whose hash the line waits for, if any
  };
  // Writes the lines at the front that wait for nothing.
  void WriteReady() {
    while (!pending_.empty() && (pending_.size() > kPending || pending_.front().frame == nullptr ||
                                 frames_.Hashed(pending_.front().frame))) {
      WriteFront();
    }
  }

  std::FILE* out_;
  uint64_t written_ = 0;
  FramePipeline& frames_;
  std::deque<Pending> pending_;
};

class TraceObserver final : public VirtualRunObserver {
 public:
  TraceObserver(std::FILE* out, unsigned workers, const TraceBounds& bounds, TraceOutcome* outcome)
      : frames_(workers),
        writer_(out, frames_),
        makeRoom_([this] { return writer_.WriteFront(); }),
        bounds_(bounds),
        outcome_(outcome) {}

  void OnLoad(const rkora::Player& player, bool ok,
              const std::vector<std::pair<std::string, std::string>>& messages) override {
    loadMessages_ = messages;
    if (ok) AddLoadFindings(player, findings_);
    writer_.Add(LoadLine(player, ok, messages, Sha256Hex));
  }
  void OnPresent(uint32_t t, const rkora::Player& player, const rkora::WindowSurface&) override {
    writer_.Add(PresentLineText(t, player, colours_.Of(player, Sha256Hex)),
                frames_.Hash(player.frameBits.get(), makeRoom_));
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
    writer_.Add(EndLine(t, reason, player, Sha256Hex),
                frames_.Hash(player.frameBits.get(), makeRoom_));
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
  FramePipeline frames_;
  LineWriter writer_;
  std::function<bool()> makeRoom_;  // writes the oldest line, to release its frame
  TraceBounds bounds_;
  ColoursHash colours_;
  std::vector<std::pair<std::string, std::string>> loadMessages_;
  TraceFindings findings_;
  TraceOutcome* outcome_;
};

// One thread runs the scenario, and it hashes too while it would wait for a hash; one hashing
// thread more for every other core the process may run on (its CPU affinity, which taskset and
// container limits set), so that the run keeps a core of its own. On one core the run hashes its
// frames itself.
unsigned HashingThreads() {
  unsigned cores = 0;
#if defined(__linux__)
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = unsigned(CPU_COUNT(&allowed));
#endif
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return std::min(std::max(cores, 1u) - 1, 63u);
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
