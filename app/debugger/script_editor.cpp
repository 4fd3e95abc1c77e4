/*
 * Shows the script as read-only text with a margin of line numbers and breakpoint dots, and
 * highlights one statement. The editor stores no breakpoints: it asks hasBreakpoint_ about each
 * line it paints, and reports clicks and menu choices as signals for others to act on. The margin
 * is a child widget lying in the strip that setViewportMargins keeps free, and the editor maps
 * between its y positions and lines through Qt's block geometry. SetLines drops the highlight, so
 * ShowStatement has to follow it. Lines count from 0 throughout and gain 1 only where they are
 * displayed.
 */
#include "app/debugger/script_editor.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtWidgets/QMenu>
#include <memory>

namespace rkora::app {

namespace {

const QColor kMarginColour(236, 236, 236);
const QColor kNumberColour(120, 120, 120);
const QColor kBreakpointColour(200, 30, 30);
const QColor kLineColour(255, 250, 200);
const QColor kStatementColour(255, 200, 90);

}  // namespace

// The margin only forwards its paint and its clicks to the editor, which knows the lines.
class ScriptEditor::Margin final : public QWidget {
 public:
  // The editor is the margin's QWidget parent, so Qt deletes the margin along with it and margin_
  // needs no other owner.
  explicit Margin(ScriptEditor* editor) : QWidget(editor), editor_(editor) {
    setObjectName(QStringLiteral("scriptMargin"));
  }
  QSize sizeHint() const override { return QSize(editor_->MarginWidth(), 0); }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->PaintMargin(event); }
  void mousePressEvent(QMouseEvent* event) override {
    editor_->MarginPressed(event->position().toPoint(), event->button());
  }

 private:
  ScriptEditor* editor_;
};

// `hasBreakpoint` must hold a function, since PaintMargin calls it without checking.
ScriptEditor::ScriptEditor(std::function<bool(int)> hasBreakpoint, QWidget* parent)
    : QPlainTextEdit(parent), hasBreakpoint_(std::move(hasBreakpoint)), margin_(new Margin(this)) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Growing from 999 to 1000 lines needs another digit. Changing the viewport margins resizes the
  // viewport, and Qt passes that to resizeEvent, which gives the margin widget its new width.
  connect(this, &QPlainTextEdit::blockCountChanged, this,
          [this] { setViewportMargins(MarginWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    // A scroll moves the pixels already painted, so only the uncovered strip is drawn again; with
    // no scroll, the rows that changed in the text are repainted in the margin.
    if (dy != 0) {
      margin_->scroll(0, dy);
    } else {
      margin_->update(0, rect.y(), margin_->width(), rect.height());
    }
  });
  setViewportMargins(MarginWidth(), 0, 0, 0);
}

int ScriptEditor::MarginWidth() const {
  int digits = 1;
  // Counts decimal digits by dividing: 1000 goes to 100, 10 and 1, which makes 4, while 999 makes
  // 3.
  for (int n = qMax(1, blockCount()); n >= 10; n /= 10) ++digits;
  // Room for the breakpoint's dot, then the number.
  return fontMetrics().height() + 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits;
}

void ScriptEditor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  const QRect area = contentsRect();
  // contentsRect lies inside the frame, which puts the margin's top level with the viewport's. The
  // painting and the hit test count on that, as they use viewport heights unchanged.
  margin_->setGeometry(QRect(area.left(), area.top(), MarginWidth(), area.height()));
}

void ScriptEditor::SetLines(const QStringList& lines) {
  // The highlight belongs to the old text, so it goes before the new text arrives.
  highlightedLine_ = -1;
  setExtraSelections({});
  setPlainText(lines.join(QLatin1Char('\n')));
  setViewportMargins(MarginWidth(), 0, 0, 0);
  // A new script with as many lines as the old one emits no blockCountChanged, so the repaint is
  // asked for here.
  margin_->update();
}

void ScriptEditor::ShowStatement(int line, int column, int length, bool scroll) {
  // Kept for PaintMargin, which draws this line's number in black. A line of -1 matches no block:
  // the empty list of marks then removes the highlight.
  highlightedLine_ = line;
  QList<QTextEdit::ExtraSelection> marks;
  const QTextBlock block = document()->findBlockByNumber(line);
  if (line >= 0 && block.isValid()) {
    QTextEdit::ExtraSelection whole;
    whole.format.setBackground(kLineColour);
    // With this property the background fills the row to its full width, although the cursor
    // selects nothing.
    whole.format.setProperty(QTextFormat::FullWidthSelection, true);
    whole.cursor = QTextCursor(block);
    marks.push_back(whole);
    QTextEdit::ExtraSelection statement;
    statement.format.setBackground(kStatementColour);
    statement.cursor = QTextCursor(block);
    // A block's length includes its line separator, so length() - 1 is the end of the text. In a
    // line of 10 characters, column 7 with length 20 marks 7 to 10, and a statement running over
    // several lines is marked on this one only. It is added after the whole line so that its
    // colour lies on top.
    statement.cursor.setPosition(block.position() + qMin(column, block.length() - 1));
    statement.cursor.setPosition(block.position() + qMin(column + length, block.length() - 1),
                                 QTextCursor::KeepAnchor);
    marks.push_back(statement);
    // Without `scroll` the user's own text cursor and selection are left alone.
    if (scroll) {
      // Keep it in view: the text cursor goes there, without a selection of its own.
      QTextCursor at(block);
      at.setPosition(block.position() + qMin(column, block.length() - 1));
      setTextCursor(at);
      ensureCursorVisible();
    }
  }
  setExtraSelections(marks);
  margin_->update();
}

void ScriptEditor::ScrollToLine(int line) {
  const QTextBlock block = document()->findBlockByNumber(line);
  if (!block.isValid()) return;
  setTextCursor(QTextCursor(block));
  // Last line first, then the line: it ends up at the top.
  moveCursor(QTextCursor::End);
  setTextCursor(QTextCursor(block));
  ensureCursorVisible();
}

QRect ScriptEditor::MarginRectOf(int line) const {
  const QTextBlock block = document()->findBlockByNumber(line);
  if (!block.isValid()) return QRect();
  const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
  return QRect(0, qRound(box.top()), MarginWidth(), qRound(box.height()));
}

void ScriptEditor::PaintMargin(QPaintEvent* event) {
  QPainter painter(margin_);
  painter.fillRect(event->rect(), kMarginColour);
  painter.setFont(font());
  // The dot and the number share the row without touching. With a font height of 16 and digits 8
  // wide, the dot covers x 3 to 15; for two digits the margin is 38 wide and the number runs from
  // 18 to 34.
  const int dot = fontMetrics().height() - 4;
  QTextBlock block = firstVisibleBlock();
  qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
  // Starts at the first visible line and stops below the area to repaint, so the cost depends on
  // the rows on screen and not on the length of the script.
  while (block.isValid() && top <= event->rect().bottom()) {
    const qreal height = blockBoundingRect(block).height();
    const int line = block.blockNumber();
    if (block.isVisible() && top + height >= event->rect().top()) {
      const int y = qRound(top);
      if (hasBreakpoint_(line)) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setBrush(kBreakpointColour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(3, y + 2, dot, dot));
      }
      // Set for each line, because drawing a dot leaves the painter without a pen and the number
      // would not appear.
      painter.setPen(line == highlightedLine_ ? Qt::black : kNumberColour);
      painter.drawText(QRect(0, y, MarginWidth() - 4, fontMetrics().height()), Qt::AlignRight,
                       QString::number(line + 1));
    }
    top += height;
    block = block.next();
  }
}

int ScriptEditor::LineAt(int y) const {
  QTextBlock block = firstVisibleBlock();
  while (block.isValid()) {
    const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
    // Only a point above the first visible line gets here; one below the last line leaves the loop
    // and also gives -1. The bottom edge is exclusive, so a y on the border of two lines belongs
    // to the lower one.
    if (box.top() > y) return -1;
    if (y < box.bottom()) return block.blockNumber();
    block = block.next();
  }
  return -1;
}

void ScriptEditor::MarginPressed(QPoint at, Qt::MouseButton button) {
  const int line = LineAt(at.y());
  if (line < 0) return;
  // Every button other than the right one counts as a click on the breakpoint.
  if (button == Qt::RightButton) {
    Q_EMIT EditBreakpointAsked(line);
  } else {
    Q_EMIT BreakpointClicked(line);
  }
  // update() only queues a paint, so slots called directly by the signals above have already
  // changed the breakpoints when hasBreakpoint_ is asked again.
  margin_->update();
}

void ScriptEditor::contextMenuEvent(QContextMenuEvent* event) {
  // createStandardContextMenu leaves the menu to its caller. exec() returns only once the menu has
  // closed, so the actions live as long as they can be chosen.
  std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
  // The place comes from the mouse, not from the text cursor, and the actions capture it by value.
  const QTextCursor under = cursorForPosition(event->pos());
  const int line = under.blockNumber();
  const int column = under.positionInBlock();
  menu->addSeparator();
  connect(menu->addAction(tr("Breakpoint on this statement")), &QAction::triggered, this,
          [this, line, column] { Q_EMIT StatementBreakpointAsked(line, column); });
  connect(menu->addAction(tr("Edit the breakpoint of line %1").arg(line + 1)), &QAction::triggered,
          this, [this, line] { Q_EMIT EditBreakpointAsked(line); });
  menu->exec(event->globalPos());
}

}  // namespace rkora::app
