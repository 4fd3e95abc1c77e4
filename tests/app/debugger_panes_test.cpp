// The debugger's debugging panes on the real program: breakpoints with conditions, hit rules
// and log messages edited in the Breakpoints pane, data breakpoints, the Watch list and the value
// search, finding in the script and going to a label, and breakpoints kept per scenario file.
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>
#include <QtGui/QTextBlock>
#include <memory>
#include <optional>
#include <string>

#include "app/debugger/banks_pane.h"
#include "app/debugger/breakpoint_store.h"
#include "app/debugger/breakpoints_pane.h"
#include "app/debugger/debugger_window.h"
#include "app/debugger/frame_buffer_pane.h"
#include "app/debugger/log_pane.h"
#include "app/debugger/palette_pane.h"
#include "app/debugger/pane_exports.h"
#include "app/debugger/script_pane.h"
#include "app/debugger/value_search.h"
#include "app/debugger/watch_list.h"
#include "app/main_frame.h"
#include "codecs/palette_data.h"
#include "codecs/sound_clip.h"
#include "tests/app/app_test_support.h"

namespace rkora::app {
namespace {

// A counted loop that runs within one slice: the stops come from the breakpoints alone.
const char kLoop[] =
    "=@1,0 =@7,5 =@8,5\r\n"
    "#1 +@1,1\r\n"
    "=@2,@1\r\n"
    "jmp<@1,10 1\r\n"
    "t1000 \\";

class DebuggerPanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    path = test::WriteFile(dir, "loop.rks", test::ScriptOnly(kLoop));
    Start();
  }

  // The program as it starts, with the settings (and the kept breakpoints) of the last one.
  void Start() {
    frame = std::make_unique<MainFrame>(std::vector<std::string>{},
                                        PlayerSettings(dir.filePath("KORA32.INI")));
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    frame->CommandAction(kCommandDebugger)->trigger();
    debugger = frame->debugger();
    ASSERT_NE(debugger, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(debugger));
  }

  // Loads `file` and pauses before its first statement.
  void Load(const QString& file) {
    frame->OpenFile(file);
    debugger->Pause();
    debugger->Refresh();
  }

  // The script line (counted from 0) shown as `text`.
  int LineOf(const QString& text) {
    const QTextDocument* document = debugger->script()->editor()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      if (block.text() == text) return block.blockNumber();
    }
    ADD_FAILURE() << "no line " << text.toStdString();
    return -1;
  }

  void ClickMargin(int line) {
    ScriptEditor* editor = debugger->script()->editor();
    editor->ScrollToLine(line);
    QTest::mouseClick(editor->margin(), Qt::LeftButton, {}, editor->MarginRectOf(line).center());
  }

  void RunToStop() {
    debugger->RunToBreakpoint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !debugger->runningToBreakpoint(); }, 10000));
    ASSERT_EQ(debugger->lastEnd(), SliceEnd::kBreak);
  }

  int16_t Variable(int index) { return frame->player().variables[index]; }

  // With RKORA_SCREENSHOTS set to a folder, the debugger with `tab` in front is saved there.
  void Screenshot(QWidget* tab, const QString& name) {
    const QByteArray folder = qgetenv("RKORA_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    debugger->tabs()->setCurrentWidget(tab);
    debugger->Refresh();
    QTest::qWait(50);
    debugger->grab().save(QString::fromLocal8Bit(folder) + "/debugger-" + name + ".png");
  }

  QTemporaryDir dir;
  QString path;
  std::unique_ptr<MainFrame> frame;
  DebuggerWindow* debugger = nullptr;
};

// The store keeps the files of the scenarios used last only, and none for a scenario with
// nothing to keep; other files in its folder stay.
TEST(BreakpointStoreTest, OnlyTheScenariosUsedLastAreKept) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const BreakpointStore store(dir.filePath(QStringLiteral("breakpoints")), 2);
  const auto digest = [](char c) { return QString(64, QLatin1Char(c)); };
  const KeptBreakpoints kept{{Breakpoint{.line = 7}}, {}, {}};
  // Written (or read) an hour ago, two hours ago, ...
  const auto age = [&](char c, int hours) {
    QFile file(store.PathFor(digest(c)));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hours),
                                 QFileDevice::FileModificationTime));
  };
  const auto keptOnes = [&] {
    std::string which;
    for (char c : {'a', 'b', 'c', 'd'}) {
      if (QFile::exists(store.PathFor(digest(c)))) which += c;
    }
    return which;
  };
  ASSERT_TRUE(store.Write(digest('a'), kept));
  age('a', 3);
  const QString other = QDir(store.folder()).filePath(QStringLiteral("notes.txt"));
  {
    QFile notes(other);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("x");
  }
  ASSERT_TRUE(store.Write(digest('b'), kept));
  age('b', 2);
  ASSERT_TRUE(store.Write(digest('c'), kept));
  EXPECT_EQ(keptOnes(), "bc");
  age('c', 1);
  // Read, b is the one used last but one when d comes.
  ASSERT_TRUE(store.Read(digest('b')).has_value());
  ASSERT_TRUE(store.Write(digest('d'), kept));
  EXPECT_EQ(keptOnes(), "bd");
  EXPECT_TRUE(QFile::exists(other));
  // Nothing left to keep for d: its file goes.
  ASSERT_TRUE(store.Write(digest('d'), KeptBreakpoints{}));
  EXPECT_EQ(keptOnes(), "b");
  EXPECT_FALSE(store.Read(digest('d')).has_value());
}

// The hit rules as typed into the pane, and as it writes them back.
TEST(HitRuleTextTest, TypedRulesAndTheirText) {
  struct Case {
    const char* typed;
    std::optional<ParsedHitRule> parsed;
    const char* shown;  // as the pane writes the parsed rule
  };
  const Case cases[] = {
      {"", ParsedHitRule{}, "every"},
      {"every", ParsedHitRule{}, "every"},
      {"3", ParsedHitRule{HitRule::kOnNth, 3}, "on 3"},
      {" on 3 ", ParsedHitRule{HitRule::kOnNth, 3}, "on 3"},
      {"Every 2", ParsedHitRule{HitRule::kEachNth, 2}, "every 2"},
      {">=4", ParsedHitRule{HitRule::kFromNth, 4}, ">= 4"},
      {">= 4", ParsedHitRule{HitRule::kFromNth, 4}, ">= 4"},
      {"from 4", ParsedHitRule{HitRule::kFromNth, 4}, ">= 4"},
      {"on", std::nullopt, nullptr},
      {">=", std::nullopt, nullptr},
      {">= 0", std::nullopt, nullptr},
      {"> 4", std::nullopt, nullptr},
      {"every x", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<ParsedHitRule> parsed = ParseHitRule(QString::fromUtf8(c.typed));
    ASSERT_EQ(parsed.has_value(), c.parsed.has_value()) << c.typed;
    if (!parsed) continue;
    EXPECT_EQ(parsed->rule, c.parsed->rule) << c.typed;
    EXPECT_EQ(parsed->count, c.parsed->count) << c.typed;
    EXPECT_EQ(HitRuleText(parsed->rule, parsed->count), QString::fromUtf8(c.shown)) << c.typed;
    // What the pane writes reads back as the same rule.
    const std::optional<ParsedHitRule> again = ParseHitRule(QString::fromUtf8(c.shown));
    ASSERT_TRUE(again.has_value()) << c.shown;
    EXPECT_EQ(again->rule, parsed->rule) << c.shown;
  }
}

TEST_F(DebuggerPanesTest, ConditionHitRuleAndLogMessageEditedInThePane) {
  Load(path);
  const int loopLine = LineOf("#1 +@1,1");
  const int logLine = LineOf("=@2,@1");
  ClickMargin(loopLine);
  ClickMargin(logLine);
  BreakpointsPane& pane = *debugger->breakpointsPane();
  ASSERT_EQ(frame->driver().breakpoints().all().size(), 2u);
  QTreeWidgetItem* loop = pane.BreakpointRow(0);
  QTreeWidgetItem* log = pane.BreakpointRow(1);
  ASSERT_NE(loop, nullptr);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(loop->text(BreakpointsPane::kWhere)
                  .startsWith(QStringLiteral("line %1  #1 +@1,1").arg(loopLine + 1)));

  // What is not a condition or a hit rule is refused, and nothing changes.
  loop->setText(BreakpointsPane::kCondition, QStringLiteral("abc"));
  EXPECT_TRUE(debugger->status()->text().startsWith(QStringLiteral("\"abc\" is no condition")))
      << debugger->status()->text().toStdString();
  EXPECT_EQ(frame->driver().breakpoints().all()[0].condition, "");
  pane.BreakpointRow(0)->setText(BreakpointsPane::kHitRule, QStringLiteral("on 0"));
  EXPECT_TRUE(debugger->status()->text().startsWith(QStringLiteral("\"on 0\" is no hit rule")));

  // Counted while @1 > 3 (before "+@1,1" runs), stopping on every second hit; the other line
  // only reports.
  pane.BreakpointRow(0)->setText(BreakpointsPane::kCondition, QStringLiteral("@1>3"));
  pane.BreakpointRow(0)->setText(BreakpointsPane::kHitRule, QStringLiteral("every 2"));
  pane.BreakpointRow(1)->setText(BreakpointsPane::kLogMessage, QStringLiteral("two is {@1}"));
  const Breakpoint& edited = frame->driver().breakpoints().all()[0];
  EXPECT_EQ(edited.condition, "@1>3");
  EXPECT_EQ(edited.hitRule, HitRule::kEachNth);
  EXPECT_EQ(edited.hitCount, 2u);
  EXPECT_EQ(pane.BreakpointRow(0)->text(BreakpointsPane::kHitRule), QStringLiteral("every 2"));

  RunToStop();
  EXPECT_EQ(Variable(1), 5);  // hits at 4 and 5
  EXPECT_EQ(debugger->script()->LineOf(frame->player().cursor), loopLine);
  EXPECT_EQ(debugger->log()->Lines(),
            QStringList({QStringLiteral("line %1: two is 1").arg(logLine + 1),
                         QStringLiteral("line %1: two is 2").arg(logLine + 1),
                         QStringLiteral("line %1: two is 3").arg(logLine + 1),
                         QStringLiteral("line %1: two is 4").arg(logLine + 1),
                         QStringLiteral("line %1: two is 5").arg(logLine + 1)}));
  RunToStop();
  EXPECT_EQ(Variable(1), 7);
  debugger->tabs()->setCurrentWidget(debugger->breakpointsPane());
  EXPECT_EQ(pane.BreakpointRow(0)->text(BreakpointsPane::kHits), QStringLiteral("4"));
  EXPECT_EQ(debugger->log()->Lines().size(), 7);
  Screenshot(debugger->breakpointsPane(), QStringLiteral("breakpoints"));
  Screenshot(debugger->log(), QStringLiteral("log"));

  // Turned off, it stops no more: the run goes to its wait.
  pane.BreakpointRow(0)->setCheckState(BreakpointsPane::kWhere, Qt::Unchecked);
  EXPECT_FALSE(frame->driver().breakpoints().all()[0].enabled);
  debugger->StepTick();
  EXPECT_EQ(Variable(1), 10);
}

TEST_F(DebuggerPanesTest, DataBreakpointsAndStatementBreakpoints) {
  Load(path);
  BreakpointsPane& pane = *debugger->breakpointsPane();
  pane.dataVariable()->setText(QStringLiteral("@2000"));
  EXPECT_FALSE(pane.AddTypedData());
  EXPECT_TRUE(debugger->status()->text().startsWith(QStringLiteral("\"@2000\" is no variable")));
  pane.dataVariable()->setText(QStringLiteral("@2"));
  pane.dataValue()->setText(QStringLiteral("6"));
  ASSERT_TRUE(pane.AddTypedData());
  EXPECT_EQ(pane.DataRow(0)->text(BreakpointsPane::kWhere), QStringLiteral("@2 becomes 6"));
  RunToStop();
  EXPECT_EQ(Variable(2), 6);
  EXPECT_TRUE(debugger->status()->text().endsWith(QStringLiteral("@2 went from 5 to 6")))
      << debugger->status()->text().toStdString();

  // A breakpoint on the third statement of the first line, asked for from the text's menu at a
  // column inside it: it stops before that statement and no other.
  frame->OpenFile(path);
  debugger->Pause();
  frame->driver().breakpoints().Clear();
  const int first = LineOf("=@1,0 =@7,5 =@8,5");
  ScriptPane& script = *debugger->script();
  const std::optional<uint32_t> third = script.StatementAt(first, 14);
  ASSERT_TRUE(third.has_value());
  EXPECT_EQ(script.StatementText(*third), QStringLiteral("=@8,5"));
  EXPECT_EQ(script.StatementAt(first, 5), script.StatementAt(first, 6));  // a blank: the next
  Q_EMIT script.editor()->StatementBreakpointAsked(first, 14);
  ASSERT_EQ(frame->driver().breakpoints().all().size(), 1u);
  EXPECT_EQ(pane.BreakpointRow(0)->text(BreakpointsPane::kWhere),
            QStringLiteral("line %1:13  =@8,5").arg(first + 1));
  RunToStop();
  EXPECT_EQ(frame->player().cursor, *third);
  EXPECT_EQ(Variable(7), 5);
  EXPECT_EQ(Variable(8), 0);
}

TEST_F(DebuggerPanesTest, WatchListAndValueSearchWithRefinements) {
  Load(path);
  frame->driver().breakpoints().Set(LineOf("=@2,@1"), true);
  RunToStop();  // @1 = 1
  RunToStop();  // @1 = 2, @2 = 1
  WatchList& watches = *debugger->watches();
  debugger->tabs()->setCurrentWidget(debugger->watchPage());
  EXPECT_FALSE(watches.Add(QStringLiteral("abc")));
  EXPECT_TRUE(debugger->status()->text().startsWith(QStringLiteral("\"abc\" is no expression")));
  // Typed into the empty last row, as a user adds one.
  watches.item(0, 0)->setText(QStringLiteral("@1*10+3"));
  ASSERT_EQ(watches.expressions(), QStringList{QStringLiteral("@1*10+3")});
  EXPECT_EQ(watches.ValueText(0), QStringLiteral("23"));
  RunToStop();
  EXPECT_EQ(watches.ValueText(0), QStringLiteral("33"));

  // @1 = 3, @7 = @8 = 5: three variables hold 5 two stops on, one of them because it changed.
  ValueSearch& search = *debugger->valueSearch();
  search.value()->setText(QStringLiteral("x"));
  EXPECT_FALSE(search.Search());
  RunToStop();
  RunToStop();  // @1 = 5
  search.value()->setText(QStringLiteral("5"));
  ASSERT_TRUE(search.Search());
  EXPECT_EQ(search.found(), (std::vector<int>{1, 7, 8}));
  EXPECT_EQ(search.results()->item(0)->text(), QStringLiteral("@1 = 5"));
  RunToStop();  // @1 = 6
  ASSERT_TRUE(search.Refine(ValueSearch::Refinement::kUnchanged));
  EXPECT_EQ(search.found(), (std::vector<int>{7, 8}));
  ASSERT_TRUE(search.Search());
  EXPECT_EQ(search.found(), (std::vector<int>{2, 7, 8}));
  search.value()->setText(QStringLiteral("6"));
  ASSERT_TRUE(search.Search());
  RunToStop();  // @1 = 7
  ASSERT_TRUE(search.Refine(ValueSearch::Refinement::kChanged));
  EXPECT_EQ(search.found(), std::vector<int>{1});
  Screenshot(debugger->watchPage(), QStringLiteral("watch"));
  ASSERT_TRUE(search.Refine(ValueSearch::Refinement::kEqual));
  EXPECT_TRUE(search.found().empty());

  // A variable found, activated: a data breakpoint on it.
  search.value()->setText(QStringLiteral("5"));
  ASSERT_TRUE(search.Search());
  Q_EMIT search.results()->itemActivated(search.results()->item(0));
  ASSERT_EQ(frame->driver().breakpoints().data().size(), 1u);
  EXPECT_EQ(frame->driver().breakpoints().data()[0].variable, 7);
}

TEST_F(DebuggerPanesTest, FindInTheScriptAndGoToALabel) {
  Load(path);
  ScriptPane& script = *debugger->script();
  debugger->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(debugger));
  QTest::keyClick(debugger, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(script.findBox()->hasFocus());
  QTest::keyClicks(script.findBox(), QStringLiteral("@1"));
  QTest::keyClick(script.findBox(), Qt::Key_Return);
  const auto found = [&] {
    const QTextCursor at = script.editor()->textCursor();
    return std::pair(at.blockNumber(), at.selectedText());
  };
  const int first = LineOf("=@1,0 =@7,5 =@8,5");
  EXPECT_EQ(found(), std::pair(first, QStringLiteral("@1")));
  QTest::keyClick(debugger, Qt::Key_F3);
  EXPECT_EQ(found().first, LineOf("#1 +@1,1"));
  QTest::keyClick(debugger, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(found().first, first);
  // Round the end: the last "@1" is on the jump's line, the one before the first.
  QTest::keyClick(debugger, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(found().first, LineOf("jmp<@1,10 1"));
  EXPECT_FALSE(script.Find(QStringLiteral("nowhere")));
  EXPECT_TRUE(debugger->status()->text().contains(QStringLiteral("nowhere in the script")));

  QTest::keyClick(debugger, Qt::Key_G, Qt::ControlModifier);
  EXPECT_TRUE(script.labelBox()->hasFocus());
  QTest::keyClicks(script.labelBox(), QStringLiteral("#1"));
  QTest::keyClick(script.labelBox(), Qt::Key_Return);
  EXPECT_EQ(found(), std::pair(LineOf("#1 +@1,1"), QStringLiteral("#1")));
  EXPECT_FALSE(script.GoToLabel(99));
  EXPECT_EQ(debugger->status()->text(), QStringLiteral("The script has no label #99."));
  // The run's next stop brings the view back to its cursor.
  debugger->StepStatement();
  EXPECT_EQ(script.editor()->textCursor().blockNumber(), first);
}

TEST_F(DebuggerPanesTest, BreakpointsAreKeptPerFileAcrossLoadsAndRestarts) {
  Load(path);
  const int loopLine = LineOf("#1 +@1,1");
  ClickMargin(loopLine);
  debugger->breakpointsPane()->BreakpointRow(0)->setText(BreakpointsPane::kCondition,
                                                         QStringLiteral("@1>3"));
  debugger->breakpointsPane()->BreakpointRow(0)->setText(BreakpointsPane::kHitRule,
                                                         QStringLiteral(">=2"));
  ASSERT_EQ(frame->driver().breakpoints().all()[0].hitRule, HitRule::kFromNth);
  debugger->breakpointsPane()->AddData(2, int16_t{6});
  debugger->watches()->Add(QStringLiteral("@1+1"));
  const QString digest = FileDigest(path);
  ASSERT_EQ(digest.size(), 64);
  EXPECT_EQ(debugger->digest(), digest);
  EXPECT_TRUE(QFile::exists(debugger->store().PathFor(digest)));
  const std::vector<Breakpoint> set = frame->driver().breakpoints().all();
  const std::vector<DataBreakpoint> data = frame->driver().breakpoints().data();
  const auto expectKept = [&](const char* when) {
    EXPECT_EQ(frame->driver().breakpoints().all(), set) << when;
    EXPECT_EQ(frame->driver().breakpoints().data(), data) << when;
    EXPECT_EQ(debugger->watches()->expressions(), QStringList{QStringLiteral("@1+1")}) << when;
    EXPECT_TRUE(frame->driver().breakpoints().IsSet(loopLine)) << when;
  };

  Load(path);
  expectKept("loaded again");
  // The same bytes under another name are the same scenario; other bytes are another.
  const QString copy = dir.filePath("copy.rks");
  ASSERT_TRUE(QFile::copy(path, copy));
  Load(copy);
  expectKept("a copy");
  const QString other = test::WriteFile(dir, "other.rks", test::ScriptOnly("#1 +@1,1 t1000 \\"));
  Load(other);
  EXPECT_TRUE(frame->driver().breakpoints().all().empty());
  EXPECT_TRUE(frame->driver().breakpoints().data().empty());
  EXPECT_TRUE(debugger->watches()->expressions().isEmpty());

  // A restart, with the debugger opened before the file and after it.
  frame.reset();
  Start();
  Load(path);
  expectKept("after a restart");
  frame.reset();
  frame = std::make_unique<MainFrame>(std::vector<std::string>{},
                                      PlayerSettings(dir.filePath("KORA32.INI")));
  frame->show();
  frame->OpenFile(path);
  frame->CommandAction(kCommandDebugger)->trigger();
  debugger = frame->debugger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(debugger));
  expectKept("opened on a loaded file");
}

// A fill, a picture, a copy of part of both, and after three ticks a second fill.
test::Bytes DrawingScenario() {
  const test::Bytes stream = {0xF2, 5, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return rkora::test::Scenario(rkora::test::Script({"a.nak"},
                                                   "box10,10,20,20,5\r\n"
                                                   "d0,12,12\r\n"
                                                   "m10,10,100,100,4,4\r\n"
                                                   "t3 box0,0,2,2,7\r\n"
                                                   "t1000 \\"))
      .Section(rkora::test::ImageBank().Picture(rkora::test::PictureData(stream)).Build())
      .Build();
}

TEST_F(DebuggerPanesTest, AClickOnAPixelNamesWhatLastWroteIt) {
  const QString drawing = test::WriteFile(dir, "drawing.rks", DrawingScenario());
  FrameBufferPane& pane = *debugger->frameBuffer();
  // Recorded only while the pane is in front.
  EXPECT_EQ(frame->player().frameWrites, nullptr);
  debugger->tabs()->setCurrentWidget(&pane);
  EXPECT_NE(frame->player().frameWrites, nullptr);
  frame->OpenFile(drawing);
  const Player& player = frame->player();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.frameBits[0] == 7; }, 5000));

  const auto said = [&](int x, int y) {
    QTest::mouseClick(pane.canvas(), Qt::LeftButton, {}, QPoint(x, y) * pane.zoom());
    return pane.writer()->text();
  };
  const auto tick = [](const QString& text) {
    return QRegularExpression(QStringLiteral("tick (\\d+)$")).match(text).captured(1).toInt();
  };
  const int first = LineOf("box10,10,20,20,5") + 1;
  const QString filled = said(25, 25);
  EXPECT_EQ(
      filled.left(filled.lastIndexOf(QStringLiteral(", tick"))),
      QStringLiteral("(25, 25): line %1:1 \"box10,10,20,20,5\": rectangle 20 x 20 at (10, 10) "
                     "filled with 5")
          .arg(first));
  int drawn = 0;
  for (int y = 10; y < 30; ++y) {
    for (int x = 10; x < 30; ++x) {
      if (player.frameBits[y * kFrameWidth + x] != 6) continue;
      ++drawn;
      EXPECT_TRUE(pane.DescribeWriter(x, y).contains(
          QStringLiteral("line %1:1 \"d0,12,12\": picture 0 drawn at (12, 12)").arg(first + 1)))
          << pane.DescribeWriter(x, y).toStdString();
    }
  }
  EXPECT_GT(drawn, 0);
  EXPECT_TRUE(said(101, 102).contains(
      QStringLiteral(
          "line %1:1 \"m10,10,100,100,4,4\": rectangle 4 x 4 copied from (10, 10) to (100, 100)")
          .arg(first + 2)));
  const QString late = said(1, 1);
  EXPECT_TRUE(late.contains(QStringLiteral("line %1:4 \"box0,0,2,2,7\"").arg(first + 3)))
      << late.toStdString();
  EXPECT_GE(tick(late), tick(filled) + 3);
  EXPECT_TRUE(said(300, 300).startsWith(QStringLiteral("(300, 300): cleared at the start")));
  said(101, 102);
  Screenshot(&pane, QStringLiteral("provenance"));

  // Another tab in front, or the window closed: nothing records, and what was is forgotten.
  debugger->tabs()->setCurrentWidget(debugger->palette());
  EXPECT_EQ(player.frameWrites, nullptr);
  debugger->tabs()->setCurrentWidget(&pane);
  EXPECT_TRUE(said(25, 25).endsWith(QStringLiteral("not written since this pane was opened")));
  debugger->close();
  EXPECT_EQ(player.frameWrites, nullptr);
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An indexed PNG: the colour type of its header (byte 25) is 3, a palette.
bool IsIndexedPng(const QByteArray& bytes) {
  return bytes.startsWith("\x89PNG\r\n\x1a\n") && bytes.size() > 25 && bytes[25] == 3;
}

TEST_F(DebuggerPanesTest, PanesExportTheFrameBufferColoursPicturesSoundsAndScript) {
  const std::string script =
      rkora::test::Script({"a.nak", "b.pkn"}, "pal0 d0,16,16 box10,10,20,20,5 ; drawn\r\nt1000 \\");
  test::Bytes colours;
  for (int i = 0; i < 16; ++i) {
    for (const int c : {i * 16, 255 - i * 16, 100}) colours.push_back(static_cast<uint8_t>(c));
  }
  test::Bytes samples(1655, 0x10);
  samples[7] = 0x7f;
  const QString file = test::WriteFile(
      dir, "media.rks",
      rkora::test::Scenario(script)
          .Section(
              rkora::test::ImageBank()
                  .Palette(0, colours)
                  .Picture(rkora::test::PictureData({0xF2, 5, 6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
                  .Build())
          .Section(rkora::test::SoundBank().Record(0, samples).Build())
          .Build());
  frame->OpenFile(file);
  const Player& player = frame->player();
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.frameBits[10 * kFrameWidth + 10] == 5; }, 5000));
  debugger->Pause();
  const auto rgb = [&](int index) {
    const PaletteEntry& c = player.colours[index];
    return qRgb(c.red, c.green, c.blue);
  };

  const QString framePath = dir.filePath("frame.png");
  ASSERT_TRUE(debugger->frameBuffer()->ExportPng(framePath));
  EXPECT_EQ(debugger->status()->text(), QStringLiteral("Exported to %1").arg(framePath));
  EXPECT_TRUE(IsIndexedPng(FileBytes(framePath)));
  const QImage shot(framePath);
  ASSERT_EQ(shot.size(), QSize(kFrameWidth, kFrameHeight));
  ASSERT_EQ(shot.format(), QImage::Format_Indexed8);
  for (const QPoint at : {QPoint(0, 0), QPoint(15, 15), QPoint(17, 16), QPoint(25, 25)}) {
    const int index = player.frameBits[at.y() * kFrameWidth + at.x()];
    EXPECT_EQ(shot.pixelIndex(at), index) << at.x() << "," << at.y();
    EXPECT_EQ(shot.color(index), rgb(index));
  }

  const QString gpl = dir.filePath("colours.gpl");
  ASSERT_TRUE(debugger->palette()->ExportGimpPalette(gpl));
  const QStringList lines = QString::fromUtf8(FileBytes(gpl)).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4 + 256);
  EXPECT_EQ(lines.mid(0, 4), QStringList({"GIMP Palette", "Name: colours", "Columns: 16", "#"}));
  EXPECT_EQ(lines[4 + 5], QStringLiteral("%1 %2 %3\tIndex 5")
                              .arg(qRed(rgb(5)), 3)
                              .arg(qGreen(rgb(5)), 3)
                              .arg(qBlue(rgb(5)), 3));
  const QString stripPath = dir.filePath("colours.png");
  ASSERT_TRUE(debugger->palette()->ExportStrip(stripPath));
  EXPECT_TRUE(IsIndexedPng(FileBytes(stripPath)));
  const QImage strip(stripPath);
  ASSERT_EQ(strip.size(), QSize(256, 1));
  for (int i : {0, 5, 15, 255}) EXPECT_EQ(strip.pixel(i, 0), rgb(i)) << i;

  // The picture: what it writes, with the current colours; what it skips inside is transparent.
  BanksPane& banks = *debugger->banks();
  const QString picturePath = dir.filePath("d0.png");
  ASSERT_TRUE(banks.ExportPicture(0, picturePath));
  EXPECT_TRUE(IsIndexedPng(FileBytes(picturePath)));
  const QImage picture(picturePath);
  const QImage expected = PictureImage(*player.pictures[0], player.colours);
  ASSERT_EQ(picture.size(), expected.size());
  EXPECT_EQ(picture.pixel(1, 0), rgb(6));
  for (int x = 0; x < expected.width(); ++x) EXPECT_EQ(picture.pixel(x, 0), expected.pixel(x, 0));
  // The palette record: its 16 colours as stored.
  const QString recordPath = dir.filePath("pal0.gpl");
  ASSERT_TRUE(banks.ExportPalette(0, recordPath));
  const QStringList record =
      QString::fromUtf8(FileBytes(recordPath)).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(record.size(), 4 + 16);
  EXPECT_TRUE(record[4 + 15].endsWith(QStringLiteral("\tIndex 15")));
  const uint8_t* stored = player.palettes[0]->colours.get();
  EXPECT_EQ(
      record[4 + 1],
      QStringLiteral("%1 %2 %3\tIndex 1").arg(stored[3], 3).arg(stored[4], 3).arg(stored[5], 3));
  ASSERT_TRUE(banks.ExportPalette(0, dir.filePath("pal0.png")));
  EXPECT_EQ(QImage(dir.filePath("pal0.png")).size(), QSize(16, 1));

  // The sound: a WAV header, then the samples as the device plays them, padded to an even length.
  const QString wavePath = dir.filePath("pcm0.wav");
  ASSERT_TRUE(banks.ExportSound(0, wavePath));
  const QByteArray wave = FileBytes(wavePath);
  const SoundClip& clip = *player.sounds[0];
  ASSERT_EQ(wave.size(), 44 + 1656);
  EXPECT_TRUE(wave.startsWith("RIFF"));
  EXPECT_EQ(wave.mid(8, 8), QByteArray("WAVEfmt "));
  EXPECT_EQ(qFromLittleEndian<quint32>(wave.constData() + 24), frame->wave().rate());
  EXPECT_EQ(qFromLittleEndian<quint32>(wave.constData() + 40), clip.byteLength);
  EXPECT_EQ(wave.mid(44, 1655),
            QByteArray(reinterpret_cast<const char*>(clip.Samples().data()), clip.byteLength));

  // The script as the file holds it, its comment too.
  const QString scriptPath = dir.filePath("script.txt");
  ASSERT_TRUE(debugger->script()->ExportScript(scriptPath));
  EXPECT_EQ(FileBytes(scriptPath).toStdString(), script);

  // A place that cannot be written is said, and nothing is claimed.
  EXPECT_FALSE(debugger->frameBuffer()->ExportPng(dir.filePath("missing/folder/frame.png")));
  EXPECT_TRUE(debugger->status()->text().startsWith(QStringLiteral("Could not export to")))
      << debugger->status()->text().toStdString();
}

}  // namespace
}  // namespace rkora::app

namespace rkora::app {
namespace {

// Steps back: a statement, a tick, and to the last breakpoint's stop, each the state the run had
// there, found by restoring a snapshot of the run and replaying its recording.
TEST_F(DebuggerPanesTest, StepsBackToTheStatesTheRunHadThere) {
  Load(path);
  struct State {
    uint32_t cursor;
    std::array<int16_t, kVariableCount> variables;
  };
  const auto now = [&] { return State{frame->player().cursor, frame->player().variables}; };
  std::vector<State> states = {now()};
  for (int i = 0; i < 8; ++i) {
    debugger->StepStatement();
    states.push_back(now());
  }
  for (int i = 7; i >= 4; --i) {
    debugger->StepBack();
    EXPECT_EQ(frame->player().cursor, states[i].cursor) << i;
    EXPECT_EQ(frame->player().variables, states[i].variables) << i;
  }
  EXPECT_TRUE(frame->driver().paused());

  // Stops at a breakpoint, twice; back to the first of them.
  ClickMargin(LineOf("=@2,@1"));
  RunToStop();
  const State first = now();
  RunToStop();
  EXPECT_NE(now().variables, first.variables);
  debugger->BackToPreviousStop();
  EXPECT_EQ(frame->player().cursor, first.cursor);
  EXPECT_EQ(frame->player().variables, first.variables);

  // A tick at a time, then back.
  frame->driver().breakpoints().Clear();
  Load(test::WriteFile(dir, "ticks.rks", test::ScriptOnly("=@6,T [l300 +@1,1 t@6 +@6,1 ] \\")));
  std::vector<int16_t> counts;
  for (int i = 0; i < 6; ++i) {
    debugger->StepTick();
    counts.push_back(Variable(1));
  }
  EXPECT_GT(counts.back(), counts.front());
  debugger->TickBack();
  EXPECT_EQ(Variable(1), counts[4]);
  debugger->TickBack();
  EXPECT_EQ(Variable(1), counts[3]);
  // And on from there as before.
  debugger->StepTick();
  EXPECT_EQ(Variable(1), counts[4]);
}

}  // namespace
}  // namespace rkora::app
