#include "app/main_frame.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QCloseEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <chrono>
#include <thread>

#include "app/about_dialog.h"
#include "app/inspector/inspector_window.h"
#include "codecs/sound_clip.h"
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
  driver_ = std::make_unique<RunDriver>(host, playerOptions, this);
  player().arguments = arguments_;

  // The window opens with the content size of screen mode 0 that the driver's surface has.
  view_ = new FrameView(driver_->surface(), this);
  setCentralWidget(view_);
  notice_ = new LoadNotice(view_);
  BuildMenu();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  layout()->activate();

  const QPoint centred = CentredPosition();
  QPoint position = settings_.ReadPosition(centred);
  if (!LiesOnSomeScreen(position)) position = centred;
  centreOnShow_ = position == centred;
  move(position);
  centredAtCreation_ = pos();

  gate_ = std::make_unique<InputGate>(keys_, this);
  view_->setFocus();
  UpdateCommandStates();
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
  QAction* action = menu->addAction(text);
  action->setData(command);
  connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  actions_[command] = action;
  return action;
}

void MainFrame::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MAINMENU"));
  bar->setNativeMenuBar(false);  // the content area starts right below it, in the window

  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  AddCommand(file, kCommandOpen, QStringLiteral("&Open"), &MainFrame::OnOpen);
  AddCommand(file, kCommandPlay, QStringLiteral("&Play"), &MainFrame::OnPlay);
  AddCommand(file, kCommandStop, QStringLiteral("&Stop"), &MainFrame::OnStop);
  file->addSeparator();
  AddCommand(file, kCommandExit, QStringLiteral("e&Xit"), &MainFrame::OnExit);

  QMenu* options = bar->addMenu(QStringLiteral("&Options"));
  AddCommand(options, kCommandStretch, QStringLiteral("&Stretch"), &MainFrame::OnStretch);
  AddCommand(options, kCommandSkipFrames, QStringLiteral("S&kip behind frames"),
             &MainFrame::OnSkipFrames);
  AddCommand(options, kCommandDebug, QStringLiteral("&Debug"), &MainFrame::OnDebug);
  AddCommand(options, kCommandMultiTask, QStringLiteral("&MultiTask"), &MainFrame::OnMultiTask);
  for (int command : {kCommandStretch, kCommandSkipFrames, kCommandDebug, kCommandMultiTask}) {
    actions_[command]->setCheckable(true);
  }

  // View: the inspector (Ctrl+I works with the menu closed).
  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  QAction* inspector = AddCommand(view, kCommandInspector, QStringLiteral("&Inspector\tCtrl+I"),
                                  &MainFrame::OnInspector);
  inspector->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  inspector->setShortcutContext(Qt::WindowShortcut);
  addAction(inspector);

  // Help sits at the right end of the menu bar.
  auto* helpBar = new QMenuBar(bar);
  helpBar->setNativeMenuBar(false);
  QMenu* help = helpBar->addMenu(QStringLiteral("&Help"));
  QAction* index = AddCommand(help, kCommandHelpIndex, QStringLiteral("Help &index\tF1"),
                              &MainFrame::OnHelpIndex);
  index->setShortcut(QKeySequence(Qt::Key_F1));
  index->setShortcutContext(Qt::WindowShortcut);
  addAction(index);  // F1 works with the menu closed
  help->addSeparator();
  AddCommand(help, kCommandAbout, QStringLiteral("&About"), &MainFrame::OnAbout);
  bar->setCornerWidget(helpBar, Qt::TopRightCorner);

  for (QMenu* menu : {file, options, help}) {
    connect(menu, &QMenu::aboutToShow, this, &MainFrame::UpdateCommandStates);
  }
}

QAction* MainFrame::CommandAction(int command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void MainFrame::UpdateCommandStates() {
  actions_[kCommandPlay]->setEnabled(!playing_ && scenarioLoaded_);
  actions_[kCommandStop]->setEnabled(playing_);
  actions_[kCommandStretch]->setChecked(stretchOption_ != 0);
  actions_[kCommandSkipFrames]->setChecked(skipFrameOption_ != 0);
  actions_[kCommandDebug]->setChecked(debugOption_ != 0);
  actions_[kCommandMultiTask]->setChecked(multiTaskOption_ != 0);
}

// ---------------------------------------------------------------------------------------------
// Window position

QPoint MainFrame::CentredPosition() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return QPoint(0, 0);
  const QRect area = screen->geometry();
  const QSize size = frameGeometry().size().expandedTo(sizeHint());
  return QPoint(area.x() + (area.width() - size.width()) / 2,
                area.y() + (area.height() - size.height()) / 2);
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
  auto dialog = std::make_unique<QFileDialog>(this, tr("Open"));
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
    notice_->ShowReport(player().loadReport, QFileInfo(path).fileName());
    StartRun();
  } else {
    scenarioLoaded_ = false;
    notice_->Dismiss();
  }
  UpdateCommandStates();
}

void MainFrame::StartRun() {
  if (playing_) return;
  driver_->Start();
  playbackTimer_.start(static_cast<int>(kTickMs), Qt::PreciseTimer, this);
  playing_ = true;
  ++runSerial_;
  activateWindow();
  UpdateCommandStates();
}

void MainFrame::StopTimer() {
  playbackTimer_.stop();
  playing_ = false;
  ++runSerial_;
  UpdateCommandStates();
}

void MainFrame::OnStop() {
  StopTimer();
  StopSound(player());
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
  UpdateCommandStates();
}

void MainFrame::OnSkipFrames() {
  skipFrameOption_ = skipFrameOption_ == 0 ? 1 : 0;
  UpdatePlayerOptions();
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

InspectorWindow* MainFrame::inspector() const {
  return inspector_;
}

void MainFrame::OnInspector() {
  if (inspector_ == nullptr) inspector_ = new InspectorWindow(*this);
  inspector_->show();
  inspector_->raise();
  inspector_->activateWindow();
}

// ---------------------------------------------------------------------------------------------
// Window events

void MainFrame::closeEvent(QCloseEvent* event) {
  if (playing_) StopTimer();
  if (help_ != nullptr) help_->close();
  if (inspector_ != nullptr) inspector_->close();
  const QRect frame = frameGeometry();
  const StoredOptions stored{stretchOption_, skipFrameOption_, multiTaskOption_};
  // A minimised window keeps the position it had before; its iconic one is not worth storing.
  if (!settings_.Write(stored, isMinimized() ? std::nullopt : std::optional(frame.topLeft()))) {
    qWarning("rkora: could not write %s", qPrintable(settings_.path()));
  }
  event->accept();
}

void MainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame the desktop puts around the window is known only now; centre with it.
  if (centreOnShow_ && !event->spontaneous()) {
    centreOnShow_ = false;
    if (pos() == centredAtCreation_) move(CentredPosition());  // unless moved meanwhile
  }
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
  if (driver_->paused()) return;  // the inspector holds the run
  if (multiTaskOption_ != 0) {
    RunStep();
  } else {
    RunHeld();
  }
}

void MainFrame::EndRun() {
  // Sound still playing goes on; only the script's own statements, ESC, Stop or a load stop it.
  StopTimer();
}

// MultiTask on: one timer period's share of running. A slice that ran out of statements has not
// finished; it goes on until it waits or has had most of the timer period, and the next timer
// event continues it after the event loop has had its turn.
void MainFrame::RunStep() {
  inRun_ = true;
  const SliceEnd end = driver_->RunFor(kRunStepMs);
  inRun_ = false;
  if (end == SliceEnd::kEnded) EndRun();
}

// MultiTask off: the whole run inside this one timer event. The user interface stays held:
// between slices only the keyboard (for ESC and the scripts' key tests), painting and the close
// box get through, so the window shows each frame and can still be closed.
void MainFrame::RunHeld() {
  const uint64_t serial = runSerial_;
  inRun_ = true;
  gate_->SetHolding(true);
  for (;;) {
    const SliceEnd end = driver_->RunSlice();
    if (end == SliceEnd::kEnded) {
      gate_->SetHolding(false);
      inRun_ = false;
      EndRun();
      return;
    }
    if (end == SliceEnd::kBreak) break;  // the inspector's breakpoint: paused
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (serial != runSerial_ || !playing_) break;
    // A wait that is not due yet is tested again in a moment; there is no need to spin.
    if (end == SliceEnd::kWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  gate_->SetHolding(false);
  inRun_ = false;
}

// ---------------------------------------------------------------------------------------------
// The run driver's notices

void MainFrame::RepaintRequested() {
  QMetaObject::invokeMethod(
      this, [this] { driver_->RepaintPending(); }, Qt::QueuedConnection);
}

void MainFrame::SurfaceUpdated() {
  view_->update();
}

void MainFrame::SurfaceRepainted() {
  view_->repaint();
}

void MainFrame::SurfaceResized() {
  view_->FitToSurface();
  // The window follows its content at once and keeps its left and top.
  layout()->activate();
}

}  // namespace rkora::app
