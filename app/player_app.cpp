/*
 * Brings the Qt application up, owns the main window and turns termination signals into an orderly
 * close. EarlySetup is the first base class, so the scaling policy, argc and argv are ready when
 * QApplication's constructor needs them. A signal travels from the handler through signalPipe to a
 * notifier on the event loop, where Terminate may touch the window.
 */
#include "app/player_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <QtCore/QSocketNotifier>
#include <csignal>

#include "app/main_frame.h"
#include "app/steady_clock.h"

namespace rkora::app {

void PrepareDesktopScaling() {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

namespace {

// The signal handler's one safe way to reach the event loop: a byte down a pipe.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed but write is. If the non-blocking pipe is
// full the byte is dropped, which does no harm: the bytes already waiting wake the reader.
void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

}  // namespace

namespace detail {

EarlySetup::EarlySetup(const char* program) : programName(program != nullptr ? program : "rkora") {
  argv[0] = programName.data();
  PrepareDesktopScaling();
}

}  // namespace detail

PlayerApp::PlayerApp(const char* programName, std::vector<std::string> arguments)
    : detail::EarlySetup(programName), QApplication(argc, argv), arguments_(std::move(arguments)) {}

// Widgets must be gone before the QApplication base is destroyed.
PlayerApp::~PlayerApp() {
  frame_.reset();
}

QPalette PlayerApp::DialogPalette() {
  QPalette palette = QApplication::palette();
  const QColor grey(192, 192, 192);
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button}) {
    palette.setColor(role, grey);
  }
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    palette.setColor(role, Qt::black);
  }
  return palette;
}

void PlayerApp::WatchTerminationSignals() {
  // An open pipe is reused. If none can be made, the signals keep their previous handling.
  if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
  QObject::connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // Empties the pipe, so several signals waiting together lead to one Terminate; the read fails
    // once nothing is left, which ends the loop.
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    Terminate();
  });
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void PlayerApp::Terminate() {
  if (frame_ != nullptr) frame_->close();
  quit();
}

bool PlayerApp::InitInstance() {
  WatchTerminationSignals();
  setApplicationName(QStringLiteral("rkora"));
  setDesktopFileName(QStringLiteral("rkora"));
  // The class name limits the palette to QDialog and classes derived from it.
  setPalette(DialogPalette(), "QDialog");
  frame_ = std::make_unique<MainFrame>(arguments_);
  // Each start of the program draws other random numbers.
  frame_->player().random.Seed(SteadyClock::Now());
  frame_->show();
  frame_->update();
  frame_->LoadCommandLine();
  // For measuring what the debugger costs (bench/app/desktop_cost.sh): open it from the start.
  if (qEnvironmentVariableIntValue("RKORA_OPEN_DEBUGGER") != 0) frame_->OnDebugger();
  return true;
}

}  // namespace rkora::app
