// The Debugger: a window beside the main window that shows a running scenario and steps it.
//
// Controls: pause and continue (the scripts' clock stands still while paused), one statement,
// one tick of 10 ms, and run to the next breakpoint (ticks stepped as fast as they run, the
// scripts' clock moving only with them). Panes: the script with its breakpoints and labels,
// the run's state with its variables, the frame buffer, the palette, the banks, and a place for
// the interpreter's diagnostics.
//
// Breakpoints are armed while the window is shown; once it is closed the run goes on (a paused
// run is continued) and the interpreter no longer looks at them.
#pragma once

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QWidget>
#include <optional>
#include <vector>

#include "app/debugger/breakpoint_store.h"
#include "driver/run_driver.h"

namespace rkora::app {

class MainFrame;
class BanksPane;
class BreakpointsPane;
class LogPane;
class ValueSearch;
class WatchList;
class DiagnosticsPane;
class FrameBufferPane;
class PalettePane;
class RunStateTree;
class ScriptPane;
class VariablesTable;

class DebuggerWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit DebuggerWindow(MainFrame& frame);
  ~DebuggerWindow() override;

  // The controls, as their buttons do them.
  void PauseOrContinue();
  void Pause();
  void Continue();
  void StepStatement();
  void StepTick();
  void RunToBreakpoint();
  // Back by restoring a snapshot of the run and replaying its recording: one statement (one call
  // of the interpreter), one tick, or to the last breakpoint the run stopped at.
  void StepBack();
  void TickBack();
  void BackToPreviousStop();
  // Shows what the run holds now: the script and the pane of the tab in front.
  void Refresh();
  // A scenario was loaded (or the window opens on one it has not seen): the breakpoints and
  // watches kept for its file are set.
  void ScenarioLoaded();
  // The main window changed its place or size by itself: the debugger moves off it.
  void MainWindowChanged();
  // Keeps the breakpoints and watches as they are now for the loaded file.
  void KeepBreakpoints();
  const BreakpointStore& store() const { return store_; }
  const QString& digest() const { return digest_; }

  ScriptPane* script() const { return script_; }
  VariablesTable* variables() const { return variables_; }
  RunStateTree* state() const { return state_; }
  FrameBufferPane* frameBuffer() const { return frameBuffer_; }
  PalettePane* palette() const { return palette_; }
  BanksPane* banks() const { return banks_; }
  DiagnosticsPane* diagnostics() const { return diagnostics_; }
  BreakpointsPane* breakpointsPane() const { return breakpoints_; }
  WatchList* watches() const { return watches_; }
  ValueSearch* valueSearch() const { return search_; }
  LogPane* log() const { return log_; }
  QWidget* watchPage() const { return watchPage_; }
  QTabWidget* tabs() const { return tabs_; }
  QToolBar* controls() const { return controls_; }
  QSplitter* scriptAndPanes() const { return split_; }
  QLabel* status() const { return status_; }
  // The slice end of the last control (a step, or the run stopping at a breakpoint).
  SliceEnd lastEnd() const { return lastEnd_; }
  bool runningToBreakpoint() const { return fastForward_.isActive(); }
  QAction* pauseAction() const { return pauseAction_; }
  QAction* runToBreakpointAction() const { return toBreakpointAction_; }
  // The calls (RunDriver::recordedCalls) at which breakpoints stopped the run.
  const std::vector<uint64_t>& stops() const { return stops_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  RunDriver& driver();
  void Stopped(SliceEnd end);
  void FastForward();
  void Tick();
  void UpdateControls();
  void RefreshTab(QWidget* tab);
  void Place();
  QRect PlaceBesideMain(const QRect& area, const QMargins& margins);
  void KeepInsideOnceFramed();
  void ArrangePanes();
  void BreakpointsChanged();
  void UpdateLogTitle();
  void GoBackTo(uint64_t call);

  MainFrame& frame_;
  QToolBar* controls_;
  QAction* stepBackAction_ = nullptr;
  QAction* tickBackAction_ = nullptr;
  QAction* toPreviousStopAction_ = nullptr;
  std::vector<uint64_t> stops_;
  QAction* pauseAction_ = nullptr;  // the controls with their keys (F5, F10, F11, F8)
  QAction* stepAction_ = nullptr;
  QAction* tickAction_ = nullptr;
  QAction* toBreakpointAction_ = nullptr;
  QLabel* status_;
  ScriptPane* script_;
  QTabWidget* tabs_;
  QSplitter* split_;  // the script and the tabs
  QWidget* statePage_;
  VariablesTable* variables_;
  QCheckBox* nonZeroOnly_;
  RunStateTree* state_;
  FrameBufferPane* frameBuffer_;
  PalettePane* palette_;
  BanksPane* banks_;
  DiagnosticsPane* diagnostics_;
  BreakpointsPane* breakpoints_;
  QWidget* watchPage_;
  WatchList* watches_;
  ValueSearch* search_;
  LogPane* log_;
  BreakpointStore store_;
  QString digest_;                      // the SHA-256 of the loaded file, whose breakpoints ...
  uint64_t restoredLoad_ = UINT64_MAX;  // ... were set for this load
  QTimer refresh_;                      // the panes follow a running scenario
  QTimer fastForward_;  // run to the next breakpoint, a few ticks at every turn of the event loop
  SliceEnd lastEnd_ = SliceEnd::kMore;
  bool wasPaused_ = false;
  // Placed before its frame was known: the place of the whole window, frame included, and the
  // area to keep it inside, to be taken once the frame is known.
  struct FramedPlace {
    QRect frame;
    QRect area;
    bool remembered;  // the place it had when it was closed
  };
  std::optional<FramedPlace> framedPlace_;
  std::optional<QMargins> ownFrame_;  // the window's own frame, once it has been known
};

}  // namespace rkora::app
