// A complete virtual host for the fuzz targets.
#pragma once

#include "core/platform.h"
#include "core/virtual_platform.h"

namespace rkora::fuzz {

struct FuzzHost {
  VirtualClock clock{1000};
  VirtualKeys keys;
  RecordingBeeper beeper;
  RecordingMessages messages;
  VirtualWindow window;
  VirtualWaveDevice wave{clock};

  Host host() {
    Host h;
    h.clock = &clock;
    h.keys = &keys;
    h.beeper = &beeper;
    h.messages = &messages;
    h.window = &window;
    h.wave = &wave;
    return h;
  }
};

}  // namespace rkora::fuzz
