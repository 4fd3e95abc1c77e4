#include "headless/trace_writer.h"

#include <openssl/evp.h>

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

#include "headless/sha256_lanes.h"
#include "headless/trace_lines.h"
#include "player/player.h"

namespace rkora::headless {

namespace {

using Json = TraceJson;

std::string Sha256Hex(const uint8_t* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex(size_t{length} * 2, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

std::string Hex(const Sha256Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex(64, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

// Worker threads that hash frames. Where the processor has the lanes for it, a worker waits for
// 16 frames and hashes them together; a caller about to wait for a hash calls Hurry, and the
// workers then take whatever is queued.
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
  std::shared_future<std::string> Submit(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    Job job{std::move(bytes), {}};
    std::shared_future<std::string> result = job.result.get_future().share();
    bool full;
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      full = jobs_.size() >= batch_;
    }
    if (full) wake_.notify_one();
    return result;
  }
  void Hurry() {
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return;
      hurry_ = true;
    }
    wake_.notify_all();
  }

 private:
  struct Job {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::promise<std::string> result;
  };

  void Work() {
    std::vector<Job> batch;
    std::vector<const uint8_t*> buffers;
    std::vector<Sha256Digest> digests(kSha256Lanes);
    for (;;) {
      batch.clear();
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] {
          return stopping_ || jobs_.size() >= batch_ || (hurry_ && !jobs_.empty());
        });
        if (jobs_.empty()) return;
        // Lanes hash buffers of one length only.
        const size_t length = jobs_.front().bytes->size();
        while (!jobs_.empty() && batch.size() < batch_ && jobs_.front().bytes->size() == length) {
          batch.push_back(std::move(jobs_.front()));
          jobs_.pop_front();
        }
        if (jobs_.empty()) hurry_ = false;
      }
      if (batch_ > 1) {
        buffers.clear();
        for (const Job& job : batch) buffers.push_back(job.bytes->data());
        Sha256Lanes(buffers, batch.front().bytes->size(), digests);
        for (size_t i = 0; i < batch.size(); ++i) batch[i].result.set_value(Hex(digests[i]));
      } else {
        for (Job& job : batch)
          job.result.set_value(Sha256Hex(job.bytes->data(), job.bytes->size()));
      }
    }
  }

  const size_t batch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool hurry_ = false;
  std::vector<std::thread> threads_;
};

// The hash of the frame buffer as it is now, reusing the last one while the frame is unchanged.
// Snapshots go back to a free list once hashed, so that copying a frame touches memory that is
// already mapped.
class FrameHashes {
 public:
  explicit FrameHashes(FrameHashPool& pool) : pool_(pool), spare_(std::make_shared<Spare>()) {}
  std::shared_future<std::string> Hash(const uint8_t* frame) {
    if (last_ == nullptr || std::memcmp(last_->data(), frame, rkora::kFrameBytes) != 0) {
      std::vector<uint8_t>* snapshot = Take();
      std::memcpy(snapshot->data(), frame, rkora::kFrameBytes);
      last_ = std::shared_ptr<const std::vector<uint8_t>>(
          snapshot, [spare = spare_](const std::vector<uint8_t>* used) {
            std::lock_guard lock(spare->mutex);
            spare->buffers.emplace_back(const_cast<std::vector<uint8_t>*>(used));
          });
      lastHash_ = pool_.Submit(last_);
    }
    return lastHash_;
  }

 private:
  struct Spare {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> buffers;
  };
  std::vector<uint8_t>* Take() {
    {
      std::lock_guard lock(spare_->mutex);
      if (!spare_->buffers.empty()) {
        std::vector<uint8_t>* buffer = spare_->buffers.back().release();
        spare_->buffers.pop_back();
        return buffer;
      }
    }
    return new std::vector<uint8_t>(rkora::kFrameBytes);
  }

  FrameHashPool& pool_;
  std::shared_ptr<Spare> spare_;
  std::shared_ptr<const std::vector<uint8_t>> last_;
  std::shared_future<std::string> lastHash_;
};

// Writes lines in event order; a line that waits for its frame hash holds back the ones after
// it. At most kPending lines wait at a time, which bounds the frames kept in memory.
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
    while (!pending_.empty()) WriteFront();
    std::fflush(out_);
  }
  // The bytes written so far, and whether a write failed.
  uint64_t written() const { return written_; }
  bool failed() const { return std::ferror(out_) != 0; }

 private:
  static constexpr size_t kPending = 64;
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
  TraceObserver(std::FILE* out, unsigned workers, const TraceBounds& bounds)
      : pool_(workers), frames_(pool_), writer_(out, pool_), bounds_(bounds) {}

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
    return bounds_.maxBytes == 0 || writer_.written() < bounds_.maxBytes;
  }
  void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player& player,
             const rkora::VirtualWaveDevice&) override {
    AddRunFindings(player, findings_);
    writer_.Add(EndLine(t, reason, player, Sha256Hex), frames_.Hash(player.frameBits.get()));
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
};

}  // namespace

int WriteTrace(const std::string& file, const VirtualRunOptions& options, std::FILE* out,
               std::vector<std::pair<std::string, std::string>>* loadMessages,
               TraceFindings* findings) {
  const std::unique_ptr<rkora::FileReader> reader = rkora::FileReader::Open(file);
  return WriteTraceFrom(file, reader.get(), options, out, TraceBounds{}, loadMessages, findings);
}

int WriteTraceFrom(const std::string& file, rkora::ByteReader* reader,
                   const VirtualRunOptions& options, std::FILE* out, const TraceBounds& bounds,
                   std::vector<std::pair<std::string, std::string>>* loadMessages,
                   TraceFindings* findings) {
  VirtualRunOptions traced = options;
  traced.drawSurface = false;  // the trace reports the frame buffer, not the window's pixels
  // One thread runs the scenario; the others hash. With the lanes, four hashing threads keep up
  // with the run while the frames in flight still fit in the caches; without them, each frame
  // takes one thread, and every core helps.
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  const unsigned hashers =
      Sha256LanesAvailable() ? std::min(cores - 1, 4u) : std::min(cores - 1, 16u);
  TraceObserver observer(out, hashers, bounds);
  const int status = RunVirtualFrom(file, reader, traced, observer);
  observer.Finish();
  if (loadMessages != nullptr) *loadMessages = observer.loadMessages();
  if (findings != nullptr) *findings = observer.findings();
  return status;
}

}  // namespace rkora::headless
