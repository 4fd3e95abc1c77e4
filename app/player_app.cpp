/*
 * Starts the program in two stages: construction readies Qt's settings and arguments, then
 * InitInstance builds the main window and lets it load the command line. The program's arguments
 * wait in arguments_ in between.
 */
#include "app/player_app.h"

#include "app/main_frame.h"
#include "app/steady_clock.h"

namespace rkora::app {

void PrepareDesktopScaling() {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

namespace detail {

// As the first base of PlayerApp this is built before QApplication, which keeps using argc and
// argv, so both must live as long as the application.
EarlySetup::EarlySetup(const char* program) : programName(program != nullptr ? program : "rkora") {
  argv[0] = programName.data();
  PrepareDesktopScaling();
}

}  // namespace detail

PlayerApp::PlayerApp(const char* programName, std::vector<std::string> arguments)
    : detail::EarlySetup(programName), QApplication(argc, argv), arguments_(std::move(arguments)) {}

PlayerApp::~PlayerApp() {
  // Widgets need a living QApplication, so the window goes before the base destructors run.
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

bool PlayerApp::InitInstance() {
  setApplicationName(QStringLiteral("rkora"));
  setDesktopFileName(QStringLiteral("rkora"));
  // Reaches QDialog and classes derived from it only.
  setPalette(DialogPalette(), "QDialog");
  frame_ = std::make_unique<MainFrame>(arguments_);
  // Each start of the program draws other random numbers.
  frame_->player().random.Seed(SteadyClock::Now());
  frame_->show();
  frame_->update();
  frame_->LoadCommandLine();
  return true;
}

}  // namespace rkora::app
