/*
 * Runs a scenario on a virtual clock and writes its events as JSON lines, with hashes in place of
 * frames, colours and assets. TraceObserver receives the events and builds each line on the
 * calling thread. Frame hashes are left to the HashPool threads, which work on copies made by
 * FrameHashes. LineWriter keeps the lines in event order and fills in each frame hash once it is
 * ready. After the run Finish has to be called, or lines still waiting for a hash would not be
 * written.
 */
#include "tools/run/trace_writer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/player.h"
#include "gfx/palette_data.h"
#include "gfx/picture.h"
#include "sound/sound_clip.h"

namespace rks {

namespace {

using Json = nlohmann::ordered_json;

// Gives 64 lowercase hex digits for the 32 bytes of the digest, high half first: the byte 0xa7
// becomes "a7", from 0xa7 >> 4 = 10 and 0xa7 & 15 = 7. It keeps no shared state, so several
// threads can call it at once.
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

// A few threads that hash byte buffers.
class HashPool {
 public:
  // At least one worker is needed: with none, no future would become ready and a wait for a hash
  // would not end. WriteTrace sees to that.
  explicit HashPool(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  // Jobs still queued are finished, not dropped, since a worker leaves only when the queue is
  // empty. The flag is set under the mutex so that a worker about to wait cannot miss it.
  ~HashPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  std::shared_future<std::string> Submit(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    // The task holds its own share of the bytes, so they stay alive until they are hashed even
    // when the submitter has gone on to another buffer.
    std::packaged_task<std::string()> task(
        [bytes] { return Sha256Hex(bytes->data(), bytes->size()); });
    // The future has to be taken before the task is moved into the queue. It is a shared one
    // because several lines can show the same frame and wait for the same hash.
    std::shared_future<std::string> result = task.get_future().share();
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result;
  }

 private:
  void Work() {
    for (;;) {
      std::packaged_task<std::string()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // An empty queue after the wait means that stopping_ is set. While jobs remain, the worker
        // goes on taking them even after the stop.
        if (jobs_.empty()) return;
        task = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs with the mutex released, so the workers hash side by side and Submit is not held up
      // by a long job.
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<std::string()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The hash of the frame buffer as it is now, reusing the last one while the frame is unchanged.
class FrameHashes {
 public:
  explicit FrameHashes(HashPool& pool) : pool_(pool) {}
  std::shared_future<std::string> Hash(const uint8_t* frame) {
    // Compares with the last frame only: for the frames A, A, B, A it submits three jobs, as the
    // second A reuses the first hash and the last A does not.
    if (last_ == nullptr || std::memcmp(last_->data(), frame, rkora::kFrameBytes) != 0) {
      // A copy, because the player goes on drawing into its frame buffer while a worker hashes
      // this one.
      last_ = std::make_shared<const std::vector<uint8_t>>(frame, frame + rkora::kFrameBytes);
      lastHash_ = pool_.Submit(last_);
    }
    return lastHash_;
  }

 private:
  HashPool& pool_;
  std::shared_ptr<const std::vector<uint8_t>> last_;
  std::shared_future<std::string> lastHash_;
};

// Writes lines in event order; a line that waits for its frame hash holds back the ones after
// it. At most kPending lines wait at a time, which bounds the frames kept in memory.
class LineWriter {
 public:
  explicit LineWriter(std::FILE* out) : out_(out) {}
  void Add(Json line, std::shared_future<std::string> frame = {}) {
    pending_.push_back(Pending{std::move(line), std::move(frame)});
    // Writes from the front for as long as a line has no frame, has its hash ready, or the queue
    // is over its limit. While a present line waits for its hash, a sound line behind it waits
    // too. With 65 lines queued the front is written whatever its state, so the run pauses until
    // that hash is done.
    while (!pending_.empty() && (pending_.size() > kPending || !pending_.front().frame.valid() ||
                                 pending_.front().frame.wait_for(std::chrono::seconds(0)) ==
                                     std::future_status::ready)) {
      WriteFront();
    }
  }
  // Waits for each outstanding hash in turn, so the pool's workers must still be running.
  void Finish() {
    while (!pending_.empty()) WriteFront();
    std::fflush(out_);
  }

 private:
  static constexpr size_t kPending = 64;
  struct Pending {
    Json line;
    std::shared_future<std::string> frame;
  };
  void WriteFront() {
    Pending& front = pending_.front();
    // Replaces the null that the line was built with. As the JSON type is ordered, "frame" keeps
    // its place among the keys. get() blocks if the hash is not ready yet.
    if (front.frame.valid()) front.line["frame"] = front.frame.get();
    const std::string text = front.line.dump() + "\n";
    std::fwrite(text.data(), 1, text.size(), out_);
    pending_.pop_front();
  }

  std::FILE* out_;
  std::deque<Pending> pending_;
};

// One observer serves one run. The handlers without a frame write plain lines, and OnPresent and
// OnEnd add a pending frame hash.
class TraceObserver final : public VirtualRunObserver {
 public:
  TraceObserver(std::FILE* out, unsigned workers) : pool_(workers), frames_(pool_), writer_(out) {}

  void OnLoad(const rkora::Player& player, bool ok,
              const std::vector<std::pair<std::string, std::string>>& messages) override {
    Json line{{"ev", "load"}, {"ok", ok}};
    // Kept before the branch on ok, so that the caller of WriteTrace gets the messages for a
    // failed load as well.
    loadMessages_ = messages;
    if (!ok) {
      Json boxes = Json::array();
      for (const auto& [text, caption] : messages) boxes.push_back(Json::array({text, caption}));
      line["messages"] = std::move(boxes);
      writer_.Add(std::move(line));
      return;
    }
    line["script_length"] = player.scriptLength;
    line["body"] = player.scriptBody;
    Json pictures = Json::array();
    for (int i = 0; i < player.pictureCount; ++i) {
      const rkora::Picture* p = player.pictures[i].get();
      // An empty slot is written as null and not skipped, so position i in the list stays picture
      // i. Palettes and sounds do the same.
      pictures.push_back(
          p == nullptr ? Json(nullptr)
                       : Json{{"bytes", p->size()}, {"sha256", Sha256Hex(p->data(), p->size())}});
    }
    Json palettes = Json::array();
    for (int i = 0; i < player.paletteCount; ++i) {
      const rkora::PaletteData* p = player.palettes[i].get();
      // Three bytes a colour: a count of 256 hashes 768 bytes. A negative count hashes none, while
      // "count" below still shows it as it is.
      const size_t bytes = p == nullptr ? 0 : size_t(std::max<int>(p->colourCount, 0)) * 3;
      palettes.push_back(p == nullptr ? Json(nullptr)
                                      : Json{{"first", p->firstIndex},
                                             {"count", p->colourCount},
                                             {"sha256", Sha256Hex(p->colours.get(), bytes)}});
    }
    Json sounds = Json::array();
    for (int i = 0; i < player.soundCount; ++i) {
      const rkora::SoundClip* s = player.sounds[i].get();
      sounds.push_back(s == nullptr ? Json(nullptr)
                                    : Json{{"bytes", s->byteLength},
                                           {"sha256", Sha256Hex(s->samples.get(), s->byteLength)}});
    }
    line["pictures"] = std::move(pictures);
    line["palettes"] = std::move(palettes);
    line["sounds"] = std::move(sounds);
    writer_.Add(std::move(line));
  }

  void OnPresent(uint32_t t, const rkora::Player& player, const rkora::WindowSurface&) override {
    Json views = Json::array();
    for (const rkora::View& v : player.views) {
      views.push_back(Json::array({v.dstX, v.dstY, v.width, v.height, v.srcX, v.srcY}));
    }
    // "frame" is null only to hold its place; the hash comes from the future passed along with the
    // line.
    Json line{{"ev", "present"},           {"t", t},
              {"frame", nullptr},          {"colours", ColoursHash(player)},
              {"views", std::move(views)}, {"mode", player.screenMode},
              {"options", player.options}};
    writer_.Add(std::move(line), frames_.Hash(player.frameBits.get()));
  }

  void OnSoundPlay(uint32_t t, int clip, bool loop) override {
    writer_.Add(Json{{"ev", "sound"}, {"t", t}, {"op", "play"}, {"clip", clip}, {"loop", loop}});
  }
  void OnSoundStop(uint32_t t) override {
    writer_.Add(Json{{"ev", "sound"}, {"t", t}, {"op", "stop"}});
  }
  void OnSoundRate(uint32_t t, int32_t rate) override {
    writer_.Add(Json{{"ev", "sound"}, {"t", t}, {"op", "rate"}, {"rate", rate}});
  }
  void OnSoundReset(uint32_t t) override {
    writer_.Add(Json{{"ev", "sound"}, {"t", t}, {"op", "reset"}});
  }
  void OnBeep(uint32_t t) override { writer_.Add(Json{{"ev", "beep"}, {"t", t}}); }

  void OnEnd(uint32_t t, rkora::RunEnd reason, const rkora::Player& player,
             const rkora::VirtualWaveDevice&) override {
    std::vector<uint8_t> vars;
    vars.reserve(2 * rkora::kVariableCount);
    for (int16_t v : player.variables) {
      // Each variable goes in as two bytes, low byte first, so the hash does not depend on the
      // machine's byte order: -2 is 0xfffe and gives fe, ff.
      const auto u = static_cast<uint16_t>(v);
      vars.push_back(static_cast<uint8_t>(u));
      vars.push_back(static_cast<uint8_t>(u >> 8));
    }
    Json line{{"ev", "end"},
              {"t", t},
              {"reason", RunEndName(reason)},
              {"cursor", player.cursor},
              {"ticks", player.elapsedTicks},
              {"vars", Sha256Hex(vars.data(), vars.size())},
              {"frame", nullptr}};
    writer_.Add(std::move(line), frames_.Hash(player.frameBits.get()));
  }

  void Finish() { writer_.Finish(); }
  const std::vector<std::pair<std::string, std::string>>& loadMessages() const {
    return loadMessages_;
  }

 private:
  const std::string& ColoursHash(const rkora::Player& player) {
    const std::array<uint8_t, 768> rgb = player.colours.RgbBytes();
    // Colours change less often than frames are shown only in some runs, so the hash is kept until
    // the bytes differ. The test for an empty hash forces the first computation, as lastColours_
    // starts as zeros and a table of zeros would otherwise seem unchanged.
    if (colourHash_.empty() || rgb != lastColours_) {
      lastColours_ = rgb;
      colourHash_ = Sha256Hex(rgb.data(), rgb.size());
    }
    return colourHash_;
  }

  // Declared before frames_, which keeps a reference to it; members are built in this order and
  // destroyed in the reverse one.
  HashPool pool_;
  FrameHashes frames_;
  LineWriter writer_;
  std::array<uint8_t, 768> lastColours_{};
  std::string colourHash_;
  std::vector<std::pair<std::string, std::string>> loadMessages_;
};

}  // namespace

// Writes the trace to out and gives the status of RunVirtual. out stays open, and loadMessages may
// be null when the caller does not want them.
int WriteTrace(const std::string& file, const VirtualRunOptions& options, std::FILE* out,
               std::vector<std::pair<std::string, std::string>>* loadMessages) {
  // The caller's options are const, so the surface is switched off in a copy.
  VirtualRunOptions traced = options;
  traced.drawSurface = false;  // the trace reports the frame buffer, not the window's pixels
  // One core is left for the run itself: 8 cores give 7 workers. hardware_concurrency may return 0
  // when it cannot tell, and the lower bound of 2 then still leaves one worker.
  const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  TraceObserver observer(out, cores - 1);
  const int status = RunVirtual(file, traced, observer);
  observer.Finish();
  if (loadMessages != nullptr) *loadMessages = observer.loadMessages();
  return status;
}

}  // namespace rks
