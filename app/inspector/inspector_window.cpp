/*
 * Shows a script run from the inside and lets the user pause it, step it and take it back, beside
 * the main window. The buttons and keys call the run driver; forward steps and pauses end in
 * Stopped and backward ones in GoBackTo, and both mark the changed variables, then refresh the
 * script and the tab in front. Two timers work beside them: one follows the running scenario, the
 * other steps ticks towards a breakpoint. wasPaused_ tells a pause already dealt with from a new
 * one, and stops_ holds the recorded call counts at which breakpoints struck. Showing the window
 * restores the script's kept breakpoints if needed and arms them; hiding it disarms them and lets
 * the run go on.
 */
#include "app/inspector/inspector_window.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QVBoxLayout>

#include "app/inspector/banks_pane.h"
#include "app/inspector/breakpoints_pane.h"
#include "app/inspector/diagnostics_pane.h"
#include "app/inspector/frame_buffer_pane.h"
#include "app/inspector/log_pane.h"
#include "app/inspector/palette_pane.h"
#include "app/inspector/run_state_tree.h"
#include "app/inspector/script_pane.h"
#include "app/inspector/value_search.h"
#include "app/inspector/variables_table.h"
#include "app/inspector/watch_list.h"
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
// main window.
constexpr int kPreferredWidth = 1180;
constexpr int kPreferredHeight = 720;
// These sizes leave out the window frame; Place adds the frame's margins before it looks for room
// on the screen.
constexpr int kMinimumWidth = 560;
constexpr int kMinimumHeight = 400;

// The folder lies beside the settings file: settings at /a/b/x.ini give /a/b/breakpoints.
QString BreakpointFolder(const MainFrame& frame) {
  return QFileInfo(frame.settings().path()).dir().filePath(QStringLiteral("breakpoints"));
}

}  // namespace

InspectorWindow::InspectorWindow(MainFrame& frame)
    : QWidget(&frame, Qt::Window),
      frame_(frame),
      pause_(new QPushButton(tr("Pause"), this)),
      step_(new QPushButton(tr("Step statement"), this)),
      tick_(new QPushButton(tr("Step tick"), this)),
      toBreakpoint_(new QPushButton(tr("Run to breakpoint"), this)),
      stepBack_(new QPushButton(tr("Step back"), this)),
      tickBack_(new QPushButton(tr("Tick back"), this)),
      toPreviousStop_(new QPushButton(tr("Back to the previous stop"), this)),
      status_(new QLabel(this)),
      store_(BreakpointFolder(frame)) {
  setObjectName(QStringLiteral("inspector"));
  setWindowTitle(QStringLiteral("Inspector"));
  // Closing only hides the window, so its panes, stops and timers are there again at the next
  // showing; the main window owns it as its parent.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The rate is asked for at each call instead of being copied here, so the panes that take this
  // function see its value at that time.
  const auto rate = [this] { return frame_.wave().rate(); };

  pause_->setObjectName(QStringLiteral("pause"));
  step_->setObjectName(QStringLiteral("stepStatement"));
  tick_->setObjectName(QStringLiteral("stepTick"));
  toBreakpoint_->setObjectName(QStringLiteral("runToBreakpoint"));
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  // The keys belong to actions of the window, not to the buttons: a button's shortcut goes when
  // its text changes (Pause becomes Continue).
  const auto control = [this](QPushButton* button, QAction*& action, const QKeySequence& key,
                              const QString& tip, void (InspectorWindow::*handler)()) {
    // The action is made from the button's text and stored in the member passed by reference, so
    // UpdateControls can reach it later. A click triggers the action, which gives key and button
    // one way to the handler. Enabling is not shared by that link: UpdateControls has to set both.
    action = new QAction(button->text(), this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    button->setToolTip(tip);
    connect(action, &QAction::triggered, this, handler);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
  };
  control(pause_, pauseAction_, QKeySequence(Qt::Key_F5), tr("Pause or continue the run (F5)"),
          &InspectorWindow::PauseOrContinue);
  control(step_, stepAction_, QKeySequence(Qt::Key_F10), tr("Run one statement (F10)"),
          &InspectorWindow::StepStatement);
  control(tick_, tickAction_, QKeySequence(Qt::Key_F11),
          tr("Move the scripts' clock on by one tick of 10 ms and run (F11)"),
          &InspectorWindow::StepTick);
  control(toBreakpoint_, toBreakpointAction_, QKeySequence(Qt::Key_F8),
          tr("Step ticks as fast as they run until a breakpoint (F8)"),
          &InspectorWindow::RunToBreakpoint);
  control(stepBack_, stepBackAction_, QKeySequence(Qt::SHIFT | Qt::Key_F10),
          tr("Back by one statement (Shift+F10)"), &InspectorWindow::StepBack);
  control(tickBack_, tickBackAction_, QKeySequence(Qt::SHIFT | Qt::Key_F11),
          tr("Back by one tick of 10 ms (Shift+F11)"), &InspectorWindow::TickBack);
  control(toPreviousStop_, toPreviousStopAction_, QKeySequence(Qt::SHIFT | Qt::Key_F8),
          tr("Back to where a breakpoint last stopped the run (Shift+F8)"),
          &InspectorWindow::BackToPreviousStop);
  stepBack_->setObjectName(QStringLiteral("stepBack"));
  tickBack_->setObjectName(QStringLiteral("tickBack"));
  toPreviousStop_->setObjectName(QStringLiteral("backToPreviousStop"));
  auto* controls = new QHBoxLayout;
  for (QPushButton* button :
       {pause_, step_, tick_, toBreakpoint_, stepBack_, tickBack_, toPreviousStop_}) {
    controls->addWidget(button);
  }
  controls->addWidget(status_, 1);

  // The script pane is made before the state tree, the frame buffer pane and the breakpoints pane,
  // because each of them is given a reference to it.
  script_ = new ScriptPane(driver(), this);
  connect(script_, &ScriptPane::Refused, status_, &QLabel::setText);
  connect(script_, &ScriptPane::BreakpointsChanged, this, &InspectorWindow::BreakpointsChanged);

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
  // The variables begin at 200 and the tree at 600; when the window grows, the extra width is
  // shared 1 to 3 as well.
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
  connect(breakpoints_, &BreakpointsPane::Changed, this, &InspectorWindow::BreakpointsChanged);

  // Watch: the expressions above the value search.
  watchPage_ = new QWidget(this);
  watches_ = new WatchList(driver(), watchPage_);
  connect(watches_, &WatchList::Refused, status_, &QLabel::setText);
  // A changed watch expression goes straight to storing, since neither the breakpoint list nor the
  // script margin shows it.
  connect(watches_, &WatchList::Changed, this, &InspectorWindow::KeepBreakpoints);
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
  // An entry counts as unseen only when it comes in while another tab is in front. The function
  // reads tabs_ when an entry arrives, not now: the tabs are made further down.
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
  // Connected after the tabs are added, since the first addTab already changes the current tab and
  // would refresh panes in the middle of construction.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { RefreshTab(tabs_->currentWidget()); });

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(script_);
  split->addWidget(tabs_);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(split, 1);
  resize(kPreferredWidth, kPreferredHeight);

  // Neither timer starts here: showEvent starts refresh_ and RunToBreakpoint starts fastForward_.
  // With an interval of 0 the latter fires again as soon as the event loop has dealt with its
  // waiting events.
  connect(&refresh_, &QTimer::timeout, this, &InspectorWindow::Tick);
  connect(&fastForward_, &QTimer::timeout, this, &InspectorWindow::FastForward);
  refresh_.setInterval(kRefreshMs);
  fastForward_.setInterval(0);
}

// Destroyed with the main window, after its run driver: nothing of the run is left to touch (the
// armed breakpoints were the driver's own).
InspectorWindow::~InspectorWindow() = default;

RunDriver& InspectorWindow::driver() {
  return frame_.driver();
}

// ---------------------------------------------------------------------------------------------
// Controls

void InspectorWindow::PauseOrContinue() {
  if (driver().paused()) {
    Continue();
  } else {
    Pause();
  }
}

// The fast-forward timer is stopped first, or it would go on stepping the paused run. Since
// RunToBreakpoint pauses the driver itself, the driver may already be paused here; Stopped is
// still needed to bring the controls and panes up to date.
void InspectorWindow::Pause() {
  fastForward_.stop();
  if (!driver().paused()) driver().Pause();
  Stopped(SliceEnd::kPaused);
}

void InspectorWindow::Continue() {
  fastForward_.stop();
  driver().Resume();
  // Cleared so that Tick takes the next pause it finds for a new stop.
  wasPaused_ = false;
  UpdateControls();
  Refresh();
}

void InspectorWindow::StepStatement() {
  if (!frame_.playing()) return;
  fastForward_.stop();
  // Paused before the step, so that afterwards the run stands where the step left it and does not
  // play on.
  driver().Pause();
  const Player& player = driver().player();
  // A copy is needed: player is a reference, and the step moves its cursor.
  const uint32_t before = player.cursor;
  const SliceEnd end = driver().StepStatement();
  Stopped(end);
  // A wait that is not due runs nothing: the step would seem to do nothing at all.
  if (end == SliceEnd::kWaiting && player.cursor == before) {
    // Written after Stopped, because UpdateControls in there sets the status line itself. Lines
    // count from 0 inside and from 1 on screen, hence the + 1.
    status_->setText(tr("Line %1: \"%2\" waits, and is not due yet: Step statement runs nothing "
                        "until it is. Step tick (F11) moves the scripts' clock on.")
                         .arg(script_->LineOf(before) + 1)
                         .arg(script_->StatementText(before)));
  }
}

void InspectorWindow::StepTick() {
  if (!frame_.playing()) return;
  fastForward_.stop();
  driver().Pause();
  Stopped(driver().StepTick());
}

void InspectorWindow::RunToBreakpoint() {
  if (!frame_.playing()) return;
  const Breakpoints& breakpoints = driver().breakpoints();
  if (breakpoints.all().empty() && breakpoints.data().empty()) {
    // Running to nothing would run the scenario to its end.
    status_->setText(tr("No breakpoint is set: click a line's margin in the script to set one."));
    return;
  }
  // With the driver paused, the ticks come from FastForward alone. The timer must run before
  // UpdateControls, which reads isActive() for the status text and to turn this control off while
  // it works.
  driver().Pause();
  wasPaused_ = true;
  fastForward_.start();
  UpdateControls();
}

void InspectorWindow::StepBack() {
  // A position in the run is a number of recorded calls: after 12 calls, one step back goes to 11.
  // The test for 0 keeps the unsigned subtraction from wrapping round to a huge number.
  const uint64_t calls = driver().recordedCalls();
  if (calls > 0) GoBackTo(calls - 1);
}

// To the last call of the tick before the one the run stands in: the calls are told apart by
// their first clock reading.
void InspectorWindow::TickBack() {
  // The recording is read from its start, keeping the first clock reading of each call, and the
  // tick is then looked for from the end. Readings of 100, 100, 110, 110, 120, 120 give now = 120;
  // before falls from 6 to 4, and the run goes back to just after the second call at 110.
  const RunRecording recording = driver().recording();
  RecordingReader reader(recording);
  std::vector<uint32_t> firstReadings;
  RecordedCall call;
  while (reader.Next(call)) firstReadings.push_back(call.clock.empty() ? 0 : call.clock[0].value);
  if (firstReadings.empty()) return;
  // Readings are compared by their signed difference, so the order holds when the 32-bit clock
  // wraps: with now = 5, a reading of 0xFFFFFFFB gives -10 and counts as earlier. If no call is
  // earlier, before reaches 0 and the run goes to the start of the recording.
  const uint32_t now = firstReadings.back();
  size_t before = firstReadings.size();
  while (before > 0 && static_cast<int32_t>(firstReadings[before - 1] - now) >= 0) --before;
  // before counts within the recording, which starts at firstCall; the sum is the position in the
  // whole run.
  GoBackTo(recording.firstCall + before);
}

void InspectorWindow::BackToPreviousStop() {
  const uint64_t calls = driver().recordedCalls();
  // Newest first, and only stops strictly before the present position: with stops at 40 and 75 and
  // the run standing at 75, it goes to 40. Otherwise a second press would stay where it is.
  for (auto stop = stops_.rbegin(); stop != stops_.rend(); ++stop) {
    if (*stop < calls) {
      GoBackTo(*stop);
      // The loop must end here, since GoBackTo erases from stops_ and so invalidates the iterator.
      return;
    }
  }
}

// The shared end of the three ways back. A rewind that fails shows its error and returns before
// the stops and the marks are touched.
void InspectorWindow::GoBackTo(uint64_t call) {
  fastForward_.stop();
  if (!driver().paused()) driver().Pause();
  QString error;
  if (!frame_.RewindTo(call, error)) {
    status_->setText(error);
    return;
  }
  // Stops later than the new position lie in a part of the run that is no longer behind it. Going
  // back to 40 drops 75 and keeps 40 itself.
  std::erase_if(stops_, [&](uint64_t stop) { return stop > call; });
  // No longer a break, so UpdateControls does not add the values of an old data breakpoint to the
  // status line.
  lastEnd_ = SliceEnd::kPaused;
  wasPaused_ = true;
  variables_->MarkStop();
  script_->FollowCursorAgain();
  UpdateControls();
  Refresh();
}

void InspectorWindow::FastForward() {
  // One call steps ticks for about 20 ms and then returns, so that the event loop can paint and
  // take keys before the timer fires again. The time is looked at between ticks only, so a long
  // tick can overrun the share.
  QElapsedTimer spent;
  spent.start();
  while (spent.elapsed() < kFastForwardShareMs) {
    const SliceEnd end = driver().StepTick();
    if (end == SliceEnd::kBreak || end == SliceEnd::kEnded) {
      // Stopped before the call to Stopped, because the controls and the status text depend on
      // whether this timer is active.
      fastForward_.stop();
      Stopped(end);
      return;
    }
  }
}

// A stop: the variables changed since the stop before are marked from here on.
void InspectorWindow::Stopped(SliceEnd end) {
  // Kept for UpdateControls, which tells by it whether the stop was a breakpoint and its old and
  // new values may be shown.
  lastEnd_ = end;
  frame_.KeepSnapshotIfDue();
  // Only breakpoints are noted here, not steps or pauses by hand, so Back to the previous stop
  // passes over those.
  if (end == SliceEnd::kBreak) stops_.push_back(driver().recordedCalls());
  // A run the steps brought to its end is over for the main window too.
  if (end == SliceEnd::kEnded && frame_.playing()) frame_.RunEnded();
  // Read after RunEnded, so that Tick compares with the state this stop leaves behind.
  wasPaused_ = driver().paused();
  variables_->MarkStop();
  script_->FollowCursorAgain();
  UpdateControls();
  Refresh();
}

// Works everything out afresh from the driver and the main window, so it can be called at any time
// and as often as wanted. Callers change timers, stops and lastEnd_ first, since the texts and
// enabled states follow from them.
void InspectorWindow::UpdateControls() {
  const bool paused = driver().paused();
  const bool playing = frame_.playing();
  pause_->setText(paused && playing ? tr("Continue") : tr("Pause"));
  pauseAction_->setText(pause_->text());
  for (QAction* action : {pauseAction_, stepAction_, tickAction_}) action->setEnabled(playing);
  // Going back does not ask for a playing run, unlike the forward controls: a run that has ended
  // can still be rewound as long as it has recorded calls.
  const bool started = driver().player().HasScript() && driver().recordedCalls() > 0;
  stepBackAction_->setEnabled(started);
  tickBackAction_->setEnabled(started);
  toPreviousStopAction_->setEnabled(started && !stops_.empty());
  stepBack_->setEnabled(started);
  tickBack_->setEnabled(started);
  toPreviousStop_->setEnabled(toPreviousStopAction_->isEnabled());
  toBreakpointAction_->setEnabled(playing && !fastForward_.isActive());
  pause_->setEnabled(pauseAction_->isEnabled());
  step_->setEnabled(stepAction_->isEnabled());
  tick_->setEnabled(tickAction_->isEnabled());
  toBreakpoint_->setEnabled(toBreakpointAction_->isEnabled());
  const Player& player = driver().player();
  // The order of the cases matters. Run to breakpoint keeps the driver paused while it steps, so
  // its case must come before the paused one.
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
    // The last stop is kept by index, and the list of data breakpoints may have become shorter
    // since; the index is checked before it is used. A change of variable 5 from 0 to 1 adds ": @5
    // went from 0 to 1".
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

void InspectorWindow::Tick() {
  // A breakpoint the main window's timer ran into is a stop like any other.
  if (driver().paused() && !wasPaused_ && !fastForward_.isActive()) {
    // Stopped sets wasPaused_ from the driver, so the next timeout does not take the same pause
    // for another stop and enter it in stops_ twice.
    Stopped(SliceEnd::kBreak);
    return;
  }
  // Also done while paused, so that the controls follow what the main window does to the run.
  UpdateControls();
  // A paused run changes only through the controls, which refresh for themselves.
  if (!driver().paused() || fastForward_.isActive()) Refresh();
}

// Only the script and the tab in front are brought up to date; a hidden tab catches up when it is
// chosen, through currentChanged. This keeps the work of each timeout small.
void InspectorWindow::Refresh() {
  script_->Follow();
  script_->ShowCursor();
  RefreshTab(tabs_->currentWidget());
}

void InspectorWindow::RefreshTab(QWidget* tab) {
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
  // Done whichever tab was refreshed, because log entries can come in while any of them is in
  // front.
  UpdateLogTitle();
}

void InspectorWindow::UpdateLogTitle() {
  const int index = tabs_->indexOf(log_);
  const QString title = log_->unseen() > 0 ? tr("Log (%1)").arg(log_->unseen()) : tr("Log");
  // The text is set only when it differs, which spares the tab bar a new layout at each timeout.
  if (tabs_->tabText(index) != title) tabs_->setTabText(index, title);
}

// ---------------------------------------------------------------------------------------------
// Breakpoints kept per file

void InspectorWindow::ScenarioLoaded() {
  // The stops are call counts of the run before and mean nothing in the new one.
  stops_.clear();
  // Remembered so that showEvent restores once per load; showing the window again later leaves the
  // breakpoints as they are.
  restoredLoad_ = driver().loads();
  const QString path = frame_.scenarioPath();
  // Without a path the digest stays empty, and KeepBreakpoints then writes nothing.
  digest_ = path.isEmpty() ? QString() : FileDigest(path);
  script_->Follow();
  Breakpoints& breakpoints = driver().breakpoints();
  // The old breakpoints belong to the lines of the former script, so they go even when nothing is
  // kept for this one.
  breakpoints.Clear();
  const std::optional<KeptBreakpoints> kept = store_.Read(digest_);
  if (kept) {
    for (const Breakpoint& breakpoint : kept->breakpoints) breakpoints.Add(breakpoint);
    for (const DataBreakpoint& watch : kept->data) breakpoints.AddData(watch, driver().player());
  }
  // Set in either case: with nothing kept, the empty list removes the former script's expressions.
  watches_->SetExpressions(kept ? kept->watches : QStringList());
  breakpoints_->Rebuild();
  script_->editor()->margin()->update();
}

void InspectorWindow::KeepBreakpoints() {
  if (digest_.isEmpty()) return;
  const Breakpoints& breakpoints = driver().breakpoints();
  // Each write holds the whole set of line breakpoints, data breakpoints and watches, so removing
  // one is stored in the same way as adding one. If the write fails, the ones in the driver stay
  // in force for this run.
  const KeptBreakpoints kept{breakpoints.all(), breakpoints.data(), watches_->expressions()};
  QString error;
  if (!store_.Write(digest_, kept, &error)) {
    status_->setText(tr("The breakpoints could not be kept for the next time: %1").arg(error));
  }
}

// The margin holds no copy of the breakpoints and asks for them while painting, so a repaint is
// enough there; the list has to be rebuilt.
void InspectorWindow::BreakpointsChanged() {
  breakpoints_->Rebuild();
  script_->editor()->margin()->update();
  KeepBreakpoints();
}

// ---------------------------------------------------------------------------------------------
// Window

void InspectorWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous event comes from the window system, such as a minimised window being restored.
  // hideEvent leaves everything running in that case, so there is nothing to start again.
  if (event->spontaneous()) return;
  // Catches up with a script loaded while the window was hidden. It comes before arming, so that
  // the breakpoints armed are those of the present script.
  if (restoredLoad_ != driver().loads()) ScenarioLoaded();
  driver().ArmBreakpoints(true);
  // A run already paused when the window opens is not a breakpoint just met; without this the
  // first Tick would record it as one.
  wasPaused_ = driver().paused();
  refresh_.start();
  Place();
  UpdateControls();
  Refresh();
}

// Beside the main window inside the screen's available area, never over the picture: where it
// was last when that still is so, else on the side with room (the main window moves to the left
// edge when no side has any).
void InspectorWindow::Place() {
  const QScreen* screen = frame_.screen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  // The frames around both windows: the inspector's is known once it has been shown, until then
  // it is taken to be the main window's.
  const QRect inner = frame_.geometry();
  // Margins are the differences between inner and framed edges: an inner left of 108 in a frame
  // from 100 gives 8.
  const QRect outer = frame_.frameGeometry();
  const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
  const QRect main = frame_.frameGeometry();
  const QRect remembered = frame_.inspectorPlace();
  QRect place;
  if (remembered.isValid() && area.contains(remembered) && !remembered.intersects(main)) {
    place = remembered;
  } else {
    // The placing is done with framed rectangles. Margins of 8, 31, 8 and 8 turn 1180 x 720 into
    // 1196 x 759.
    const QSize preferred = QSize(kPreferredWidth, kPreferredHeight).grownBy(margins);
    const QSize minimum = QSize(kMinimumWidth, kMinimumHeight).grownBy(margins);
    const SidePlacement side = PlaceBeside(main, area, preferred, minimum);
    // The main window is moved by the difference, since its place may have been changed to make
    // room.
    if (side.mainTopLeft != main.topLeft())
      frame_.move(frame_.pos() + (side.mainTopLeft - main.topLeft()));
    place = side.tool;
  }
  // resize() takes the size without the frame while move() places the frame's corner, so only the
  // size is shrunk. Both come before unframedIn_ is set, so the events they cause do not start the
  // correction below.
  resize(place.size().shrunkBy(margins));
  move(place.topLeft());
  // The margins were the main window's; the inspector's own frame may be larger.
  unframedIn_ = area;
  // Tried once from the event loop; if the frame is not known by then, the next move or resize
  // event tries again.
  QTimer::singleShot(0, this, &InspectorWindow::KeepInsideOnceFramed);
}

// Once the frame is known, the window moves back inside the area just as far as its frame sticks
// out, once: after that, where it goes is the user's.
void InspectorWindow::KeepInsideOnceFramed() {
  if (!unframedIn_ || !isVisible()) return;
  const std::optional<QPoint> kept = FramedKeptInside(geometry(), frameGeometry(), *unframedIn_);
  // No answer leaves unframedIn_ set, so a later event repeats the attempt.
  if (!kept) return;
  // Reset before the move, because move() causes a moveEvent that comes back into this method.
  unframedIn_.reset();
  if (*kept != geometry().topLeft()) move(pos() + (*kept - geometry().topLeft()));
}

void InspectorWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  KeepInsideOnceFramed();
}

void InspectorWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  KeepInsideOnceFramed();
}

void InspectorWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;  // minimised: still inspecting
  // The framed rectangle is stored because Place compares framed rectangles with the screen and
  // the main window.
  frame_.RememberInspectorPlace(frameGeometry());
  unframedIn_.reset();
  fastForward_.stop();
  refresh_.stop();
  // Disarmed before the run is resumed, so that no breakpoint can pause it again with this window
  // hidden.
  driver().ArmBreakpoints(false);
  // Nothing would be left to continue a paused run with.
  driver().Resume();
}

}  // namespace rkora::app
