// The desktop player's small helpers: where the window goes, how far the picture may be scaled,
// the recent-file list, the typed names the open dialog finds, the screenshot's name, and the
// command line the program answers without opening a window.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <cstdio>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/recent_files.h"
#include "app/scenario_open_dialog.h"
#include "app/screenshot.h"
#include "app/window_placement.h"
#include "tests/app/file_text.h"

namespace rkora::app {
namespace {

// The two axes are handled apart. For the 644 x 526 frame the furthest allowed corner is x = 1024
// - 644 = 380 and y = 740 - 526 = 214. A frame too large for the area is pinned to the area's top
// left, so that its title and menu stay within reach.
TEST(WindowPlacementTest, AWindowMovesOnlyAsFarAsItMustToStayInside) {
  const QRect area(0, 0, 1024, 740);  // a 1024 x 768 screen less a panel
  struct Case {
    QRect frame;
    QPoint expected;
  };
  const Case cases[] = {
      {{100, 80, 644, 526}, {100, 80}},    // fits: stays
      {{352, 273, 644, 526}, {352, 214}},  // off the bottom: up just enough
      {{500, 10, 644, 526}, {380, 10}},    // off the right
      {{-30, -5, 644, 526}, {0, 0}},       // off the left and the top
      {{600, 600, 644, 526}, {380, 214}},  // off two edges
      {{10, 10, 1300, 900}, {0, 0}},       // larger than the area: its top left on it
      {{352, 273, 1024, 740}, {0, 0}},     // exactly as large
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeptInside(c.frame, area), c.expected) << c.frame.x() << "," << c.frame.y();
  }
  // This area does not start at 0, so the limits must include its origin: 1024 + 800 - 644 = 1180
  // across and 600 - 526 = 74 down.
  const QRect second(1024, 0, 800, 600);  // a second screen to the right
  EXPECT_EQ(KeptInside(QRect(1500, 300, 644, 526), second), QPoint(1180, 74));
}

// A window placed with a guess at its frame: once the real frame is known, the window takes the
// size inside it that gives the whole window the place it was given, moved inside the area.
TEST(WindowPlacementTest, AFramedWindowTakesItsPlaceOnceItsFrameIsKnown) {
  const QRect area(0, 0, 1920, 1040);
  const QSize least(320, 480);
  struct Case {
    QRect wanted;
    QMargins frame;
    QRect expected;
  };
  const Case cases[] = {
      // To fill the right of the area: inside the title bar and the borders.
      {{1280, 0, 640, 1040}, {4, 30, 4, 4}, {1284, 30, 632, 1006}},
      {{1280, 0, 640, 1040}, {0, 0, 0, 0}, {1280, 0, 640, 1040}},  // no frame at all
      // A place off the bottom (as a remembered one from a taller frame): moved up.
      {{100, 700, 600, 520}, {4, 30, 4, 4}, {104, 550, 592, 486}},
      // Not below the least size, moved inside with it.
      {{1700, 0, 200, 400}, {1, 20, 1, 5}, {1599, 20, 320, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InnerForFrame(c.wanted, c.frame, area, least), c.expected) << c.wanted.x();
  }
}

// The debugger (1182 x 745 with its frame where there is room, at least 322 x 505) beside the
// main window, never over it.
TEST(WindowPlacementTest, AToolGoesBesideTheMainWindowOnASideWithRoomForIt) {
  const QSize preferred(1182, 745);
  const QSize minimum(322, 505);
  const QRect small(0, 0, 1024, 768);
  struct Case {
    QRect area, main, tool;
    QPoint mainTopLeft;
  };
  const Case cases[] = {
      // A 320 x 200 picture centred: the left has room for the least size (and two pixels more
      // than the right). The room below is larger but too short for it.
      {small, {352, 261, 322, 246}, {0, 23, 344, 745}, {352, 261}},
      // 640 x 480 with a little room on the right: the left has the room.
      {small, {351, 221, 642, 547}, {0, 23, 343, 745}, {351, 221}},
      // Centred, no side has room: the main window goes to the left edge.
      {small, {191, 110, 642, 547}, {650, 23, 374, 745}, {0, 110}},
      // 1920 x 1080: the side with the more room.
      {{0, 0, 1920, 1080}, {800, 397, 642, 547}, {0, 335, 792, 745}, {800, 397}},
      {{0, 0, 1920, 1080}, {100, 397, 642, 547}, {750, 335, 1170, 745}, {100, 397}},
  };
  for (const Case& c : cases) {
    const SidePlacement placed = PlaceBeside(c.main, c.area, preferred, minimum);
    EXPECT_EQ(placed.tool, c.tool) << c.main.x();
    EXPECT_EQ(placed.mainTopLeft, c.mainTopLeft) << c.main.x();
    EXPECT_TRUE(c.area.contains(placed.tool));
    EXPECT_FALSE(placed.tool.intersects(QRect(placed.mainTopLeft, c.main.size())));
  }
}

TEST(WindowPlacementTest, CentringCountsTheWholeFrameAndTruncates) {
  // Half of what is left over goes before the frame: (1024 - 322) / 2 = 351, and (768 - 245) / 2 =
  // 261.5, cut to 261.
  EXPECT_EQ(CentredIn(QSize(322, 245), QRect(0, 0, 1024, 768)), QPoint(351, 261));
  // A frame wider than the area gets a negative left edge, (1024 - 1100) / 2 = -38. Centring does
  // not clamp; that is the work of KeptInside.
  EXPECT_EQ(CentredIn(QSize(1100, 245), QRect(0, 0, 1024, 768)), QPoint(-38, 261));
  EXPECT_EQ(CentredIn(QSize(100, 100), QRect(1024, 10, 800, 600)), QPoint(1374, 260));
}

TEST(WindowPlacementTest, TheLargestWholeScaleThatFits) {
  struct Case {
    QSize content, room;
    int expected;
  };
  const Case cases[] = {
      {{320, 200}, {1024, 700}, 3},  {{640, 480}, {1024, 700}, 1}, {{640, 480}, {1920, 1080}, 2},
      {{320, 240}, {1920, 1080}, 4}, {{640, 480}, {600, 400}, 1},  // never below 1
      {{0, 0}, {1024, 768}, 1},      {{320, 200}, {1280, 800}, 4},
  };
  // The tighter axis decides, in whole divisions: 320 x 240 in 1920 x 1080 allows 6 across but 4
  // down, so 4. Content of size 0 must give 1 and not divide by zero.
  for (const Case& c : cases) {
    EXPECT_EQ(LargestWholeScale(c.content, c.room), c.expected)
        << c.content.width() << "x" << c.content.height();
  }
}

TEST(RecentFilesTest, TheLatestComesFirstOnceAndTheListStopsAtEight) {
  QStringList recent;
  // Nine files go into a list of eight, so the oldest, 1, drops off the end and 2 becomes the
  // last.
  for (int i = 1; i <= 9; ++i) recent = WithRecentFile(recent, QStringLiteral("/s/%1.rks").arg(i));
  ASSERT_EQ(recent.size(), kMaxRecentFiles);
  EXPECT_EQ(recent.front(), "/s/9.rks");
  EXPECT_EQ(recent.back(), "/s/2.rks");
  // A file already in the list moves to the front instead of being added twice: 9 8 7 6 5 4 3 2
  // becomes 5 9 8 7 6 4 3 2, and nothing falls off.
  recent = WithRecentFile(recent, "/s/5.rks");
  EXPECT_EQ(recent.size(), kMaxRecentFiles);
  EXPECT_EQ(recent.mid(0, 3), QStringList({"/s/5.rks", "/s/9.rks", "/s/8.rks"}));
  EXPECT_EQ(recent.count("/s/5.rks"), 1);
}

TEST(RecentFilesTest, MenuTextsNumberTheEntriesAndShowAmpersands) {
  // The index counts from 0 but the menu from 1. The single ampersand marks the shortcut digit, so
  // one in the file name has to be doubled to be shown, and the home folder is shortened to a
  // tilde.
  EXPECT_EQ(RecentFileMenuText(0, QDir::homePath() + "/a&b.rks"), "&1 ~/a&&b.rks");
  EXPECT_EQ(RecentFileMenuText(7, "/srv/x.rks"), "&8 /srv/x.rks");
}

TEST(ScenarioOpenDialogTest, ATypedNameWithoutExtensionFindsTheScenarioInAnyCase) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* name :
       {"rate.rks", "Loud.RKS", "mixed.Rks", "plain", "notes.txt", "sub/deep.rks"}) {
    // One of the names lies in a subfolder, which has to exist before the file can be written; for
    // the others this finds the folder already there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath()));
    WriteAll(dir.filePath(name), "x");
  }
  const QDir folder(dir.path());
  struct Case {
    const char* typed;
    const char* found;  // empty: the dialog's own handling
  };
  const Case cases[] = {
      {"rate", "rate.rks"},   {"loud", "Loud.RKS"},
      {"MIXED", "mixed.Rks"}, {"sub/deep", "sub/deep.rks"},
      {"rate.rks", ""},  // has an extension
      {"plain", ""},     // exists as typed
      {"notes", ""},     // no scenario of that name
      {"*.RKS", ""},          {"", ""},
  };
  for (const Case& c : cases) {
    const QString expected = *c.found ? QFileInfo(dir.filePath(c.found)).absoluteFilePath() : "";
    EXPECT_EQ(ScenarioForTypedName(folder, c.typed), expected) << c.typed;
  }
  // An absolute typed path is taken as it is, whatever folder the dialog is showing.
  EXPECT_EQ(ScenarioForTypedName(QDir("/"), dir.filePath("rate")),
            QFileInfo(dir.filePath("rate.rks")).absoluteFilePath());
}

TEST(ScreenshotTest, NamedAfterTheMomentAndNeverOverwritten) {
  const QDateTime when(QDate(2026, 12, 20), QTime(13, 32, 9));
  EXPECT_EQ(ScreenshotName(when), "rkora-2026-12-20-133209.png");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage image(3, 2, QImage::Format_RGB888);
  image.fill(QColor(10, 20, 30));
  const QString first = SaveScreenshot(image, dir.path(), when);
  // The same moment again, as when two pictures are taken within one second: the second gets the
  // suffix -2 and the first file is left alone.
  const QString second = SaveScreenshot(image, dir.path(), when);
  EXPECT_EQ(QFileInfo(first).fileName(), "rkora-2026-12-20-133209.png");
  EXPECT_EQ(QFileInfo(second).fileName(), "rkora-2026-12-20-133209-2.png");
  // Reading the second file back shows that it holds a whole picture; PNG is lossless, so the
  // colour must match exactly.
  const QImage read(second);
  EXPECT_EQ(read.size(), QSize(3, 2));
  EXPECT_EQ(read.pixelColor(2, 1), QColor(10, 20, 30));
  // A missing folder is not created; the empty name is how the caller learns that nothing was
  // saved.
  EXPECT_TRUE(SaveScreenshot(image, dir.filePath("missing/folder"), when).isEmpty());
}

// Returns what the request printed and hands its status back through the reference. The status is
// overwritten at each call, so one call's result cannot leak into the next check.
std::string Answer(const std::vector<std::string>& arguments, std::optional<int>& status) {
  std::FILE* out = std::tmpfile();
  status = AnswerInformationRequest(arguments, "rkora", out);
  // Besides going back to the start, a reposition is required between writing and reading on the
  // same C stream.
  std::rewind(out);
  std::string text;
  // The character is kept as an int so that EOF stays distinct from a byte of value 255.
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

TEST(CommandLineTest, HelpAndVersionAnswerOnlyInFirstPlace) {
  std::optional<int> status;
  EXPECT_NE(Answer({"--help"}, status).find("Usage: rkora [SCENARIO.rks"), std::string::npos);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Answer({"--version", "x"}, status), "rkora (R-WinKORA) 0.2, build 21\n");
  EXPECT_EQ(status, 0);
  // No status means that the arguments were no information request and the program should start as
  // usual. Only the exact lower-case spelling with two dashes in first place counts.
  for (const std::vector<std::string>& other :
       std::vector<std::vector<std::string>>{{}, {"demo.rks", "--help"}, {"-help"}, {"--HELP"}}) {
    EXPECT_EQ(Answer(other, status), "");
    EXPECT_EQ(status, std::nullopt);
  }
}

#ifdef RKORA_PROGRAM
TEST(CommandLineTest, TheProgramPrintsAndExitsWithoutADisplay) {
  for (const char* request : {"--help", "--version"}) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");  // would fail at once if a window were made
    program.setProcessEnvironment(environment);
    program.start(RKORA_PROGRAM, {request});
    ASSERT_TRUE(program.waitForFinished(20000)) << request;
    // The exit code means something only after a normal exit, so a crash is checked for apart from
    // it.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << request;
    EXPECT_TRUE(program.readAllStandardOutput().startsWith(
        request == std::string("--help") ? "Usage: " : "rkora (R-WinKORA) 0.2"));
  }
}
#endif

}  // namespace
}  // namespace rkora::app
