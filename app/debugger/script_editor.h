// The script text, read-only, with a margin of line numbers and breakpoints: a click on a line's
// margin asks for its breakpoint to be turned on or off, a right-click for it to be edited, and
// the context menu of the text offers a breakpoint on the statement under the mouse. The
// statement at the run's cursor is highlighted and kept in view.
#pragma once

#include <QtWidgets/QPlainTextEdit>
#include <functional>

namespace rkora::app {

class ScriptEditor final : public QPlainTextEdit {
  Q_OBJECT

 public:
  // `hasBreakpoint` says whether a line (counted from 0) has a breakpoint, for the margin.
  ScriptEditor(std::function<bool(int)> hasBreakpoint, QWidget* parent);

  // One line of text per script line.
  void SetLines(const QStringList& lines);
  // Highlights `length` characters from `column` of `line` and the line itself, and scrolls it
  // into view; a line of -1 highlights nothing.
  // With `scroll` false the view and the text cursor stay where they are (a search's find).
  void ShowStatement(int line, int column, int length, bool scroll = true);
  int highlightedLine() const { return highlightedLine_; }
  // Where the margin of `line` lies, in the margin's own coordinates (for the tests' clicks).
  QRect MarginRectOf(int line) const;
  QWidget* margin() const { return margin_; }
  // Brings `line` to the top of the view.
  void ScrollToLine(int line);

 Q_SIGNALS:
  void BreakpointClicked(int line);
  void EditBreakpointAsked(int line);
  void StatementBreakpointAsked(int line, int column);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  class Margin;
  int MarginWidth() const;
  void PaintMargin(QPaintEvent* event);
  void MarginPressed(QPoint at, Qt::MouseButton button);
  int LineAt(int y) const;

  std::function<bool(int)> hasBreakpoint_;
  QWidget* margin_;
  int highlightedLine_ = -1;
};

}  // namespace rkora::app
