/*
 * Shows the loaded script as lines of text beside a list of its labels, and converts between byte
 * positions in the script and the lines and columns on screen. Follow compares the driver's load
 * count with the one shown and has Reload borrow the new text when they differ; the other methods
 * work on those borrowed pointers. Two texts share the same positions: the run's own, with
 * comments blanked, is where statements and labels are looked for, and the source supplies the
 * characters shown. Finds and label jumps switch off followCursor_, so ShowCursor then highlights
 * without scrolling until FollowCursorAgain.
 */
#include "app/debugger/script_pane.h"

#include <QtCore/QSet>
#include <QtGui/QAction>
#include <QtGui/QTextBlock>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>
#include <optional>
#include <string>
#include <string_view>

#include "app/debugger/flow_layout.h"
#include "app/debugger/pane_exports.h"
#include "player/script/scan_cache.h"

namespace rkora::app {
namespace {

// The view borrows the bytes without copying them, so it must not outlive the script memory it
// points into.
std::string_view ScriptBytes(const uint8_t* bytes, size_t length) {
  return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

// The editor's callback asks the driver each time it is called, so the pane keeps no copy of the
// breakpoints that could go stale. driver_ is declared before editor_ and is therefore bound
// before the editor exists.
ScriptPane::ScriptPane(RunDriver& driver, QWidget* parent)
    : QWidget(parent),
      driver_(driver),
      editor_(new ScriptEditor(
          [this](int line) {
            return line >= 0 && driver_.breakpoints().IsSet(static_cast<uint32_t>(line));
          },
          this)),
      labels_(new QListWidget(this)),
      find_(new QLineEdit(this)),
      label_(new QLineEdit(this)) {
  editor_->setObjectName(QStringLiteral("scriptText"));
  labels_->setObjectName(QStringLiteral("labels"));
  find_->setObjectName(QStringLiteral("findText"));
  find_->setPlaceholderText(tr("Find (Ctrl+F)"));
  find_->setClearButtonEnabled(true);
  label_->setObjectName(QStringLiteral("goToLabel"));
  label_->setPlaceholderText(tr("Go to label (Ctrl+G)"));
  find_->setMinimumWidth(140);
  label_->setMinimumWidth(90);
  label_->setMaximumWidth(150);
  auto* labelColumn = new QWidget(this);
  auto* column = new QVBoxLayout(labelColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new QLabel(tr("Labels"), labelColumn));
  column->addWidget(labels_);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(editor_);
  split->addWidget(labelColumn);
  split->setStretchFactor(0, 5);
  split->setStretchFactor(1, 1);
  auto* bar = new FlowLayout;
  bar->addWidget(find_, 1);
  bar->addWidget(label_);
  auto* exportScript = new QPushButton(tr("Save..."), this);
  exportScript->setObjectName(QStringLiteral("exportScript"));
  exportScript->setToolTip(tr("The script as the file holds it"));
  connect(exportScript, &QPushButton::clicked, this, [this] {
    const QString path = AskExportPath(this, tr("Export the script"), QStringLiteral("script.txt"),
                                       tr("Text files (*.txt)"));
    if (!path.isEmpty()) ExportScript(path);
  });
  bar->addWidget(exportScript);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(split, 1);

  // The keys work wherever the focus is in the window.
  const auto key = [this](const QKeySequence& sequence, auto handler) {
    auto* action = new QAction(this);
    action->setShortcut(sequence);
    action->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only once its action belongs to a widget; without this the key would do
    // nothing.
    addAction(action);
    connect(action, &QAction::triggered, this, handler);
  };
  key(QKeySequence::Find, [this] {
    find_->setFocus(Qt::ShortcutFocusReason);
    find_->selectAll();
  });
  key(QKeySequence(Qt::Key_F3), [this] { Find(find_->text()); });
  key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { Find(find_->text(), true); });
  key(QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
    label_->setFocus(Qt::ShortcutFocusReason);
    label_->selectAll();
  });
  // A match becomes the selection and the next search starts from it, so pressing Enter again
  // steps on to the following match.
  connect(find_, &QLineEdit::returnPressed, this, [this] { Find(find_->text()); });
  connect(label_, &QLineEdit::returnPressed, this, [this] {
    // One leading # is dropped, so "#10" and " 10 " both give 10; an empty box fails the
    // conversion and is refused.
    QString typed = label_->text().trimmed();
    if (typed.startsWith(QLatin1Char('#'))) typed.remove(0, 1);
    bool ok = false;
    const int32_t label = typed.toInt(&ok);
    if (!ok) {
      Q_EMIT Refused(tr("\"%1\" is no label: write its number, as 10 or #10.").arg(label_->text()));
      return;
    }
    GoToLabel(label);
  });
  connect(editor_, &ScriptEditor::BreakpointClicked, this, &ScriptPane::ToggleBreakpoint);
  connect(editor_, &ScriptEditor::EditBreakpointAsked, this, [this](int line) {
    // The bounds are checked before the casts below, so a negative line or one past the end never
    // reaches the breakpoints.
    if (line < 0 || static_cast<uint32_t>(line) >= driver_.breakpoints().lineCount()) return;
    // Toggling would clear a breakpoint that is already there, so it is done only for a line
    // without one, and before the signal, so that listeners find a breakpoint to edit.
    if (!driver_.breakpoints().IsSet(static_cast<uint32_t>(line))) ToggleBreakpoint(line);
    Q_EMIT EditBreakpointAsked(line);
  });
  connect(editor_, &ScriptEditor::StatementBreakpointAsked, this,
          &ScriptPane::AddStatementBreakpoint);
  connect(labels_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    editor_->ScrollToLine(item->data(Qt::UserRole).toInt());
  });
  connect(labels_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    editor_->ScrollToLine(item->data(Qt::UserRole).toInt());
  });
  // shownLoad_ starts at UINT64_MAX, which no ordinary load count equals, so this first call fills
  // the pane.
  Follow();
}

// Cheap when nothing was loaded since, so it can be called ahead of any use of the text, as
// ShowCursor and ExportScript do.
void ScriptPane::Follow() {
  if (driver_.loads() == shownLoad_) return;
  Reload();
}

// Takes the pointers and the length from the player, then rebuilds the lines and the labels from
// them. The source is used only when it is exactly as long as the run's text, because a position
// found in one is used as an index into the other; otherwise the run's text stands in for it.
void ScriptPane::Reload() {
  const Player& player = driver_.player();
  shownLoad_ = driver_.loads();
  shownText_ = player.text();
  shownLength_ = player.HasScript() ? player.scriptLength : 0;
  // The text as the file holds it, with its comments, where the loader kept it.
  shownSource_ = player.scriptSource.size() == shownLength_ && shownLength_ != 0
                     ? player.scriptSource.data()
                     : shownText_;
  const uint8_t* shown = shownSource_;
  const Breakpoints& lines = driver_.breakpoints();
  lines_.clear();
  decoded_.clear();
  for (uint32_t line = 0; line < lines.lineCount(); ++line) {
    const uint32_t start = lines.LineStart(line);
    // A line runs up to the start of the next, and the last one up to the script's length. With
    // starts 0 and 6 and a length of 9, "wait\r\nend" gives 0 to 6 and 6 to 9, and the loop below
    // cuts the first back to 4.
    uint32_t end = line + 1 < lines.lineCount() ? lines.LineStart(line + 1) : shownLength_;
    // The line end is not shown.
    while (end > start && (shown[end - 1] == '\n' || shown[end - 1] == '\r')) --end;
    const std::string_view bytes = ScriptBytes(shown + start, end - start);
    const std::optional<std::string> decoded = codePage_.Decode(bytes);
    // Grows in step with lines_, one entry per line, because ColumnOf must know whether a column
    // on that line counts characters or bytes.
    decoded_.push_back(decoded.has_value());
    lines_.push_back(QString::fromStdString(decoded ? *decoded : codePage_.Display(bytes)));
  }
  editor_->SetLines(lines_);
  labels_->clear();
  if (shownText_ != nullptr) {
    QSet<int32_t> seen;
    // Labels are read from the run's text, so one written inside a comment is not listed.
    for (const LabelMark& mark : ListLabels(shownText_, shownLength_)) {
      const int32_t label = mark.value;
      const int line = LineOf(mark.end);
      // A label met again is one no jump reaches: it is listed, marked.
      const bool first = !seen.contains(label);
      // Inserted only after the test above; the other way round, every label would be marked as a
      // repeat.
      seen.insert(label);
      auto* item = new QListWidgetItem(
          QStringLiteral("#%1   line %2%3").arg(label).arg(line + 1).arg(first ? "" : "  (again)"));
      // The item keeps the line counted from 0, as ScrollToLine takes it, while its text shows it
      // counted from 1.
      item->setData(Qt::UserRole, line);
      labels_->addItem(item);
    }
  }
}

void ScriptPane::ToggleBreakpoint(int line) {
  Breakpoints& breakpoints = driver_.breakpoints();
  const uint32_t at = static_cast<uint32_t>(line);
  breakpoints.Set(at, !breakpoints.IsSet(at));
  // The margin reads the breakpoints when it paints, so it has to be told to paint again after a
  // change.
  editor_->margin()->update();
  Q_EMIT BreakpointsChanged();
}

std::optional<uint32_t> ScriptPane::StatementAt(int line, int column) const {
  const Breakpoints& lines = driver_.breakpoints();
  if (shownText_ == nullptr || line < 0 || static_cast<uint32_t>(line) >= lines.lineCount()) {
    return std::nullopt;
  }
  const uint32_t start = lines.LineStart(static_cast<uint32_t>(line));
  const uint32_t end = static_cast<uint32_t>(line) + 1 < lines.lineCount()
                           ? lines.LineStart(static_cast<uint32_t>(line) + 1)
                           : shownLength_;
  // The byte the column shows, then back to the blank before its statement, or on past blanks
  // to the next one. The text the run reads has its comments blanked, so a comment is no
  // statement.
  uint32_t pos = start;
  while (pos < end && ColumnOf(pos) < column) ++pos;
  // The bytes are unsigned, so the space, tabs, line ends and other control characters are blanks,
  // while the bytes of two-byte characters, all above the space, are not.
  const auto blank = [this](uint32_t at) { return shownText_[at] <= ' '; };
  // With "ab  cd" at positions 0 to 5, column 1 goes back to 0, column 2 is a blank and goes on to
  // 4, and column 5 goes back to 4. Both walks stay between start and end, so a statement on
  // another line is never taken.
  if (pos < end && blank(pos)) {
    while (pos < end && blank(pos)) ++pos;
  } else {
    while (pos > start && !blank(pos - 1)) --pos;
  }
  // The bound is tested first because end may be the script's length, where there is no byte to
  // read.
  if (pos >= end || blank(pos)) return std::nullopt;
  return pos;
}

void ScriptPane::AddStatementBreakpoint(int line, int column) {
  const std::optional<uint32_t> at = StatementAt(line, column);
  if (!at) {
    Q_EMIT Refused(tr("Line %1 holds no statement there.").arg(line + 1));
    return;
  }
  // StatementAt gives nothing for a line out of range, so the cast is sound here. Unlike a click
  // on the margin this only adds; it never removes.
  driver_.breakpoints().Add(Breakpoint{.line = static_cast<uint32_t>(line), .statement = *at});
  editor_->margin()->update();
  Q_EMIT BreakpointsChanged();
}

bool ScriptPane::ExportScript(const QString& path) {
  Follow();
  // This text is used when there is no script: the test below then stops before WriteBytes, which
  // would otherwise be handed the string for its own error.
  QString error = tr("no scenario is loaded");
  const bool written =
      shownSource_ != nullptr && WriteBytes(path, ScriptBytes(shownSource_, shownLength_), &error);
  // Refused carries the notice of a successful export too, not only of a failed one.
  Q_EMIT Refused(ExportNotice(written, path, error));
  return written;
}

// Searches from the text cursor to the end, or to the start when going backwards, and then once
// over the whole text from the opposite end. Case is ignored, since no flag asks for it. An empty
// text returns false without a notice.
bool ScriptPane::Find(const QString& text, bool backwards) {
  if (text.isEmpty()) return false;
  const QTextDocument::FindFlags flags =
      backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
  followCursor_ = false;
  if (editor_->find(text, flags)) return true;
  // Round the end (or the start) and once more.
  const QTextCursor kept = editor_->textCursor();
  editor_->moveCursor(backwards ? QTextCursor::End : QTextCursor::Start);
  if (editor_->find(text, flags)) return true;
  // The cursor was moved to one end for the second search; without this a find that failed would
  // leave it there.
  editor_->setTextCursor(kept);
  Q_EMIT Refused(tr("\"%1\" is nowhere in the script.").arg(text));
  return false;
}

// Reads the labels from the text again and stops at the first that matches, so a repeated label
// leads to its first place. The view stops following the run only when a label was found.
bool ScriptPane::GoToLabel(int32_t label) {
  if (shownText_ != nullptr) {
    for (const LabelMark& mark : ListLabels(shownText_, shownLength_)) {
      if (mark.value != label) continue;
      const int line = LineOf(mark.end);
      followCursor_ = false;
      editor_->ScrollToLine(line);
      // The label itself selected, as a find selects what it found.
      const QTextBlock block = editor_->document()->findBlockByNumber(line);
      QTextCursor at(block);
      // A block's length counts its line end, so length - 1 is the last position on the line: "#10
      // wait" has a length of 9 and columns up to 8. A larger column would carry the selection
      // into the next line.
      const int from = qMin(ColumnOf(mark.hash), block.length() - 1);
      const int end = qMin(ColumnOf(mark.end), block.length() - 1);
      at.setPosition(block.position() + from);
      at.setPosition(block.position() + qMax(from, end), QTextCursor::KeepAnchor);
      // The next find starts from this selection too.
      editor_->setTextCursor(at);
      return true;
    }
  }
  Q_EMIT Refused(tr("The script has no label #%1.").arg(label));
  return false;
}

int ScriptPane::LineOf(uint32_t pos) const {
  return static_cast<int>(driver_.breakpoints().LineOf(pos));
}

// Decodes the line from its start up to `pos` and counts the result. After one two-byte character,
// the position start + 2 is column 1.
int ScriptPane::ColumnOf(uint32_t pos) const {
  if (shownText_ == nullptr) return 0;
  const int line = LineOf(pos);
  const uint32_t start = driver_.breakpoints().LineStart(static_cast<uint32_t>(line));
  // The script's end itself is allowed, as the end of the last statement; anything beyond it would
  // make the prefix read past the text.
  pos = qMin(pos, shownLength_);
  // Characters, not bytes, on a line shown decoded; a prefix that does not decode ends inside a
  // character, and then the bytes count.
  if (decoded_.value(line)) {
    const std::optional<std::string> prefix =
        codePage_.Decode(ScriptBytes(shownSource_ + start, pos - start));
    // The size is in UTF-16 units, the same units in which the editor's text cursor counts.
    if (prefix) return static_cast<int>(QString::fromStdString(*prefix).size());
  }
  return static_cast<int>(pos - start);
}

QString ScriptPane::LineText(int line) const {
  return lines_.value(line).trimmed();
}

// The end is looked for in the run's text, where a blanked comment ends the statement, and the
// bytes shown are then taken from the source at the same positions.
QString ScriptPane::StatementText(uint32_t pos) const {
  if (shownText_ == nullptr || pos >= shownLength_) return QString();
  uint32_t end = pos;
  while (end < shownLength_ && shownText_[end] > ' ') ++end;
  const std::string_view bytes = ScriptBytes(shownSource_ + pos, end - pos);
  const std::optional<std::string> decoded = codePage_.Decode(bytes);
  return QString::fromStdString(decoded ? *decoded : codePage_.Display(bytes));
}

void ScriptPane::ShowCursor() {
  Follow();
  const Player& player = driver_.player();
  // A cursor at or beyond the end, as well as an absent script, clears the highlight.
  if (shownText_ == nullptr || player.cursor >= shownLength_) {
    editor_->ShowStatement(-1, 0, 0, followCursor_);
    return;
  }
  const uint32_t start = player.cursor;
  uint32_t end = start;
  while (end < shownLength_) {
    const uint8_t c = shownText_[end];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
    ++end;
  }
  const int column = ColumnOf(start);
  const int line = LineOf(start);
  // A column means something only within its own line, so an end that falls on another line is
  // replaced by a width of one character.
  const int endColumn = LineOf(end) == line ? ColumnOf(end) : column + 1;
  // At least one character is highlighted: a cursor on a blank gives an end equal to its start,
  // and the width 0 becomes 1. A statement from column 3 to 7 gives 4.
  editor_->ShowStatement(line, column, qMax(1, endColumn - column), followCursor_);
}

}  // namespace rkora::app
