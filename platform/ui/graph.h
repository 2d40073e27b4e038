// Graph controls: curves of values against their index.
#pragma once

namespace plat::ui {

// Plots `n` values against their index 0..n-1 as a thin solid line without
// point markers in `colour`. Returns the plot's handle (> 0). With automatic
// redraw off (Attr::kRefreshGraph 0) nothing shows until refresh_graph().
// What changes in one pass is drawn once the program next waits for events,
// and before a printout or an image of the panel.
int plot_y(int panel, int control, const float* values, int n, int colour);
int plot_y(int panel, int control, const double* values, int n, int colour);
// As plot_y, against first_x, first_x + 1, ... instead of 0, 1, ...
int plot_y_from(int panel, int control, double first_x, const float* values, int n, int colour);
// Fixes the X axis to [min, max] whatever the plots hold (X autoscale off),
// so that a curve shorter than the axis keeps its place on it.
int set_x_range(int panel, int control, double min, double max);
// Deletes one plot, or every plot for -1.
int delete_graph_plot(int panel, int control, int plot);
int refresh_graph(int panel, int control);
// Number of plots the graph holds (drawn or not yet drawn).
int graph_plot_count(int panel, int control);

}  // namespace plat::ui
