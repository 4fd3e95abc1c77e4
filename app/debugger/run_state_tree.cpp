/*
 * Shows a snapshot of the run as a two-column tree with a fixed set of sections. The constructor
 * creates the sections once; Refresh then reads the Player through the driver, builds a list of
 * entries for each section and hands it to Fill, which rewrites the rows in place. Script
 * positions pass through Where, which asks the script pane for the line and its text. Nothing here
 * follows the run by itself, so the tree is as old as the last Refresh. Section and Entries read
 * the tree back by title.
 */
#include "app/debugger/run_state_tree.h"

#include <QtWidgets/QHeaderView>

#include "codecs/presentation.h"
#include "player/script/script_views.h"
#include "player/sound_playback.h"

namespace rkora::app {

namespace {

// Section finds these by exact text and Refresh repeats the same words, so change a title in both
// places: Fill uses the section it is given without a null check. The order here is the order on
// screen.
const char* const kSections[] = {"Run",           "Call stack",  "Loop counters",
                                 "Block nesting", "Tick clock",  "Sound",
                                 "Options",       "Screen mode", "Views"};

}  // namespace

QString RunEndText(RunEnd end) {
  // There is no default case, so a compiler can warn when a RunEnd value is added without words
  // for it. A value outside the enumerators falls through to the empty string.
  switch (end) {
    case RunEnd::kNone:
      return QStringLiteral("waiting");
    case RunEnd::kEnd:
      return QStringLiteral("ended: end of the script");
    case RunEnd::kMark:
      return QStringLiteral("ended: end mark");
    case RunEnd::kEsc:
      return QStringLiteral("ended: ESC");
    case RunEnd::kError:
      return QStringLiteral("ended: script error");
    case RunEnd::kLimit:
      return QStringLiteral("between statements");
    case RunEnd::kBreak:
      return QStringLiteral("at a breakpoint");
  }
  return QString();
}

RunStateTree::RunStateTree(RunDriver& driver, const ScriptPane& script,
                           std::function<uint32_t()> sampleRate, QWidget* parent)
    : QTreeWidget(parent), driver_(driver), script_(script), sampleRate_(std::move(sampleRate)) {
  setObjectName(QStringLiteral("runState"));
  setColumnCount(2);
  setHeaderLabels({tr("State"), tr("")});
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // The sections have to exist before the first Refresh, which only looks them up. That Refresh
  // already runs in the constructor, so the driver and the script pane must be usable by then.
  for (const char* title : kSections) AddSection(QString::fromLatin1(title))->setExpanded(true);
  Refresh();
}

QTreeWidgetItem* RunStateTree::AddSection(const QString& title) {
  auto* section = new QTreeWidgetItem(this, {title});
  QFont bold = section->font(0);
  bold.setBold(true);
  section->setFont(0, bold);
  return section;
}

QTreeWidgetItem* RunStateTree::Section(const QString& title) const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    if (topLevelItem(i)->text(0) == title) return topLevelItem(i);
  }
  return nullptr;
}

QStringList RunStateTree::Entries(const QString& title) const {
  QStringList entries;
  const QTreeWidgetItem* section = Section(title);
  if (section == nullptr) return entries;
  for (int i = 0; i < section->childCount(); ++i) {
    const QTreeWidgetItem* child = section->child(i);
    // An entry without a value is given as its name alone; otherwise "plays" and "no" become
    // "plays: no".
    entries.push_back(child->text(1).isEmpty()
                          ? child->text(0)
                          : child->text(0) + QStringLiteral(": ") + child->text(1));
  }
  return entries;
}

// Each entry is "name<TAB>value"; the value goes into the second column.
void RunStateTree::Fill(QTreeWidgetItem* section, const QStringList& entries,
                        const QString& summary) {
  // Rows are reused, not rebuilt, so a refresh leaves the sections expanded or collapsed as the
  // user had them. Going from 5 rows to 3 entries deletes the last two; going from 3 to 5 appends
  // two.
  section->setText(1, summary);
  while (section->childCount() > entries.size()) delete section->child(section->childCount() - 1);
  for (int i = 0; i < entries.size(); ++i) {
    QTreeWidgetItem* child = i < section->childCount() ? section->child(i) : nullptr;
    if (child == nullptr) child = new QTreeWidgetItem(section);
    const QStringList parts = entries[i].split(QLatin1Char('\t'));
    // value() gives an empty string for a part that is not there, so an entry without a tab also
    // clears what an earlier refresh left in the second column.
    child->setText(0, parts.value(0));
    child->setText(1, parts.value(1));
  }
}

QString RunStateTree::Where(uint32_t pos) const {
  const int line = script_.LineOf(pos);
  return QStringLiteral("line %1: %2").arg(line + 1).arg(script_.LineText(line));
}

void RunStateTree::Refresh() {
  Player& player = driver_.player();
  // Without a script the cursor row is left out and the three lists of positions stay empty. They
  // are still passed to Fill, which removes the old rows and shows a count of 0.
  const bool script = player.HasScript();

  QStringList run;
  // Two separate facts: the driver says whether the run is paused, the Player why its last slice
  // stopped.
  run << QStringLiteral("state\t%1")
             .arg(driver_.paused() ? QStringLiteral("paused") : QStringLiteral("running"));
  run << QStringLiteral("last stop\t%1").arg(RunEndText(player.runEnd));
  if (script) {
    run << QStringLiteral("cursor\tbyte %1, line %2, column %3")
               .arg(player.cursor)
               .arg(script_.LineOf(player.cursor) + 1)
               .arg(script_.ColumnOf(player.cursor) + 1);
  }
  run << QStringLiteral("waiting for a time mark\t%1").arg(player.waitPending != 0 ? "yes" : "no");
  Fill(Section(QStringLiteral("Run")), run);

  QStringList calls;
  if (script) {
    // The line shown is the one the call returns to, not the one that made it.
    for (uint32_t back : OpenCalls(player)) {
      calls << QStringLiteral("returns to byte %1\t%2").arg(back).arg(Where(back));
    }
  }
  Fill(Section(QStringLiteral("Call stack")), calls, QString::number(calls.size()));

  QStringList loops;
  if (script) {
    for (const OpenLoop& loop : OpenLoops(player)) {
      loops << QStringLiteral("%1 left\t%2").arg(loop.remaining).arg(Where(loop.start));
    }
  }
  Fill(Section(QStringLiteral("Loop counters")), loops, QString::number(loops.size()));

  QStringList blocks;
  if (script) {
    // Taken for the cursor's position, so the list holds the brackets open around the place where
    // the run stands. '[' is labelled a loop, any other kind a block.
    for (const OpenBracket& open : EnclosingBrackets(player, player.cursor)) {
      blocks << QStringLiteral("%1\t%2")
                    .arg(open.kind == '[' ? QStringLiteral("loop [") : QStringLiteral("block {"))
                    .arg(Where(open.at));
    }
  }
  Fill(Section(QStringLiteral("Block nesting")), blocks, QString::number(blocks.size()));

  // The rate is stored in hundredths of a tick a second: 7000 reads as 70 and 1820 as 18.2, with
  // at most four significant digits.
  Fill(Section(QStringLiteral("Tick clock")),
       {QStringLiteral("rate\t%1 (%2 ticks a second)")
            .arg(player.tickRate)
            .arg(player.tickRate / 100.0, 0, 'g', 4),
        QStringLiteral("elapsed ticks\t%1").arg(player.elapsedTicks),
        player.clockStarted ? QStringLiteral("start\t%1 ms").arg(player.startTime)
                            : QStringLiteral("start\tnot started")});

  const bool playing = CurrentSoundPlaying(player);
  // The sample rate is asked for on each refresh, so a changed rate shows up the next time. An
  // empty `sampleRate_` is allowed and shows 0.
  Fill(Section(QStringLiteral("Sound")),
       {QStringLiteral("current sound\t%1")
            .arg(player.currentSound < 0 ? QStringLiteral("none")
                                         : QString::number(player.currentSound)),
        QStringLiteral("plays\t%1").arg(playing ? "yes" : "no"),
        QStringLiteral("sample rate\t%1").arg(sampleRate_ ? sampleRate_() : 0)});

  QStringList options;
  options << QStringLiteral("stretch\t%1").arg(player.options & kOptionStretch ? "on" : "off");
  options << QStringLiteral("skip behind frames\t%1")
                 .arg(player.options & kOptionSkipFrames ? "on" : "off");
  options << QStringLiteral("debug view\t%1").arg(player.options & kOptionDebug ? "on" : "off");
  // The section's own row carries the raw number, so bits that have no row of their own can still
  // be seen.
  Fill(Section(QStringLiteral("Options")), options, QString::number(player.options));

  // This section has no entries; the mode and its size stand in the second column of the section's
  // row.
  const ContentSize size = WindowContentSize(player.screenMode, 0);
  Fill(Section(QStringLiteral("Screen mode")), {},
       QStringLiteral("%1 (%2 x %3)").arg(player.screenMode).arg(size.width).arg(size.height));

  QStringList views;
  // Every view gets a row, whatever its size, so the row number is also the view's index.
  for (int i = 0; i < kViewCount; ++i) {
    const View& v = player.views[i];
    views << QStringLiteral("view %1\tfrom (%2, %3) %4 x %5 to (%6, %7)")
                 .arg(i)
                 .arg(v.srcX)
                 .arg(v.srcY)
                 .arg(v.width)
                 .arg(v.height)
                 .arg(v.dstX)
                 .arg(v.dstY);
  }
  Fill(Section(QStringLiteral("Views")), views);
}

}  // namespace rkora::app
