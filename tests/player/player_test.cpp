/*
 * Pins down the state a player starts with, what a reset clears or keeps, and what is handed to
 * the window for a frame. The player reaches its devices through the pointers in Host, so each
 * test declares the virtual devices before the player, which makes them outlive it. Devices a test
 * does not need stay unset.
 */
#include "player/player.h"

#include <gtest/gtest.h>

#include "platform/virtual_platform.h"

namespace rkora {
namespace {

TEST(PlayerTest, ConstructionStartsEmptyWithInitialColours) {
  VirtualClock clock(1000);
  VirtualWaveDevice wave(clock);
  Host host;
  host.wave = &wave;
  Player player(host, kOptionStretch | kOptionSkipFrames);
  EXPECT_EQ(player.currentSound, -1);
  EXPECT_EQ(player.pictureCount, 0);
  EXPECT_EQ(player.paletteCount, 0);
  EXPECT_EQ(player.soundCount, 0);
  EXPECT_FALSE(player.HasScript());
  EXPECT_EQ(player.options, 3);
  EXPECT_TRUE(wave.isOpen());
  EXPECT_EQ(wave.rate(), 16540u);
  // ASSERT stops at the first byte that is not zero; EXPECT would report a failure for each one.
  for (int i = 0; i < kFrameBytes; ++i) ASSERT_EQ(player.frameBits[i], 0);
  // The coloured entries match the Windows static palette, which fills ten entries at each end.
  // Entry 100 stands for the black range between them.
  EXPECT_EQ(player.colours[0], (PaletteEntry{0, 0, 0}));
  EXPECT_EQ(player.colours[1], (PaletteEntry{128, 0, 0}));
  EXPECT_EQ(player.colours[9], (PaletteEntry{166, 202, 240}));
  EXPECT_EQ(player.colours[100], (PaletteEntry{0, 0, 0}));
  EXPECT_EQ(player.colours[246], (PaletteEntry{255, 251, 240}));
  EXPECT_EQ(player.colours[255], (PaletteEntry{255, 255, 255}));
}

TEST(PlayerTest, ResetClearsRunStateAndKeepsTheRest) {
  VirtualWindow window;
  Host host;
  host.window = &window;
  Player player(host, 0);
  // The fields get values a reset would not leave, so one that it misses is noticed. The cursor
  // must go from 7 to the body's start, 42, and not to 0.
  player.scriptBody = 42;
  player.cursor = 7;
  player.screenMode = 3;
  player.callDepth = 5;
  player.loopDepth = 2;
  player.startTime = 99;
  player.clockStarted = true;
  player.elapsedTicks = 3;
  player.waitPending = 1;
  player.frameWaited = 1;
  player.tickRate = 3000;
  player.currentSound = 4;
  player.currentPalette = 2;
  player.frameBits[1234] = 9;
  player.variables[1023] = -1;
  player.views[7] = View{1, 2, 3, 4, 5, 6};
  ResetPlayer(player);
  EXPECT_EQ(player.cursor, 42u);
  EXPECT_EQ(player.screenMode, 0);
  EXPECT_EQ(player.callDepth, 0);
  EXPECT_EQ(player.loopDepth, 0);
  EXPECT_EQ(player.startTime, 0u);
  EXPECT_FALSE(player.clockStarted);
  EXPECT_EQ(player.elapsedTicks, 0u);
  EXPECT_EQ(player.waitPending, 0u);
  EXPECT_EQ(player.frameWaited, 0u);
  EXPECT_EQ(player.frameBits[1234], 0);
  EXPECT_EQ(player.variables[1023], 0);
  EXPECT_EQ(player.views[7], View{});
  EXPECT_EQ(player.tickRate, 3000);
  EXPECT_EQ(player.currentSound, 4);
  EXPECT_EQ(player.currentPalette, 2);
  EXPECT_EQ(window.invalidations, 1);
  // The screen mode went from 3 back to 0, yet the reset asks only for a repaint, not for a new
  // window size.
  EXPECT_EQ(window.resizes, 0);
}

TEST(PresentFrameTest, HandsTheTransfersToTheWindow) {
  VirtualWindow window;
  std::vector<Transfer> presented;
  const uint8_t* frame = nullptr;
  const PaletteEntry* colours = nullptr;
  // A span does not own its elements, so the transfers are copied for the comparison after the
  // call. For the frame and the colours the address is enough, as only their identity is checked.
  window.onPresent = [&](std::span<const uint8_t, kFrameBytes> frameBits,
                         std::span<const PaletteEntry, 256> entries,
                         std::span<const Transfer> transfers) {
    frame = frameBits.data();
    colours = entries.data();
    presented.assign(transfers.begin(), transfers.end());
  };
  Host host;
  host.window = &window;
  Player player(host, kOptionStretch);
  player.views[3] = {10, 20, 100, 50, 0, 0};
  PresentFrame(player);
  EXPECT_EQ(window.presents, 1);
  EXPECT_EQ(presented, ComputeTransfers(player.views, player.screenMode, player.options));
  // Two empty lists would also be equal above; this shows that the view really produced a
  // transfer.
  EXPECT_EQ(presented.size(), 1u);
  // From the player's own frame buffer, through its current colours.
  EXPECT_EQ(frame, player.frameBits.get());
  EXPECT_EQ(colours, player.colours.Entries().data());

  Player headless(Host{}, 0);
  PresentFrame(headless);  // no window: nothing to do
}

}  // namespace
}  // namespace rkora
