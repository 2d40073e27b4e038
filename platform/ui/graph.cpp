// Graphs over QCustomPlot.
#include "platform/ui/graph.h"

#include <qcustomplot.h>

#include <cmath>
#include <map>
#include <vector>

#include "platform/ui/internal.h"

namespace plat::ui {

namespace detail {

namespace {

// Per-graph state, kept in the control's extra slot. Handles come from next, which starts at 1 and
// only grows, so a deleted plot's handle is never handed out again. Curves are held through
// QPointer, so one the plot has already dropped reads as null. plot_bg and grid keep the last
// colours set, so they can be read back.
struct GraphState {
  QPointer<QCustomPlot> plot;
  bool auto_refresh = true;
  bool x_autoscale = true;
  bool y_autoscale = true;
  int next = 1;
  std::map<int, QPointer<QCPGraph>> plots;
  std::string x_name;
  std::string y_name;
  int plot_bg = 0xFFFFFF;
  int grid = 0xC8C8C8;
};

// Unchecked cast; graph_or_error checks the control's kind before relying on it.
GraphState* state_of(Control& c) { return static_cast<GraphState*>(c.extra.get()); }

GraphState* graph_or_error(int panel, int control, int& err) {
  // A stale handle sets err here; callers return err as their result.
  Control* c = ctrl_or_error(panel, control, err);
  if (c == nullptr) return nullptr;
  if (c->kind != CtrlKind::kGraph || state_of(*c) == nullptr) {
    err = fail(kInvalidAttribute, "not a graph");
    return nullptr;
  }
  return state_of(*c);
}

// Share of the values' span left free above and below them on an
// autoscaled Y axis.
constexpr double kYMargin = 0.1;

// Fits the Y axis to the plots with a margin, so that no curve lies on the
// plot's edge, where the axis line hides it; a flat curve sits in the
// middle, a tenth of its value (or 1 for zero) from either edge.
void autoscale_y(QCustomPlot& plot) {
  // Merges the value ranges of every curve that has data. Empty curves report found false and are
  // skipped.
  bool any = false;
  QCPRange values;
  for (int i = 0; i < plot.graphCount(); ++i) {
    bool found = false;
    const QCPRange r = plot.graph(i)->getValueRange(found);
    if (!found) continue;
    if (any) {
      values.expand(r);
    } else {
      values = r;
    }
    any = true;
  }
  // With no data at all, the axis keeps whatever range it had.
  if (!any) return;
  const double span = values.size();
  // Values 2..6 give span 4 and margin 0.4, so the axis runs 1.6..6.4. A flat 5 gives 4.5..5.5,
  // and a flat 0 gives -1..1.
  const double margin = span > 0.0 ? span * kYMargin : (values.lower != 0.0 ? std::abs(values.lower) * kYMargin : 1.0);
  const QCPRange fitted(values.lower - margin, values.upper + margin);
  // QCPRange refuses ranges it cannot draw; QCustomPlot's own rescale then fits without a margin.
  if (QCPRange::validRange(fitted)) {
    plot.yAxis->setRange(fitted);
  } else {
    plot.yAxis->rescale();
  }
}

// The plots changed in one pass are drawn together, once the program waits
// (a printout draws them first).
void redraw(GraphState& g) {
  if (!g.plot) return;
  if (g.x_autoscale) g.plot->xAxis->rescale();
  if (g.y_autoscale) autoscale_y(*g.plot);
  // A queued replot happens once per event-loop pass, however many changes asked for it.
  g.plot->replot(QCustomPlot::rpQueuedReplot);
}

void changed(GraphState& g) {
  // With automatic refresh off, changes wait for refresh_graph, which calls redraw directly.
  if (g.auto_refresh) redraw(g);
}

template <typename T>
int plot_values(int panel, int control, double first_x, const T* values, int n, int colour_rgb) {
  int err = kOk;
  GraphState* g = graph_or_error(panel, control, err);
  if (g == nullptr) return err;
  // A null array is refused even when n is 0. n == 0 still adds an empty curve and returns a
  // handle.
  if (values == nullptr || n < 0) return fail(kInvalidValue);
  QVector<double> x(n);
  QVector<double> y(n);
  for (int i = 0; i < n; ++i) {
    // With first_x 10 and n 3, x is 10, 11, 12. It always increases, which is why setData is told
    // the keys are already sorted.
    x[i] = first_x + i;
    y[i] = static_cast<double>(values[i]);
  }
  QCPGraph* curve = g->plot->addGraph();
  curve->setPen(QPen(colour(colour_rgb), 1.0, Qt::SolidLine));
  curve->setLineStyle(QCPGraph::lsLine);
  curve->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
  curve->setData(x, y, true);
  const int handle = g->next++;
  g->plots[handle] = curve;
  changed(*g);
  return handle;
}

// On screen a graph paints the image it keeps; on paper it draws its axes,
// labels and curves afresh, as lines and text.
class GraphsAsDrawing : public QObject {
 public:
  // Only plots that exist under root now are covered; a graph created later paints normally.
  explicit GraphsAsDrawing(QWidget* root) {
    for (QCustomPlot* plot : root->findChildren<QCustomPlot*>()) plot->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every other event goes on to the plot unchanged.
    if (event->type() != QEvent::Paint) return false;
    auto* plot = qobject_cast<QCustomPlot*>(watched);
    if (plot == nullptr) return false;
    QCPPainter painter(plot);
    painter.setMode(QCPPainter::pmVectorized);
    // The later setMode call adds its flag without clearing pmVectorized.
    painter.setMode(QCPPainter::pmNonCosmetic);  // a grid line of width 0 would print one printer dot wide
    plot->toPainter(&painter);
    // Returning true swallows the paint, so the plot's own bitmap paint never runs.
    return true;
  }
};

}  // namespace

std::unique_ptr<QObject> graphs_as_drawing(QWidget* root) { return std::make_unique<GraphsAsDrawing>(root); }

void redraw_graphs(int panel) {
  Panel* p = find_panel(panel);
  if (p == nullptr) return;
  for (auto& [n, c] : p->controls) {
    if (c->kind != CtrlKind::kGraph) continue;
    // Replots at once rather than queued, so a printout sees current curves. It does not rescale
    // the axes and ignores auto_refresh.
    if (GraphState* g = state_of(*c); g != nullptr && g->plot) g->plot->replot();
  }
  // Recurses so panels nested inside this one are redrawn too.
  for (int child : p->children) redraw_graphs(child);
}

QWidget* create_graph(Control& c, QWidget* parent) {
  // The shared_ptr<void> in extra keeps GraphState's deleter. The widget is owned by its Qt
  // parent, so GraphState only watches it through QPointer.
  auto state = std::make_shared<GraphState>();
  auto* plot = new QCustomPlot(parent);
  plot->setBackground(QBrush(Qt::white));
  plot->axisRect()->setBackground(QBrush(Qt::white));
  state->plot = plot;
  c.extra = state;
  return plot;
}

int graph_set_attr(Control& c, Attr attr, int value) {
  GraphState* g = state_of(c);
  if (g == nullptr || !g->plot) return fail(kInvalidAttribute);
  switch (attr) {
    case Attr::kRefreshGraph:
      // Each flag change goes through changed, so turning autoscale on re-fits at once when
      // refresh is automatic.
      g->auto_refresh = value != 0;
      changed(*g);
      return kOk;
    case Attr::kXAutoscale:
      g->x_autoscale = value != 0;
      changed(*g);
      return kOk;
    case Attr::kYAutoscale:
      g->y_autoscale = value != 0;
      changed(*g);
      return kOk;
    case Attr::kPlotBgColor:
      g->plot_bg = value;
      g->plot->axisRect()->setBackground(QBrush(colour(value)));
      changed(*g);
      return kOk;
    case Attr::kGridColor:
      g->grid = value;
      // Width 0 is a cosmetic one-pixel line on screen; on paper GraphsAsDrawing forces
      // non-cosmetic drawing.
      g->plot->xAxis->grid()->setPen(QPen(colour(value), 0, Qt::DotLine));
      g->plot->yAxis->grid()->setPen(QPen(colour(value), 0, Qt::DotLine));
      changed(*g);
      return kOk;
    default: return fail(kInvalidAttribute);
  }
}

int graph_set_attr(Control& c, Attr attr, std::string_view value) {
  GraphState* g = state_of(c);
  if (g == nullptr || !g->plot) return fail(kInvalidAttribute);
  if (attr == Attr::kXName) {
    g->x_name = std::string(value);
    g->plot->xAxis->setLabel(qs(value));
  } else if (attr == Attr::kYName) {
    g->y_name = std::string(value);
    g->plot->yAxis->setLabel(qs(value));
  } else {
    return fail(kInvalidAttribute);
  }
  // An axis name shows at once, without drawing changed plots.
  g->plot->replot(QCustomPlot::rpQueuedReplot);
  return kOk;
}

int graph_get_attr(Control& c, Attr attr, int& value) {
  GraphState* g = state_of(c);
  if (g == nullptr || !g->plot) return fail(kInvalidAttribute);
  switch (attr) {
    case Attr::kRefreshGraph: value = g->auto_refresh ? 1 : 0; return kOk;
    case Attr::kXAutoscale: value = g->x_autoscale ? 1 : 0; return kOk;
    case Attr::kYAutoscale: value = g->y_autoscale ? 1 : 0; return kOk;
    case Attr::kPlotBgColor: value = g->plot_bg; return kOk;
    case Attr::kGridColor: value = g->grid; return kOk;
    default: return fail(kInvalidAttribute);
  }
}

int graph_get_attr(Control& c, Attr attr, std::string& value) {
  GraphState* g = state_of(c);
  // Unlike the other accessors, the names are answered from the stored copies even after the
  // widget is gone.
  if (g == nullptr) return fail(kInvalidAttribute);
  if (attr == Attr::kXName)
    value = g->x_name;
  else if (attr == Attr::kYName)
    value = g->y_name;
  else
    return fail(kInvalidAttribute);
  return kOk;
}

}  // namespace detail

using namespace detail;

int plot_y(int panel, int control, const float* values, int n, int colour) {
  // X runs from 0, so the first value sits at x 0.
  return plot_values(panel, control, 0.0, values, n, colour);
}

int plot_y(int panel, int control, const double* values, int n, int colour) {
  return plot_values(panel, control, 0.0, values, n, colour);
}

int plot_y_from(int panel, int control, double first_x, const float* values, int n, int colour) {
  return plot_values(panel, control, first_x, values, n, colour);
}

int set_x_range(int panel, int control, double min, double max) {
  int err = kOk;
  GraphState* g = graph_or_error(panel, control, err);
  if (g == nullptr) return err;
  // NaN, infinity and min >= max are all refused; for example, 5..5 fails.
  if (!std::isfinite(min) || !std::isfinite(max) || !(min < max)) return fail(kInvalidValue, "an empty X range");
  // The fixed range lasts until kXAutoscale is set back to 1.
  g->x_autoscale = false;
  g->plot->xAxis->setRange(min, max);
  changed(*g);
  return kOk;
}

int delete_graph_plot(int panel, int control, int plot) {
  int err = kOk;
  GraphState* g = graph_or_error(panel, control, err);
  if (g == nullptr) return err;
  if (plot == -1) {
    // removeGraph deletes each curve; a curve already gone reads null and is skipped.
    for (auto& [h, curve] : g->plots) {
      if (curve) g->plot->removeGraph(curve);
    }
    g->plots.clear();
  } else {
    const auto it = g->plots.find(plot);
    // An unknown or already deleted handle fails without changing anything.
    if (it == g->plots.end()) return fail(kInvalidValue, "no such plot");
    if (it->second) g->plot->removeGraph(it->second);
    g->plots.erase(it);
  }
  changed(*g);
  return kOk;
}

int refresh_graph(int panel, int control) {
  int err = kOk;
  GraphState* g = graph_or_error(panel, control, err);
  if (g == nullptr) return err;
  redraw(*g);
  return kOk;
}

int graph_plot_count(int panel, int control) {
  int err = kOk;
  GraphState* g = graph_or_error(panel, control, err);
  if (g == nullptr) return err;
  // Counts handles, including curves not yet drawn while refresh is off.
  return static_cast<int>(g->plots.size());
}

}  // namespace plat::ui
