// The main window: it owns the one Player, carries the menu, opens scenario files and drives
// playback with the 10 ms playback timer.
//
// Every menu command and window event is a method of its own, so that tests can call them the
// way the desktop does.
#pragma once

#include <QtCore/QBasicTimer>
#include <QtCore/QPointer>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop_beeper.h"
#include "app/desktop_options.h"
#include "app/error_boxes.h"
#include "app/frame_view.h"
#include "app/help_window.h"
#include "app/input_gate.h"
#include "app/key_table.h"
#include "app/load_notice.h"
#include "app/player_settings.h"
#include "app/position_bar.h"
#include "app/presentation_log.h"
#include "app/run_timeline.h"
#include "app/sdl_wave_device.h"
#include "app/snapshot_store.h"
#include "app/steady_clock.h"
#include "driver/run_driver.h"

class QAction;
class QMenu;
class QMenuBar;
class QScreen;

namespace rkora::app {

class DebuggerWindow;

// Command identifiers of the menu bar. The classic menus keep their numbers; what the desktop
// player adds around them takes numbers of its own.
enum Command : int {
  kCommandOpen = 100,
  kCommandPlay = 102,
  kCommandStop = 103,
  kCommandExit = 104,
  kCommandPause = 105,
  kCommandStepTick = 106,
  kCommandScreenshot = 107,
  kCommandRecentFirst = 110,  // to kCommandRecentFirst + kMaxRecentFiles - 1
  kCommandSaveRecording = 120,
  kCommandOpenRecording = 121,
  kCommandSaveState = 122,
  kCommandLoadState = 123,
  kCommandBack = 124,     // back 5 s
  kCommandForward = 125,  // forward 5 s
  kCommandStretch = 200,
  kCommandSkipFrames = 201,
  kCommandDebug = 202,
  kCommandMultiTask = 203,
  kCommandDebugger = 450,  // View > Debugger
  kCommandHelpIndex = 300,
  kCommandAbout = 301,
  kCommandScaleFit = 400,  // kCommandScaleFit + n: scale xn, for n from 1 to kMaxScale
  kCommandFullscreen = 410,
  kCommandMute = 411,
  kCommandVolumeFirst = 420,  // one per entry of kVolumeSteps
};

// The loudness steps of View > Volume, in percent.
inline constexpr int32_t kVolumeSteps[] = {100, 75, 50, 25};

class MainFrame final : public QMainWindow, public SurfaceScreen {
  Q_OBJECT

 public:
  // Reads the options and the position from `settings`, builds the menu and the run driver with
  // its Player. `arguments` is the command line after the program name; the first one, if
  // any, is the scenario that LoadCommandLine plays.
  explicit MainFrame(std::vector<std::string> arguments,
                     PlayerSettings settings = PlayerSettings());
  ~MainFrame() override;

  // Loads and plays the file named first on the command line (the last step of starting up, taken
  // once the window is on screen so that a loader's message has its owner to sit on).
  void LoadCommandLine();

  // Menu commands.
  void OnOpen();
  void OnPlay() { StartRun(); }
  void OnStop();
  void OnExit();
  void OnStretch();
  void OnSkipFrames();
  void OnDebug();
  void OnMultiTask();
  void OnHelpIndex();
  void OnAbout();
  // The desktop's own commands.
  void OnPause();
  void OnStepTick();
  void OnScreenshot();
  void OnScale(int scale);  // 1 to kMaxScale, or kScaleFit
  void OnFullscreen();
  void OnMute();
  void OnVolume(int32_t percent);
  void OnRecentFile(int index);
  // View > Debugger: the debugger window, beside this one.
  void OnDebugger();
  // Recordings, saved states and seeking (the File menu's dialogs, then the methods below).
  void OnSaveRecording();
  void OnOpenRecording();
  void OnSaveState();
  void OnLoadState();
  void OnBack() { SeekBy(-kSeekStepMs); }
  void OnForward() { SeekBy(kSeekStepMs); }

  // What Back 5 s and Forward 5 s move by.
  static constexpr int32_t kSeekStepMs = 5000;
  // Each does what its menu item does with the file chosen, and says what went wrong (empty when
  // nothing did); the menu items show that in a box.
  QString SaveRecording(const QString& path);
  QString OpenRecording(const QString& path);
  QString SaveState(const QString& path);
  QString LoadState(const QString& path);
  // Moves the play to run time `ms` of the timeline (what `rks render --max-ms` shows there),
  // and plays on from there with the timeline's keys; false when there is nothing to seek in.
  bool Seek(uint32_t ms);
  void SeekBy(int32_t ms);
  // Puts the run back at call `call` (RunDriver::recordedCalls) of its own recording: the
  // debugger's steps back. False, with the reason in `error`, when no kept snapshot of the run
  // lies at or before it.
  bool RewindTo(uint64_t call, QString& error);
  // Keeps a snapshot of the play when a second of run time has passed since the last one kept
  // (after every call of the play; the debugger's steps too).
  void KeepSnapshotIfDue();

  // Steps 3 and 4 of File Open, also taken by a dropped file: stop the run, load, play.
  void OpenFile(const QString& path);
  void StartRun();
  // The open dialog as File Open shows it, for OnOpen and the tests.
  std::unique_ptr<QFileDialog> CreateOpenDialog();
  // Where the screenshot went (empty when it could not be saved); `folder` defaults to the
  // user's pictures folder.
  QString SaveScreenshot(const QString& folder = QString());

  // What the window holds, for the tests.
  Player& player() { return driver_->player(); }
  RunDriver& driver() { return *driver_; }
  const WindowSurface& surface() const { return driver_->surface(); }
  FrameView* view() const { return view_; }
  QAction* CommandAction(int command) const;
  // The View menu, for whoever adds a view of its own to it.
  QMenu* viewMenu() const { return viewMenu_; }
  HelpWindow* helpWindow() const { return help_; }
  LoadNotice* loadNotice() const { return notice_; }
  DebuggerWindow* debugger() const;
  KeyTable& keys() { return keys_; }
  SdlWaveDevice& wave() { return wave_; }
  const PlayerSettings& settings() const { return settings_; }
  RunTimeline* timeline() const { return timeline_.get(); }
  PositionBar* positionBar() const { return positionBar_; }
  // The snapshots of the play itself, for stepping back.
  const SnapshotStore& ownSnapshots() const { return ownSnapshots_; }
  // The play replays the timeline after a seek (until its recording runs out or a key is pressed).
  bool replayingTimeline() const { return replayingTimeline_ && driver_->replaying(); }
  bool playing() const { return playing_; }
  bool timerRunning() const { return playbackTimer_.isActive(); }
  bool scenarioLoaded() const { return scenarioLoaded_; }
  // The file the loaded scenario came from (empty when none is loaded).
  const QString& scenarioPath() const { return scenarioPath_; }
  bool holding() const { return gate_->holding(); }
  int32_t stretchOption() const { return stretchOption_; }
  int32_t skipFrameOption() const { return skipFrameOption_; }
  int32_t debugOption() const { return debugOption_; }
  int32_t multiTaskOption() const { return multiTaskOption_; }
  bool paused() const { return paused_; }
  bool fullscreen() const { return fullscreen_; }
  const DesktopOptions& desktopOptions() const { return desktop_; }
  // Window pixels per surface pixel now (the scale option, or what fits the screen).
  int EffectiveScale() const;
  // The largest whole scale at which the window fits its screen's available area.
  int LargestFittingScale() const;
  // A run that the debugger's steps brought to its end: the timer stops as after any run.
  void RunEnded() { EndRun(); }

  static QString TitleFor(int32_t multiTaskOption);

  // Writes the settings this instance changed since it last wrote them (or read them), over the
  // file as it is now; at close also the classic keys the file lacks. A write that fails is told
  // once in the window, and what it held is tried again with the next change.
  void SaveSettings(bool closing = false);
  // Where the debugger was last, for the next time it opens (kept with the settings).
  void RememberDebuggerPlace(const QRect& frame);
  QRect debuggerPlace() const { return desktop_.debugger; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildMenu();
  void BuildFileMenu(QMenuBar* bar);
  void BuildOptionsMenu(QMenuBar* bar);
  void BuildViewMenu(QMenuBar* bar);
  void BuildHelpMenu(QMenuBar* bar);
  QAction* AddCommand(QMenu* menu, int command, const QString& text, void (MainFrame::*handler)());
  QAction* AddCommand(QMenu* menu, int command, const QString& text, std::function<void()> handler);
  // A key that works with the menu closed, and in fullscreen where the menu is hidden.
  void AddShortcut(QAction* action, const QKeySequence& key);
  void UpdateCommandStates();
  void UpdateRecentFiles();
  void UpdatePlayerOptions();
  QPoint CentredPosition() const;
  bool LiesOnSomeScreen(QPoint topLeft) const;
  QScreen* CurrentScreen() const;
  // The content size follows the surface and the scale; the window then stays on its screen.
  void ApplyScale();
  QSize Chrome() const;
  void KeepOnScreen();
  void SetFullscreen(bool on);
  void SetPaused(bool on);
  void StopAllSound();
  void WatchSound();
  void RememberFile(const QString& path);
  void StopTimer();
  void EndRun();
  void OnPlaybackTimer();
  void RunStep();
  void RunHeld();
  int NextWaitTestMs(int soundMs);
  int NextTickChangeMs();
  void WaitHeld();
  void SetTimerPeriod(int ms);
  // A new timeline for the run that starts (or a recording that plays).
  void StartTimeline();
  void AdvanceTimeline();
  // After each call of the play: its key changes go to the timeline, a snapshot each second.
  void AfterCalls(uint32_t runMsBefore);
  void ShowPosition();
  // The calls of a replay that are due; false once the replay is over (the run goes on live).
  bool RunReplay(SliceEnd& end);
  void ShowFailure(const QString& caption, const QString& text);

  // SurfaceScreen: the run driver's notices about the window's content.
  void SurfaceUpdated() override;
  void SurfaceRepainted() override;
  void SurfaceResized() override;
  void RepaintRequested() override;
  void PresentedInSlice() override;

  // Host services the Player borrows; declared before it so that they outlive it.
  SteadyClock clock_;
  KeyTable keys_;
  DesktopBeeper beeper_;
  ErrorBoxes boxes_{this};
  SdlWaveDevice wave_;
  PresentationLog presentationLog_;

  PlayerSettings settings_;
  DesktopOptions desktop_;
  std::vector<std::string> arguments_;
  FrameView* view_ = nullptr;
  LoadNotice* notice_ = nullptr;  // over the view: what the last load repaired
  std::unique_ptr<InputGate> gate_;
  QPointer<HelpWindow> help_;
  QPointer<DebuggerWindow> debugger_;
  QString scenarioPath_;  // the file of the scenario loaded
  std::map<int, QAction*> actions_;
  QBasicTimer playbackTimer_;
  int timerPeriodMs_ = 0;
  // While a sound plays on after its run, Stop stays enabled; this timer notices its end.
  QBasicTimer soundWatch_;
  QMenu* viewMenu_ = nullptr;
  PositionBar* positionBar_ = nullptr;
  QWidget* positionHolder_ = nullptr;  // the bar's place under the picture
  QAction* recentSeparator_ = nullptr;

  // The run driver owns the Player and the window surface the view shows.
  std::unique_ptr<RunDriver> driver_;
  int32_t stretchOption_ = 0;
  int32_t skipFrameOption_ = 0;
  int32_t debugOption_ = 0;
  int32_t multiTaskOption_ = 1;
  bool playing_ = false;
  bool scenarioLoaded_ = false;
  bool paused_ = false;        // the run is held by Pause: no timer, the scripts' clock still
  bool fullscreen_ = false;    // the picture fills the screen, the menu is hidden
  QPoint normalPosition_;      // where the window was before fullscreen
  bool centreOnShow_ = false;  // the default position, to be taken again with the real frame
  QPoint centredAtCreation_;
  // The default position once more when the desktop's frame around the window becomes known
  // after the window is shown (a window manager adds it only once the window is mapped).
  bool centreWhenFramed_ = false;
  QPoint centredAt_;

  // The settings' keys as this instance last read or wrote them, to know which it changed.
  std::vector<SettingsChange> storedKeys_;
  bool toldSettingsFailure_ = false;  // the failure is told once, until a write succeeds
  QBasicTimer positionSave_;          // a move is written once the window has come to rest

  // Run bookkeeping: which run is current (so that a handler that ended or replaced it is noticed)
  // and whether a run is inside its timer period.
  uint64_t runSerial_ = 0;
  bool inRun_ = false;
  // A presentation made inside a slice is painted at once, not after the slice: the statements
  // after it (the next frame's drawing) must not hold it back.
  bool presentNow_ = false;

  // Seeking: the run's timeline, advanced in the background while the event loop idles; the
  // play's own snapshots (a second apart) for stepping back; the keys the play saw last (what
  // changed goes to the timeline) and, while a seek's replay plays, the host's keys when it began
  // (a key the user presses ends it).
  std::unique_ptr<RunTimeline> timeline_;
  QBasicTimer timelineWork_;
  SnapshotStore ownSnapshots_{kOwnSnapshotBytes};
  static constexpr size_t kOwnSnapshotBytes = size_t{8} << 20;
  std::array<bool, 256> seenKeys_{};
  std::array<bool, 256> keysAtReplay_{};
  bool replayingTimeline_ = false;
};

}  // namespace rkora::app
