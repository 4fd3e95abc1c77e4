// The options and window position in KORA32.INI: defaults, the integer reading of stored values,
// and writing back without losing anything else in the file.
#include "app/player_settings.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <string>

#include "tests/app/file_text.h"

namespace rkora::app {
namespace {

// Walks a table through ProfileInt, which skips leading spaces, takes an optional sign and the
// digits after it, and ignores the rest, so "12 ; a comment" gives 12. The two ends of the range
// differ: "-99999999999" is clamped to 0 like other negatives, while "2147483648", one past the
// largest int32_t, falls back to the default.
TEST(ProfileIntTest, ReadsLikeTheIntegerProfileRead) {
  struct Case {
    std::optional<std::string> text;
    int32_t expected;
  };
  // The default of 77 matches no number stored in the table, so a fallback can't pass for a parsed
  // value.
  const Case cases[] = {
      {std::nullopt, 77},  // missing: the default
      {"1", 1},
      {"  5", 5},
      {"+7", 7},
      {"12 ; a comment", 12},
      {"3abc", 3},  // the number it starts with
      {"-3", 0},    // below zero reads as 0
      {"-2147483648", 0},
      {"-99999999999", 0},
      {"2147483647", 2147483647},
      {"", 77},  // no number at all: the default
      {"abc", 77},
      {"-", 77},
      {"2147483648", 77},  // beyond 32 bits: the default
      {"99999999999999999999999", 77},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfileInt(c.text, 77), c.expected) << c.text.value_or("<missing>");
  }
}

// GoogleTest builds a new fixture for each test, so each has its own temporary folder, which
// QTemporaryDir deletes afterwards.
class PlayerSettingsTest : public ::testing::Test {
 protected:
  // The rkora folder doesn't exist at first. Store makes it, and tests that skip Store leave that
  // to Write.
  QString Path() const { return dir.filePath("rkora/KORA32.INI"); }
  // A failed ASSERT here ends only Store; the calling test carries on.
  void Store(const std::string& text) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath("rkora")));
    WriteAll(Path(), text);
  }
  QTemporaryDir dir;
};

TEST_F(PlayerSettingsTest, NoFileGivesTheDefaults) {
  const PlayerSettings settings(Path());
  const StoredOptions options = settings.ReadOptions();
  EXPECT_EQ(options.stretch, 0);
  EXPECT_EQ(options.skipFrame, 0);
  EXPECT_EQ(options.multiTask, 1);
  EXPECT_EQ(settings.ReadPosition(QPoint(40, 50)), QPoint(40, 50));
}

// LEFT=-20 comes back as 0 rather than the fallback 40, because a negative number is clamped while
// only a missing or unreadable one takes the default. STRETCH=5 passes through unchecked.
TEST_F(PlayerSettingsTest, StoredValuesAreReadAsTheyStand) {
  Store("[OPTIONS]\nSTRETCH=5\nSKIPFRAME=junk\nRK_MULTITASK=0\n[WINDOW]\nLEFT=-20\nTOP=300\n");
  const PlayerSettings settings(Path());
  const StoredOptions options = settings.ReadOptions();
  EXPECT_EQ(options.stretch, 5);
  EXPECT_EQ(options.skipFrame, 0);
  EXPECT_EQ(options.multiTask, 0);
  EXPECT_EQ(settings.ReadPosition(QPoint(40, 50)), QPoint(0, 300));
}

// Write stores -20 unchanged; the clamp to 0 belongs to reading.
TEST_F(PlayerSettingsTest, WriteCreatesTheFileWithTheKeysInOrder) {
  const PlayerSettings settings(Path());
  ASSERT_TRUE(settings.Write({5, 0, 1}, QPoint(-20, 30)));
  EXPECT_EQ(ReadAll(Path()),
            "[OPTIONS]\nSTRETCH=5\nSKIPFRAME=0\nRK_MULTITASK=1\n\n[WINDOW]\nLEFT=-20\nTOP=30\n");
}

// Without a position, LEFT and TOP must keep their old values. The missing [OPTIONS] section goes
// at the end after a blank line, so existing sections and the leading comment don't move.
TEST_F(PlayerSettingsTest, WriteKeepsOtherContentAndAnUnstoredPosition) {
  Store("; mine\n[WINDOW]\nLEFT=11\nTOP=22\nWIDTH=9\n[PLUGINS]\nx=y\n");
  const PlayerSettings settings(Path());
  ASSERT_TRUE(settings.Write({0, 1, 0}, std::nullopt));
  EXPECT_EQ(ReadAll(Path()),
            "; mine\n[WINDOW]\nLEFT=11\nTOP=22\nWIDTH=9\n[PLUGINS]\nx=y\n\n"
            "[OPTIONS]\nSTRETCH=0\nSKIPFRAME=1\nRK_MULTITASK=0\n");
}

TEST_F(PlayerSettingsTest, WriteStartsFromTheFileAsItIsThen) {
  // Built before the file exists, so a Write that relied on contents loaded here would drop
  // ADDED_LATER.
  const PlayerSettings settings(Path());
  Store("[OPTIONS]\nADDED_LATER=1\n");  // changed by someone else after the read
  ASSERT_TRUE(settings.Write({0, 0, 1}, std::nullopt));
  EXPECT_EQ(ReadAll(Path()), "[OPTIONS]\nADDED_LATER=1\nSTRETCH=0\nSKIPFRAME=0\nRK_MULTITASK=1\n");
}

TEST_F(PlayerSettingsTest, GarbageReadsAsDefaultsAndSurvivesTheWrite) {
  // The length is explicit because the bytes include a NUL, at which a plain C string would end.
  // The 12 counts eleven written bytes plus the literal's closing NUL.
  const std::string garbage("\xde\xad\xbe\xef\0[[[=\n\x7f", 12);
  Store(garbage);
  const PlayerSettings settings(Path());
  EXPECT_EQ(settings.ReadOptions().multiTask, 1);
  ASSERT_TRUE(settings.Write({0, 0, 1}, QPoint(1, 2)));
  const std::string after = ReadAll(Path());
  EXPECT_EQ(after.substr(0, garbage.size()), garbage);
  EXPECT_NE(after.find("[OPTIONS]\nSTRETCH=0\n"), std::string::npos);
}

TEST_F(PlayerSettingsTest, AFileThatCannotBeReadIsNeverOverwritten) {
  // A folder in the file's place reads as nothing and must not be replaced.
  ASSERT_TRUE(QDir().mkpath(Path()));
  const PlayerSettings settings(Path());
  EXPECT_EQ(settings.ReadOptions().multiTask, 1);
  // Write must tell a missing file, which it creates, from one it can't read, where it returns
  // false.
  EXPECT_FALSE(settings.Write({1, 1, 1}, QPoint(1, 2)));
  EXPECT_TRUE(QFileInfo(Path()).isDir());
}

TEST_F(PlayerSettingsTest, AnUnwritableFolderLeavesDefaultsAndFails) {
  // A plain file named rkora blocks creation of the folder whatever rights the test runs with.
  WriteAll(dir.filePath("rkora"), "not a folder");
  const PlayerSettings settings(Path());
  EXPECT_EQ(settings.ReadOptions().stretch, 0);
  EXPECT_FALSE(settings.Write({1, 0, 1}, QPoint(1, 2)));
  EXPECT_EQ(ReadAll(dir.filePath("rkora")), "not a folder");
}

TEST_F(PlayerSettingsTest, AFileTooLargeToKeepIsReadThenSetAsideForAFreshOne) {
  std::string huge = "[OPTIONS]\nSTRETCH=1\n";
  // The filler alone is kMaxBytes long, so [WINDOW] starts beyond the limit and LEFT=9 is never
  // seen, while STRETCH=1 in the first 20 bytes is.
  huge += std::string(IniFile::kMaxBytes, ';') + "\n[WINDOW]\nLEFT=9\n";
  Store(huge);
  const PlayerSettings settings(Path());
  EXPECT_EQ(settings.ReadOptions().stretch, 1);  // what lies within the limit still counts
  EXPECT_EQ(settings.ReadPosition(QPoint(3, 4)), QPoint(3, 4));
  ASSERT_TRUE(settings.Write({1, 0, 1}, QPoint(5, 6)));
  EXPECT_EQ(ReadAll(settings.SetAsidePath()), huge);
  EXPECT_EQ(ReadAll(Path()),
            "[OPTIONS]\nSTRETCH=1\nSKIPFRAME=0\nRK_MULTITASK=1\n\n"
            "[WINDOW]\nLEFT=5\nTOP=6\n");
  // The next time, the fresh file is simply rewritten.
  ASSERT_TRUE(settings.Write({0, 0, 1}, std::nullopt));
  EXPECT_NE(ReadAll(Path()).find("STRETCH=0"), std::string::npos);
  // The second Write must not set the small file aside too, since that would replace the only copy
  // of the user's original.
  EXPECT_EQ(ReadAll(settings.SetAsidePath()), huge);
}

TEST_F(PlayerSettingsTest, TheDesktopSettingsHaveASectionOfTheirOwn) {
  Store("[OPTIONS]\nSTRETCH=1\n");
  {
    // Left at their defaults, they add nothing to the file.
    const PlayerSettings settings(Path());
    EXPECT_EQ(settings.ReadDesktop(), DesktopOptions());
    ASSERT_TRUE(settings.Write({1, 0, 1}, std::nullopt, DesktopOptions()));
    EXPECT_EQ(ReadAll(Path()), "[OPTIONS]\nSTRETCH=1\nSKIPFRAME=0\nRK_MULTITASK=1\n");
  }
  DesktopOptions desktop;
  desktop.scale = kScaleFit;
  desktop.fullscreen = true;
  desktop.volume = 50;
  desktop.muted = true;
  desktop.recentFiles = {"/a/one.rks", "/b/two.rks", "/c/three.rks"};
  ASSERT_TRUE(PlayerSettings(Path()).Write({1, 0, 1}, std::nullopt, desktop));
  EXPECT_EQ(ReadAll(Path()),
            "[OPTIONS]\nSTRETCH=1\nSKIPFRAME=0\nRK_MULTITASK=1\n\n[RKORA]\nSCALE=0\n"
            "FULLSCREEN=1\nVOLUME=50\nMUTE=1\nRECENT1=/a/one.rks\nRECENT2=/b/two.rks\n"
            "RECENT3=/c/three.rks\n");
  // A new PlayerSettings does the reading, so the values must have come through the file.
  EXPECT_EQ(PlayerSettings(Path()).ReadDesktop(), desktop);

  // A shorter list leaves no stale entries; back at the defaults, the section stays.
  desktop = DesktopOptions();
  // The one entry now takes RECENT1, so RECENT2 and RECENT3 from the previous write have to be
  // removed.
  desktop.recentFiles = {"/c/three.rks"};
  ASSERT_TRUE(PlayerSettings(Path()).Write({1, 0, 1}, std::nullopt, desktop));
  EXPECT_EQ(PlayerSettings(Path()).ReadDesktop(), desktop);
  EXPECT_EQ(ReadAll(Path()).find("RECENT2"), std::string::npos);
}

// Unlike STRETCH, SCALE and VOLUME are range-checked and fall back to their defaults. MUTE=2
// counts as on because it is nonzero. An empty RECENT1 is skipped without ending the list, so
// RECENT2 becomes its first entry.
TEST_F(PlayerSettingsTest, DesktopValuesOutOfRangeReadAsDefaults) {
  Store("[RKORA]\nSCALE=5\nVOLUME=101\nFULLSCREEN=junk\nMUTE=2\nRECENT1=\nRECENT2=/x.rks\n");
  const DesktopOptions desktop = PlayerSettings(Path()).ReadDesktop();
  EXPECT_EQ(desktop.scale, 1);
  EXPECT_EQ(desktop.volume, kFullVolume);
  EXPECT_FALSE(desktop.fullscreen);
  EXPECT_TRUE(desktop.muted);
  EXPECT_EQ(desktop.recentFiles, QStringList({"/x.rks"}));
}

TEST(PlayerSettingsPathTest, LivesInTheUsersConfigurationFolder) {
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  // The expected path is built from this variable, so the test stops here if the environment lacks
  // it.
  ASSERT_FALSE(config.isEmpty()) << "the tests set XDG_CONFIG_HOME";
  EXPECT_EQ(PlayerSettings::DefaultPath(),
            QString::fromLocal8Bit(config) + QStringLiteral("/rkora/KORA32.INI"));
}

}  // namespace
}  // namespace rkora::app
