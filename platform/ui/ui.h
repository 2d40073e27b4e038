// The user-interface run time: panels and controls by int handle, callbacks
// (panel, control, event, data and two event values), popups, event loops,
// timers and the cursor, over Qt Widgets. Everything runs on the one
// user-interface thread.
//
// Handles: a panel handle is > 0 and never reused; controls are numbered
// within their panel (by new_ctrl, or by the panel file). A handle is invalid
// as soon as its panel is discarded, also from inside one of the panel's own
// callbacks; every call with an invalid handle returns a negative code and
// does nothing. Failures are negative codes (Error); nothing is thrown.
//
// Geometry is in pixels: top and left from the parent's top-left corner,
// sizes as height and width. Colours are 0xRRGGBB. Texts are UTF-8; numbers
// are shown and read in the C locale.
#pragma once

#include <climits>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ui {

enum Error : int {
  kOk = 0,
  kInvalidPanel = -1,
  kInvalidControl = -2,
  kInvalidAttribute = -3,  // the attribute does not apply to this panel or control
  kInvalidValue = -4,      // e.g. a ring value that no item holds
  kInvalidIndex = -5,
  kNotInitialised = -6,
  kFileError = -7,  // a panel file or image that cannot be read
  kPanelNotFound = -8,
  kHandlerNotFound = -9,
  kInvalidMenu = -10,
  kNoLoopRunning = -11,
  kNotAPopup = -12,
  kPrintFailed = -13,
  kEmpty = -14,  // e.g. the value of a ring without items
};
std::string error_text(int code);
// Details of the last failure (file names, handler names ...).
std::string last_error_detail();

// --- Start-up ------------------------------------------------------------
// Creates the application object when there is none and sets the number
// format to the C locale. Returns 0, or kNotInitialised when no display can
// be opened.
int init(int& argc, char** argv);
bool initialised();
// Discards every panel and ends the application object that init() made;
// a program calls it before it returns from main.
void shutdown();
// Qt's own texts (the entry fields' context menus, its standard dialogs) in
// `language`, a language code with or without a country ("es", "pt_PT"):
// Qt's catalogue qtbase_<language>.qm from Qt's translations folder, else
// one for the same language in another country ("pt" finds pt_BR). It
// replaces the catalogue loaded before; "en" loads none, as Qt's texts are
// English. kFileError when there is no catalogue for the language (Qt's
// texts then stay English), kNotInitialised before init().
int load_qt_translations(std::string_view language);

// --- Events and callbacks --------------------------------------------------
enum Event : int {
  kCommit = 1,  // the user committed a value or pressed a button
  kValueChanged = 2,
  kLeftClick = 3,  // mouse press, before the control's value changes
  kLeftDoubleClick = 4,
  kRightClick = 5,
  kGotFocus = 6,
  kLostFocus = 7,
  kTimerTick = 8,
  kClose = 9,     // the window's close box (panel callbacks)
  kDiscard = 10,  // the panel is being discarded (panel callbacks)
  kKeyPress = 11,
};

using CtrlCallback = int (*)(int panel, int control, int event, void* data, int event_data1, int event_data2);
using PanelCallback = int (*)(int panel, int event, void* data, int event_data1, int event_data2);
using MenuCallback = void (*)(int menu_bar, int item, void* data, int panel);

// --- Attributes ------------------------------------------------------------
enum class Attr {
  // panels
  kTitle,                  // string
  kBackColor,              // colour (panels and controls)
  kCanMinimize,            // 0/1
  kCanMaximize,            // 0/1
  kCloseItemVisible,       // 0/1: the window's close box
  kCloseCtrl,              // control whose commit the close box raises (0 = none)
  kActiveCtrl,             // control with the keyboard focus
  kScaleContentsOnResize,  // 0/1: a new size scales the controls along
  kMonitorWidth,           // read only: size of the monitor that holds the panel
  kMonitorHeight,
  // panels and controls
  kConstantName,  // string
  kVisible,       // 0/1 (panels: read only; use display/hide)
  kTop,
  kLeft,
  kWidth,
  kHeight,
  // controls
  kDimmed,        // 0/1
  kLabelText,     // string
  kLabelVisible,  // 0/1
  kLabelTop,
  kLabelLeft,
  kLabelWidth,  // a caption's own width, 0 (the default) to size it to its text; a
                // caption wider than its own is drawn smaller, then cut with "…"
  kCtrlMode,    // CtrlMode
  kDataType,    // DataType (numerics)
  kMinValue,    // numerics and slides
  kMaxValue,
  kIncrement,
  kPrecision,  // decimals of float and double numerics
  kTextColor,
  kTextBgColor,
  kFrameColor,
  kTextFont,        // string: kDialogFont, kDefaultFont or a family name
  kTextPointSize,   // the text height in screen pixels
  kTextBold,        // 0/1
  kTextJustify,     // Justify
  kSizeToText,      // 0/1 (text messages)
  kMaxEntryLength,  // strings and numerics: characters the user may type
  kPasswordMode,    // 0/1: typed characters show as '*'
  kShortcutKey,     // string, e.g. "Esc", "F10", "Ctrl+S"
  kOnColor,         // LEDs and switches
  kOffColor,
  kOnText,  // binary switches
  kOffText,
  kFillColor,              // slides
  kDigitalDisplayVisible,  // slides: 0/1
  kDigDispTop,
  kDigDispLeft,
  kDigDispWidth,
  kDigDispHeight,
  kInterval,  // timers: seconds (double)
  kEnabled,   // timers: 0/1
  // graphs
  kXName,
  kYName,
  kPlotBgColor,
  kGridColor,
  kXAutoscale,    // 0/1
  kYAutoscale,    // 0/1
  kRefreshGraph,  // 0/1: redraw after every plot change
};

enum class CtrlKind {
  kNumeric,
  kString,
  kTextMsg,
  kCommandButton,
  kLed,
  kRing,
  kListBox,
  kCheckBox,
  kBinarySwitch,
  kSlide,  // vertical bar
  kPicture,
  kDecoration,
  kTable,
  kTextBox,
  kTimer,
  kGraph,
};

enum CtrlMode : int { kNormal = 0, kIndicator = 1, kHot = 2 };
enum DataType : int { kChar = 0, kUChar, kShort, kUShort, kInt, kUInt, kFloat, kDouble, kString_ };
enum Justify : int { kLeftJustified = 0, kCentreJustified = 1, kRightJustified = 2 };

inline constexpr const char* kDialogFont = "<dialog>";
inline constexpr const char* kDefaultFont = "<default>";
// Position value that centres a panel.
inline constexpr int kAutoCentre = INT_MIN;

// Limits, far beyond any real layout. Qt paints a widget's children by
// recursing once per visible child: an 8 MiB stack overflows near 29,000 of
// them, and a control has up to three (itself, its label, a slide's readout).
inline constexpr int kMaxControls = 2000;  // controls of one panel
inline constexpr int kMaxTableRows = 10000;
inline constexpr int kMaxTableColumns = 1000;
inline constexpr int kMaxTableCells = 1000000;  // rows x columns of one table

// --- Panels --------------------------------------------------------------
// A panel built in code: top level (parent 0) or inside `parent`.
int new_panel(int parent, std::string_view title, int top, int left, int height, int width);
// Panel `panel_number` of a panel file, top level (parent 0) or inside
// `parent`; its handlers are bound by name (see panel_file.h).
int load_panel(int parent, const std::string& file, int panel_number);
int display_panel(int panel);
int hide_panel(int panel);
// Discards the panel, its child panels, controls and timers. Its panel
// callback gets kDiscard first. Safe from inside the panel's own callbacks.
int discard_panel(int panel);
bool panel_exists(int panel);
int centre_panel(int panel);
int install_panel_callback(int panel, PanelCallback callback, void* data);

// Modal popups: the call returns at once; input then goes only to the
// topmost popup (and what it opens) until it is removed. remove_popup(0)
// removes the topmost one. A discarded popup leaves the stack.
int install_popup(int panel);
int remove_popup(int panel);
std::vector<int> popup_stack();  // bottom first

int set_panel_attr(int panel, Attr attr, int value);
int set_panel_attr(int panel, Attr attr, std::string_view value);
int get_panel_attr(int panel, Attr attr, int& value);
int get_panel_attr(int panel, Attr attr, std::string& value);

// --- Controls --------------------------------------------------------------
// Returns the new control's number (> 0); a panel holds at most
// kMaxControls.
int new_ctrl(int panel, CtrlKind kind, std::string_view label, int top, int left);
int discard_ctrl(int panel, int control);
bool ctrl_exists(int panel, int control);
int install_ctrl_callback(int panel, int control, CtrlCallback callback, void* data);
// Calls the control's callback as an event would (tests and programs that
// run a handler themselves).
int call_ctrl_callback(int panel, int control, int event, int event_data1 = 0, int event_data2 = 0);

int set_ctrl_val(int panel, int control, int value);
int set_ctrl_val(int panel, int control, unsigned value);
int set_ctrl_val(int panel, int control, double value);
int set_ctrl_val(int panel, int control, std::string_view value);
inline int set_ctrl_val(int panel, int control, const char* value) {
  return set_ctrl_val(panel, control, std::string_view(value));
}
// A numeric shows no value (an empty field) until the next value is set: a
// reading that has not been made yet shows as nothing, not as 0. A slide
// stands empty and its digital readout shows nothing. The value as read
// stays what it was.
int clear_ctrl_val(int panel, int control);
// A value of another type is converted; a ring or list without items gives
// kEmpty and leaves `value` untouched.
int get_ctrl_val(int panel, int control, int& value);
int get_ctrl_val(int panel, int control, unsigned& value);
int get_ctrl_val(int panel, int control, double& value);
int get_ctrl_val(int panel, int control, float& value);
int get_ctrl_val(int panel, int control, std::string& value);

int set_attr(int panel, int control, Attr attr, int value);
int set_attr(int panel, int control, Attr attr, double value);
int set_attr(int panel, int control, Attr attr, std::string_view value);
inline int set_attr(int panel, int control, Attr attr, const char* value) {
  return set_attr(panel, control, attr, std::string_view(value));
}
int get_attr(int panel, int control, Attr attr, int& value);
int get_attr(int panel, int control, Attr attr, double& value);
int get_attr(int panel, int control, Attr attr, std::string& value);
int set_active_ctrl(int panel, int control);

// Rings and list boxes. An index of -1 appends. Values are ints, doubles or
// texts, as given.
int insert_list_item(int panel, int control, int index, std::string_view label, int value);
int insert_list_item(int panel, int control, int index, std::string_view label, double value);
int insert_list_item(int panel, int control, int index, std::string_view label, std::string_view value);
int replace_list_item(int panel, int control, int index, std::string_view label, int value);
int delete_list_item(int panel, int control, int index, int count);
int clear_list(int panel, int control);
int get_num_list_items(int panel, int control, int& count);
int get_ctrl_index(int panel, int control, int& index);  // -1 when nothing is selected
int set_ctrl_index(int panel, int control, int index);
int get_label_from_index(int panel, int control, int index, std::string& label);
int get_value_from_index(int panel, int control, int index, int& value);
int get_index_from_value(int panel, int control, int value, int& index);

// Pictures.
int display_image_file(int panel, int control, const std::string& file);

// Tables. Rows and columns go in at once; more than kMaxTableRows,
// kMaxTableColumns or kMaxTableCells is kInvalidValue and inserts none.
int insert_table_rows(int panel, int control, int index, int count);
int insert_table_columns(int panel, int control, int index, int count);
int delete_table_rows(int panel, int control, int index, int count);  // count -1: to the end
int delete_table_columns(int panel, int control, int index, int count);
int set_table_cell(int panel, int control, int row, int column, std::string_view text);
int get_table_cell(int panel, int control, int row, int column, std::string& text);

// Timers: a timer control ticks every kInterval seconds while kEnabled,
// running its callback with kTimerTick whenever events are processed; a tick
// never re-enters a callback of the same timer that is still running.
int reset_timer(int panel, int control);  // the next tick one full interval from now

// --- Event loops ---------------------------------------------------------
// Runs a loop until quit_user_interface(); loops nest, and a quit ends the
// innermost one, whose run returns the value.
int run_user_interface();
int quit_user_interface(int value);
// Ends every running loop, the outermost too (the program ends); each run
// returns the value.
int quit_all_user_interface(int value);
// Processes pending events without waiting.
int process_system_events();
// Waits until at least one event has come, then processes what is pending.
// Polling loops wait here between ticks instead of spinning.
int wait_for_event();
// Waits `seconds` on the clock like a plain delay, running no handler and
// taking no user input, but letting the windows paint (a splash panel shows
// while the program waits).
int delay_while_painting(double seconds);
// The next commit of any control, with its panel and control; callbacks run
// meanwhile. With wait false it returns 0 when no commit is pending, else
// kCommit.
int get_user_event(bool wait, int* panel, int* control);

// --- Cursor --------------------------------------------------------------
enum Cursor : int { kCursorDefault = 0, kCursorBusy = 1 };
int set_mouse_cursor(int cursor);
int mouse_cursor();

// --- Screen ----------------------------------------------------------------
// The resolution percentage of the platform settings (0 when unset).
int resolution_percent();
int screen_size(int& width, int& height);
// Adapts a panel designed on a screen of design_width x design_height to the
// monitor that holds it, by the resolution percentage p (-1 counts as 0):
// when p is not 0, its width becomes width x (1 + (monitor width /
// design_width - 1) x p / 100), and likewise its height, truncated to whole
// pixels; `with_position` scales top and left the same way and
// `with_contents` scales the controls along. In every case the panel is then
// centred.
int scale_for_resolution(int panel, int design_width, int design_height, bool with_position, bool with_contents);

// --- Popups (our own dialogs) ----------------------------------------------
// The widest a message's lines run before they wrap: wider lines are hard to
// read.
inline constexpr int kMaxMessageWidth = 600;
// Makes the text message `control` of a message window fit the screen that
// holds `panel`, the window adding `extra_width` and `extra_height` of its
// own around the text (margins, buttons; its frame is allowed for here): the
// text's lines wrap at the width left, at most kMaxMessageWidth, at word
// boundaries and inside a word too long for a line (a path); lines the
// height left cannot hold are left out, the last shown ending in "…". The
// message then sizes to the wrapped text. The popups below do this
// themselves.
int fit_message_to_screen(int panel, int control, int extra_width, int extra_height);
int message_popup(std::string_view title, std::string_view message);
// 1 for yes, 0 for no.
int confirm_popup(std::string_view title, std::string_view message);
// Up to three buttons (empty texts leave them out) and, when `response` is
// given, an input field of `max_length` characters. `active` is the button
// with the focus when the popup opens (1..3), or kFocusInput. Enter chooses
// `enter_button` and Escape `escape_button` wherever the focus is (0 = the
// key does nothing). Returns the number of the button pressed.
inline constexpr int kFocusInput = 0;
int generic_message_popup(std::string_view title, std::string_view message, std::string_view button1,
                          std::string_view button2, std::string_view button3, std::string* response, int max_length,
                          int active, int enter_button, int escape_button);
// "OK" and "Cancel": 0 for OK with the text in `response`, kInvalidValue
// (negative) for Cancel.
int prompt_popup(std::string_view title, std::string_view message, std::string& response, int max_length);

}  // namespace plat::ui
