// The INI editor: values are found by section and key in any letter case, and setting one
// changes that value and nothing else of the file.
#include "app/ini_file.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <optional>
#include <string>

#include "tests/app/file_text.h"

namespace rkora::app {
namespace {

TEST(IniFileTest, FindsValuesBySectionAndKey) {
  const IniFile ini(
      "TOP=outside\n"
      "[options]\n"
      "; STRETCH=9\n"
      "  Stretch = 5  \n"
      "stretch=6\n"
      "SKIPFRAME=\n"
      "[Window]\n"
      "LEFT=12\n"
      "[OPTIONS]\n"
      "RK_MULTITASK=0\n");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"OPTIONS", "STRETCH", "5"},      // any case, blanks trimmed, the first key of the name
      {"OPTIONS", "SKIPFRAME", ""},     // present but empty
      {"OPTIONS", "RK_MULTITASK", {}},  // only the first section of a name counts
      {"WINDOW", "LEFT", "12"},
      {"WINDOW", "TOP", {}},  // a key before any section belongs to none
      {"OPTIONS", "LEFT", {}},
      {"MISSING", "LEFT", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.Value(c.section, c.key), c.value) << c.section << " " << c.key;
  }
}

TEST(IniFileTest, SettingAValueKeepsEveryOtherByte) {
  const std::string original =
      "; written by hand\r\n"
      "[Other]\r\n"
      "Key = keep me ; really\r\n"
      "odd line without equals\r\n"
      "\r\n"
      "[OPTIONS]\r\n"
      "stretch =0\r\n"
      "Extra=1\r\n"
      "\r\n"
      "[Last]\r\n"
      "\x01\x02 binary=\xff";
  IniFile ini(original);
  ini.SetValue("OPTIONS", "STRETCH", "1");    // replaced in place, the key's spelling kept
  ini.SetValue("OPTIONS", "SKIPFRAME", "0");  // added after the section's last line
  ini.SetValue("WINDOW", "LEFT", "-5");       // a new section at the end
  ini.SetValue("Window", "TOP", "7");         // found again in another case
  EXPECT_EQ(ini.Text(),
            "; written by hand\r\n"
            "[Other]\r\n"
            "Key = keep me ; really\r\n"
            "odd line without equals\r\n"
            "\r\n"
            "[OPTIONS]\r\n"
            "stretch =1\r\n"
            "Extra=1\r\n"
            "SKIPFRAME=0\r\n"
            "\r\n"
            "[Last]\r\n"
            "\x01\x02 binary=\xff\r\n"
            "\r\n"
            "[WINDOW]\r\n"
            "LEFT=-5\r\n"
            "TOP=7\r\n");
}

TEST(IniFileTest, EmptyTextGrowsWithUnixLineEnds) {
  IniFile ini("");
  ini.SetValue("OPTIONS", "STRETCH", "0");
  ini.SetValue("WINDOW", "LEFT", "3");
  EXPECT_EQ(ini.Text(), "[OPTIONS]\nSTRETCH=0\n\n[WINDOW]\nLEFT=3\n");
}

TEST(IniFileTest, ANewSectionAfterALoneCarriageReturnKeepsItsBlankLine) {
  // The first line end sets the file's newline, a later one is a lone "\r".
  IniFile ini("x\ny\r");
  ini.SetValue("NEW", "K", "1");
  ini.SetValue("NEW", "L", "2");
  const IniFile again(ini.Text());
  EXPECT_EQ(again.Text(), ini.Text());
  EXPECT_EQ(again.Value("NEW", "K"), "1");
  EXPECT_EQ(again.Value("NEW", "L"), "2");
  EXPECT_EQ(ini.Text(), "x\ny\r\r[NEW]\rK=1\rL=2\r");
}

TEST(IniFileTest,
     AKeyAddedWhereARemovalJoinedALoneCarriageReturnToALineFeedGoesBetweenLinesAsReadBack) {
  // Removing the key between "[X]\r" and a blank "\n" line leaves them side by side, read back
  // as one "\r\n"; a key put there goes after that line, not inside it.
  IniFile ini("a\n[X]\rS=0\n\n[Y]\n");
  ini.RemoveKey("X", "S");
  ini.SetValue("X", "K", "1");
  EXPECT_EQ(ini.Text(), "a\n[X]\r\nK=1\r\n[Y]\n");
  EXPECT_EQ(IniFile(ini.Text()).Value("X", "K"), "1");
}

TEST(IniFileTest, LoadTellsMissingFromUnusable) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  IniFile::LoadStatus status;

  IniFile::Load(dir.filePath("none.ini"), status);
  EXPECT_EQ(status, IniFile::LoadStatus::kMissing);

  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
  IniFile::Load(dir.filePath("folder.ini"), status);
  EXPECT_EQ(status, IniFile::LoadStatus::kUnreadable);

  // Of a file over the limit, the whole lines within it are read; the line it cuts is not.
  std::string huge = "[A]\r\nB=c\r\n";
  huge += std::string(IniFile::kMaxBytes - huge.size() - 4, ';') + "\nD=e\nF=g\n";
  WriteAll(dir.filePath("huge.ini"), huge);
  const IniFile partial = IniFile::Load(dir.filePath("huge.ini"), status);
  EXPECT_EQ(status, IniFile::LoadStatus::kTooLarge);
  EXPECT_EQ(partial.Value("A", "B"), "c");
  EXPECT_EQ(partial.Value("A", "D"), std::nullopt);
  EXPECT_EQ(partial.Text().size(), IniFile::kMaxBytes - 3);

  WriteAll(dir.filePath("good.ini"), "[A]\nB=c\n");
  EXPECT_EQ(IniFile::Load(dir.filePath("good.ini"), status).Value("a", "b"), "c");
  EXPECT_EQ(status, IniFile::LoadStatus::kRead);
}

TEST(IniFileTest, RemoveKeyTakesOutOnlyThatLine) {
  IniFile ini("[A]\r\nB=1\r\nC=2\r\n[D]\r\nB=3\r\n");
  ini.RemoveKey("a", "b");
  ini.RemoveKey("A", "missing");
  ini.RemoveKey("none", "B");
  EXPECT_EQ(ini.Text(), "[A]\r\nC=2\r\n[D]\r\nB=3\r\n");
  EXPECT_TRUE(ini.HasSection("d"));
  EXPECT_FALSE(ini.HasSection("E"));
}

TEST(IniFileTest, SaveCreatesTheFolderAndReplacesTheFileWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("deep/er/KORA32.INI");
  IniFile ini("[A]\nB=1\n");
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(ReadAll(path), "[A]\nB=1\n");
  ini.SetValue("A", "B", "22");
  ASSERT_TRUE(ini.Save(path));
  EXPECT_EQ(ReadAll(path), "[A]\nB=22\n");
  // Nothing is left beside the file.
  EXPECT_EQ(QDir(dir.filePath("deep/er")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(IniFileTest, SaveFailsWhereNoFolderCanBe) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A plain file where the folder should be: not even root can create the folder.
  WriteAll(dir.filePath("blocked"), "keep");
  EXPECT_FALSE(IniFile("[A]\n").Save(dir.filePath("blocked/KORA32.INI")));
  EXPECT_EQ(ReadAll(dir.filePath("blocked")), "keep");
}

}  // namespace
}  // namespace rkora::app
