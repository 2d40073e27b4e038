// What a polling screen costs while it waits for its timer: a loop that waits
// for one event at a time on a 0.1 s timer. The counter cpu_share is the
// share of one core the loop used (CPU time over wall time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "platform/ui/ui.h"

namespace ui = plat::ui;

namespace {

int ticks = 0;

int on_tick(int, int, int event, void*, int, int) {
  if (event == ui::kTimerTick) ++ticks;
  return 0;
}

double cpu_seconds() {
  timespec ts {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void WaitOnTimer(benchmark::State& state) {
  const int panel = ui::new_panel(0, "bench", 0, 0, 100, 100);
  const int timer = ui::new_ctrl(panel, ui::CtrlKind::kTimer, "", 0, 0);
  ui::set_attr(panel, timer, ui::Attr::kInterval, 0.1);
  ui::install_ctrl_callback(panel, timer, on_tick, nullptr);
  double cpu = 0.0;
  double wall = 0.0;
  for (auto _ : state) {
    ticks = 0;
    const double c0 = cpu_seconds();
    const auto w0 = std::chrono::steady_clock::now();
    while (ticks < 20) ui::wait_for_event();
    cpu += cpu_seconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0.0;
  ui::discard_panel(panel);
}
BENCHMARK(WaitOnTimer)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (ui::init(argc, argv) != ui::kOk) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ui::shutdown();
  return 0;
}
