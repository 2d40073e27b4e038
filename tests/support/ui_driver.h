// Drives the user interface in tests as a person would: real mouse and key
// events on the controls' widgets, picks from rings and menus, answers to
// popups. Linked into tests and into tools that drive a program the same
// way (tools/orb41_screenshots.cpp).
//
// Screens of the programs run their own loops (a popup waits for its button,
// a polling screen waits for ticks). A test therefore queues what the person
// will do with post() / post_after() before it calls the screen, and the
// steps run from inside that screen's loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace orbtest::ui {

// Operating controls. Each returns false when the control cannot be
// operated (stale handle, hidden or dimmed control, wrong kind).
bool click(int panel, int control);  // press and release the left button
bool double_click(int panel, int control);
bool press(int panel, int control);  // left button press only
// Commits the control as a person would: clicks a button, check box or
// switch; presses Enter in a numeric or string field.
bool commit(int panel, int control);
// Selects all text of a numeric or string field, types `text` and presses
// Enter.
bool type(int panel, int control, const std::string& text);
// Opens a ring (a left click on it) and picks the item at `index`, as a
// mouse user does; the control's callback sees the click, then the commit.
bool pick_ring_item(int panel, int control, int index);
bool pick_menu_item(int menu_bar, int item);
// The close box of a panel's window.
bool close_window(int panel);
// A click on the control handed in as the window system hands one in: to
// its window, at the control's place. False when the control cannot be
// operated.
bool window_system_click(int panel, int control);
// A key on the focused widget of the topmost popup or panel, e.g. "Return",
// "Escape", "Tab".
bool key(const std::string& key_name);

// Answers to popups (message, confirmation, generic, prompt and the
// programs' own modal panels are all popups). The next popup that opens is
// answered with button `button` (1..3) after `text` is typed into its input
// field (when it has one). Answers are used in the order they were queued.
void answer_next_popup(int button, const std::string& text = {});
// Answers still waiting for their popup.
int pending_answers();

// Reading what a panel shows.
std::string text_of(int panel, int control);  // the value as text
std::string label_of(int panel, int control);
bool visible(int panel, int control);
bool dimmed(int panel, int control);
std::vector<int> visible_panels();  // top-level panels shown
std::vector<int> popups();          // installed popups, bottom first
// The first control of `panel` whose label (a button's caption) is `label`;
// 0 when there is none.
int find_control(int panel, const std::string& label);
// The panel's controls in the order they were made.
std::vector<int> controls_of(int panel);
// Texts of a popup: its title and every text message on it.
std::string popup_title(int panel);
std::string popup_message(int panel);
// Saves the panel's window as a PNG file.
bool save_png(int panel, const std::string& path);
// The widget of a control and the window a panel shows in; nullptr when
// there is none.
QWidget* widget_of(int panel, int control);
QWidget* window_of(int panel);

// Steps queued for later: post() runs `step` the next time events are
// processed; post_after() after `seconds` of real time. A step due while the
// program is in a delay that takes no input waits for the delay's end.
void post(std::function<void()> step);
void post_after(double seconds, std::function<void()> step);
// Runs `step` while the program next blocks in a wait (a meter
// transaction), where input is kept for later and no handler runs.
void during_next_wait(std::function<void()> step);
// Processes events until `done` holds or `timeout_s` of real time passes;
// returns whether it held.
bool run_until(const std::function<bool()>& done, double timeout_s = 5.0);

}  // namespace orbtest::ui
