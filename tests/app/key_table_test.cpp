// The key table: Qt's keys as the scripts' virtual-key codes, and releases that find their press.
#include "app/key_table.h"

#include <gtest/gtest.h>

namespace rkora::app {
namespace {

TEST(KeyTableTest, MapsQtKeysToVirtualKeys) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int expected;
  };
  const Case cases[] = {
      {Qt::Key_Escape, Qt::NoModifier, vk::kEscape},
      {Qt::Key_Space, Qt::NoModifier, vk::kSpace},
      {Qt::Key_Return, Qt::NoModifier, vk::kEnter},
      {Qt::Key_Enter, Qt::KeypadModifier, vk::kEnter},
      {Qt::Key_Tab, Qt::NoModifier, vk::kTab},
      {Qt::Key_Backtab, Qt::ShiftModifier, vk::kTab},
      {Qt::Key_Backspace, Qt::NoModifier, vk::kBackspace},
      {Qt::Key_F1, Qt::NoModifier, vk::kF1},
      {Qt::Key_F12, Qt::NoModifier, vk::kF1 + 11},
      {Qt::Key_0, Qt::KeypadModifier, vk::kNumpad0},
      {Qt::Key_9, Qt::KeypadModifier, vk::kNumpad0 + 9},
      {Qt::Key_7, Qt::NoModifier, '7'},  // the main row is not the keypad
      {Qt::Key_A, Qt::NoModifier, vk::kLetterA},
      {Qt::Key_Z, Qt::ShiftModifier, vk::kLetterA + 25},
      {Qt::Key_Insert, Qt::KeypadModifier, -1},  // keypad 0 with Num Lock off
      {Qt::Key_Shift, Qt::ShiftModifier, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyFromQt(c.key, c.modifiers), c.expected) << std::hex << c.key;
  }
}

TEST(KeyTableTest, PressReleaseAndLosingTheKeyboard) {
  KeyTable keys;
  keys.Press(Qt::Key_Space, Qt::NoModifier, 0);
  keys.Press(Qt::Key_5, Qt::KeypadModifier, 0);
  EXPECT_TRUE(keys.IsDown(vk::kSpace));
  EXPECT_TRUE(keys.IsDown(vk::kNumpad0 + 5));
  keys.Release(Qt::Key_Space, Qt::NoModifier, 0);
  EXPECT_FALSE(keys.IsDown(vk::kSpace));
  EXPECT_TRUE(keys.IsDown(vk::kNumpad0 + 5));
  keys.ReleaseAll();
  EXPECT_FALSE(keys.IsDown(vk::kNumpad0 + 5));
  EXPECT_FALSE(keys.IsDown(-1));
  EXPECT_FALSE(keys.IsDown(256));
}

TEST(KeyTableTest, AReleaseFindsItsPressByScanCode) {
  KeyTable keys;
  // Keypad 8 goes down with Num Lock on and comes up after Num Lock went off (as Key_Up).
  keys.Press(Qt::Key_8, Qt::KeypadModifier, 80);
  keys.Release(Qt::Key_Up, Qt::KeypadModifier, 80);
  EXPECT_FALSE(keys.IsDown(vk::kNumpad0 + 8));
}

}  // namespace
}  // namespace rkora::app
