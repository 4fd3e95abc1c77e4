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
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop_beeper.h"
#include "app/error_boxes.h"
#include "app/frame_view.h"
#include "app/help_window.h"
#include "app/input_gate.h"
#include "app/key_table.h"
#include "app/load_notice.h"
#include "app/player_settings.h"
#include "app/sdl_wave_device.h"
#include "app/steady_clock.h"
#include "driver/run_driver.h"

class QAction;
class QMenu;

namespace rkora::app {

class InspectorWindow;

// Command identifiers of the menu bar.
enum Command : int {
  kCommandOpen = 100,
  kCommandPlay = 102,
  kCommandStop = 103,
  kCommandExit = 104,
  kCommandStretch = 200,
  kCommandSkipFrames = 201,
  kCommandDebug = 202,
  kCommandMultiTask = 203,
  kCommandInspector = 410,  // View > Inspector
  kCommandHelpIndex = 300,
  kCommandAbout = 301,
};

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
  // View > Inspector: the inspector window, beside this one.
  void OnInspector();

  // Steps 3 and 4 of File Open, also taken by a dropped file: stop the run, load, play.
  void OpenFile(const QString& path);
  void StartRun();
  // The open dialog as File Open shows it, for OnOpen and the tests.
  std::unique_ptr<QFileDialog> CreateOpenDialog();

  // What the window holds, for the tests.
  Player& player() { return driver_->player(); }
  RunDriver& driver() { return *driver_; }
  const WindowSurface& surface() const { return driver_->surface(); }
  FrameView* view() const { return view_; }
  QAction* CommandAction(int command) const;
  HelpWindow* helpWindow() const { return help_; }
  LoadNotice* loadNotice() const { return notice_; }
  InspectorWindow* inspector() const;
  KeyTable& keys() { return keys_; }
  SdlWaveDevice& wave() { return wave_; }
  const PlayerSettings& settings() const { return settings_; }
  bool playing() const { return playing_; }
  bool scenarioLoaded() const { return scenarioLoaded_; }
  bool holding() const { return gate_->holding(); }
  int32_t stretchOption() const { return stretchOption_; }
  int32_t skipFrameOption() const { return skipFrameOption_; }
  int32_t debugOption() const { return debugOption_; }
  int32_t multiTaskOption() const { return multiTaskOption_; }

  static QString TitleFor(int32_t multiTaskOption);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenu();
  QAction* AddCommand(QMenu* menu, int command, const QString& text, void (MainFrame::*handler)());
  void UpdateCommandStates();
  void UpdatePlayerOptions();
  QPoint CentredPosition() const;
  bool LiesOnSomeScreen(QPoint topLeft) const;
  void StopTimer();
  void EndRun();
  void OnPlaybackTimer();
  void RunStep();
  void RunHeld();

  // SurfaceScreen: the run driver's notices about the window's content.
  void SurfaceUpdated() override;
  void SurfaceRepainted() override;
  void SurfaceResized() override;
  void RepaintRequested() override;

  // Host services the Player borrows; declared before it so that they outlive it.
  SteadyClock clock_;
  KeyTable keys_;
  DesktopBeeper beeper_;
  ErrorBoxes boxes_{this};
  SdlWaveDevice wave_;

  PlayerSettings settings_;
  std::vector<std::string> arguments_;
  FrameView* view_ = nullptr;
  LoadNotice* notice_ = nullptr;  // over the view: what the last load repaired
  std::unique_ptr<InputGate> gate_;
  QPointer<HelpWindow> help_;
  QPointer<InspectorWindow> inspector_;
  std::map<int, QAction*> actions_;
  QBasicTimer playbackTimer_;

  // The run driver owns the Player and the window surface the view shows.
  std::unique_ptr<RunDriver> driver_;
  int32_t stretchOption_ = 0;
  int32_t skipFrameOption_ = 0;
  int32_t debugOption_ = 0;
  int32_t multiTaskOption_ = 1;
  bool playing_ = false;
  bool scenarioLoaded_ = false;
  bool centreOnShow_ = false;  // the default position, to be taken again with the real frame
  QPoint centredAtCreation_;

  // Run bookkeeping: which run is current (so that a handler that ended or replaced it is noticed)
  // and whether a run is inside its timer period.
  uint64_t runSerial_ = 0;
  bool inRun_ = false;
};

}  // namespace rkora::app
