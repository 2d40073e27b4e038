#include "orb41/toma_de_datos.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "orb41/pantallas.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/ui/graph.h"
#include "platform/ui/print.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "tests/support/painted_text.h"
#include "tests/support/pdf.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scripted_meter.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

using Requests = std::vector<orbtest::ModbusPeer::Request>;

constexpr int kRojo = 0xFF0000;
constexpr int kVerde = 0x008000;
constexpr int kAzul = 0x0000FF;
constexpr int kGris = 0xC0C0C0;
constexpr int kSerie[3] = {kRojo, kVerde, kAzul};

// Map addresses (the simulated meter's base stays 0).
constexpr int kConstante = 316;
constexpr int kContadores = 320;
constexpr int kAlarmas = 216;
const std::vector<int> kFase = {300, 226, 2, 60, 66, 180};

std::vector<int> addresses(const Requests& rq) {
  std::vector<int> a;
  for (const auto& r : rq) a.push_back(r.address);
  return a;
}
int count_of(const Requests& rq, int address) {
  return static_cast<int>(
      std::count_if(rq.begin(), rq.end(), [address](const auto& r) { return r.address == address; }));
}

// The 27 value indicators.
std::vector<int*> values() {
  return {&ORB41_TOMA_VFR,  &ORB41_TOMA_VFS,        &ORB41_TOMA_VFT,  &ORB41_TOMA_VRS,  &ORB41_TOMA_VST,
          &ORB41_TOMA_VTR,  &ORB41_TOMA_FRECUENCIA, &ORB41_TOMA_IFR,  &ORB41_TOMA_IFS,  &ORB41_TOMA_IFT,
          &ORB41_TOMA_IFN,  &ORB41_TOMA_PFR,        &ORB41_TOMA_PFS,  &ORB41_TOMA_PFT,  &ORB41_TOMA_PRST,
          &ORB41_TOMA_QFR,  &ORB41_TOMA_QFS,        &ORB41_TOMA_QFT,  &ORB41_TOMA_QRST, &ORB41_TOMA_SFR,
          &ORB41_TOMA_SFS,  &ORB41_TOMA_SFT,        &ORB41_TOMA_SRST, &ORB41_TOMA_COSR, &ORB41_TOMA_COSS,
          &ORB41_TOMA_COST, &ORB41_TOMA_COSENO};
}
const std::vector<int*> kEnergias = {&ORB41_TOMA_EPMAS, &ORB41_TOMA_EPMENOS, &ORB41_TOMA_EQMAS, &ORB41_TOMA_EQMENOS};

QCustomPlot* graph_of(int panel) {
  for (QWidget* w : QApplication::allWidgets()) {
    auto* plot = qobject_cast<QCustomPlot*>(w);
    if (plot != nullptr && w->property("orb_panel").toInt() == panel &&
        w->property("orb_ctrl").toInt() == ORB41_TOMA_GRAPH) {
      return plot;
    }
  }
  return nullptr;
}

// What the screen's graph holds: each plot's colour and points.
struct Trace {
  int colour = 0;
  std::vector<double> x;
  std::vector<double> y;
};
std::vector<Trace> traces(int panel) {
  std::vector<Trace> out;
  QCustomPlot* plot = graph_of(panel);
  if (plot == nullptr) return out;
  for (int i = 0; i < plot->graphCount(); ++i) {
    Trace t;
    t.colour = static_cast<int>(plot->graph(i)->pen().color().rgb() & 0xFFFFFF);
    for (auto it = plot->graph(i)->data()->constBegin(); it != plot->graph(i)->data()->constEnd(); ++it) {
      t.x.push_back(it->key);
      t.y.push_back(it->value);
    }
    out.push_back(t);
  }
  return out;
}

// The X positions of the newest `n` samples: the right end of the axis.
std::vector<double> newest(int n) {
  std::vector<double> x;
  for (int i = 50 - n; i < 50; ++i) x.push_back(i);
  return x;
}

int attr(int panel, int control, ui::Attr a) {
  int v = -1;
  ui::get_attr(panel, control, a, v);
  return v;
}
std::string y_name(int panel) {
  std::string s;
  ui::get_attr(panel, ORB41_TOMA_GRAPH, ui::Attr::kYName, s);
  return s;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TomaDeDatos : public orbtest::Orb41Screens {
 protected:
  void TearDown() override {
    plat::sys::clock_set_manual(false);
    Orb41Screens::TearDown();
  }

  int open(const std::string& alarma1 = "", const std::string& alarma2 = "", int com = kCom) {
    return Vexa_ORB41_toma_de_datos(com, 1, 9600, "", "", alarma1, alarma2, "", 0);
  }
  static int screen() { return top_popup(); }
  static bool screen_up() {
    std::string title;
    return screen() != 0 && ui::get_panel_attr(screen(), ui::Attr::kTitle, title) == ui::kOk && title == etiqueta(2);
  }

  // Runs the screen one read cycle per step on the manual clock. Step i
  // gets the screen and the requests made since the step before (the
  // opening's for the first); the clock then moves one tick on. The last
  // step leaves the screen.
  using Step = std::function<void(int panel, const Requests& requests)>;
  void stepped(std::vector<Step> steps) {
    plat::sys::clock_set_manual(true);
    next_step(std::make_shared<std::vector<Step>>(std::move(steps)), 0);
  }

 private:
  void next_step(const std::shared_ptr<std::vector<Step>>& steps, std::size_t i) {
    // Steps run only between cycles, so a request seen here belongs to a
    // cycle that has ended.
    when([this] { return screen_up() && !meter_.requests().empty(); },
         [this, steps, i] {
           const Requests rq = meter_.requests();
           meter_.clear_requests();
           (*steps)[i](screen(), rq);
           if (i + 1 < steps->size()) {
             next_step(steps, i + 1);
             plat::sys::clock_advance(0.1);
           }
         });
  }
};

TEST_F(TomaDeDatos, ShowsTheMetersValuesScaledByItsRatios) {
  // PT 2 and CT 40: the registers hold other numbers than the screen shows.
  meter_.set({{"PT_PRI", 800}, {"PT_SEC", 400}, {"CT_PRI", 200}, {"CT_SEC", 5}});
  meter_.set({{"V1", 460.2},    {"V2", 458.0}, {"V3", 462.4}, {"V12", 797.0},  {"V23", 796.2},     {"V31", 798.8},
              {"I1", 12.4},     {"I2", 11.8},  {"I3", 12.0},  {"IN", 0.8},     {"F", 49.95},       {"P1", 5.0},
              {"P2", 4.8},      {"P3", 4.6},   {"Q1", 2.4},   {"Q2", 2.2},     {"Q3", 2.0},        {"S1", 5.6},
              {"S2", 5.3},      {"S3", 5.1},   {"PF1", 0.87}, {"PF2", 0.91},   {"PF3", 0.9},       {"P", 14.4},
              {"Q", 6.6},       {"S", 16.0},   {"PF", 0.9},   {"E_IMP", 1250}, {"E_EXP", 2500000}, {"E_IND", 0},
              {"E_CAP", 987654}});
  struct Row {
    int* control;
    const char* quantity;
    double scale;
  };
  const std::vector<Row> rows = {
      {&ORB41_TOMA_VFR, "V1", 1},           {&ORB41_TOMA_VFS, "V2", 1},           {&ORB41_TOMA_VFT, "V3", 1},
      {&ORB41_TOMA_VRS, "V12", 1},          {&ORB41_TOMA_VST, "V23", 1},          {&ORB41_TOMA_VTR, "V31", 1},
      {&ORB41_TOMA_IFR, "I1", 1},           {&ORB41_TOMA_IFS, "I2", 1},           {&ORB41_TOMA_IFT, "I3", 1},
      {&ORB41_TOMA_IFN, "IN", 1},           {&ORB41_TOMA_FRECUENCIA, "F", 1},     {&ORB41_TOMA_PFR, "P1", 1},
      {&ORB41_TOMA_PFS, "P2", 1},           {&ORB41_TOMA_PFT, "P3", 1},           {&ORB41_TOMA_PRST, "P", 1},
      {&ORB41_TOMA_QFR, "Q1", 1},           {&ORB41_TOMA_QFS, "Q2", 1},           {&ORB41_TOMA_QFT, "Q3", 1},
      {&ORB41_TOMA_QRST, "Q", 1},           {&ORB41_TOMA_SFR, "S1", 1},           {&ORB41_TOMA_SFS, "S2", 1},
      {&ORB41_TOMA_SFT, "S3", 1},           {&ORB41_TOMA_SRST, "S", 1},           {&ORB41_TOMA_COSR, "PF1", 1},
      {&ORB41_TOMA_COSS, "PF2", 1},         {&ORB41_TOMA_COST, "PF3", 1},         {&ORB41_TOMA_COSENO, "PF", 1},
      {&ORB41_TOMA_EPMAS, "E_IMP", 1e-3},   {&ORB41_TOMA_EPMENOS, "E_EXP", 1e-3}, {&ORB41_TOMA_EQMAS, "E_IND", 1e-3},
      {&ORB41_TOMA_EQMENOS, "E_CAP", 1e-3},
  };
  std::vector<double> shown(rows.size());
  std::string title, com, id, baud, phone, energy_text, pf_text, voltage_text;
  when([] { return screen_up() && value(screen(), ORB41_TOMA_VFR) > 0; },
       [&] {
         const int p = screen();
         for (std::size_t i = 0; i < rows.size(); ++i) shown[i] = value(p, *rows[i].control);
         ui::get_panel_attr(p, ui::Attr::kTitle, title);
         com = orbtest::ui::text_of(p, ORB41_TOMA_COM);
         id = orbtest::ui::text_of(p, ORB41_TOMA_ID);
         baud = orbtest::ui::text_of(p, ORB41_TOMA_VELOCIDAD);
         phone = orbtest::ui::text_of(p, ORB41_TOMA_TELEFONO);
         energy_text = orbtest::ui::text_of(p, ORB41_TOMA_EPMAS);
         pf_text = orbtest::ui::text_of(p, ORB41_TOMA_COSR);
         voltage_text = orbtest::ui::text_of(p, ORB41_TOMA_VFR);
         orbtest::ui::click(p, ORB41_TOMA_SALIR);
       });
  EXPECT_EQ(open(), 0);
  EXPECT_TRUE(ui::popup_stack().empty());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const double expected = meter_.get(rows[i].quantity) * rows[i].scale;
    EXPECT_NEAR(shown[i], expected, 1e-3 + 1e-6 * std::abs(expected)) << rows[i].quantity;
  }
  EXPECT_NEAR(shown[0], 460.2, 0.011);  // what was set, through PT 2
  EXPECT_NEAR(shown[6], 12.4, 0.021);   // through CT 40
  EXPECT_NEAR(shown[14], 14.4, 0.005);  // through both
  EXPECT_EQ(energy_text, "1.25");
  EXPECT_EQ(pf_text, "0.870");
  EXPECT_EQ(voltage_text, "460.20");
  EXPECT_EQ(title, "Data capture");
  EXPECT_EQ(com, "COM : 1");
  EXPECT_EQ(id, "Id : 1");
  EXPECT_EQ(baud, "Baud : 9600");
  EXPECT_EQ(phone, "");
}

// Six requests for the values and one for the counters every cycle; the
// energy constant on the first cycle of the opening and after a group
// change; the alarm states on every second cycle, and only while the lamps
// are shown, which they are for alarm outputs alone.
TEST_F(TomaDeDatos, RequestsPerCycleAndTheAlarmLamps) {
  struct Case {
    int out_type;
    bool lamps;
  };
  for (const Case c : {Case {3, true}, Case {1, false}, Case {2, false}}) {
    SCOPED_TRACE("output type " + std::to_string(c.out_type));
    meter_.set({{"OUT_TYPE", c.out_type}, {"RL0", 1}, {"RL1", 0}});
    meter_.clear_requests();
    std::vector<Requests> cycles;
    std::vector<int> visible(2, -1);
    std::vector<std::string> captions(2);
    std::vector<double> lamps_before(2, -1), lamps_after(2, -1);
    auto record = [&](int, const Requests& rq) { cycles.push_back(rq); };
    stepped({
        [&](int p, const Requests& rq) {
          EXPECT_EQ(addresses(rq), (std::vector<int> {0, 210}));  // the base, the output type
          visible = {attr(p, ORB41_TOMA_ALARMA1, ui::Attr::kVisible), attr(p, ORB41_TOMA_ALARMA2, ui::Attr::kVisible)};
          captions = {orbtest::ui::label_of(p, ORB41_TOMA_ALARMA1), orbtest::ui::label_of(p, ORB41_TOMA_ALARMA2)};
        },
        record,
        record,
        record,
        [&](int p, const Requests& rq) {
          cycles.push_back(rq);
          lamps_before = {value(p, ORB41_TOMA_ALARMA1), value(p, ORB41_TOMA_ALARMA2)};
          meter_.set({{"RL0", 0}, {"RL1", 1}});
          orbtest::ui::click(p, ORB41_TOMA_VFR);  // another group: the constant is read again
        },
        record,
        [&](int p, const Requests& rq) {
          cycles.push_back(rq);
          lamps_after = {value(p, ORB41_TOMA_ALARMA1), value(p, ORB41_TOMA_ALARMA2)};
          orbtest::ui::click(p, ORB41_TOMA_SALIR);
        },
    });
    EXPECT_EQ(open("Overload"), 0);
    ASSERT_EQ(cycles.size(), 6u);
    EXPECT_EQ(visible, (std::vector<int> {c.lamps, c.lamps}));
    EXPECT_EQ(captions, (std::vector<std::string> {"0 - Overload", "Alarm"}));
    for (std::size_t i = 0; i < cycles.size(); ++i) {
      SCOPED_TRACE("cycle " + std::to_string(i + 1));
      const Requests& rq = cycles[i];
      const bool first = i == 0 || i == 4;
      std::vector<int> expected;
      if (first) expected.push_back(kConstante);
      expected.insert(expected.end(), kFase.begin(), kFase.end());
      expected.push_back(kContadores);
      if (count_of(rq, kAlarmas) == 1) expected.push_back(kAlarmas);
      EXPECT_EQ(addresses(rq), expected);
      EXPECT_GE(rq.size(), 7u);
      EXPECT_LE(rq.size(), 9u);
      for (const auto& r : rq) EXPECT_TRUE(r.ok);
    }
    for (std::size_t i = 0; i + 1 < cycles.size(); ++i) {
      const int here = count_of(cycles[i], kAlarmas);
      const int next = count_of(cycles[i + 1], kAlarmas);
      if (c.lamps) {
        EXPECT_EQ(here + next, 1) << "cycles " << i + 1 << " and " << i + 2;
      } else {
        EXPECT_EQ(here + next, 0);
      }
    }
    if (c.lamps) {
      EXPECT_EQ(lamps_before, (std::vector<double> {1, 0}));
      EXPECT_EQ(lamps_after, (std::vector<double> {0, 1}));
    }
  }
}

TEST_F(TomaDeDatos, EachValueSelectsItsGroupAndTheTrendStartsAfresh) {
  struct Row {
    int* clicked;
    std::vector<int*> members;  // series 1, 2, 3
    std::string y_name;
  };
  const std::vector<Row> rows = {
      {&ORB41_TOMA_VST, {&ORB41_TOMA_VRS, &ORB41_TOMA_VST, &ORB41_TOMA_VTR}, "Voltage (V)"},
      {&ORB41_TOMA_VFR, {&ORB41_TOMA_VFR, &ORB41_TOMA_VFS, &ORB41_TOMA_VFT}, "Voltage (V)"},
      {&ORB41_TOMA_IFT, {&ORB41_TOMA_IFR, &ORB41_TOMA_IFS, &ORB41_TOMA_IFT}, "Current (A)"},
      {&ORB41_TOMA_PFS, {&ORB41_TOMA_PFR, &ORB41_TOMA_PFS, &ORB41_TOMA_PFT}, "Active power (kW)"},
      {&ORB41_TOMA_QFR, {&ORB41_TOMA_QFR, &ORB41_TOMA_QFS, &ORB41_TOMA_QFT}, "Reactive power (kvar)"},
      {&ORB41_TOMA_SFT, {&ORB41_TOMA_SFR, &ORB41_TOMA_SFS, &ORB41_TOMA_SFT}, "Apparent power (kVA)"},
      {&ORB41_TOMA_COSS, {&ORB41_TOMA_COSR, &ORB41_TOMA_COSS, &ORB41_TOMA_COST}, "Cosine"},
      {&ORB41_TOMA_COSENO, {&ORB41_TOMA_COSENO}, "Total cosine"},
      {&ORB41_TOMA_FRECUENCIA, {&ORB41_TOMA_FRECUENCIA}, "Frequency (Hz)"},
      {&ORB41_TOMA_IFN, {&ORB41_TOMA_IFN}, "Neutral current (A)"},
      {&ORB41_TOMA_SRST, {&ORB41_TOMA_PRST, &ORB41_TOMA_QRST, &ORB41_TOMA_SRST}, "P (kW), Q (kvar), S (kVA)"},
  };
  const Row opening = rows.back();

  // The frames say which values feed the graph, in their series' colours.
  auto check_frames = [](int p, const Row& row) {
    for (int* v : values()) {
      const auto m = std::find(row.members.begin(), row.members.end(), v);
      const int expected = m == row.members.end() ? kGris : kSerie[m - row.members.begin()];
      EXPECT_EQ(attr(p, *v, ui::Attr::kFrameColor), expected) << "control " << *v;
    }
  };
  // After the first cycles of a group: only the samples read, at the right
  // end, the newest being what its member shows.
  auto check_trend = [](int p, const Row& row, const Requests& rq, int samples) {
    EXPECT_EQ(ui::graph_plot_count(p, ORB41_TOMA_GRAPH), static_cast<int>(row.members.size()));
    const auto t = traces(p);
    ASSERT_EQ(t.size(), row.members.size());
    for (std::size_t k = 0; k < t.size(); ++k) {
      EXPECT_EQ(t[k].colour, kSerie[k]);
      EXPECT_EQ(t[k].x, newest(samples));
      ASSERT_EQ(t[k].y.size(), static_cast<std::size_t>(samples));
      EXPECT_EQ(t[k].y.back(), value(p, *row.members[k]));
      EXPECT_EQ(std::count(t[k].y.begin(), t[k].y.end(), 0.0), 0);
    }
    EXPECT_EQ(count_of(rq, kConstante), samples == 1 ? 1 : 0);
  };

  std::vector<Step> steps;
  steps.push_back([&](int p, const Requests&) {
    check_frames(p, opening);
    EXPECT_EQ(y_name(p), opening.y_name);
  });
  steps.push_back([&](int p, const Requests& rq) { check_trend(p, opening, rq, 1); });
  steps.push_back([&](int p, const Requests& rq) {
    check_trend(p, opening, rq, 2);
    orbtest::ui::click(p, *rows[0].clicked);
  });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    steps.push_back([&, i](int p, const Requests& rq) {
      SCOPED_TRACE(rows[i].y_name + " by control " + std::to_string(*rows[i].clicked));
      check_trend(p, rows[i], rq, 1);
      if (i + 1 < rows.size()) {
        orbtest::ui::click(p, *rows[i + 1].clicked);
        // Caption and frames change at the click, the trend with the cycle.
        check_frames(p, rows[i + 1]);
        EXPECT_EQ(y_name(p), rows[i + 1].y_name);
      } else {
        orbtest::ui::click(p, ORB41_TOMA_SALIR);
      }
    });
  }
  stepped(steps);
  EXPECT_EQ(open(), 0);
  EXPECT_TRUE(ui::popup_stack().empty());
}

// The trend draws only the samples read since it was cleared, at the right
// end of an axis that spans all 50: nothing before the first read, then one
// more point each cycle, until the buffer is full and the oldest drop off.
// What a printout draws is that same plot.
TEST_F(TomaDeDatos, TheTrendHoldsOnlySamplesReadAndGrowsFromTheRight) {
  std::vector<double> read;  // total active power of each cycle, as shown
  struct Look {
    std::size_t samples;
    std::vector<Trace> traces;
    QCPRange x_axis;
    int left_red = -1;   // red pixels left of the samples' place
    int right_red = -1;  // and over it
  };
  std::vector<Look> looks;
  std::string empty_field;
  auto look = [&](int p) {
    QCustomPlot* plot = graph_of(p);
    ASSERT_NE(plot, nullptr);
    Look l {read.size(), traces(p), plot->xAxis->range()};
    if (!l.traces.empty()) {
      plot->replot();
      const QImage image = plot->toPixmap().toImage();
      const QRect inner = plot->axisRect()->rect().adjusted(3, 3, -3, -3);
      // Where the oldest sample drawn lies on the axis, less a margin.
      const int from = static_cast<int>(plot->xAxis->coordToPixel(50.0 - static_cast<double>(read.size()) - 0.5));
      QRect left = inner;
      left.setRight(std::min(from, inner.right()));
      QRect right = inner;
      right.setLeft(std::max(from, inner.left()));
      l.left_red = orbtest::curve_pixels(image, left, QColor(kRojo));
      l.right_red = orbtest::curve_pixels(image, right, QColor(kRojo));
    }
    looks.push_back(l);
  };
  auto next = [&](int p) {
    read.push_back(value(p, ORB41_TOMA_PRST));
    meter_.set({{"P", 2.0 + 0.5 * static_cast<double>(read.size() % 7)}});
  };
  std::vector<Step> steps;
  steps.push_back([&](int p, const Requests&) {
    empty_field = orbtest::ui::text_of(p, ORB41_TOMA_PRST);
    look(p);
    meter_.set({{"P", 2.0}});
  });
  for (int i = 1; i <= 52; ++i) {
    steps.push_back([&, i](int p, const Requests&) {
      next(p);
      if (i <= 3 || i >= 49) look(p);
      if (i == 52) orbtest::ui::click(p, ORB41_TOMA_SALIR);
    });
  }
  stepped(steps);
  EXPECT_EQ(open(), 0);

  EXPECT_EQ(empty_field, "");
  ASSERT_EQ(read.size(), 52u);
  ASSERT_EQ(looks.size(), 8u);
  EXPECT_TRUE(looks[0].traces.empty());
  for (const Look& l : looks) {
    SCOPED_TRACE(std::to_string(l.samples) + " samples read");
    EXPECT_EQ(l.x_axis.lower, 0.0);
    EXPECT_EQ(l.x_axis.upper, 49.0);
    if (l.samples == 0) continue;
    ASSERT_EQ(l.traces.size(), 3u);
    const std::size_t shown = std::min<std::size_t>(l.samples, 50);
    const std::vector<double> p(read.begin() + static_cast<std::ptrdiff_t>(l.samples - shown),
                                read.begin() + static_cast<std::ptrdiff_t>(l.samples));
    EXPECT_EQ(l.traces[0].x, newest(static_cast<int>(shown)));
    EXPECT_EQ(l.traces[0].y, p);
    for (const Trace& t : l.traces) EXPECT_EQ(t.x.size(), shown);
    // A single point draws no line; from two on, the curve lies where its
    // samples are and nowhere to their left.
    if (shown >= 2 && shown < 50) {
      EXPECT_GT(l.right_red, 0);
      EXPECT_EQ(l.left_red, 0);
    }
  }
}

// A member's click switches only its series; its buffer keeps filling, so
// switching it on again shows the whole history.
TEST_F(TomaDeDatos, ASeriesSwitchedOffKeepsItsHistory) {
  std::vector<double> reactive;  // total reactive power of each cycle, as shown
  std::vector<int> frames;
  std::vector<std::vector<int>> colours;
  std::vector<double> green;
  int reselected = -1;
  auto colours_of = [](int p) {
    std::vector<int> c;
    for (const auto& t : traces(p)) c.push_back(t.colour);
    return c;
  };
  auto next_q = [&](int p) {
    reactive.push_back(value(p, ORB41_TOMA_QRST));
    meter_.set({{"Q", 3.0 + static_cast<double>(reactive.size())}});
  };
  stepped({
      [&](int, const Requests&) {
        meter_.set({{"Q", 3.0}});
      },
      [&](int p, const Requests&) {
        next_q(p);
        orbtest::ui::click(p, ORB41_TOMA_QRST);
        frames.push_back(attr(p, ORB41_TOMA_QRST, ui::Attr::kFrameColor));
      },
      [&](int p, const Requests& rq) {
        next_q(p);
        colours.push_back(colours_of(p));
        reselected = count_of(rq, kConstante);
      },
      [&](int p, const Requests&) {
        next_q(p);
        orbtest::ui::click(p, ORB41_TOMA_QRST);
        frames.push_back(attr(p, ORB41_TOMA_QRST, ui::Attr::kFrameColor));
      },
      [&](int p, const Requests&) {
        next_q(p);
        colours.push_back(colours_of(p));
        const auto t = traces(p);
        if (t.size() == 3) green = t[1].y;
        orbtest::ui::click(p, ORB41_TOMA_SALIR);
      },
  });
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(frames, (std::vector<int> {kGris, kVerde}));
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_EQ(colours[0], (std::vector<int> {kRojo, kAzul}));
  EXPECT_EQ(colours[1], (std::vector<int> {kRojo, kVerde, kAzul}));
  EXPECT_EQ(reselected, 0);  // a member's click keeps the group
  ASSERT_EQ(reactive.size(), 4u);
  EXPECT_EQ(green, reactive);
  for (std::size_t i = 1; i < reactive.size(); ++i) EXPECT_NE(reactive[i], reactive[i - 1]);
}

// With steady values every series that is switched on shows inside the
// trend, the lowest one too: none lies on the plot's edge, where the axis
// hides it. Checked at the first cycle of a group (one sample), once the
// trend is full and flat, with a series switched off, and for a single-value
// group.
TEST_F(TomaDeDatos, EverySwitchedOnSeriesShowsInsideTheTrend) {
  meter_.set({{"P", 3.5}, {"Q", 1.5}, {"S", 3.66}, {"I1", 5.2}, {"I2", 4.8}, {"I3", 5.0}, {"F", 50.0}});
  std::vector<std::string> looked;
  // `apart`: the series' values differ, so that none is drawn over another.
  auto look = [&looked](int p, const std::string& what, std::size_t series, bool apart) {
    SCOPED_TRACE(what);
    looked.push_back(what);
    QCustomPlot* plot = graph_of(p);
    ASSERT_NE(plot, nullptr);
    // What a printout or an image of the screen shows.
    plot->replot();
    const QImage image = plot->toPixmap().toImage();
    const QRect inner = plot->axisRect()->rect().adjusted(3, 3, -3, -3);
    const QCPRange range = plot->yAxis->range();
    const auto t = traces(p);
    ASSERT_EQ(t.size(), series);
    for (const Trace& trace : t) {
      const auto [lo, hi] = std::minmax_element(trace.y.begin(), trace.y.end());
      EXPECT_GE(*lo - range.lower, 0.05 * range.size()) << "colour " << trace.colour;
      EXPECT_GE(range.upper - *hi, 0.05 * range.size()) << "colour " << trace.colour;
      if (apart) {
        EXPECT_GT(orbtest::curve_pixels(image, inner, QColor(static_cast<QRgb>(trace.colour))), inner.width() / 2)
            << "colour " << trace.colour;
      }
    }
  };
  std::vector<Step> steps;
  steps.push_back([](int, const Requests&) {});
  steps.push_back([&](int p, const Requests&) { look(p, "P, Q and S first sample", 3, false); });
  for (int i = 0; i < 49; ++i) steps.push_back([](int, const Requests&) {});
  steps.push_back([&](int p, const Requests&) {
    look(p, "P, Q and S steady", 3, true);
    orbtest::ui::click(p, ORB41_TOMA_SRST);
  });
  steps.push_back([&](int p, const Requests&) {
    look(p, "P and Q steady", 2, true);
    orbtest::ui::click(p, ORB41_TOMA_IFS);
  });
  steps.push_back([&](int p, const Requests&) {
    look(p, "currents first sample", 3, false);
    orbtest::ui::click(p, ORB41_TOMA_FRECUENCIA);
  });
  for (int i = 0; i < 49; ++i) steps.push_back([](int, const Requests&) {});
  steps.push_back([&](int p, const Requests&) {
    look(p, "frequency steady", 1, true);
    orbtest::ui::click(p, ORB41_TOMA_SALIR);
  });
  stepped(steps);
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(looked.size(), 5u);
}

// A meter that does not answer the energy-constant request: the energy
// indicators go dim and the counters are never asked for again, while the
// other values keep updating; a later successful probe does not undim them.
TEST_F(TomaDeDatos, EnergyDimmedAfterAFailedConstantRead) {
  meter_.set({{"OUT_TYPE", 1}, {"V1", 230.0}});
  plat::sys::set_io_time_scale(0.05);
  std::vector<Requests> cycles;
  std::vector<int> dimmed_first, dimmed_last, value_dimmed;
  std::vector<double> v1;
  auto dimmed = [](int p) {
    std::vector<int> d;
    d.reserve(kEnergias.size());
    for (int* e : kEnergias) d.push_back(attr(p, *e, ui::Attr::kDimmed));
    return d;
  };
  stepped({
      [&](int, const Requests&) {
        // Silent for the constant request only: the message window wakes it.
        meter_.set_silent(true);
        when_popup([](int popup) { return orbtest::ui::find_control(popup, "OK") != 0; },
                   [this](int popup) {
                     // The user takes a while to read it: the next cycle
                     // still waits a full interval after this one ends.
                     plat::sys::clock_advance(0.25);
                     meter_.set_silent(false);
                     // A meter that answers gets the full time-outs, so a
                     // busy machine causes no retries.
                     plat::sys::set_io_time_scale(1.0);
                     messages_.push_back(orbtest::ui::popup_message(popup));
                     orbtest::ui::click(popup, orbtest::ui::find_control(popup, "OK"));
                   });
      },
      [&](int p, const Requests& rq) {
        cycles.push_back(rq);
        dimmed_first = dimmed(p);
        v1.push_back(value(p, ORB41_TOMA_VFR));
        meter_.set({{"V1", 231.5}});
      },
      [&](int p, const Requests& rq) {
        cycles.push_back(rq);
        v1.push_back(value(p, ORB41_TOMA_VFR));
        orbtest::ui::click(p, ORB41_TOMA_IFR);  // a new group probes the constant again
      },
      [&](int p, const Requests& rq) {
        cycles.push_back(rq);
        dimmed_last = dimmed(p);
        value_dimmed = {attr(p, ORB41_TOMA_VFR, ui::Attr::kDimmed)};
        orbtest::ui::click(p, ORB41_TOMA_SALIR);
      },
  });
  EXPECT_EQ(open(), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(etiqueta(24)), std::string::npos);
  EXPECT_EQ(dimmed_first, (std::vector<int> {1, 1, 1, 1}));
  EXPECT_EQ(dimmed_last, (std::vector<int> {1, 1, 1, 1}));
  EXPECT_EQ(value_dimmed, (std::vector<int> {0}));
  ASSERT_EQ(cycles.size(), 3u);
  // On a busy machine the unanswered probe may still be on its way through
  // the line when the meter comes back, and be logged first; nothing else
  // is asked before the phase set.
  std::vector<int> first = addresses(cycles[0]);
  first.erase(first.begin(), std::find_if(first.begin(), first.end(), [](int a) { return a != kConstante; }));
  EXPECT_EQ(first, kFase);
  EXPECT_EQ(addresses(cycles[1]), kFase);
  std::vector<int> probe_again = {kConstante};
  probe_again.insert(probe_again.end(), kFase.begin(), kFase.end());
  EXPECT_EQ(addresses(cycles[2]), probe_again);
  EXPECT_TRUE(cycles[2][0].ok);
  ASSERT_EQ(v1.size(), 2u);
  EXPECT_NEAR(v1[0], 230.0, 0.01);
  EXPECT_NEAR(v1[1], 231.5, 0.01);
}

TEST_F(TomaDeDatos, AFailedReadStopsPollingWithOneMessageAndKeepsTheLastValues) {
  int panel = 0;
  std::vector<double> before;
  std::vector<Trace> trend_before;
  when([] { return screen_up() && ui::graph_plot_count(screen(), ORB41_TOMA_GRAPH) == 3; },
       [&] {
         panel = screen();
         for (int* v : values()) before.push_back(value(panel, *v));
         trend_before = traces(panel);
         meter_.set_silent(true);
         meter_.clear_requests();
         expect_message();
       });
  plat::sys::set_io_time_scale(0.05);
  EXPECT_EQ(open(), 0);  // polling has stopped
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find(etiqueta(24)), std::string::npos);
  ASSERT_TRUE(ui::panel_exists(panel));
  EXPECT_EQ(ui::popup_stack(), std::vector<int> {panel});
  std::vector<double> after;
  for (int* v : values()) after.push_back(value(panel, *v));
  EXPECT_EQ(after, before);
  meter_.set_silent(false);
  orbtest::ui::run_until([] { return false; }, 0.5);
  EXPECT_TRUE(meter_.requests().empty());

  // Stopped: a click still changes the caption and the frames, not the trend.
  ASSERT_TRUE(orbtest::ui::click(panel, ORB41_TOMA_IFR));
  EXPECT_EQ(y_name(panel), "Current (A)");
  EXPECT_EQ(attr(panel, ORB41_TOMA_IFR, ui::Attr::kFrameColor), kRojo);
  EXPECT_EQ(attr(panel, ORB41_TOMA_PRST, ui::Attr::kFrameColor), kGris);
  const auto trend_after = traces(panel);
  ASSERT_EQ(trend_after.size(), trend_before.size());
  for (std::size_t k = 0; k < trend_after.size(); ++k) EXPECT_EQ(trend_after[k].y, trend_before[k].y);

  ASSERT_TRUE(orbtest::ui::close_window(panel));
  EXPECT_FALSE(ui::panel_exists(panel));
  EXPECT_TRUE(ui::popup_stack().empty());

  // Opening again polls afresh.
  double v1 = 0;
  when([] { return screen_up() && value(screen(), ORB41_TOMA_VFR) > 0; },
       [&] {
         v1 = value(screen(), ORB41_TOMA_VFR);
         orbtest::ui::click(screen(), ORB41_TOMA_SALIR);
       });
  EXPECT_EQ(open(), 0);
  EXPECT_NEAR(v1, meter_.get("V1"), 0.01);
}

// The page holds the values, the date and the time as text, and none of
// the buttons; a message then says which file it went into.
TEST_F(TomaDeDatos, PrintsIntoAPdfWithDateAndTimeInPlaceOfTheButtons) {
  const std::string pdf = dir_.file("toma.pdf");
  ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "PrintTarget", pdf), plat::registry::kOk);
  expect_print_message();
  std::string date, time;
  std::vector<std::string> shown, captions;
  std::vector<int> shown_after;
  bool polled_after = false;
  when([] { return screen_up() && value(screen(), ORB41_TOMA_VFR) > 0; },
       [&] {
         const int p = screen();
         captions = {orbtest::ui::label_of(p, ORB41_TOMA_SALIR), orbtest::ui::label_of(p, ORB41_TOMA_IMPRIMIR)};
         ASSERT_TRUE(orbtest::ui::click(p, ORB41_TOMA_IMPRIMIR));
         // What the page was printed with: nothing has polled since.
         for (const int* v : values()) shown.push_back(orbtest::ui::text_of(p, *v));
         for (const int* e : kEnergias) shown.push_back(orbtest::ui::text_of(p, *e));
         date = orbtest::ui::text_of(p, ORB41_TOMA_FECHA);
         time = orbtest::ui::text_of(p, ORB41_TOMA_HORA);
         shown_after = {attr(p, ORB41_TOMA_SALIR, ui::Attr::kVisible), attr(p, ORB41_TOMA_IMPRIMIR, ui::Attr::kVisible),
                        attr(p, ORB41_TOMA_FECHA, ui::Attr::kVisible), attr(p, ORB41_TOMA_HORA, ui::Attr::kVisible)};
         // Polling goes on after the printout; the screen is left either way.
         meter_.clear_requests();
         auto looks = std::make_shared<int>(0);
         when([this, looks] { return meter_.requests().size() >= kFase.size() || ++*looks > 200; },
              [&] {
                polled_after = meter_.requests().size() >= kFase.size();
                orbtest::ui::click(screen(), ORB41_TOMA_SALIR);
              });
       });
  EXPECT_EQ(open(), 0);
  EXPECT_TRUE(polled_after);
  EXPECT_EQ(ui::last_print_target(), pdf);
  ASSERT_EQ(print_messages_.size(), 1u);
  EXPECT_EQ(print_messages_[0].title, "Print");
  EXPECT_EQ(print_messages_[0].text, "The printout was saved as a PDF file:\n" + pdf);
  const std::string bytes = read_file(pdf);
  ASSERT_GE(bytes.size(), 5u);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  // A page of drawing and text, not a bitmap of the page.
  EXPECT_LT(bytes.size(), 256u * 1024u);
  EXPECT_EQ(shown_after, (std::vector<int> {1, 1, 0, 0}));
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d-\d\d-\d{4})"))) << date;
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d)"))) << time;
  char year[8];
  std::snprintf(year, sizeof year, "%04d", plat::sys::local_time().year);
  EXPECT_EQ(date.substr(6), year);

  std::string error;
  const std::vector<orbtest::PdfPage> pages = orbtest::pdf_pages(pdf, error);
  ASSERT_EQ(pages.size(), 1u) << error;
  const orbtest::PdfPage& page = pages[0];
  EXPECT_TRUE(page.has_words(date)) << page.text();
  EXPECT_TRUE(page.has_words(time)) << page.text();
  ASSERT_EQ(shown.size(), values().size() + kEnergias.size());
  for (const std::string& v : shown) EXPECT_TRUE(page.has_words(v)) << v << " in " << page.text();
  ASSERT_EQ(captions.size(), 2u);
  for (const std::string& c : captions) {
    ASSERT_FALSE(c.empty());
    EXPECT_FALSE(page.has_words(c)) << c << " in " << page.text();
  }
}

// Exit and the window's close box end polling alike, and so does the
// panel going away by other hands (the program discarding its panels).
TEST_F(TomaDeDatos, ExitAndTheCloseBoxLeaveTheScreen) {
  enum class Way { kExit, kCloseBox, kDiscarded };
  for (const Way way : {Way::kExit, Way::kCloseBox, Way::kDiscarded}) {
    SCOPED_TRACE(static_cast<int>(way));
    int panel = 0;
    when([] { return screen_up() && value(screen(), ORB41_TOMA_VFR) > 0; },
         [&panel, way] {
           panel = screen();
           if (way == Way::kExit) orbtest::ui::click(panel, ORB41_TOMA_SALIR);
           if (way == Way::kCloseBox) orbtest::ui::close_window(panel);
           if (way == Way::kDiscarded) ui::discard_panel(panel);
         });
    EXPECT_EQ(open(), 0);
    EXPECT_FALSE(ui::panel_exists(panel));
    EXPECT_TRUE(ui::popup_stack().empty());
    EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
    meter_.clear_requests();
    orbtest::ui::run_until([] { return false; }, 0.3);
    EXPECT_TRUE(meter_.requests().empty());
  }
}

// The exit's own handler behind a watcher that notes, each time it runs,
// whether the program was in the middle of a transaction.
std::vector<bool> g_exit_in_transaction;
int watched_exit(int panel, int control, int event, void* data, int data1, int data2) {
  if (event == ui::kCommit) g_exit_in_transaction.push_back(plat::sys::in_wait_scope());
  return Vexa_ORB41_TOMA_salir_de_toma_de_datos(panel, control, event, data, data1, data2);
}

// A click on Exit made while a read waits on the silent meter is kept; the
// engine's message comes and goes, and the screen closes once the read has
// ended, never inside it.
TEST_F(TomaDeDatos, AClickOnExitDuringAFailingReadClosesTheScreenWhenTheReadHasEnded) {
  g_exit_in_transaction.clear();
  bool made_in_wait = false;
  int panel = 0;
  when([] { return screen_up() && value(screen(), ORB41_TOMA_VFR) > 0; },
       [&] {
         panel = screen();
         ui::install_ctrl_callback(panel, ORB41_TOMA_SALIR, watched_exit, nullptr);
         meter_.set_silent(true);
         expect_message();
         orbtest::ui::during_next_wait([&made_in_wait, panel] {
           made_in_wait = orbtest::ui::window_system_click(panel, ORB41_TOMA_SALIR) && plat::sys::in_wait_scope();
         });
       });
  plat::sys::set_io_time_scale(0.25);
  EXPECT_EQ(open(), 0);
  orbtest::ui::run_until([&panel] { return !ui::panel_exists(panel); });
  EXPECT_TRUE(made_in_wait);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_FALSE(ui::panel_exists(panel));
  EXPECT_TRUE(ui::popup_stack().empty());
  EXPECT_EQ(g_exit_in_transaction, std::vector<bool> {false});
}

TEST_F(TomaDeDatos, NoWindowWhenTheBaseCannotBeRead) {
  meter_.set_silent(true);
  plat::sys::set_io_time_scale(0.05);
  expect_message();
  EXPECT_EQ(open(), 0);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(ui::popup_stack().empty());
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
}

// A meter that refuses the output-type read: the failure is reported, the
// screen opens and polls, and the lamps stay hidden.
TEST_F(TomaDeDatos, LampsHiddenWhenTheOutputTypeCannotBeRead) {
  orbtest::PtyPair pair;
  pair.map_com(2);
  using A = orbtest::ScriptedMeter::Answer;
  // The base, then the output type refused twice (the engine tries twice).
  orbtest::ScriptedMeter scripted(pair.peer_end(), {A::kGood, A::kException, A::kException});
  expect_message();
  std::vector<int> lamps;
  int plots = 0;
  when([] { return screen_up() && ui::graph_plot_count(screen(), ORB41_TOMA_GRAPH) == 3; },
       [&] {
         const int p = screen();
         lamps = {attr(p, ORB41_TOMA_ALARMA1, ui::Attr::kVisible), attr(p, ORB41_TOMA_ALARMA2, ui::Attr::kVisible)};
         plots = ui::graph_plot_count(p, ORB41_TOMA_GRAPH);
         orbtest::ui::click(p, ORB41_TOMA_SALIR);
       });
  EXPECT_EQ(open("", "", 2), 0);
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(lamps, (std::vector<int> {0, 0}));
  EXPECT_EQ(plots, 3);
  EXPECT_TRUE(ui::popup_stack().empty());
}

}  // namespace
