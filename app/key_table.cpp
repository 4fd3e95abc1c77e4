/*
 * Translates Qt keys into virtual-key codes and keeps a table of which codes are down. A press
 * also stores its code under the scan code, and the release looks there first, falling back to
 * translating the key again.
 */
#include "app/key_table.h"

namespace rkora::app {

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
    const int digit = qtKey - Qt::Key_0;
    return (modifiers & Qt::KeypadModifier) ? vk::kNumpad0 + digit : '0' + digit;
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return vk::kLetterA + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return vk::kF1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Escape:
      return vk::kEscape;
    case Qt::Key_Space:
      return vk::kSpace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return vk::kEnter;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, though it is the same physical key.
    case Qt::Key_Backtab:
      return vk::kTab;
    case Qt::Key_Backspace:
      return vk::kBackspace;
    default:
      return -1;
  }
}

void KeyTable::Press(int qtKey, Qt::KeyboardModifiers modifiers, uint32_t scanCode) {
  const int code = VirtualKeyFromQt(qtKey, modifiers);
  // The -1 of an unknown key must not become an index into the table.
  if (code < 0) return;
  down_[code] = true;
  if (scanCode != 0) pressedByScanCode_[scanCode] = code;
}

void KeyTable::Release(int qtKey, Qt::KeyboardModifiers modifiers, uint32_t scanCode) {
  if (scanCode != 0) {
    if (auto it = pressedByScanCode_.find(scanCode); it != pressedByScanCode_.end()) {
      // Keypad 7 pressed with NumLock on may be released as Home, which translates to -1; the
      // stored code still clears kNumpad0 + 7.
      down_[it->second] = false;
      pressedByScanCode_.erase(it);
      return;
    }
  }
  const int code = VirtualKeyFromQt(qtKey, modifiers);
  if (code >= 0) down_[code] = false;
}

void KeyTable::ReleaseAll() {
  down_.fill(false);
  pressedByScanCode_.clear();
}

}  // namespace rkora::app
