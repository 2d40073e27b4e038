// Printing a panel laid out like ORB41's data-capture screen (640 x 480: 25
// value indicators, captions, LEDs, a graph of three curves, the date and the
// time shown and the buttons hidden, as the screen prints) into a PDF file.
// The counter pdf_kB is the size of the file one printout writes.
//
//   build/tests/bench/print_bench [--keep FILE]   # --keep: copy the last PDF to FILE
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/ui/graph.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"
#include "tests/support/temp_dir.h"

namespace ui = plat::ui;

namespace {

// Path given after --keep; left empty, no PDF is copied.
std::string g_keep;

// Makes a text message control at the given top and left, sets its point size and boldness, and
// returns the new control's id so callers can set more attributes.
int text(int panel, const char* t, int top, int left, int size, bool bold) {
  const int c = ui::new_ctrl(panel, ui::CtrlKind::kTextMsg, t, top, left);
  ui::set_attr(panel, c, ui::Attr::kTextPointSize, size);
  ui::set_attr(panel, c, ui::Attr::kTextBold, bold ? 1 : 0);
  return c;
}

// Builds the panel and returns its id; nothing on it changes afterwards, so every printout in the
// benchmark draws the same content.
int data_capture_like_panel() {
  const int p = ui::new_panel(0, "Data capture", 40, 40, 480, 640);
  const char* heads[] = {"Voltage", "Current", "Active P", "Reactive P", "Apparent P", "Cos phi"};
  const char* units[] = {"V", "A", "kW", "kvar", "kVA", ""};
  for (int col = 0; col < 6; ++col) {
    text(p, heads[col], 10, 65 + 96 * col, 12, false);
    text(p, units[col], 25, 70 + 96 * col, 12, false);
  }
  const char* rows[] = {"L1", "L2", "L3", "T"};
  for (int row = 0; row < 4; ++row) {
    text(p, rows[row], 37 + 30 * row, 20, 20, true);
    for (int col = 0; col < 6; ++col) {
      // Row T has no voltage or current indicator, so the four rows give 4 * 6 - 2 = 22
      // indicators; the three line rows below add 3, making the 25.
      if (row == 3 && col < 2) continue;
      const int c = ui::new_ctrl(p, ui::CtrlKind::kNumeric, "", 40 + 30 * row, 70 + 96 * col);
      ui::set_attr(p, c, ui::Attr::kCtrlMode, ui::kIndicator);
      ui::set_attr(p, c, ui::Attr::kDataType, ui::kFloat);
      ui::set_attr(p, c, ui::Attr::kWidth, 70);
      ui::set_attr(p, c, ui::Attr::kPrecision, col == 5 ? 3 : 1);
      // Each value differs by row and column, e.g. row 2, column 5 gives 100 * 6 + 10 * 2 + 0.25 =
      // 620.25, shown with three decimals as 620.250.
      ui::set_ctrl_val(p, c, 100.0 * (col + 1) + 10.0 * row + 0.25);
    }
  }
  const char* lines[] = {"L12", "L23", "L31"};
  for (int row = 0; row < 3; ++row) {
    text(p, lines[row], 187 + 30 * row, 20, 20, true);
    const int c = ui::new_ctrl(p, ui::CtrlKind::kNumeric, "", 190 + 30 * row, 70);
    ui::set_attr(p, c, ui::Attr::kCtrlMode, ui::kIndicator);
    ui::set_attr(p, c, ui::Attr::kWidth, 70);
    ui::set_ctrl_val(p, c, 400.0 + row);
  }
  for (int i = 0; i < 2; ++i) {
    const int led = ui::new_ctrl(p, ui::CtrlKind::kLed, i == 0 ? "Alarm 1" : "Alarm 2", 440 + 20 * i, 380);
    // The first LED is set to 0 and the second to 1, so the printout holds one LED of each state.
    ui::set_ctrl_val(p, led, i);
  }
  text(p, "27-03-2025", 420, 20, 13, false);
  text(p, "14:05:09", 440, 20, 13, false);
  for (int i = 0; i < 2; ++i) {
    const int b = ui::new_ctrl(p, ui::CtrlKind::kCommandButton, i == 0 ? "Print" : "Exit", 400 + 40 * i, 20);
    // The buttons exist but are hidden, as on the printed screen.
    ui::set_attr(p, b, ui::Attr::kVisible, 0);
  }
  const int graph = ui::new_ctrl(p, ui::CtrlKind::kGraph, "", 220, 166);
  ui::set_attr(p, graph, ui::Attr::kWidth, 454);
  ui::set_attr(p, graph, ui::Attr::kHeight, 215);
  ui::set_attr(p, graph, ui::Attr::kYName, "V");
  const int colours[] = {0xFF0000, 0x008000, 0x0000FF};
  for (int s = 0; s < 3; ++s) {
    float wave[100];
    for (int i = 0; i < 100; ++i) {
      // Each curve swings 5 around 230 over 100 points; curve s is shifted in phase by 2.1 * s, so
      // the three do not overlap.
      wave[i] = 230.0F + 5.0F * std::sin(0.2F * static_cast<float>(i) + 2.1F * static_cast<float>(s));
    }
    ui::plot_y(p, graph, wave, 100, colours[s]);
  }
  // The panel is shown and pending events handled before it is returned, so the first timed
  // printout starts from a displayed panel.
  ui::display_panel(p);
  ui::process_system_events();
  return p;
}

void PrintToPdf(benchmark::State& state) {
  const orbtest::TempDir dir;
  const std::string pdf = dir.file("panel.pdf");
  // The print target is written to the settings store before the panel is built; each printout
  // then writes this same PDF path.
  plat::registry::write_string(plat::kPlatformKey, "PrintTarget", pdf);
  const int panel = data_capture_like_panel();
  for (auto _ : state) {
    // A failed printout marks the run as skipped, but the loop still runs to its count.
    if (ui::print_panel(panel) != ui::kOk) state.SkipWithError("the printout failed");
  }
  std::error_code ec;
  // Measured once after the loop, so it is the size of the last printout's file.
  state.counters["pdf_kB"] = static_cast<double>(std::filesystem::file_size(pdf, ec)) / 1024.0;
  // An existing FILE is overwritten; a copy error is only left in ec.
  if (!g_keep.empty()) std::filesystem::copy_file(pdf, g_keep, std::filesystem::copy_options::overwrite_existing, ec);
  ui::discard_panel(panel);
}
// Three printouts, timed by wall clock and reported in milliseconds.
BENCHMARK(PrintToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The settings store of this run only.
  const orbtest::TempDir config;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The settings directory and offscreen platform must be set before the UI starts.
  if (ui::init(argc, argv) != ui::kOk) return 1;
  benchmark::Initialize(&argc, argv);
  // benchmark::Initialize has already taken out its own flags; the bound i + 1 < argc makes a
  // trailing --keep with no value do nothing.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--keep") == 0) g_keep = argv[i + 1];
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The UI is shut down only after every benchmark has run, since each one builds and prints
  // panels.
  ui::shutdown();
  return 0;
}
