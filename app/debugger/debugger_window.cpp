#include "app/debugger/debugger_window.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLayout>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

#include "app/debugger/banks_pane.h"
#include "app/debugger/breakpoints_pane.h"
#include "app/debugger/diagnostics_pane.h"
#include "app/debugger/frame_buffer_pane.h"
#include "app/debugger/log_pane.h"
#include "app/debugger/palette_pane.h"
#include "app/debugger/run_state_tree.h"
#include "app/debugger/script_pane.h"
#include "app/debugger/value_search.h"
#include "app/debugger/variables_table.h"
#include "app/debugger/watch_list.h"
#include "app/main_frame.h"
#include "app/window_placement.h"

namespace rkora::app {

namespace {

// How often the panes follow a running scenario: often enough to watch, seldom enough that the
// run keeps its full speed.
constexpr int kRefreshMs = 200;
// Run to breakpoint: the share of one turn of the event loop spent stepping ticks.
constexpr int kFastForwardShareMs = 20;
// The window's size where the screen has room for it, and the least it may be cut to beside the
// main window: narrow enough to stand beside a 640-pixel picture on a 1024-pixel screen, with
// the script above the panes.
constexpr int kPreferredWidth = 1180;
constexpr int kPreferredHeight = 720;
constexpr int kMinimumWidth = 320;
constexpr int kMinimumHeight = 480;
// The script and the panes side by side from this width on (and where both have their least
// width), so that neither is squeezed to a sliver.
constexpr int kSideBySideWidth = 720;
constexpr int kStatusMinimumWidth = 100;

// The frame a window manager puts around `window`: nothing while it is not known.
QMargins FrameMargins(const QWidget& window) {
  const QRect inner = window.geometry();
  const QRect outer = window.frameGeometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

QString BreakpointFolder(const MainFrame& frame) {
  return QFileInfo(frame.settings().path()).dir().filePath(QStringLiteral("breakpoints"));
}

}  // namespace

DebuggerWindow::DebuggerWindow(MainFrame& frame)
    : QWidget(&frame, Qt::Window),
      frame_(frame),
      controls_(new QToolBar(this)),
      status_(new QLabel(this)),
      store_(BreakpointFolder(frame)) {
  setObjectName(QStringLiteral("debugger"));
  setWindowTitle(QStringLiteral("Debugger"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  const auto rate = [this] { return frame_.wave().rate(); };

  // The controls in a tool bar: where the window is too narrow for all of them, the rest are in
  // reach behind its extension button. The keys belong to the window's actions (a shortcut set on
  // a button goes when the button's text changes, as Pause becomes Continue).
  controls_->setObjectName(QStringLiteral("controls"));
  controls_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  const auto control = [this](QAction*& action, const QString& name, const QString& text,
                              const QKeySequence& key, const QString& tip,
                              void (DebuggerWindow::*handler)()) {
    action = controls_->addAction(text);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(tip);
    addAction(action);
    connect(action, &QAction::triggered, this, handler);
  };
  control(pauseAction_, QStringLiteral("pause"), tr("Pause"), QKeySequence(Qt::Key_F5),
          tr("Pause or continue the run (F5)"), &DebuggerWindow::PauseOrContinue);
  control(stepAction_, QStringLiteral("stepStatement"), tr("Step statement"),
          QKeySequence(Qt::Key_F10), tr("Run one statement (F10)"), &DebuggerWindow::StepStatement);
  control(tickAction_, QStringLiteral("stepTick"), tr("Step tick"), QKeySequence(Qt::Key_F11),
          tr("Move the scripts' clock on by one tick of 10 ms and run (F11)"),
          &DebuggerWindow::StepTick);
  control(toBreakpointAction_, QStringLiteral("runToBreakpoint"), tr("Run to breakpoint"),
          QKeySequence(Qt::Key_F8), tr("Step ticks as fast as they run until a breakpoint (F8)"),
          &DebuggerWindow::RunToBreakpoint);
  control(stepBackAction_, QStringLiteral("stepBack"), tr("Step back"),
          QKeySequence(Qt::SHIFT | Qt::Key_F10), tr("Back by one statement (Shift+F10)"),
          &DebuggerWindow::StepBack);
  control(tickBackAction_, QStringLiteral("tickBack"), tr("Tick back"),
          QKeySequence(Qt::SHIFT | Qt::Key_F11), tr("Back by one tick of 10 ms (Shift+F11)"),
          &DebuggerWindow::TickBack);
  control(toPreviousStopAction_, QStringLiteral("backToPreviousStop"),
          tr("Back to the previous stop"), QKeySequence(Qt::SHIFT | Qt::Key_F8),
          tr("Back to where a breakpoint last stopped the run (Shift+F8)"),
          &DebuggerWindow::BackToPreviousStop);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  // A long message wraps rather than widening the window.
  status_->setMinimumWidth(kStatusMinimumWidth);

  script_ = new ScriptPane(driver(), this);
  connect(script_, &ScriptPane::Refused, status_, &QLabel::setText);
  connect(script_, &ScriptPane::BreakpointsChanged, this, &DebuggerWindow::BreakpointsChanged);

  // State: the variables beside the tree of everything else.
  statePage_ = new QWidget(this);
  variables_ = new VariablesTable(driver(), statePage_);
  connect(variables_, &VariablesTable::Refused, status_, &QLabel::setText);
  nonZeroOnly_ = new QCheckBox(tr("Only those not zero"), statePage_);
  nonZeroOnly_->setObjectName(QStringLiteral("nonZeroOnly"));
  connect(nonZeroOnly_, &QCheckBox::toggled, variables_, &VariablesTable::SetNonZeroOnly);
  state_ = new RunStateTree(driver(), *script_, rate, statePage_);
  auto* variableColumn = new QWidget(statePage_);
  variableColumn->setMinimumWidth(190);
  auto* column = new QVBoxLayout(variableColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(nonZeroOnly_);
  column->addWidget(variables_, 1);
  auto* stateSplit = new QSplitter(Qt::Horizontal, statePage_);
  stateSplit->addWidget(variableColumn);
  stateSplit->addWidget(state_);
  stateSplit->setStretchFactor(0, 1);
  stateSplit->setStretchFactor(1, 3);
  stateSplit->setSizes({200, 600});
  auto* stateLayout = new QHBoxLayout(statePage_);
  stateLayout->setContentsMargins(0, 0, 0, 0);
  stateLayout->addWidget(stateSplit);

  frameBuffer_ = new FrameBufferPane(driver(), *script_, this);
  palette_ = new PalettePane(driver(), this);
  banks_ = new BanksPane(driver(), rate, this);
  connect(frameBuffer_, &FrameBufferPane::Notice, status_, &QLabel::setText);
  connect(palette_, &PalettePane::Notice, status_, &QLabel::setText);
  connect(banks_, &BanksPane::Notice, status_, &QLabel::setText);
  diagnostics_ = new DiagnosticsPane(driver(), this);
  breakpoints_ = new BreakpointsPane(driver(), *script_, this);
  connect(breakpoints_, &BreakpointsPane::Refused, status_, &QLabel::setText);
  connect(breakpoints_, &BreakpointsPane::Changed, this, &DebuggerWindow::BreakpointsChanged);

  // Watch: the expressions above the value search.
  watchPage_ = new QWidget(this);
  watches_ = new WatchList(driver(), watchPage_);
  connect(watches_, &WatchList::Refused, status_, &QLabel::setText);
  connect(watches_, &WatchList::Changed, this, &DebuggerWindow::KeepBreakpoints);
  search_ = new ValueSearch(driver(), watchPage_);
  connect(search_, &ValueSearch::Refused, status_, &QLabel::setText);
  connect(search_, &ValueSearch::DataBreakpointAsked, this, [this](int variable) {
    breakpoints_->AddData(variable, std::nullopt);
    status_->setText(tr("The run stops when @%1 changes (see Breakpoints).").arg(variable));
  });
  auto* watchSplit = new QSplitter(Qt::Vertical, watchPage_);
  watchSplit->addWidget(watches_);
  watchSplit->addWidget(search_);
  auto* watchLayout = new QVBoxLayout(watchPage_);
  watchLayout->setContentsMargins(0, 0, 0, 0);
  watchLayout->addWidget(watchSplit);

  log_ = new LogPane(this);
  driver().breakpoints().set_log_sink([this](const LogEntry& entry) {
    log_->Append(entry, QString::fromStdString(entry.text));
    if (tabs_->currentWidget() == log_) log_->MarkSeen();
  });
  connect(script_, &ScriptPane::EditBreakpointAsked, this, [this](int line) {
    tabs_->setCurrentWidget(breakpoints_);
    breakpoints_->EditLine(line);
  });
  tabs_ = new QTabWidget(this);
  tabs_->addTab(statePage_, tr("State"));
  tabs_->addTab(frameBuffer_, tr("Frame buffer"));
  tabs_->addTab(palette_, tr("Palette"));
  tabs_->addTab(banks_, tr("Banks"));
  tabs_->addTab(diagnostics_, tr("Diagnostics"));
  tabs_->addTab(breakpoints_, tr("Breakpoints"));
  tabs_->addTab(watchPage_, tr("Watch"));
  tabs_->addTab(log_, tr("Log"));
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { RefreshTab(tabs_->currentWidget()); });

  // The script beside the panes where the window is wide enough for both, else above them.
  split_ = new QSplitter(Qt::Horizontal, this);
  split_->setObjectName(QStringLiteral("scriptAndPanes"));
  split_->addWidget(script_);
  split_->addWidget(tabs_);
  split_->setStretchFactor(0, 1);
  split_->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(controls_);
  layout->addWidget(status_);
  layout->addWidget(split_, 1);
  // The window may be narrower than the script and the panes side by side need: they are then
  // one above the other (ArrangePanes).
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  resize(kPreferredWidth, kPreferredHeight);

  connect(&refresh_, &QTimer::timeout, this, &DebuggerWindow::Tick);
  connect(&fastForward_, &QTimer::timeout, this, &DebuggerWindow::FastForward);
  refresh_.setInterval(kRefreshMs);
  fastForward_.setInterval(0);
}

// Destroyed with the main window, after its run driver: nothing of the run is left to touch (the
// armed breakpoints were the driver's own).
DebuggerWindow::~DebuggerWindow() = default;

RunDriver& DebuggerWindow::driver() {
  return frame_.driver();
}

// ---------------------------------------------------------------------------------------------
// Controls

void DebuggerWindow::PauseOrContinue() {
  // A fast-forwarding run counts as paused for the driver, so this button then ends the fast
  // forward and lets the run go on at its normal pace.
  if (driver().paused()) {
    Continue();
  } else {
    Pause();
  }
}

void DebuggerWindow::Pause() {
  fastForward_.stop();
  // The driver may be paused already, for instance during a fast forward. Stopped() is called
  // either way, so that the panes and the status line catch up.
  if (!driver().paused()) driver().Pause();
  Stopped(SliceEnd::kPaused);
}

void DebuggerWindow::Continue() {
  fastForward_.stop();
  driver().Resume();
  // Cleared so that Tick() takes the next pause it finds for a breakpoint.
  wasPaused_ = false;
  UpdateControls();
  Refresh();
}

void DebuggerWindow::StepStatement() {
  if (!frame_.playing()) return;
  fastForward_.stop();
  driver().Pause();
  const Player& player = driver().player();
  const uint32_t before = player.cursor;
  const SliceEnd end = driver().StepStatement();
  Stopped(end);
  // A wait that is not due runs nothing: the step would seem to do nothing at all.
  if (end == SliceEnd::kWaiting && player.cursor == before) {
    status_->setText(tr("Line %1: \"%2\" waits, and is not due yet: Step statement runs nothing "
                        "until it is. Step tick (F11) moves the scripts' clock on.")
                         .arg(script_->LineOf(before) + 1)
                         .arg(script_->StatementText(before)));
  }
}

void DebuggerWindow::StepTick() {
  if (!frame_.playing()) return;
  fastForward_.stop();
  driver().Pause();
  Stopped(driver().StepTick());
}

void DebuggerWindow::RunToBreakpoint() {
  if (!frame_.playing()) return;
  const Breakpoints& breakpoints = driver().breakpoints();
  if (breakpoints.all().empty() && breakpoints.data().empty()) {
    // Running to nothing would run the scenario to its end.
    status_->setText(tr("No breakpoint is set: click a line's margin in the script to set one."));
    return;
  }
  driver().Pause();
  wasPaused_ = true;
  fastForward_.start();
  UpdateControls();
}

void DebuggerWindow::StepBack() {
  const uint64_t calls = driver().recordedCalls();
  if (calls > 0) GoBackTo(calls - 1);
}

// To the last call of the tick before the one the run stands in: the calls are told apart by
// their first clock reading.
void DebuggerWindow::TickBack() {
  const RunRecording recording = driver().recording();
  RecordingReader reader(recording);
  std::vector<uint32_t> firstReadings;
  RecordedCall call;
  while (reader.Next(call)) firstReadings.push_back(call.clock.empty() ? 0 : call.clock[0].value);
  if (firstReadings.empty()) return;
  const uint32_t now = firstReadings.back();
  size_t before = firstReadings.size();
  while (before > 0 && static_cast<int32_t>(firstReadings[before - 1] - now) >= 0) --before;
  GoBackTo(recording.firstCall + before);
}

void DebuggerWindow::BackToPreviousStop() {
  const uint64_t calls = driver().recordedCalls();
  for (auto stop = stops_.rbegin(); stop != stops_.rend(); ++stop) {
    if (*stop < calls) {
      GoBackTo(*stop);
      return;
    }
  }
}

void DebuggerWindow::GoBackTo(uint64_t call) {
  fastForward_.stop();
  if (!driver().paused()) driver().Pause();
  QString error;
  if (!frame_.RewindTo(call, error)) {
    status_->setText(error);
    return;
  }
  std::erase_if(stops_, [&](uint64_t stop) { return stop > call; });
  lastEnd_ = SliceEnd::kPaused;
  wasPaused_ = true;
  variables_->MarkStop();
  script_->FollowCursorAgain();
  UpdateControls();
  Refresh();
}

// One burst of ticks. The time is looked at between ticks, so a burst can overrun its share by as
// much as the last tick takes. Any slice end other than a break or the end of the run just leads
// to the next tick.
void DebuggerWindow::FastForward() {
  QElapsedTimer spent;
  spent.start();
  while (spent.elapsed() < kFastForwardShareMs) {
    const SliceEnd end = driver().StepTick();
    if (end == SliceEnd::kBreak || end == SliceEnd::kEnded) {
      // Stopped before the stop is reported, or the status line would still say that the run is on
      // its way to a breakpoint.
      fastForward_.stop();
      Stopped(end);
      return;
    }
  }
}

// A stop: the variables changed since the stop before are marked from here on.
void DebuggerWindow::Stopped(SliceEnd end) {
  lastEnd_ = end;
  frame_.KeepSnapshotIfDue();
  if (end == SliceEnd::kBreak) stops_.push_back(driver().recordedCalls());
  // A run the steps brought to its end is over for the main window too.
  if (end == SliceEnd::kEnded && frame_.playing()) frame_.RunEnded();
  wasPaused_ = driver().paused();
  variables_->MarkStop();
  script_->FollowCursorAgain();
  UpdateControls();
  Refresh();
}

void DebuggerWindow::UpdateControls() {
  const bool paused = driver().paused();
  const bool playing = frame_.playing();
  pauseAction_->setText(paused && playing ? tr("Continue") : tr("Pause"));
  for (QAction* action : {pauseAction_, stepAction_, tickAction_}) action->setEnabled(playing);
  const bool started = driver().player().HasScript() && driver().recordedCalls() > 0;
  stepBackAction_->setEnabled(started);
  tickBackAction_->setEnabled(started);
  toPreviousStopAction_->setEnabled(started && !stops_.empty());
  toBreakpointAction_->setEnabled(playing && !fastForward_.isActive());
  const Player& player = driver().player();
  QString text;
  if (!player.HasScript()) {
    text = tr("No scenario loaded");
  } else if (fastForward_.isActive()) {
    text = tr("Running to the next breakpoint...");
  } else if (!playing) {
    text = tr("Not playing (%1)").arg(RunEndText(player.runEnd));
  } else if (paused) {
    text = tr("Paused at line %1 (%2)")
               .arg(script_->LineOf(player.cursor) + 1)
               .arg(RunEndText(player.runEnd));
    const BreakpointStop& stop = driver().breakpoints().lastStop();
    if (lastEnd_ == SliceEnd::kBreak && stop.kind == BreakpointStop::Kind::kData &&
        stop.index < driver().breakpoints().data().size()) {
      text += tr(": @%1 went from %2 to %3")
                  .arg(driver().breakpoints().data()[stop.index].variable)
                  .arg(stop.before)
                  .arg(stop.after);
    }
  } else {
    text = tr("Running");
  }
  status_->setText(text);
}

// ---------------------------------------------------------------------------------------------
// Panes

void DebuggerWindow::Tick() {
  // A breakpoint the main window's timer ran into is a stop like any other.
  if (driver().paused() && !wasPaused_ && !fastForward_.isActive()) {
    // Sets wasPaused_ through Stopped(), so the same pause falls through to the lines below on the
    // next tick.
    Stopped(SliceEnd::kBreak);
    return;
  }
  UpdateControls();
  // A paused run changes only through the controls, which refresh for themselves.
  if (!driver().paused() || fastForward_.isActive()) Refresh();
}

void DebuggerWindow::Refresh() {
  // The script pane follows the loaded scenario before the cursor is shown in it, as the cursor is
  // a position in that script.
  script_->Follow();
  script_->ShowCursor();
  RefreshTab(tabs_->currentWidget());
}

void DebuggerWindow::RefreshTab(QWidget* tab) {
  if (tab == statePage_) {
    variables_->Refresh();
    state_->Refresh();
  } else if (tab == frameBuffer_) {
    frameBuffer_->Refresh();
  } else if (tab == palette_) {
    palette_->Refresh();
  } else if (tab == banks_) {
    banks_->Follow();
  } else if (tab == diagnostics_) {
    diagnostics_->Refresh();
  } else if (tab == breakpoints_) {
    breakpoints_->Refresh();
  } else if (tab == watchPage_) {
    watches_->Refresh();
    search_->Refresh();
  } else if (tab == log_) {
    log_->MarkSeen();
  }
  UpdateLogTitle();
}

void DebuggerWindow::UpdateLogTitle() {
  const int index = tabs_->indexOf(log_);
  const QString title = log_->unseen() > 0 ? tr("Log (%1)").arg(log_->unseen()) : tr("Log");
  if (tabs_->tabText(index) != title) tabs_->setTabText(index, title);
}

// ---------------------------------------------------------------------------------------------
// Breakpoints kept per file

void DebuggerWindow::ScenarioLoaded() {
  stops_.clear();
  restoredLoad_ = driver().loads();
  const QString path = frame_.scenarioPath();
  digest_ = path.isEmpty() ? QString() : FileDigest(path);
  script_->Follow();
  Breakpoints& breakpoints = driver().breakpoints();
  breakpoints.Clear();
  const std::optional<KeptBreakpoints> kept = store_.Read(digest_);
  if (kept) {
    for (const Breakpoint& breakpoint : kept->breakpoints) breakpoints.Add(breakpoint);
    for (const DataBreakpoint& watch : kept->data) breakpoints.AddData(watch, driver().player());
  }
  watches_->SetExpressions(kept ? kept->watches : QStringList());
  breakpoints_->Rebuild();
  script_->editor()->margin()->update();
}

void DebuggerWindow::KeepBreakpoints() {
  if (digest_.isEmpty()) return;
  const Breakpoints& breakpoints = driver().breakpoints();
  const KeptBreakpoints kept{breakpoints.all(), breakpoints.data(), watches_->expressions()};
  QString error;
  if (!store_.Write(digest_, kept, &error)) {
    status_->setText(tr("The breakpoints could not be kept for the next time: %1").arg(error));
  }
}

void DebuggerWindow::BreakpointsChanged() {
  breakpoints_->Rebuild();
  script_->editor()->margin()->update();
  KeepBreakpoints();
}

// ---------------------------------------------------------------------------------------------
// Window

void DebuggerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  if (restoredLoad_ != driver().loads()) ScenarioLoaded();
  driver().ArmBreakpoints(true);
  wasPaused_ = driver().paused();
  refresh_.start();
  Place();
  UpdateControls();
  Refresh();
}

// Beside the main window inside the screen's available area, never over the picture: where it
// was last when that still is so, else on the side with room (the main window moves to the left
// edge when no side has any).
void DebuggerWindow::Place() {
  const QScreen* screen = frame_.screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frames around both windows: the debugger's is known once it has been shown, until then
  // it is taken to be the main window's.
  const QMargins margins = ownFrame_ ? *ownFrame_ : FrameMargins(frame_);
  const QRect remembered = frame_.debuggerPlace();
  const bool useRemembered = remembered.isValid() && area.contains(remembered) &&
                             !remembered.intersects(frame_.frameGeometry());
  const QRect place = useRemembered ? remembered : PlaceBesideMain(area, margins);
  resize(place.size().shrunkBy(margins).expandedTo(minimumSize()));
  move(place.topLeft());
  // The margins may have been the main window's, and the debugger's own frame larger.
  framedPlace_ = FramedPlace{place, area, useRemembered};
  QTimer::singleShot(0, this, &DebuggerWindow::KeepInsideOnceFramed);
}

// The place of the whole window (`margins` its frame) on a side of the main window, which moves
// when no side has room.
QRect DebuggerWindow::PlaceBesideMain(const QRect& area, const QMargins& margins) {
  const QRect main = frame_.frameGeometry();
  const QSize preferred = QSize(kPreferredWidth, kPreferredHeight).grownBy(margins);
  // The least the window may be made (what the window manager holds it to), not its size hint.
  const QSize minimum = minimumSize().grownBy(margins);
  const SidePlacement side = PlaceBeside(main, area, preferred, minimum);
  if (side.mainTopLeft != main.topLeft()) {
    frame_.move(frame_.pos() + (side.mainTopLeft - main.topLeft()));
  }
  return side.tool;
}

// The main window grew or moved on its own (a scenario's screen mode, a scale): where it now
// covers part of the debugger, the debugger goes beside it again.
void DebuggerWindow::MainWindowChanged() {
  if (!isVisible() || isMinimized() || frame_.isFullScreen()) return;
  if (frameGeometry().intersects(frame_.frameGeometry())) Place();
}

// Once the frame is known, the window takes the size and place inside it that give the whole
// window the place it was given, moved inside the area where its frame would stick out; once:
// after that, where it goes is the user's.
void DebuggerWindow::KeepInsideOnceFramed() {
  if (!framedPlace_ || !isVisible()) return;
  const QMargins margins = FrameMargins(*this);
  if (margins.isNull()) return;  // not framed yet, or no window manager to frame it
  ownFrame_ = margins;
  const FramedPlace wanted = *framedPlace_;
  framedPlace_.reset();
  // A place beside the main window is taken again with the frame as it is.
  const QRect place = wanted.remembered ? wanted.frame : PlaceBesideMain(wanted.area, margins);
  const QRect target = InnerForFrame(place, margins, wanted.area, minimumSize());
  if (target.size() != size()) resize(target.size());
  if (target.topLeft() != geometry().topLeft())
    move(pos() + (target.topLeft() - geometry().topLeft()));
}

bool DebuggerWindow::event(QEvent* event) {
  const bool result = QWidget::event(event);
  // A window manager may frame the window without moving what is inside the frame: the frame is
  // looked at again once the window is active or painted.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::UpdateRequest) {
    KeepInsideOnceFramed();
  }
  return result;
}

void DebuggerWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  KeepInsideOnceFramed();
}

void DebuggerWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ArrangePanes();
  KeepInsideOnceFramed();
}

void DebuggerWindow::ArrangePanes() {
  const auto least = [](const QWidget* widget) {
    return std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
  };
  const QMargins margins = layout()->contentsMargins();
  const int sideBySide =
      margins.left() + least(script_) + split_->handleWidth() + least(tabs_) + margins.right();
  const Qt::Orientation orientation =
      width() >= std::max(sideBySide, kSideBySideWidth) ? Qt::Horizontal : Qt::Vertical;
  if (split_->orientation() != orientation) split_->setOrientation(orientation);
}

void DebuggerWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;  // minimised: still inspecting
  frame_.RememberDebuggerPlace(frameGeometry());
  framedPlace_.reset();
  fastForward_.stop();
  refresh_.stop();
  driver().ArmBreakpoints(false);
  // Nothing would be left to continue a paused run with.
  driver().Resume();
}

}  // namespace rkora::app
