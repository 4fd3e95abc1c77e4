// The desktop player's own settings, kept beside the options in "KORA32.INI" in a section of
// their own ("RKORA"), so that the classic sections stay exactly as they always were.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QStringList>
#include <cstdint>

namespace rkora::app {

inline constexpr int kMaxScale = 4;
inline constexpr int kScaleFit = 0;  // the largest whole scale that fits the screen
inline constexpr int kMaxRecentFiles = 8;
inline constexpr int32_t kFullVolume = 100;

struct DesktopOptions {
  int32_t scale = 1;        // "SCALE": 1 to kMaxScale window pixels per picture pixel, or kScaleFit
  bool fullscreen = false;  // "FULLSCREEN": 1 when the window was fullscreen at close
  int32_t volume = kFullVolume;  // "VOLUME": 0 to 100 percent
  bool muted = false;            // "MUTE": 1 when muted
  QStringList recentFiles;       // "RECENT1" to "RECENT8": the latest opened first
  QRect debugger;                // "DEBUGGER": left,top,width,height of its frame; null: none

  bool operator==(const DesktopOptions&) const = default;
};

}  // namespace rkora::app
