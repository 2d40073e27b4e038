// What the parts of the user-interface run time share: the records behind
// panel and control handles, and the dispatch of events to callbacks. Not for
// programs.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

class QMenuBar;

namespace plat::ui::detail {

// Limits of panel files (docs/panel-files.md), beside those of panels and
// tables (ui.h). A file past one fails to load.
inline constexpr std::int64_t kMaxPanelFileBytes = 4 << 20;
inline constexpr std::int64_t kMaxPictureFileBytes = 32 << 20;  // a picture's or an icon's file
inline constexpr int kMaxFilePanels = 500;                      // panels of a file, and as many menu bars
inline constexpr int kMaxListItems = 10000;                     // items of a ring or list box
inline constexpr int kMaxMenuEntries = 1000;                    // menus, items and separators of a menu bar
inline constexpr int kMaxMenuDepth = 8;                         // menus in menus; a menu bar's own menus are 1
inline constexpr int kMaxPixelSize = 8192;                      // widths and heights
inline constexpr int kMaxPixelPosition = 16384;                 // tops and lefts, either way from 0
inline constexpr int kMaxTextPixels = 512;                      // text heights

// The window (or child area) of a panel. Controls live in client(), at
// absolute positions; a menu bar, when there is one, sits above it.
class PanelWidget : public QWidget {
 public:
  PanelWidget(int handle, QWidget* parent);
  int handle() const { return handle_; }
  QWidget* client() const { return client_; }
  void set_client_size(int width, int height);
  void set_menu_bar(QMenuBar* bar);
  QMenuBar* menu_bar() const { return menu_bar_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  int handle_;
  QWidget* client_;
  QMenuBar* menu_bar_ = nullptr;
};

struct Control {
  int panel = 0;
  int number = 0;
  CtrlKind kind = CtrlKind::kNumeric;
  QPointer<QWidget> widget;   // none for timers
  QPointer<QLabel> label;     // the caption, when the kind has one apart
  QPointer<QWidget> digital;  // a slide's digital readout
  std::string label_text;
  std::string constant_name;
  CtrlCallback callback = nullptr;
  void* callback_data = nullptr;

  CtrlMode mode = kNormal;
  DataType data_type = kDouble;
  double min = 0.0;
  double max = 0.0;
  bool has_range = false;
  double increment = 1.0;
  int precision = 2;
  double number_value = 0.0;  // numerics, slides, LEDs, switches, check boxes
  bool no_value = false;      // a numeric or slide shows nothing until a value is set
  int label_width = 0;        // the caption's own width; 0: sized to its text
  bool label_placed = false;  // the program has put the label somewhere itself
  bool label_hidden = false;  // the program has hidden the label

  int text_color = -1;
  int back_color = -1;
  int frame_color = -1;
  int on_color = 0xFF0000;
  int off_color = 0x800000;
  int fill_color = 0x0000FF;
  std::string on_text = "On";
  std::string off_text = "Off";
  int justify = kLeftJustified;
  bool size_to_text = true;

  // Timers.
  double interval = 1.0;
  bool enabled = true;
  double next_due = 0.0;
  bool in_tick = false;

  // Extra state of a kind kept by its own module (graphs).
  std::shared_ptr<void> extra;
};

struct Panel {
  int handle = 0;
  int parent = 0;
  QPointer<PanelWidget> widget;
  std::map<int, std::unique_ptr<Control>> controls;
  int next_ctrl = 2;
  std::vector<int> children;
  PanelCallback callback = nullptr;
  void* callback_data = nullptr;
  int close_ctrl = 0;
  std::string title;
  std::string constant_name;
  bool scale_contents = false;
  int width = 0;
  int height = 0;
  int menu_bar = 0;
};

Panel* find_panel(int handle);
Control* find_ctrl(int panel, int control);
// Looks both up and sets the error for a stale handle.
Control* ctrl_or_error(int panel, int control, int& error);

// Creates a panel record and its widget (used by new_panel and the panel
// files).
int make_panel(int parent, std::string_view title, int top, int left, int height, int width);
// A panel's position: from the screen's corner for a top-level panel, from
// its parent's client area for a panel inside another.
void set_panel_position(int panel, int top, int left);
void panel_position(int panel, int& top, int& left);
// Creates a control with a given number (0 = the next free one).
int make_ctrl(int panel, int number, CtrlKind kind, std::string_view label, int top, int left);

// Runs a control's callback; records commits for get_user_event. Returns the
// callback's result (0 without a callback).
int dispatch_ctrl(int panel, int control, int event, int data1 = 0, int data2 = 0);
int dispatch_panel(int panel, int event, int data1 = 0, int data2 = 0);
// The user closed a panel's window with its close box.
void close_box(int panel);

// Timers were changed: re-plan the next tick.
void timers_changed();
// A delay that takes no user input and runs no handler is under way: input
// waits for its end (the test driver, which hands input in directly, holds
// its steps back meanwhile).
bool input_held();
// While popups are up, only the topmost one and the panels inside it take
// input: true for any other panel.
bool input_blocked(int panel);

// Applies colours, font and frame of a control to its widget.
void apply_style(Control& c);
// Places a control's caption from the control's geometry, unless placed.
void place_label(Control& c);
// Builds the widget of a control kind (controls.cpp, graph.cpp).
QWidget* create_widget(Control& c, QWidget* parent);
QWidget* create_graph(Control& c, QWidget* parent);
// Draws at once whatever a panel's graphs (and its children's) have queued,
// before the panel is painted for a printout or an image.
void redraw_graphs(int panel);
// While it lives, the graphs under `root` paint their axes, labels and
// curves afresh, as lines and text, instead of the image they keep: for
// paper, where a bitmap would print coarse.
std::unique_ptr<QObject> graphs_as_drawing(QWidget* root);
int graph_set_attr(Control& c, Attr attr, int value);
int graph_set_attr(Control& c, Attr attr, std::string_view value);
int graph_get_attr(Control& c, Attr attr, int& value);
int graph_get_attr(Control& c, Attr attr, std::string& value);

// Error with detail, for last_error_detail().
int fail(int code, const std::string& detail = {});

// The bytes of a file the user interface reads (a panel file, a picture, an
// icon): a regular file of at most `max_bytes`. Anything else (a FIFO, a
// directory, a device) is refused at once, never waited on; false with
// `why` set.
bool read_ui_file(const std::string& path, std::int64_t max_bytes, QByteArray& bytes, std::string& why);

QString qs(std::string_view s);
std::string ss(const QString& s);
QColor colour(int rgb);

// Called when a popup is about to be shown (the test driver answers popups
// through this); null unless a driver is linked.
extern std::function<void(int panel)> g_popup_shown_hook;

// One of the run time's own dialogs while it waits for its answer
// (popups.cpp); the test driver answers dialogs through it.
struct DialogInfo {
  bool open = false;              // false: the panel is no waiting dialog
  std::array<int, 3> buttons {};  // controls of buttons 1..3, 0 where left out
  int input = 0;                  // the input field, 0 when there is none
  int message = 0;                // the text message
};
DialogInfo dialog_info(int panel);

// Menu bars (menu.cpp), built by the panel files: a bar starts empty and
// apart from its panel; menus and items are added by number (`menu` 0 is
// the bar itself) and the finished bar replaces the one the panel had.
int make_menu_bar(int panel);
int make_menu(int menu_bar, int menu, int number, std::string_view name);
int make_menu_item(int menu_bar, int menu, int number, std::string_view name);
int make_menu_separator(int menu_bar, int menu);
int attach_menu_bar(int menu_bar);
// Drops the menu bars of panels that are gone (discard_panel calls it).
void forget_menu_bars();

}  // namespace plat::ui::detail
