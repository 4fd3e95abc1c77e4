// The script text, read-only, with a margin of line numbers and breakpoints: a click on a line's
// margin asks for its breakpoint to be turned on or off, and the statement at the run's cursor
// is highlighted and kept in view.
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
  void ShowStatement(int line, int column, int length);
  int highlightedLine() const { return highlightedLine_; }
  // Where the margin of `line` lies, in the margin's own coordinates (for the tests' clicks).
  QRect MarginRectOf(int line) const;
  QWidget* margin() const { return margin_; }
  // Brings `line` to the top of the view.
  void ScrollToLine(int line);

 Q_SIGNALS:
  void BreakpointClicked(int line);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Margin;
  int MarginWidth() const;
  void PaintMargin(QPaintEvent* event);
  void MarginPressed(QPoint at);

  std::function<bool(int)> hasBreakpoint_;
  QWidget* margin_;
  int highlightedLine_ = -1;
};

}  // namespace rkora::app
