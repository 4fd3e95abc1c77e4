#include "app/main_frame.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QActionGroup>
#include <QtGui/QClipboard>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QMoveEvent>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolBar>
#include <chrono>
#include <thread>

#include "app/about_dialog.h"
#include "app/debugger/debugger_window.h"
#include "app/recent_files.h"
#include "app/scenario_open_dialog.h"
#include "app/screenshot.h"
#include "app/window_placement.h"
#include "codecs/sound_clip.h"
#include "player/script/tick_clock.h"
#include "player/sound_playback.h"

// The manual and the icon are compiled into this library; a static library's resources must be
// registered by hand, or the linker leaves them out.
static void RegisterResources() {
  Q_INIT_RESOURCE(rkora);
}

namespace rkora::app {

namespace {

constexpr char kTitle[] = "R-WinKORA";
constexpr char kHeldTitle[] = "R-WinKORA (ESC to stop)";

// With MultiTask on, the share of each 10 ms timer period a script that never waits may use.
constexpr uint32_t kRunStepMs = 8;

// How often a sound that plays on after its run is looked at, to know when Stop has nothing left
// to stop.
constexpr int kSoundWatchMs = 100;

// The first local file among dropped URLs, or nothing.
QString FirstLocalFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return QString();
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return QString();
}

}  // namespace

MainFrame::MainFrame(std::vector<std::string> arguments, PlayerSettings settings)
    : settings_(std::move(settings)), arguments_(std::move(arguments)) {
  RegisterResources();
  // A fixed-size window: title, system menu, minimise and close, but no maximise and no sizing
  // border.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(QIcon(QStringLiteral(":/icons/WINKORA")));
  setAcceptDrops(true);

  QApplication::setOverrideCursor(Qt::WaitCursor);
  const StoredOptions stored = settings_.ReadOptions();
  stretchOption_ = stored.stretch;
  skipFrameOption_ = stored.skipFrame;
  multiTaskOption_ = stored.multiTask;
  debugOption_ = 0;
  desktop_ = settings_.ReadDesktop();
  setWindowTitle(TitleFor(multiTaskOption_));
  QApplication::restoreOverrideCursor();

  const uint16_t playerOptions =
      (stretchOption_ != 0 ? kOptionStretch : 0) | (skipFrameOption_ != 0 ? kOptionSkipFrames : 0);
  playing_ = false;
  scenarioLoaded_ = false;
  Host host;
  host.clock = &clock_;
  host.keys = &keys_;
  host.beeper = &beeper_;
  host.messages = &boxes_;
  host.wave = &wave_;
  wave_.SetVolume(desktop_.volume);
  wave_.SetMuted(desktop_.muted);
  driver_ = std::make_unique<RunDriver>(host, playerOptions, this);
  // Kept as 32-bit words, the surface is painted into the window's 32-bit backing store without
  // converting each frame.
  driver_->set_surface_pixels(SurfacePixels::kXrgb32);
  player().arguments = arguments_;

  // The window opens with the content size of screen mode 0 that the driver's surface has.
  view_ = new FrameView(driver_->surface(), this);
  setCentralWidget(view_);
  // The position bar under the picture, as wide as it.
  auto* positionBar = new QToolBar(this);
  positionBar->setMovable(false);
  positionBar->setFloatable(false);
  positionBar->toggleViewAction()->setVisible(false);
  positionBar_ = new PositionBar(positionBar);
  positionBar->addWidget(positionBar_);
  addToolBar(Qt::BottomToolBarArea, positionBar);
  positionHolder_ = positionBar;
  connect(positionBar_, &PositionBar::Sought, this, [this](uint32_t ms) { Seek(ms); });
  notice_ = new LoadNotice(view_);
  BuildMenu();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  view_->SetScale(EffectiveScale());
  layout()->activate();

  const QPoint centred = CentredPosition();
  QPoint position = settings_.ReadPosition(centred);
  if (!LiesOnSomeScreen(position)) position = centred;
  centreOnShow_ = position == centred;
  move(position);
  centredAtCreation_ = pos();

  storedKeys_ = PlayerSettings::Keys(stored, position, desktop_);
  gate_ = std::make_unique<InputGate>(keys_, this);
  view_->setFocus();
  UpdateCommandStates();
  if (desktop_.fullscreen) SetFullscreen(true);
}

MainFrame::~MainFrame() {
  playbackTimer_.stop();
  // The driver and its Player go first: the clips and the device close while the host services
  // still exist.
  driver_.reset();
  gate_.reset();
}

QString MainFrame::TitleFor(int32_t multiTaskOption) {
  return QString::fromLatin1(multiTaskOption != 0 ? kTitle : kHeldTitle);
}

void MainFrame::LoadCommandLine() {
  if (arguments_.empty()) return;
  OpenFile(QFile::decodeName(arguments_.front().c_str()));
}

// ---------------------------------------------------------------------------------------------
// Menu

QAction* MainFrame::AddCommand(QMenu* menu, int command, const QString& text,
                               void (MainFrame::*handler)()) {
  return AddCommand(menu, command, text, [this, handler] { (this->*handler)(); });
}

QAction* MainFrame::AddCommand(QMenu* menu, int command, const QString& text,
                               std::function<void()> handler) {
  QAction* action = menu->addAction(text);
  action->setData(command);
  connect(action, &QAction::triggered, this, std::move(handler));
  actions_[command] = action;
  return action;
}

void MainFrame::AddShortcut(QAction* action, const QKeySequence& key) {
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  addAction(action);
}

void MainFrame::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MAINMENU"));
  bar->setNativeMenuBar(false);  // the content area starts right below it, in the window
  BuildFileMenu(bar);
  BuildOptionsMenu(bar);
  BuildViewMenu(bar);
  BuildHelpMenu(bar);
  for (QMenu* menu : bar->findChildren<QMenu*>()) {
    connect(menu, &QMenu::aboutToShow, this, &MainFrame::UpdateCommandStates);
  }
}

void MainFrame::BuildFileMenu(QMenuBar* bar) {
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  AddShortcut(AddCommand(file, kCommandOpen, QStringLiteral("&Open"), &MainFrame::OnOpen),
              QKeySequence(Qt::CTRL | Qt::Key_O));
  AddCommand(file, kCommandPlay, QStringLiteral("&Play"), &MainFrame::OnPlay);
  AddCommand(file, kCommandStop, QStringLiteral("&Stop"), &MainFrame::OnStop);
  QAction* pause = AddCommand(file, kCommandPause, QStringLiteral("Pa&use"), &MainFrame::OnPause);
  pause->setCheckable(true);
  AddShortcut(pause, QKeySequence(Qt::Key_Pause));
  AddShortcut(AddCommand(file, kCommandStepTick, QStringLiteral("&Advance one tick"),
                         &MainFrame::OnStepTick),
              QKeySequence(Qt::Key_Period));
  AddShortcut(AddCommand(file, kCommandScreenshot, QStringLiteral("Save scree&nshot"),
                         &MainFrame::OnScreenshot),
              QKeySequence(Qt::Key_F12));
  file->addSeparator();
  AddShortcut(AddCommand(file, kCommandBack, QStringLiteral("&Back 5 s"), &MainFrame::OnBack),
              QKeySequence(Qt::CTRL | Qt::Key_Left));
  AddShortcut(
      AddCommand(file, kCommandForward, QStringLiteral("&Forward 5 s"), &MainFrame::OnForward),
      QKeySequence(Qt::CTRL | Qt::Key_Right));
  AddShortcut(AddCommand(file, kCommandSaveState, QStringLiteral("Save s&tate\u2026"),
                         &MainFrame::OnSaveState),
              QKeySequence(Qt::CTRL | Qt::Key_S));
  AddShortcut(AddCommand(file, kCommandLoadState, QStringLiteral("&Load state\u2026"),
                         &MainFrame::OnLoadState),
              QKeySequence(Qt::CTRL | Qt::Key_L));
  AddCommand(file, kCommandSaveRecording, QStringLiteral("Save &recording\u2026"),
             &MainFrame::OnSaveRecording);
  AddCommand(file, kCommandOpenRecording, QStringLiteral("Open re&cording\u2026"),
             &MainFrame::OnOpenRecording);
  recentSeparator_ = file->addSeparator();
  for (int i = 0; i < kMaxRecentFiles; ++i) {
    AddCommand(file, kCommandRecentFirst + i, QString(), [this, i] { OnRecentFile(i); });
  }
  file->addSeparator();
  AddShortcut(AddCommand(file, kCommandExit, QStringLiteral("e&Xit"), &MainFrame::OnExit),
              QKeySequence(Qt::CTRL | Qt::Key_Q));
  UpdateRecentFiles();
}

void MainFrame::BuildOptionsMenu(QMenuBar* bar) {
  QMenu* options = bar->addMenu(QStringLiteral("&Options"));
  AddCommand(options, kCommandStretch, QStringLiteral("&Stretch"), &MainFrame::OnStretch);
  AddCommand(options, kCommandSkipFrames, QStringLiteral("S&kip behind frames"),
             &MainFrame::OnSkipFrames);
  AddCommand(options, kCommandDebug, QStringLiteral("&Debug"), &MainFrame::OnDebug);
  AddCommand(options, kCommandMultiTask, QStringLiteral("&MultiTask"), &MainFrame::OnMultiTask);
  for (int command : {kCommandStretch, kCommandSkipFrames, kCommandDebug, kCommandMultiTask}) {
    actions_[command]->setCheckable(true);
  }
}

// The View menu: how large the picture is drawn, fullscreen, and the sound's loudness. Further
// views add their items to viewMenu().
void MainFrame::BuildViewMenu(QMenuBar* bar) {
  viewMenu_ = bar->addMenu(QStringLiteral("&View"));
  viewMenu_->setToolTipsVisible(true);  // why a scale is not offered
  auto* scales = new QActionGroup(this);
  for (int scale = 1; scale <= kMaxScale; ++scale) {
    QAction* action =
        AddCommand(viewMenu_, kCommandScaleFit + scale, QStringLiteral("Scale x&%1").arg(scale),
                   [this, scale] { OnScale(scale); });
    action->setCheckable(true);
    scales->addAction(action);
  }
  QAction* fit = AddCommand(viewMenu_, kCommandScaleFit, QStringLiteral("Scale to &fit the screen"),
                            [this] { OnScale(kScaleFit); });
  fit->setCheckable(true);
  scales->addAction(fit);
  viewMenu_->addSeparator();
  QAction* fullscreen = AddCommand(viewMenu_, kCommandFullscreen, QStringLiteral("F&ullscreen"),
                                   &MainFrame::OnFullscreen);
  fullscreen->setCheckable(true);
  AddShortcut(fullscreen, QKeySequence(Qt::Key_F11));
  viewMenu_->addSeparator();
  QMenu* volume = viewMenu_->addMenu(QStringLiteral("&Volume"));
  auto* steps = new QActionGroup(this);
  for (size_t i = 0; i < std::size(kVolumeSteps); ++i) {
    const int32_t percent = kVolumeSteps[i];
    QAction* action =
        AddCommand(volume, kCommandVolumeFirst + static_cast<int>(i),
                   QStringLiteral("&%1%").arg(percent), [this, percent] { OnVolume(percent); });
    action->setCheckable(true);
    steps->addAction(action);
  }
  QAction* mute = AddCommand(viewMenu_, kCommandMute, QStringLiteral("&Mute"), &MainFrame::OnMute);
  mute->setCheckable(true);
  AddShortcut(mute, QKeySequence(Qt::CTRL | Qt::Key_M));
  viewMenu_->addSeparator();
  // The debugger, beside the window (Ctrl+I works with the menu closed).
  QAction* debugger =
      AddCommand(viewMenu_, kCommandDebugger, QStringLiteral("&Debugger"), &MainFrame::OnDebugger);
  AddShortcut(debugger, QKeySequence(Qt::CTRL | Qt::Key_I));
}

void MainFrame::BuildHelpMenu(QMenuBar* bar) {
  // Help sits at the right end of the menu bar.
  auto* helpBar = new QMenuBar(bar);
  helpBar->setNativeMenuBar(false);
  QMenu* help = helpBar->addMenu(QStringLiteral("&Help"));
  QAction* index = AddCommand(help, kCommandHelpIndex, QStringLiteral("Help &index\tF1"),
                              &MainFrame::OnHelpIndex);
  AddShortcut(index, QKeySequence(Qt::Key_F1));  // F1 works with the menu closed
  help->addSeparator();
  AddCommand(help, kCommandAbout, QStringLiteral("&About"), &MainFrame::OnAbout);
  bar->setCornerWidget(helpBar, Qt::TopRightCorner);
  connect(help, &QMenu::aboutToShow, this, &MainFrame::UpdateCommandStates);
}

QAction* MainFrame::CommandAction(int command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void MainFrame::UpdateCommandStates() {
  actions_[kCommandPlay]->setEnabled(!playing_ && scenarioLoaded_);
  // Stop also silences a sound that plays on after its run.
  actions_[kCommandStop]->setEnabled(playing_ || wave_.Sounding());
  actions_[kCommandStretch]->setChecked(stretchOption_ != 0);
  actions_[kCommandSkipFrames]->setChecked(skipFrameOption_ != 0);
  actions_[kCommandDebug]->setChecked(debugOption_ != 0);
  actions_[kCommandMultiTask]->setChecked(multiTaskOption_ != 0);
  actions_[kCommandPause]->setEnabled(playing_);
  actions_[kCommandPause]->setChecked(paused_);
  actions_[kCommandStepTick]->setEnabled(paused_);
  const bool seekable =
      scenarioLoaded_ && timeline_ != nullptr && timeline_->loaded() && !timeline_->busy();
  actions_[kCommandBack]->setEnabled(seekable);
  actions_[kCommandForward]->setEnabled(seekable);
  actions_[kCommandSaveState]->setEnabled(scenarioLoaded_);
  actions_[kCommandLoadState]->setEnabled(scenarioLoaded_);
  actions_[kCommandSaveRecording]->setEnabled(scenarioLoaded_);
  actions_[kCommandOpenRecording]->setEnabled(scenarioLoaded_);
  positionBar_->setEnabled(seekable);
  actions_[kCommandScaleFit + desktop_.scale]->setChecked(true);
  const int fitting = LargestFittingScale();
  for (int scale = 2; scale <= kMaxScale; ++scale) {
    QAction* action = actions_[kCommandScaleFit + scale];
    const bool fits = scale <= fitting;
    action->setEnabled(fits);
    const QSize size = QSize(driver_->surface().width(), driver_->surface().height()) * scale;
    action->setToolTip(fits ? QString()
                            : QStringLiteral("%1 x %2 does not fit on this screen")
                                  .arg(size.width())
                                  .arg(size.height()));
  }
  actions_[kCommandFullscreen]->setChecked(fullscreen_);
  actions_[kCommandMute]->setChecked(desktop_.muted);
  for (size_t i = 0; i < std::size(kVolumeSteps); ++i) {
    actions_[kCommandVolumeFirst + static_cast<int>(i)]->setChecked(kVolumeSteps[i] ==
                                                                    desktop_.volume);
  }
}

void MainFrame::UpdateRecentFiles() {
  const QStringList& recent = desktop_.recentFiles;
  recentSeparator_->setVisible(!recent.isEmpty());
  for (int i = 0; i < kMaxRecentFiles; ++i) {
    QAction* action = actions_[kCommandRecentFirst + i];
    action->setVisible(i < recent.size());
    if (i < recent.size()) action->setText(RecentFileMenuText(i, recent[i]));
  }
}

void MainFrame::RememberFile(const QString& path) {
  desktop_.recentFiles = WithRecentFile(desktop_.recentFiles, QFileInfo(path).absoluteFilePath());
  UpdateRecentFiles();
  SaveSettings();
}

// ---------------------------------------------------------------------------------------------
// Window position

QPoint MainFrame::CentredPosition() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return QPoint(0, 0);
  // The whole window counts, the desktop's frame (title bar and borders) included once known.
  QSize size = frameGeometry().size().expandedTo(sizeHint());
  if (const QWindow* handle = windowHandle()) {
    const QMargins frame = handle->frameMargins();
    size = size.expandedTo(sizeHint().grownBy(frame));
  }
  return CentredIn(size, screen->geometry());
}

QScreen* MainFrame::CurrentScreen() const {
  if (QScreen* at = QGuiApplication::screenAt(frameGeometry().center())) return at;
  if (QScreen* own = screen()) return own;
  return QGuiApplication::primaryScreen();
}

// What the window needs around its content: the menu bar and the desktop's frame (once the
// desktop has put one around it).
QSize MainFrame::Chrome() const {
  QSize chrome(0, menuBar()->sizeHint().height() + positionHolder_->sizeHint().height());
  if (const QWindow* handle = windowHandle()) {
    const QMargins frame = handle->frameMargins();
    chrome += QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  }
  return chrome;
}

int MainFrame::LargestFittingScale() const {
  const QScreen* screen = CurrentScreen();
  if (screen == nullptr) return kMaxScale;
  const QSize content(driver_->surface().width(), driver_->surface().height());
  return std::min(kMaxScale,
                  LargestWholeScale(content, screen->availableGeometry().size() - Chrome()));
}

int MainFrame::EffectiveScale() const {
  // A chosen scale that does not fit the screen falls back to the largest that does.
  const int fitting = LargestFittingScale();
  if (desktop_.scale == kScaleFit) return fitting;
  return std::min(desktop_.scale, fitting);
}

void MainFrame::ApplyScale() {
  if (fullscreen_) {
    view_->FitToSurface();
    return;
  }
  view_->SetScale(EffectiveScale());
  // The window follows its content at once and keeps its left and top where it can.
  layout()->activate();
  KeepOnScreen();
  if (debugger_ != nullptr) debugger_->MainWindowChanged();
}

// A window that grew past the edge of its screen moves back just as far as needed.
void MainFrame::KeepOnScreen() {
  if (fullscreen_ || isMinimized()) return;
  const QScreen* screen = CurrentScreen();
  if (screen == nullptr) return;
  QRect frame = frameGeometry();
  if (const QWindow* handle = windowHandle(); handle != nullptr && frame == geometry()) {
    frame = frame.marginsAdded(handle->frameMargins());
  }
  frame.setSize(frame.size().expandedTo(sizeHint()));
  const QPoint kept = KeptInside(frame, screen->availableGeometry());
  if (kept != frame.topLeft()) move(pos() + (kept - frame.topLeft()));
}

// A stored position is usable when a fair piece of the window's top (where the title bar is)
// lies on one of the screens present now.
bool MainFrame::LiesOnSomeScreen(QPoint topLeft) const {
  const QSize size = sizeHint().expandedTo(QSize(64, 16));
  const QRect top(topLeft, QSize(size.width(), qMin(size.height(), 32)));
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect seen = screen->geometry().intersected(top);
    if (seen.width() >= qMin(64, size.width()) && seen.height() >= qMin(16, top.height())) {
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Commands

std::unique_ptr<QFileDialog> MainFrame::CreateOpenDialog() {
  auto dialog = std::make_unique<ScenarioOpenDialog>(this);
  // Qt's own dialog on every desktop, so that the filter matches .rks in any letter case.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::ReadOnly, true);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilter(QStringLiteral("R-KORA's .RKS type (*.rks)"));
  dialog->setDefaultSuffix(QStringLiteral("RKS"));
  // The file name field starts with the pattern, as the classic dialog did.
  dialog->selectFile(QStringLiteral("*.RKS"));
  return dialog;
}

void MainFrame::OnOpen() {
  std::unique_ptr<QFileDialog> dialog = CreateOpenDialog();
  if (dialog->exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog->selectedFiles();
  if (chosen.isEmpty()) return;
  OpenFile(chosen.front());
}

void MainFrame::OpenFile(const QString& path) {
  if (playing_) StopTimer();
  const QByteArray name = QFile::encodeName(path);
  if (driver_->Load(std::string(name.constData(), name.size()))) {
    scenarioLoaded_ = true;
    scenarioPath_ = path;
    notice_->ShowReport(player().loadReport, QFileInfo(path).fileName());
    RememberFile(path);
    // The breakpoints kept for the file are set before its first statement runs.
    if (debugger_ != nullptr) debugger_->ScenarioLoaded();
    StartRun();
  } else {
    scenarioLoaded_ = false;
    scenarioPath_.clear();
    notice_->Dismiss();
  }
  UpdateCommandStates();
}

void MainFrame::OnRecentFile(int index) {
  if (index < 0 || index >= desktop_.recentFiles.size()) return;
  const QString path = desktop_.recentFiles[index];
  // A file that is gone leaves the list; the loader's box says so.
  if (!QFileInfo::exists(path)) {
    desktop_.recentFiles.removeAt(index);
    UpdateRecentFiles();
    SaveSettings();
  }
  OpenFile(path);
}

void MainFrame::StartRun() {
  if (playing_) return;
  driver_->Start();
  StartTimeline();
  SetTimerPeriod(static_cast<int>(kTickMs));
  playing_ = true;
  ++runSerial_;
  activateWindow();
  UpdateCommandStates();
}

void MainFrame::StopTimer() {
  SetPaused(false);  // first: letting go of a pause would start the timer again
  playbackTimer_.stop();
  playing_ = false;
  ++runSerial_;
  UpdateCommandStates();
}

void MainFrame::OnStop() {
  StopTimer();
  StopAllSound();
}

void MainFrame::StopAllSound() {
  StopSound(player());
  soundWatch_.stop();
  UpdateCommandStates();
}

// After a run, a sound may play on for good (a looping one): Stop stays enabled until it ends.
void MainFrame::WatchSound() {
  if (!playing_ && wave_.Sounding()) {
    soundWatch_.start(kSoundWatchMs, Qt::CoarseTimer, this);
  } else {
    soundWatch_.stop();
  }
  UpdateCommandStates();
}

// Pause holds the run between two timer periods: the timer stops, the scripts' clock stands
// still, and so does the sound.
void MainFrame::SetPaused(bool on) {
  if (on && !playing_) return;
  if (on == paused_) return;
  paused_ = on;
  if (on) {
    playbackTimer_.stop();
    driver_->Pause();
  } else {
    driver_->Resume();
    if (playing_) SetTimerPeriod(static_cast<int>(kTickMs));
  }
  wave_.SetPaused(on);
  UpdateCommandStates();
}

void MainFrame::OnPause() {
  SetPaused(!paused_);
}

// One timer period of the paused run: its clock moves on by one tick, then it runs until it
// waits or has had its share of the period.
void MainFrame::OnStepTick() {
  if (!paused_ || inRun_) return;
  inRun_ = true;
  const uint32_t start = clock_.Milliseconds();
  SliceEnd end = driver_->StepTick();
  while (end == SliceEnd::kMore && player().runEnd == RunEnd::kLimit &&
         clock_.Milliseconds() - start < kRunStepMs) {
    end = driver_->RunHostSlice();
  }
  inRun_ = false;
  if (end == SliceEnd::kEnded) EndRun();
}

void MainFrame::OnScreenshot() {
  const QString folder = PicturesFolder();
  const QString path = SaveScreenshot(folder);
  if (path.isEmpty()) {
    notice_->ShowMessage(QStringLiteral("The screenshot could not be saved in %1").arg(folder));
  } else {
    notice_->ShowMessage(QStringLiteral("Screenshot saved as %1 (and copied to the clipboard)")
                             .arg(QFileInfo(path).fileName()));
  }
}

QString MainFrame::SaveScreenshot(const QString& folder) {
  const QImage image = view_->SurfaceImage();
  if (image.isNull()) return QString();
  QGuiApplication::clipboard()->setImage(image);
  const QString path = rkora::app::SaveScreenshot(
      image, folder.isEmpty() ? PicturesFolder() : folder, QDateTime::currentDateTime());
  if (path.isEmpty()) qWarning("rkora: could not save the screenshot");
  return path;
}

void MainFrame::OnScale(int scale) {
  if (scale < kScaleFit || scale > kMaxScale) return;
  desktop_.scale = scale;
  ApplyScale();
  UpdateCommandStates();
  SaveSettings();
}

void MainFrame::OnFullscreen() {
  SetFullscreen(!fullscreen_);
}

void MainFrame::SetFullscreen(bool on) {
  if (on == fullscreen_) return;
  fullscreen_ = on;
  desktop_.fullscreen = on;
  if (on) {
    normalPosition_ = pos();
    menuBar()->hide();
    positionHolder_->hide();
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    view_->SetFilling(true);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    showFullScreen();
    // Without a window manager nobody sizes a fullscreen window: it covers its screen itself.
    if (const QScreen* screen = CurrentScreen()) setGeometry(screen->geometry());
  } else {
    showNormal();
    menuBar()->show();
    positionHolder_->show();
    view_->SetFilling(false);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(normalPosition_);
    ApplyScale();
  }
  view_->setFocus();
  UpdateCommandStates();
  SaveSettings();
}

void MainFrame::OnMute() {
  desktop_.muted = !desktop_.muted;
  wave_.SetMuted(desktop_.muted);
  SaveSettings();
  UpdateCommandStates();
}

void MainFrame::OnVolume(int32_t percent) {
  desktop_.volume = percent;
  wave_.SetVolume(percent);
  SaveSettings();
  UpdateCommandStates();
}

void MainFrame::OnExit() {
  // The same request as the close box, taken from the event loop.
  QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void MainFrame::UpdatePlayerOptions() {
  player().options = (stretchOption_ != 0 ? kOptionStretch : 0) |
                     (skipFrameOption_ != 0 ? kOptionSkipFrames : 0) |
                     (debugOption_ != 0 ? kOptionDebug : 0);
}

void MainFrame::OnStretch() {
  stretchOption_ = stretchOption_ == 0 ? 1 : 0;
  UpdatePlayerOptions();
  driver_->ResizeWindow();
  SaveSettings();
  UpdateCommandStates();
}

void MainFrame::OnSkipFrames() {
  skipFrameOption_ = skipFrameOption_ == 0 ? 1 : 0;
  UpdatePlayerOptions();
  SaveSettings();
  UpdateCommandStates();
}

void MainFrame::OnDebug() {
  debugOption_ = debugOption_ == 0 ? 1 : 0;
  UpdatePlayerOptions();
  driver_->ResizeWindow();
  UpdateCommandStates();
}

void MainFrame::OnMultiTask() {
  multiTaskOption_ = multiTaskOption_ == 0 ? 1 : 0;
  setWindowTitle(TitleFor(multiTaskOption_));
  SaveSettings();
  UpdateCommandStates();
}

void MainFrame::OnHelpIndex() {
  if (help_ == nullptr) help_ = new HelpWindow(this);
  help_->ShowContents();
}

void MainFrame::OnAbout() {
  AboutDialog about(this);
  about.exec();
}

DebuggerWindow* MainFrame::debugger() const {
  return debugger_;
}

void MainFrame::OnDebugger() {
  if (debugger_ == nullptr) debugger_ = new DebuggerWindow(*this);
  debugger_->show();
  debugger_->raise();
  debugger_->activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Window events

void MainFrame::closeEvent(QCloseEvent* event) {
  if (playing_) StopTimer();
  if (help_ != nullptr) help_->close();
  if (debugger_ != nullptr) debugger_->close();
  positionSave_.stop();
  SaveSettings(/*closing=*/true);
  event->accept();
}

void MainFrame::SaveSettings(bool closing) {
  // A fullscreen window stores where it will be again when it leaves fullscreen; a minimised one
  // keeps the position it had before (its iconic one is not worth storing).
  std::optional<QPoint> position;
  if (!isMinimized()) position = fullscreen_ ? normalPosition_ : frameGeometry().topLeft();
  if (!isVisible() && !closing) position.reset();  // not placed yet
  const StoredOptions stored{stretchOption_, skipFrameOption_, multiTaskOption_};
  std::vector<SettingsChange> now = PlayerSettings::Keys(stored, position, desktop_);
  const auto find = [](std::vector<SettingsChange>& keys, const SettingsChange& key) {
    return std::find_if(keys.begin(), keys.end(), [&](const SettingsChange& k) {
      return k.section == key.section && k.key == key.key;
    });
  };
  std::vector<bool> changed(now.size(), false);
  bool desktopChanged = false;
  for (size_t i = 0; i < now.size(); ++i) {
    const auto before = find(storedKeys_, now[i]);
    changed[i] = before == storedKeys_.end() || before->value != now[i].value;
    desktopChanged = desktopChanged || (changed[i] && now[i].section == "RKORA");
  }
  // In the order of the keys, so that a section written anew reads as it always has.
  std::vector<SettingsChange> changes;
  bool anyChanged = false;
  for (size_t i = 0; i < now.size(); ++i) {
    SettingsChange key = now[i];
    const bool desktopKey = key.section == "RKORA";
    if (changed[i]) {
      anyChanged = true;
    } else if ((closing && !desktopKey) || (desktopChanged && desktopKey && key.value)) {
      // As the classic player did at close: the options and the position, where missing; and
      // the desktop's section, once it appears, holds all its settings.
      key.ifMissing = true;
    } else {
      continue;
    }
    changes.push_back(std::move(key));
  }
  if (!anyChanged && !closing) return;
  if (changes.empty()) return;
  QString error;
  if (!settings_.WriteChanges(changes, &error)) {
    qWarning("rkora: could not write %s: %s", qPrintable(settings_.path()), qPrintable(error));
    if (!toldSettingsFailure_ && !closing) {
      notice_->ShowMessage(QStringLiteral("The settings could not be saved in %1 (%2). They "
                                          "stay as they are here and are written with the next "
                                          "change.")
                               .arg(settings_.path(), error));
    }
    toldSettingsFailure_ = true;
    return;
  }
  toldSettingsFailure_ = false;
  for (const SettingsChange& key : now) {
    const auto before = find(storedKeys_, key);
    if (before == storedKeys_.end()) {
      storedKeys_.push_back(key);
    } else {
      *before = key;
    }
  }
}

void MainFrame::RememberDebuggerPlace(const QRect& frame) {
  if (frame == desktop_.debugger) return;
  desktop_.debugger = frame;
  SaveSettings();
}

void MainFrame::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  // Written once the window has stood still a moment, not at every step of a drag.
  if (isVisible() && !fullscreen_) positionSave_.start(1000, Qt::CoarseTimer, this);
}

void MainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame the desktop puts around the window is known only now; centre with it.
  if (centreOnShow_ && !event->spontaneous()) {
    centreOnShow_ = false;
    if (pos() == centredAtCreation_) {  // unless moved meanwhile
      move(CentredPosition());
      centredAt_ = pos();
      centreWhenFramed_ = true;
    }
  }
}

bool MainFrame::event(QEvent* event) {
  const QEvent::Type type = event->type();
  const bool result = QMainWindow::event(event);
  if (type == QEvent::UpdateRequest) presentationLog_.Shown();
  // A window manager frames the window only after it is shown; once the frame is known the
  // centred position is taken again with it, unless the window was moved meanwhile.
  if (centreWhenFramed_ && (type == QEvent::Move || type == QEvent::Resize ||
                            type == QEvent::WindowActivate || type == QEvent::UpdateRequest)) {
    const QWindow* handle = windowHandle();
    if (handle != nullptr && !handle->frameMargins().isNull()) {
      centreWhenFramed_ = false;
      // The scale that fits is known only with the frame.
      if (!fullscreen_ && view_->scale() != EffectiveScale()) ApplyScale();
      const QPoint centred = CentredPosition();
      if (pos() == centredAt_ && centred != pos()) {
        move(centred);
        if (debugger_ != nullptr) debugger_->MainWindowChanged();
      }
    }
  }
  return result;
}

void MainFrame::keyPressEvent(QKeyEvent* event) {
  // ESC reaches the scripts while a run goes on; otherwise it stops what still sounds (and a
  // paused run).
  if (event->key() == Qt::Key_Escape && (!playing_ || paused_)) {
    if (playing_) StopTimer();
    StopAllSound();
    event->accept();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void MainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (!FirstLocalFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainFrame::dropEvent(QDropEvent* event) {
  // Only the first file counts; the others are ignored.
  const QString path = FirstLocalFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  OpenFile(path);
}

// ---------------------------------------------------------------------------------------------
// Playback

void MainFrame::timerEvent(QTimerEvent* event) {
  if (event->timerId() == soundWatch_.timerId()) {
    WatchSound();
    return;
  }
  if (event->timerId() == timelineWork_.timerId()) {
    AdvanceTimeline();
    return;
  }
  if (event->timerId() == positionSave_.timerId()) {
    positionSave_.stop();
    SaveSettings();
    return;
  }
  if (event->timerId() != playbackTimer_.timerId()) {
    QMainWindow::timerEvent(event);
    return;
  }
  // A timer event that arrives while the run is inside a slice (a held run lets the event loop
  // turn between its slices) has nothing to add.
  if (inRun_) return;
  OnPlaybackTimer();
}

void MainFrame::OnPlaybackTimer() {
  if (!playing_) return;
  if (driver_->paused()) return;  // the debugger holds the run
  if (multiTaskOption_ != 0) {
    RunStep();
  } else {
    RunHeld();
  }
}

void MainFrame::EndRun() {
  // Sound still playing goes on; only the script's own statements, ESC, Stop or a load stop it.
  StopTimer();
  WatchSound();
}

// MultiTask on: one timer period's share of running. A slice that ran out of statements has not
// finished; it goes on until it waits or has had most of the timer period, and the next timer
// event continues it after the event loop has had its turn. A run that waits for a tick is
// called again when that tick can have come, not every period in between.
void MainFrame::RunStep() {
  inRun_ = true;
  SliceEnd end = SliceEnd::kWaiting;
  const uint32_t before = driver_->runTimeMs();
  if (!RunReplay(end)) end = driver_->RunFor(kRunStepMs);
  AfterCalls(before);
  inRun_ = false;
  if (end == SliceEnd::kEnded) {
    EndRun();
  } else if (playing_ && !paused_) {
    SetTimerPeriod(end == SliceEnd::kWaiting ? NextWaitTestMs(static_cast<int>(kTickMs))
                                             : static_cast<int>(kTickMs));
  }
}

// MultiTask off: the whole run inside this one timer event. The user interface stays held:
// between slices only the keyboard (for ESC and the scripts' key tests), painting and the close
// box get through, so the window shows each frame and can still be closed.
void MainFrame::RunHeld() {
  // A held run plays with the host's readings only.
  driver_->EndReplay();
  const uint64_t serial = runSerial_;
  inRun_ = true;
  gate_->SetHolding(true);
  for (;;) {
    const uint32_t before = driver_->runTimeMs();
    const SliceEnd end = driver_->RunHostSlice();
    AfterCalls(before);
    if (end == SliceEnd::kEnded) {
      gate_->SetHolding(false);
      inRun_ = false;
      EndRun();
      return;
    }
    if (end == SliceEnd::kBreak) break;  // the debugger's breakpoint: paused
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (serial != runSerial_ || !playing_) break;
    if (end == SliceEnd::kWaiting) WaitHeld();
  }
  gate_->SetHolding(false);
  inRun_ = false;
}

// How long a run that waits may leave it before its wait is tested again. A wait for a tick can
// come due only when the scripts' tick count changes; a wait for a sound's end can come due at any
// moment, so while a sound plays the test comes every `soundMs`.
int MainFrame::NextWaitTestMs(int soundMs) {
  if (CurrentSoundPlaying(player())) return soundMs;
  return NextTickChangeMs();
}

// When the scripts' tick count next changes, at most kLongestWaitMs from now (so that ESC and the
// close box are still heard soon).
int MainFrame::NextTickChangeMs() {
  constexpr int kLongestWaitMs = 20;
  Player& p = player();
  const uint32_t now = NowMs(p);
  const uint32_t ticks = TicksAt(p, now);
  for (int ms = 1; ms < kLongestWaitMs; ++ms) {
    if (TicksAt(p, now + static_cast<uint32_t>(ms)) != ticks) return ms;
  }
  return kLongestWaitMs;
}

// A held run's wait that is not due yet is tested again when it can next come due; there is no
// need to spin. That is when the tick count changes, or, while a sound plays, when the device has
// handed out more of it (a wait for the sound's end), whichever comes first.
void MainFrame::WaitHeld() {
  const std::chrono::milliseconds tick(NextTickChangeMs());
  if (CurrentSoundPlaying(player())) {
    wave_.WaitForProgress(tick);
  } else {
    std::this_thread::sleep_for(tick);
  }
}

// The playback timer fires every `ms` from now on.
void MainFrame::SetTimerPeriod(int ms) {
  if (ms == timerPeriodMs_ && playbackTimer_.isActive()) return;
  timerPeriodMs_ = ms;
  playbackTimer_.start(ms, Qt::PreciseTimer, this);
}

// ---------------------------------------------------------------------------------------------
// The run driver's notices

void MainFrame::RepaintRequested() {
  QMetaObject::invokeMethod(
      this, [this] { driver_->RepaintPending(); }, Qt::QueuedConnection);
}

void MainFrame::PresentedInSlice() {
  presentNow_ = true;
}

void MainFrame::SurfaceUpdated() {
  presentationLog_.Asked();
  if (!presentNow_) {
    view_->update();
    return;
  }
  presentNow_ = false;
  view_->repaint();
  presentationLog_.Shown();
}

void MainFrame::SurfaceRepainted() {
  presentationLog_.Asked();
  view_->repaint();
  presentationLog_.Shown();
}

void MainFrame::SurfaceResized() {
  ApplyScale();
}

}  // namespace rkora::app

namespace rkora::app {

// ---------------------------------------------------------------------------------------------
// Seeking, recordings and saved states

namespace {

QByteArray ReadAll(const QString& path, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("%1 could not be read (%2).").arg(path, file.errorString());
    return {};
  }
  return file.readAll();
}

QString WriteAll(const QString& path, const std::vector<uint8_t>& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
          qint64(bytes.size())) {
    return QStringLiteral("%1 could not be written (%2).").arg(path, file.errorString());
  }
  return {};
}

std::span<const uint8_t> Bytes(const QByteArray& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

}  // namespace

void MainFrame::StartTimeline() {
  timeline_.reset();
  timelineWork_.stop();
  ownSnapshots_.Clear();
  seenKeys_.fill(false);
  replayingTimeline_ = false;
  QString error;
  const QByteArray bytes = ReadAll(scenarioPath_, error);
  if (!error.isEmpty()) return;  // no seeking in a file that is gone
  const Player& p = player();
  const std::vector<std::string> switches(
      p.arguments.size() > 1 ? p.arguments.begin() + 1 : p.arguments.end(), p.arguments.end());
  timeline_ =
      std::make_unique<RunTimeline>(std::vector<uint8_t>(bytes.begin(), bytes.end()),
                                    p.arguments.empty() ? std::string() : p.arguments.front(),
                                    p.options, switches, driver_->surface().pixels());
  if (timeline_->scenario() != driver_->scenarioSha256()) timeline_.reset();  // changed on disk
  if (timeline_ != nullptr) timelineWork_.start(1, this);
  ShowPosition();
  UpdateCommandStates();
}

void MainFrame::AdvanceTimeline() {
  // A few milliseconds at a time, so that the play and the window keep their turns.
  constexpr std::chrono::microseconds kShare(3000);
  if (timeline_ == nullptr || !timeline_->Advance(kShare)) {
    timelineWork_.stop();
    UpdateCommandStates();
  }
  ShowPosition();
}

void MainFrame::ShowPosition() {
  const uint32_t now = scenarioLoaded_ ? driver_->runTimeMs() : 0;
  uint32_t end = now;
  if (timeline_ != nullptr) {
    // A run that does not end within the cap (one that waits for keys) is as long as played.
    if (const std::optional<uint32_t> known = timeline_->endMs()) {
      end = *known;
    } else if (!timeline_->done()) {
      end = std::max(end, timeline_->reachedMs());
    }
  }
  positionBar_->Show(now, end);
}

void MainFrame::AfterCalls(uint32_t runMsBefore) {
  // The keys as the play's last call saw them: what changed goes to the timeline (whose own keys
  // a seek's replay plays back already).
  const bool* seen = player().host.keys != nullptr ? player().host.keys->DownTable() : nullptr;
  if (seen != nullptr) {
    for (int code = 0; code < 256; ++code) {
      if (seen[code] == seenKeys_[code]) continue;
      seenKeys_[code] = seen[code];
      if (timeline_ != nullptr && !replayingTimeline()) {
        timeline_->KeyChanged(runMsBefore, static_cast<uint8_t>(code), seen[code]);
        if (!timelineWork_.isActive()) timelineWork_.start(1, this);
      }
    }
  }
  KeepSnapshotIfDue();
  ShowPosition();
}

void MainFrame::KeepSnapshotIfDue() {
  if (!ownSnapshots_.Due(driver_->runTimeMs())) return;
  ownSnapshots_.Keep({driver_->runTimeMs(),
                      std::make_shared<const RunSnapshot>(driver_->TakeSnapshot()), nullptr});
}

bool MainFrame::RunReplay(SliceEnd& end) {
  if (!driver_->replaying()) return false;
  const bool* host = keys_.DownTable();
  if (!std::equal(keysAtReplay_.begin(), keysAtReplay_.end(), host)) {
    // The user takes over: the run goes his way from here.
    driver_->EndReplay();
    replayingTimeline_ = false;
    return false;
  }
  const uint32_t start = clock_.Milliseconds();
  for (;;) {
    const std::optional<uint32_t> next = driver_->NextReplayClock();
    if (next && static_cast<int32_t>(driver_->scriptsTime() - *next) < 0) {
      end = SliceEnd::kWaiting;
      return true;
    }
    if (!driver_->ReplayCall(end)) {
      replayingTimeline_ = false;
      return false;
    }
    if (end == SliceEnd::kEnded || end == SliceEnd::kBreak) return true;
    if (clock_.Milliseconds() - start >= kRunStepMs) return true;
  }
}

bool MainFrame::Seek(uint32_t ms) {
  if (!scenarioLoaded_ || timeline_ == nullptr || inRun_) return false;
  const std::optional<TimelinePosition> position = timeline_->At(ms);
  if (!position) return false;
  std::string error;
  if (!driver_->ReplayFrom(timeline_->recording(), *position->snapshot, error)) {
    ShowFailure(QStringLiteral("Seek"), QString::fromStdString(error));
    return false;
  }
  driver_->ShowSurface(position->surface);
  replayingTimeline_ = true;
  std::copy_n(keys_.DownTable(), keysAtReplay_.size(), keysAtReplay_.begin());
  seenKeys_ = position->snapshot->keysDown;
  ownSnapshots_.Clear();
  ownSnapshots_.Keep({position->runMs, position->snapshot, nullptr});
  if (position->ended) {
    if (playing_) EndRun();
  } else if (!playing_) {
    playing_ = true;
    ++runSerial_;
    SetTimerPeriod(static_cast<int>(kTickMs));
  }
  ShowPosition();
  UpdateCommandStates();
  return true;
}

void MainFrame::SeekBy(int32_t ms) {
  if (!scenarioLoaded_) return;
  const int64_t to = int64_t{driver_->runTimeMs()} + ms;
  Seek(static_cast<uint32_t>(std::clamp<int64_t>(to, 0, RunTimeline::kCapMs)));
}

bool MainFrame::RewindTo(uint64_t call, QString& error) {
  const KeptSnapshot* from = ownSnapshots_.AtOrBefore(call);
  if (from == nullptr || !scenarioLoaded_ || inRun_) {
    error = QStringLiteral("The run keeps no saved state that far back.");
    return false;
  }
  std::string why;
  const std::shared_ptr<const RunRecording> recording =
      std::make_shared<const RunRecording>(driver_->recording());
  const KeptSnapshot kept = *from;
  if (!driver_->ReplayFrom(recording, *kept.snapshot, why)) {
    error = QString::fromStdString(why);
    return false;
  }
  if (kept.surface != nullptr) driver_->ShowSurface(*kept.surface);
  driver_->ReplayTo(call);
  driver_->EndReplay();
  ownSnapshots_.DropAfter(call);
  // Played on from here, the run goes the user's way.
  replayingTimeline_ = false;
  std::copy_n(player().host.keys->DownTable(), seenKeys_.size(), seenKeys_.begin());
  if (!playing_ && player().runEnd != RunEnd::kEnd) {
    playing_ = true;
    ++runSerial_;
    if (!paused_) SetTimerPeriod(static_cast<int>(kTickMs));
  }
  ShowPosition();
  UpdateCommandStates();
  return true;
}

void MainFrame::ShowFailure(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
  box.exec();
}

QString MainFrame::SaveRecording(const QString& path) {
  RunRecording recording = driver_->recording();
  recording.header.playerVersion = std::string("rkora ") + kVersionString;
  return WriteAll(path, EncodeRecording(recording));
}

QString MainFrame::OpenRecording(const QString& path) {
  if (!scenarioLoaded_) return QStringLiteral("Open the recording's scenario first.");
  QString error;
  const QByteArray bytes = ReadAll(path, error);
  if (!error.isEmpty()) return error;
  auto recording = std::make_shared<RunRecording>();
  std::string why;
  if (!DecodeRecording(Bytes(bytes), *recording, why) ||
      !driver_->StartReplay(recording, /*anyScenario=*/false, why)) {
    return QStringLiteral("%1 cannot be played: %2.").arg(path, QString::fromStdString(why));
  }
  if (playing_) StopTimer();
  SetTimerPeriod(static_cast<int>(kTickMs));
  playing_ = true;
  ++runSerial_;
  StartTimeline();
  std::copy_n(keys_.DownTable(), keysAtReplay_.size(), keysAtReplay_.begin());
  return {};
}

QString MainFrame::SaveState(const QString& path) {
  if (!scenarioLoaded_) return QStringLiteral("No scenario is loaded.");
  return WriteAll(path, EncodeSnapshot(driver_->TakeSnapshot()));
}

QString MainFrame::LoadState(const QString& path) {
  if (!scenarioLoaded_) return QStringLiteral("Open the saved state's scenario first.");
  QString error;
  const QByteArray bytes = ReadAll(path, error);
  if (!error.isEmpty()) return error;
  RunSnapshot snapshot;
  std::string why;
  if (!DecodeSnapshot(Bytes(bytes), snapshot, why) || !driver_->RestoreSnapshot(snapshot, why)) {
    return QStringLiteral("%1 cannot be loaded: %2.").arg(path, QString::fromStdString(why));
  }
  replayingTimeline_ = false;
  ownSnapshots_.Clear();
  seenKeys_ = snapshot.keysDown;
  if (!playing_ && snapshot.runEnd == RunEnd::kNone) {
    playing_ = true;
    ++runSerial_;
    if (!paused_) SetTimerPeriod(static_cast<int>(kTickMs));
  }
  ShowPosition();
  UpdateCommandStates();
  return {};
}

namespace {

QString ChooseFile(QWidget* parent, bool save, const QString& caption, const QString& filter,
                   const QString& suffix) {
  QFileDialog dialog(parent, caption);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(suffix);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

}  // namespace

void MainFrame::OnSaveRecording() {
  const QString path = ChooseFile(this, true, QStringLiteral("Save recording"),
                                  QStringLiteral("Recordings (*.rkrec)"), QStringLiteral("rkrec"));
  if (path.isEmpty()) return;
  if (const QString error = SaveRecording(path); !error.isEmpty()) {
    ShowFailure(QStringLiteral("Save recording"), error);
  }
}

void MainFrame::OnOpenRecording() {
  const QString path = ChooseFile(this, false, QStringLiteral("Open recording"),
                                  QStringLiteral("Recordings (*.rkrec)"), QStringLiteral("rkrec"));
  if (path.isEmpty()) return;
  if (const QString error = OpenRecording(path); !error.isEmpty()) {
    ShowFailure(QStringLiteral("Open recording"), error);
  }
}

void MainFrame::OnSaveState() {
  const QString path =
      ChooseFile(this, true, QStringLiteral("Save state"),
                 QStringLiteral("Saved states (*.rkstate)"), QStringLiteral("rkstate"));
  if (path.isEmpty()) return;
  if (const QString error = SaveState(path); !error.isEmpty()) {
    ShowFailure(QStringLiteral("Save state"), error);
  }
}

void MainFrame::OnLoadState() {
  const QString path =
      ChooseFile(this, false, QStringLiteral("Load state"),
                 QStringLiteral("Saved states (*.rkstate)"), QStringLiteral("rkstate"));
  if (path.isEmpty()) return;
  if (const QString error = LoadState(path); !error.isEmpty()) {
    ShowFailure(QStringLiteral("Load state"), error);
  }
}

}  // namespace rkora::app
