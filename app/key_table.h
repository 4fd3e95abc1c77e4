// The keyboard as the scripts see it: a table of the keys held down, fed by the window's key
// events and read by the interpreter before every statement.
#pragma once

#include <QtCore/qnamespace.h>

#include <array>
#include <cstdint>
#include <unordered_map>

#include "platform/platform.h"

namespace rkora::app {

// The virtual-key code for a Qt key, or -1 for a key the scripts cannot name. Keypad digits
// (with the keypad modifier) map to the numeric-pad codes, the main-row digits to '0' .. '9'.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

class KeyTable final : public KeyState {
 public:
  bool IsDown(int virtualKey) const override {
    return virtualKey >= 0 && virtualKey < kKeyCount && down_[virtualKey];
  }
  const bool* DownTable() const override { return down_.data(); }

  // A key went down or up. scanCode (0 when the platform gives none) ties a release to the code
  // its press recorded, so a key released after a modifier changed (NumLock, Shift on the keypad)
  // still lets go of the right entry.
  void Press(int qtKey, Qt::KeyboardModifiers modifiers, uint32_t scanCode);
  void Release(int qtKey, Qt::KeyboardModifiers modifiers, uint32_t scanCode);
  // Every key up: the window lost the keyboard and will not hear the releases.
  void ReleaseAll();

 private:
  static constexpr int kKeyCount = 256;
  std::array<bool, kKeyCount> down_{};
  std::unordered_map<uint32_t, int> pressedByScanCode_;
};

}  // namespace rkora::app
