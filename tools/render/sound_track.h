// The sound a virtual run's wave device played, rebuilt from its log as one mono track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/virtual_platform.h"

namespace rks {

struct SoundTrackSpan {
  uint32_t startMs = 0;  // the run's start: track time 0
  uint64_t endMs = 0;    // relative to startMs: the track's length
};

// The device's log replayed: each play plays its clip from the clock of the play at the rate of
// the device then, `times` times over, until the next stop, close, open or play, or the end of
// the span. Samples are resampled to `outRate` (libswresample). Returns false with a
// message when the resampler cannot be set up.
bool BuildSoundTrack(const std::vector<rkora::VirtualWaveDevice::LogEntry>& log,
                     const SoundTrackSpan& span, int outRate, std::vector<float>& track,
                     std::string& error);

// How long after the run's end (in ms, relative to startMs) a single pass still playing at the
// end goes on, or endMs when nothing plays on (or the clip loops: a looping clip is cut at the
// end of the run).
uint64_t SoundTail(const std::vector<rkora::VirtualWaveDevice::LogEntry>& log,
                   const SoundTrackSpan& span);

}  // namespace rks
