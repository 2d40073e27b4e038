// What controls paint: graphs and their plots, and text messages sized to
// their text.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/graph.h"
#include "platform/ui/internal.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"
#include "tests/support/painted_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "tests/ui/ui_core_fixture.h"

namespace {

using namespace plat::ui;
using namespace orbtest::ui_core;
namespace drv = orbtest::ui;

// --- Graphs -------------------------------------------------------------------------------

// Pixels of the graph's window that are clearly `colour`.
int pixels_of(int panel, int control, QColor colour) {
  QWidget* w = detail::find_ctrl(panel, control)->widget;
  const QImage image = w->grab().toImage();
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
          std::abs(c.blue() - colour.blue()) < 40) {
        ++n;
      }
    }
  }
  return n;
}

class UiGraph : public UiCore {
 protected:
  void SetUp() override {
    UiCore::SetUp();
    panel_ = shown_panel("Graph", 260, 360);
    graph_ = new_ctrl(panel_, CtrlKind::kGraph, "", 20, 20);
    ASSERT_GT(graph_, 0);
    // Settle the first drawing before looking at what plots add.
    drv::run_until([] { return false; }, 0.05);
    for (int i = 0; i < 50; ++i) wave_.push_back(std::sin(i / 5.0));
  }
  int panel_ = 0;
  int graph_ = 0;
  std::vector<double> wave_;
};

TEST_F(UiGraph, PlotsWaitForRefreshWhenAutomaticRedrawIsOff) {
  ASSERT_EQ(set_attr(panel_, graph_, Attr::kRefreshGraph, 0), kOk);
  const int red = plot_y(panel_, graph_, wave_.data(), static_cast<int>(wave_.size()), 0xFF0000);
  const int blue = plot_y(panel_, graph_, wave_.data(), static_cast<int>(wave_.size()), 0x0000FF);
  ASSERT_GT(red, 0);
  ASSERT_GT(blue, red);
  EXPECT_EQ(graph_plot_count(panel_, graph_), 2);
  drv::run_until([] { return false; }, 0.05);
  EXPECT_EQ(pixels_of(panel_, graph_, Qt::red), 0);

  ASSERT_EQ(refresh_graph(panel_, graph_), kOk);
  EXPECT_TRUE(drv::run_until([this] { return pixels_of(panel_, graph_, Qt::blue) > 0; }));

  // Deleting waits for the refresh too.
  ASSERT_EQ(delete_graph_plot(panel_, graph_, blue), kOk);
  EXPECT_EQ(graph_plot_count(panel_, graph_), 1);
  EXPECT_GT(pixels_of(panel_, graph_, Qt::blue), 0);
  ASSERT_EQ(refresh_graph(panel_, graph_), kOk);
  EXPECT_TRUE(drv::run_until([this] { return pixels_of(panel_, graph_, Qt::blue) == 0; }));
  EXPECT_GT(pixels_of(panel_, graph_, Qt::red), 0);
}

TEST_F(UiGraph, DeletingEveryPlotClearsTheGraph) {
  const float rising[] = {1.0F, 2.0F, 3.0F, 4.0F};
  const float falling[] = {4.0F, 3.0F, 2.0F, 1.0F};
  ASSERT_GT(plot_y(panel_, graph_, rising, 4, 0xFF0000), 0);
  ASSERT_GT(plot_y(panel_, graph_, falling, 4, 0x0000FF), 0);
  // The changes of one pass are drawn together once the program waits.
  EXPECT_TRUE(drv::run_until([this] { return pixels_of(panel_, graph_, Qt::blue) > 0; }));
  EXPECT_GT(pixels_of(panel_, graph_, Qt::red), 0);

  EXPECT_EQ(delete_graph_plot(panel_, graph_, -1), kOk);
  EXPECT_EQ(graph_plot_count(panel_, graph_), 0);
  EXPECT_TRUE(drv::run_until(
      [this] { return pixels_of(panel_, graph_, Qt::red) == 0 && pixels_of(panel_, graph_, Qt::blue) == 0; }));
  EXPECT_EQ(delete_graph_plot(panel_, graph_, 1), kInvalidValue);
}

// A printout or an image taken at once shows plots the screen has not drawn
// yet.
TEST_F(UiGraph, AnImageTakenAtOnceShowsTheNewPlots) {
  ASSERT_GT(plot_y(panel_, graph_, wave_.data(), static_cast<int>(wave_.size()), 0xFF0000), 0);
  orbtest::TempDir dir;
  const std::string file = dir.file("graph.png");
  ASSERT_EQ(save_panel_image(panel_, file), kOk);
  const QImage image(QString::fromStdString(file));
  ASSERT_FALSE(image.isNull());
  int red = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      red += c.red() > 215 && c.green() < 40 && c.blue() < 40 ? 1 : 0;
    }
  }
  EXPECT_GT(red, 0);
}

// An autoscaled Y axis keeps every curve off the plot's edges, where the
// axis line would hide it: steady values, a flat curve, zero, negative
// values, a trend that starts from zeros.
TEST_F(UiGraph, AutoscaleKeepsEveryCurveInsideThePlot) {
  const std::vector<double> zeros_then_one(49, 0.0);
  auto steady = [](double v) { return std::vector<double>(50, v); };
  std::vector<double> trend_start = zeros_then_one;
  trend_start.push_back(3.5);
  struct Case {
    const char* what;
    std::vector<std::vector<double>> curves;  // red, green, blue
  };
  const Case cases[] = {
      {"three steady values", {steady(3.5), steady(1.5), steady(3.66)}},
      {"one flat curve", {steady(1.5)}},
      {"flat at zero", {steady(0.0)}},
      {"flat below zero", {steady(-0.85)}},
      {"a trend starting from zeros", {trend_start}},
      {"a wave and a flat curve", {wave_, steady(-1.0)}},
  };
  const QColor colours[] = {Qt::red, QColor(0x00, 0x80, 0x00), Qt::blue};
  auto* plot = qobject_cast<QCustomPlot*>(detail::find_ctrl(panel_, graph_)->widget);
  ASSERT_NE(plot, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(delete_graph_plot(panel_, graph_, -1), kOk);
    for (std::size_t k = 0; k < c.curves.size(); ++k) {
      ASSERT_GT(plot_y(panel_, graph_, c.curves[k].data(), 50, static_cast<int>(colours[k].rgb() & 0xFFFFFF)), 0);
    }
    ASSERT_EQ(refresh_graph(panel_, graph_), kOk);
    const QCPRange range = plot->yAxis->range();
    // What an image of the panel shows of each curve: its pixels off the
    // axis rect's edges.
    detail::redraw_graphs(panel_);
    const QImage image = plot->toPixmap().toImage();
    const QRect inner = plot->axisRect()->rect().adjusted(3, 3, -3, -3);
    for (std::size_t k = 0; k < c.curves.size(); ++k) {
      const auto [lo, hi] = std::minmax_element(c.curves[k].begin(), c.curves[k].end());
      EXPECT_GE(*lo - range.lower, 0.05 * range.size()) << "curve " << k;
      EXPECT_GE(range.upper - *hi, 0.05 * range.size()) << "curve " << k;
      EXPECT_GT(orbtest::curve_pixels(image, inner, colours[k]), inner.width() / 2) << "curve " << k;
    }
  }
  // The X axis still spans the values' indexes exactly.
  EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 49));
}

// --- Text messages ----------------------------------------------------------------------------

// A text message sized to its text takes no room while the text is empty,
// however it got there, so its background leaves no mark; one given a size
// keeps its box.
TEST_F(UiCore, EmptyTextSizedToItPaintsNothing) {
  constexpr int kBox = 0x3060C0;
  struct Case {
    const char* what;
    const char* created_with;
    std::function<void(int panel, int control)> then;
    bool box;
  };
  const Case cases[] = {
      {"created empty", "", [](int, int) {}, false},
      {"emptied", "Baud : 9600", [](int p, int c) { set_ctrl_val(p, c, ""); }, false},
      {"emptied through its label", "Baud : 9600", [](int p, int c) { set_attr(p, c, Attr::kLabelText, ""); }, false},
      {"empty, then a larger bold font", "",
       [](int p, int c) {
         set_attr(p, c, Attr::kTextPointSize, 24);
         set_attr(p, c, Attr::kTextBold, 1);
       },
       false},
      {"given a size, then emptied", "Baud : 9600",
       [](int p, int c) {
         set_attr(p, c, Attr::kWidth, 60);
         set_ctrl_val(p, c, "");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int p = shown_panel("Texts", 100, 200);
    ASSERT_EQ(set_panel_attr(p, Attr::kBackColor, 0xFFFFFF), kOk);
    const int text = control(p, CtrlKind::kTextMsg, 20, 20, c.created_with);
    ASSERT_EQ(set_attr(p, text, Attr::kTextBgColor, kBox), kOk);
    c.then(p, text);
    int width = -1;
    ASSERT_EQ(get_attr(p, text, Attr::kWidth, width), kOk);
    const QImage image = detail::find_panel(p)->widget->client()->grab().toImage();
    int marks = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) marks += (image.pixel(x, y) & 0xFFFFFF) == kBox;
    }
    if (c.box) {
      EXPECT_EQ(width, 60);
      EXPECT_GT(marks, 0);
    } else {
      EXPECT_EQ(width, 0);
      EXPECT_EQ(marks, 0);
      // A text written later sizes it again.
      ASSERT_EQ(set_ctrl_val(p, text, "COM : 1"), kOk);
      ASSERT_EQ(get_attr(p, text, Attr::kWidth, width), kOk);
      EXPECT_GT(width, 20);
    }
  }
}

}  // namespace
