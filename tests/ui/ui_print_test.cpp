// Printouts of panels: a PDF of one page, with the panel's texts as text.
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/ui/graph.h"
#include "platform/ui/internal.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"
#include "tests/support/pdf.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/ui_core_fixture.h"

namespace {

using namespace plat::ui;
using namespace orbtest::ui_core;

// --- Printing -------------------------------------------------------------------------------

// A printout is a PDF of one page that holds the panel's texts as text,
// none of a hidden control, and no bitmap of the page (a few kB, not MB).
TEST_F(UiCore, PrintingGoesIntoThePdfFileTheSettingNamesWithoutHiddenControls) {
  orbtest::TempDir dir;
  const std::string pdf = dir.file("panel.pdf");
  ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "PrintTarget", pdf), plat::registry::kOk);
  const int p = shown_panel("Report", 200, 200);
  // A wide strip per colour, one shown and one hidden.
  for (const auto& [colour, visible] : {std::pair {0xFF0000, true}, std::pair {0x00C000, false}}) {
    const int strip = new_ctrl(p, CtrlKind::kDecoration, "", visible ? 20 : 110, 20);
    set_attr(p, strip, Attr::kWidth, 160);
    set_attr(p, strip, Attr::kHeight, 60);
    set_attr(p, strip, Attr::kBackColor, colour);
    set_attr(p, strip, Attr::kFrameColor, colour);
    set_attr(p, strip, Attr::kVisible, visible ? 1 : 0);
  }
  new_ctrl(p, CtrlKind::kTextMsg, "Shown caption", 90, 20);
  const int value = new_ctrl(p, CtrlKind::kNumeric, "Reading", 140, 100);
  set_attr(p, value, Attr::kCtrlMode, kIndicator);
  set_attr(p, value, Attr::kPrecision, 2);
  set_ctrl_val(p, value, 123.45);
  set_attr(p, new_ctrl(p, CtrlKind::kTextMsg, "Hidden caption", 110, 20), Attr::kVisible, 0);
  set_attr(p, new_ctrl(p, CtrlKind::kCommandButton, "Press", 170, 20), Attr::kVisible, 0);

  ASSERT_EQ(print_panel(p), kOk);
  EXPECT_EQ(last_print_target(), pdf);
  EXPECT_EQ(last_print_file(), pdf);
  const std::string bytes = orbtest::read_file(pdf);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_LT(bytes.size(), 256u * 1024u);
  std::string error;
  const std::vector<orbtest::PdfPage> pages = orbtest::pdf_pages(pdf, error);
  ASSERT_EQ(pages.size(), 1u) << error;
  const std::string text = pages[0].text();
  EXPECT_TRUE(pages[0].has_words("Shown caption")) << text;
  EXPECT_TRUE(pages[0].has_words("Reading")) << text;
  EXPECT_TRUE(pages[0].has_words("123.45")) << text;
  EXPECT_FALSE(pages[0].has_words("Hidden")) << text;
  EXPECT_FALSE(pages[0].has_words("Press")) << text;

  // And on the page as printed: the shown strip, not the hidden one.
  const std::string png = dir.file("page");
  int status = -1;
  ASSERT_EQ(plat::sys::run_program("/usr/bin/pdftoppm", {"-png", "-r", "30", "-singlefile", pdf, png}, status, 60.0),
            plat::sys::kOk);
  ASSERT_EQ(status, 0);
  const QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  int red = 0;
  int green = 0;
  for (int y = 0; y < page.height(); ++y) {
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
      if (c.green() > 150 && c.red() < 60 && c.blue() < 60) ++green;
    }
  }
  EXPECT_GT(red, 0);
  EXPECT_EQ(green, 0);
}

// Leftmost and rightmost column holding `colour` clearly (not a blend), or
// {-1, -1} when none does.
std::pair<int, int> columns_of(const QImage& image, QColor colour) {
  std::pair<int, int> span {-1, -1};
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 60 && std::abs(c.green() - colour.green()) < 60 &&
          std::abs(c.blue() - colour.blue()) < 60) {
        if (span.first < 0) span.first = x;
        span.second = x;
        break;
      }
    }
  }
  return span;
}

// With its X axis fixed, a curve of the last few values lies at the axis's
// right end, on screen and on paper, beside one that spans the whole axis;
// the axis stays as fixed while plots go and come.
TEST_F(UiCore, AFixedXAxisKeepsAShortCurveAtItsPlaceOnScreenAndOnPaper) {
  const int p = shown_panel("Trend", 260, 360);
  const int graph = new_ctrl(p, CtrlKind::kGraph, "", 20, 20);
  ASSERT_GT(graph, 0);
  EXPECT_EQ(set_x_range(p, graph, 5, 5), kInvalidValue);
  ASSERT_EQ(set_x_range(p, graph, 0, 49), kOk);
  std::vector<double> wave(50);
  for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = std::sin(static_cast<double>(i) / 5.0);
  const float recent[] = {0.5F, -0.5F, 0.25F};
  ASSERT_GT(plot_y_from(p, graph, 47, recent, 3, 0xFF0000), 0);
  ASSERT_GT(plot_y(p, graph, wave.data(), static_cast<int>(wave.size()), 0x0000FF), 0);
  ASSERT_EQ(refresh_graph(p, graph), kOk);
  auto* plot = qobject_cast<QCustomPlot*>(detail::find_ctrl(p, graph)->widget);
  ASSERT_NE(plot, nullptr);
  EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 49));
  std::vector<double> keys;
  for (auto it = plot->graph(0)->data()->constBegin(); it != plot->graph(0)->data()->constEnd(); ++it) {
    keys.push_back(it->key);
  }
  EXPECT_EQ(keys, (std::vector<double> {47, 48, 49}));

  orbtest::TempDir dir;
  const std::string pdf = dir.file("trend.pdf");
  ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "PrintTarget", pdf), plat::registry::kOk);
  ASSERT_EQ(print_panel(p), kOk);
  int status = -1;
  ASSERT_EQ(plat::sys::run_program("/usr/bin/pdftoppm", {"-png", "-r", "60", "-singlefile", pdf, dir.file("page")},
                                   status, 60.0),
            plat::sys::kOk);
  ASSERT_EQ(status, 0);
  const struct {
    const char* where;
    QImage image;
  } views[] = {{"screen", plot->toPixmap().toImage()}, {"paper", QImage(QString::fromStdString(dir.file("page.png")))}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.where);
    const auto [red_from, red_to] = columns_of(v.image, Qt::red);
    const auto [blue_from, blue_to] = columns_of(v.image, Qt::blue);
    ASSERT_GE(red_from, 0);
    ASSERT_GE(blue_from, 0);
    // Two of the axis's 49 steps, at its right end.
    EXPECT_GT(red_from, blue_from + 0.9 * (blue_to - blue_from));
    EXPECT_LE(std::abs(red_to - blue_to), 2);
  }

  ASSERT_EQ(delete_graph_plot(p, graph, -1), kOk);
  ASSERT_GT(plot_y_from(p, graph, 48, recent, 2, 0xFF0000), 0);
  ASSERT_EQ(refresh_graph(p, graph), kOk);
  EXPECT_EQ(plot->xAxis->range(), QCPRange(0, 49));
}

// The page lies the way the panel does, and the whole panel, also what lies
// outside the screen, is scaled to fill it along its longer side.
TEST_F(UiCore, PrintingFitsTheWholePanelOntoOnePageTurnedLikeThePanel) {
  const struct {
    const char* name;
    int height;
    int width;
  } cases[] = {{"wide", 500, 1400}, {"tall", 1400, 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    orbtest::TempDir dir;
    const std::string pdf = dir.file("panel.pdf");
    ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "PrintTarget", pdf), plat::registry::kOk);
    const int p = shown_panel("Shape", c.height, c.width);
    new_ctrl(p, CtrlKind::kTextMsg, "Topleft", 5, 5);
    new_ctrl(p, CtrlKind::kTextMsg, "Bottomright", c.height - 30, c.width - 120);
    ASSERT_EQ(print_panel(p), kOk);

    std::string error;
    const std::vector<orbtest::PdfPage> pages = orbtest::pdf_pages(pdf, error);
    ASSERT_EQ(pages.size(), 1u) << error;
    const orbtest::PdfPage& page = pages[0];
    EXPECT_EQ(page.width > page.height, c.width > c.height);
    ASSERT_EQ(page.words.size(), 2u) << page.text();
    const orbtest::PdfWord& first = page.words[0].text == "Topleft" ? page.words[0] : page.words[1];
    const orbtest::PdfWord& last = page.words[0].text == "Topleft" ? page.words[1] : page.words[0];
    EXPECT_EQ(first.text, "Topleft");
    EXPECT_EQ(last.text, "Bottomright");
    // Both corners on the page, far apart along the panel's longer side.
    EXPECT_GT(first.x_min, 0.0);
    EXPECT_GT(first.y_min, 0.0);
    EXPECT_LT(last.x_max, page.width);
    EXPECT_LT(last.y_max, page.height);
    if (c.width > c.height) {
      EXPECT_GT(last.x_max - first.x_min, 0.8 * page.width);
    } else {
      EXPECT_GT(last.y_max - first.y_min, 0.8 * page.height);
    }
  }
}

}  // namespace
