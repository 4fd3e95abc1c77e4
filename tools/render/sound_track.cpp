/*
 * Rebuilds a wave device's output by turning its log into time intervals and resampling each
 * interval's 8-bit mono bytes into one float track. Both public functions start from the same
 * interval list, but one leaves the end open to find how long the last clip would run on, while
 * the other cuts at the span's end and renders. Intervals are kept in milliseconds relative to the
 * span's start and become sample positions only while rendering.
 */
#include "tools/render/sound_track.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace rks {
namespace {

using Op = rkora::VirtualWaveDevice::Op;
using LogEntry = rkora::VirtualWaveDevice::LogEntry;

// Rates outside this range are no sound anyone hears; such plays stay silent in the track.
constexpr uint32_t kLowestRate = 100;
constexpr uint32_t kHighestRate = 1000000;

struct Play {
  uint64_t fromMs;   // relative to the span's start
  uint64_t untilMs;  // cut
  uint32_t rate;
  const uint8_t* data;
  uint32_t length;
  uint32_t times;
};

uint64_t Relative(const SoundTrackSpan& span, uint32_t time) {
  // With a start of 0xFFFFFFF0, a time of 0x10 gives 32 ms.
  return uint32_t(time - span.startMs);  // the clock wraps modulo 2^32
}

std::vector<Play> Plays(const std::vector<LogEntry>& log, const SoundTrackSpan& span,
                        uint64_t endMs) {
  std::vector<Play> plays;
  bool playing = false;
  auto cut = [&](uint64_t at) {
    // A play starting after endMs becomes empty instead of negative: from 1200 with an end of 1000
    // gives until 1200, so the unsigned length is 0.
    if (playing) plays.back().untilMs = std::max(plays.back().fromMs, std::min(at, endMs));
    playing = false;
  };
  for (const LogEntry& e : log) {
    const uint64_t at = Relative(span, e.time);
    // Every entry ends the running play, even a play entry that is then rejected for having no
    // data.
    cut(at);
    if (e.op == Op::kPlay && e.data != nullptr && e.length > 0 && e.times > 0) {
      plays.push_back({at, endMs, e.rate, e.data, e.length, e.times});
      playing = true;
    }
  }
  cut(endMs);
  return plays;
}

struct SwrDeleter {
  void operator()(SwrContext* c) const { swr_free(&c); }
};

}  // namespace

uint64_t SoundTail(const std::vector<LogEntry>& log, const SoundTrackSpan& span) {
  // Relative times fit in 32 bits, so UINT64_MAX can only mark a play that no later entry cut.
  const std::vector<Play> plays = Plays(log, span, UINT64_MAX);
  if (plays.empty() || plays.back().untilMs != UINT64_MAX) return span.endMs;
  const Play& last = plays.back();
  // The rate check also keeps zero out of the division below.
  if (last.times != 1 || last.rate < kLowestRate || last.rate > kHighestRate) {
    return span.endMs;
  }
  // Rounded up so the last byte fits: 1001 bytes at 8000 Hz from 500 ms end at 626.
  const uint64_t ends = last.fromMs + (uint64_t{last.length} * 1000 + last.rate - 1) / last.rate;
  return std::max(span.endMs, ends);
}

bool BuildSoundTrack(const std::vector<LogEntry>& log, const SoundTrackSpan& span, int outRate,
                     std::vector<float>& track, std::string& error) {
  const uint64_t total = span.endMs * uint64_t(outRate) / 1000;
  track.assign(size_t(total), 0.0f);
  for (const Play& play : Plays(log, span, span.endMs)) {
    if (play.rate < kLowestRate || play.rate > kHighestRate) continue;
    // What the device played: floor(elapsed x rate / 1000) bytes, at most the clip's repeats.
    const uint64_t played = std::min((play.untilMs - play.fromMs) * play.rate / 1000,
                                     uint64_t{play.length} * play.times);
    const uint64_t first = play.fromMs * uint64_t(outRate) / 1000;
    const uint64_t last = std::min<uint64_t>(play.untilMs * uint64_t(outRate) / 1000, total);
    if (played == 0 || first >= last) continue;

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, outRate, &mono, AV_SAMPLE_FMT_U8,
                            int(play.rate), 0, nullptr) < 0 ||
        swr_init(raw) < 0) {
      swr_free(&raw);
      error = "cannot resample sound from " + std::to_string(play.rate) + " Hz";
      return false;
    }
    std::unique_ptr<SwrContext, SwrDeleter> swr(raw);
    uint64_t at = first;
    std::vector<uint8_t> in;
    std::vector<float> out;
    constexpr uint64_t kBlock = 65536;
    // The condition admits done == played for one extra pass with n = 0, which is the flush.
    for (uint64_t done = 0; done <= played && at < last;) {
      const uint64_t n = std::min(kBlock, played - done);
      in.resize(size_t(n));
      // The modulo repeats the clip across block borders: with length 3, position 7 reads byte 1.
      for (uint64_t i = 0; i < n; ++i) in[size_t(i)] = play.data[(done + i) % play.length];
      const int room = swr_get_out_samples(swr.get(), int(n)) + 16;
      out.resize(size_t(room));
      uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(out.data())};
      const uint8_t* inPlanes[] = {in.data()};
      // An empty block flushes what the resampler still holds.
      const int got = swr_convert(swr.get(), outPlanes, room, n ? inPlanes : nullptr, int(n));
      if (got < 0) {
        error = "cannot resample sound from " + std::to_string(play.rate) + " Hz";
        return false;
      }
      // Output past the cut is dropped; if the resampler yields less, the rest stays silent.
      for (int i = 0; i < got && at < last; ++i) track[size_t(at++)] = out[size_t(i)];
      if (n == 0) break;
      done += n;
    }
  }
  return true;
}

}  // namespace rks
