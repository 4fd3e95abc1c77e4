// The demo in the real desktop player for eight seconds of the wall clock, with the debugger
// closed (0), open (1), or open on the Frame buffer pane, which records what wrote each pixel
// (2): the frames the window painted, and how far the script came (its cursor,
// and the saucer's place @3 in the demo's second scene). At full speed the script comes as far
// with the debugger open as with it closed; the CPU time shows what the open debugger costs.
//
// Runs on Qt's offscreen platform (set QT_QPA_PLATFORM=offscreen and SDL_AUDIODRIVER=dummy).
#include <benchmark/benchmark.h>

#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <memory>

#include "app/debugger/debugger_window.h"
#include "app/debugger/frame_buffer_pane.h"
#include "app/main_frame.h"

namespace {

constexpr int kRunMs = 8000;

class PaintCounter final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

void BM_DemoWithDebugger(benchmark::State& state) {
  const bool open = state.range(0) != 0;
  const bool recording = state.range(0) == 2;
  double frames = 0;
  double where = 0;   // the cursor when the time is up
  double saucer = 0;  // @3: the saucer's place, two pixels on at every frame of its flight
  for (auto _ : state) {
    QTemporaryDir dir;
    rkora::app::MainFrame frame({}, rkora::app::PlayerSettings(dir.filePath("KORA32.INI")));
    frame.show();
    PaintCounter paints;
    frame.view()->installEventFilter(&paints);
    if (open) frame.OnDebugger();
    if (recording) frame.debugger()->tabs()->setCurrentWidget(frame.debugger()->frameBuffer());
    // The windows are on screen before the run starts.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    frame.OpenFile(QStringLiteral(DEMO_SCENARIO));
    QEventLoop loop;
    QTimer::singleShot(kRunMs, &loop, &QEventLoop::quit);
    loop.exec();
    frames += paints.count;
    where += frame.player().cursor;
    saucer += frame.player().variables[3];
    frame.close();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["frames shown"] = frames / runs;
  state.counters["cursor"] = where / runs;
  state.counters["@3"] = saucer / runs;
}
BENCHMARK(BM_DemoWithDebugger)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
