// Panels, popups, event dispatch and where input goes (modality, clicks),
// loops and the cursor (the input filter, which keeps input made during a
// wait, and the timers have files of their own).
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/ui/core_state.h"
#include "platform/ui/input_filter.h"
#include "platform/ui/internal.h"

namespace plat::ui {

namespace detail {

std::function<void(int panel)> g_popup_shown_hook;

// Returns null for an unknown handle and for a panel whose widget has already been destroyed,
// because the record's widget pointer is tested before `data()` is taken.
QWidget* widget_of(int panel) {
  Panel* p = find_panel(panel);
  return p != nullptr && p->widget ? p->widget.data() : nullptr;
}

namespace {

// Declared ahead because the destructor of `Dispatching` schedules a flush, and `flush_graveyard`
// is defined after the class.
void post_flush();

// Keeps a panel's widgets alive while one of its callbacks runs.
class Dispatching {
 public:
  // Pushes the panel's window onto the dispatching stack for the length of one callback. A null
  // widget records nothing, and the destructor then does nothing.
  explicit Dispatching(QWidget* w) : w_(w) {
    if (w_ != nullptr) st().dispatching.push_back(w_);
  }
  // Removes only the most recent entry for this widget, searching from the back, so nested
  // dispatches to one panel each remove their own. For example, [A, B, A] becomes [A, B]. If a
  // discard queued widgets during the callback, a flush is scheduled so they can be deleted once
  // nothing holds them.
  ~Dispatching() {
    if (w_ == nullptr) return;
    auto& d = st().dispatching;
    const auto it = std::find(d.rbegin(), d.rend(), w_);
    // `std::next(it).base()` turns the reverse iterator into the forward iterator that points at
    // the same element.
    if (it != d.rend()) d.erase(std::next(it).base());
    if (!st().graveyard.empty()) post_flush();
  }
  Dispatching(const Dispatching&) = delete;
  Dispatching& operator=(const Dispatching&) = delete;

 private:
  // Used only for comparison and is never dereferenced; the widget is not owned here.
  QWidget* w_;
};

// Deletes each widget that `discard_panel` queued, unless it is still in use by a running
// callback; those stay queued for a later flush. Entries whose widget is already gone are dropped.
void flush_graveyard() {
  auto& s = st();
  // Cleared first so that `post_flush` can schedule a fresh flush after this one, for example for
  // widgets kept here because they were busy.
  s.flush_posted = false;
  std::vector<QPointer<QWidget>> keep;
  for (auto& w : s.graveyard) {
    if (!w) continue;
    // A widget counts as busy when it is itself dispatching or contains a dispatching window. This
    // keeps a discarded parent panel's window, which owns its children's windows, from being
    // deleted under a child's running callback.
    const bool busy = std::any_of(s.dispatching.begin(), s.dispatching.end(),
                                  [&](QWidget* d) { return d == w || w->isAncestorOf(d); });
    if (busy) {
      keep.push_back(w);
    } else {
      // Deleting the window also deletes every Qt child, including the windows of panels nested in
      // it.
      delete w.data();
    }
  }
  s.graveyard = std::move(keep);
}

// `flush_posted` keeps at most one flush pending at a time.
void post_flush() { post_once(st().flush_posted, flush_graveyard); }

}  // namespace

// --- PanelWidget -------------------------------------------------------------

PanelWidget::PanelWidget(int handle, QWidget* parent) : QWidget(parent), handle_(handle) {
  // Stacks an optional menu bar above the client area with no margins. `SetFixedSize` makes the
  // window's size follow the client's fixed size plus the bar, so the user cannot resize it.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  client_ = new QWidget(this);
  // Lets the client area paint its own palette background behind the controls.
  client_->setAutoFillBackground(true);
  layout->addWidget(client_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PanelWidget::set_client_size(int width, int height) {
  // Clamped to at least one pixel, so a panel made with width or height 0 still gets a 1×1 client
  // area.
  client_->setFixedSize(std::max(width, 1), std::max(height, 1));
  adjustSize();
}

// Replaces the bar shown above the client area; null only removes the current one. The old bar is
// taken out of the layout and hidden, not deleted. `adjustSize` then recomputes the window height
// with or without the bar.
void PanelWidget::set_menu_bar(QMenuBar* bar) {
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  if (menu_bar_ != nullptr) {
    layout->removeWidget(menu_bar_);
    menu_bar_->hide();
  }
  menu_bar_ = bar;
  if (bar != nullptr) {
    layout->insertWidget(0, bar);
    bar->show();
  }
  adjustSize();
}

// Ignoring the event keeps the window open; `close_box` reports the close to the program, which
// decides what happens.
void PanelWidget::closeEvent(QCloseEvent* event) {
  // The close box is an event for the program, never a close by itself.
  event->ignore();
  close_box(handle_);
}

// --- Records -----------------------------------------------------------------

Panel* find_panel(int handle) {
  // Panels are owned by `unique_ptr` in a map keyed by handle; the returned pointer stays valid
  // only until that entry is erased.
  auto& panels = st().panels;
  const auto it = panels.find(handle);
  return it == panels.end() ? nullptr : it->second.get();
}

// Null when either the panel or the control is unknown.
Control* find_ctrl(int panel, int control) {
  Panel* p = find_panel(panel);
  if (p == nullptr) return nullptr;
  const auto it = p->controls.find(control);
  return it == p->controls.end() ? nullptr : it->second.get();
}

// Tells a bad panel apart from a bad control. `error` is written only on failure, so the caller
// must set it beforehand.
Control* ctrl_or_error(int panel, int control, int& error) {
  if (find_panel(panel) == nullptr) {
    error = fail(kInvalidPanel);
    return nullptr;
  }
  Control* c = find_ctrl(panel, control);
  if (c == nullptr) error = fail(kInvalidControl);
  return c;
}

// Stores the text that `last_error_detail` returns and passes the code through, so callers can
// write `return fail(...)`. For example, `fail(kInvalidValue, "panel size")` stores "Invalid
// value: panel size".
int fail(int code, const std::string& detail) {
  st().last_detail = detail.empty() ? error_text(code) : error_text(code) + ": " + detail;
  return code;
}

// The explicit length lets a `string_view` without a terminator convert correctly.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string ss(const QString& s) { return s.toUtf8().toStdString(); }
// Reads 0xRRGGBB; for example, 0xFF8000 gives red 255, green 128, blue 0. Bits above the low 24
// are ignored.
QColor colour(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// A parent of 0 makes a top-level panel; otherwise the parent must exist and still have its
// window. The new panel starts hidden until `display_panel` or `install_popup` shows it.
int make_panel(int parent, std::string_view title, int top, int left, int height, int width) {
  if (!initialised()) return fail(kNotInitialised);
  if (height < 0 || width < 0) return fail(kInvalidValue, "panel size");
  Panel* parent_rec = nullptr;
  if (parent != 0) {
    parent_rec = find_panel(parent);
    if (parent_rec == nullptr || !parent_rec->widget) return fail(kInvalidPanel);
  }
  auto& s = st();
  // Handles come from a counter that only increases, so a discarded panel's handle is not handed
  // out again by this function.
  const int handle = s.next_panel++;
  auto p = std::make_unique<Panel>();
  p->handle = handle;
  p->parent = parent;
  p->title = std::string(title);
  p->width = width;
  p->height = height;
  // A panel inside another is a window of its own that belongs to its
  // parent's window: it keeps its title and close box, stays above its
  // parent and goes when the parent goes.
  auto* w = new PanelWidget(handle, parent_rec != nullptr ? parent_rec->widget.data() : nullptr);
  // Top-level panels get minimise and maximise buttons; nested panels, made as dialogs, have only
  // the close box.
  if (parent_rec == nullptr) {
    w->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                      Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  } else {
    w->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  }
  w->setWindowTitle(qs(title));
  w->set_client_size(width, height);
  w->hide();
  p->widget = w;
  s.panels.emplace(handle, std::move(p));
  if (parent_rec != nullptr) parent_rec->children.push_back(handle);
  // Coordinates are relative to the parent's client area (see `panel_origin`). An axis that is to
  // be centred is first placed at 0.
  set_panel_position(handle, top == kAutoCentre ? 0 : top, left == kAutoCentre ? 0 : left);
  if (top == kAutoCentre || left == kAutoCentre) {
    // Only the axis asked for is centred; the other keeps its coordinate.
    centre_panel(handle);
    int t = 0;
    int l = 0;
    panel_position(handle, t, l);
    set_panel_position(handle, top == kAutoCentre ? t : top, left == kAutoCentre ? l : left);
  }
  return handle;
}

// The screen position of the parent's client area's top-left corner. For a top-level panel, or one
// whose parent is gone, this is (0,0), so its position is in screen coordinates.
QPoint panel_origin(const Panel& p) {
  const Panel* parent = find_panel(p.parent);
  if (parent == nullptr || !parent->widget) return {};
  return parent->widget->client()->mapToGlobal(QPoint(0, 0));
}

void set_panel_position(int panel, int top, int left) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return;
  const QPoint at = panel_origin(*p) + QPoint(left, top);
  p->widget->setGeometry(QRect(at, p->widget->size()));
}

// The inverse of `set_panel_position`. For an unknown panel, or one without a window, `top` and
// `left` are left unchanged.
void panel_position(int panel, int& top, int& left) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return;
  const QPoint at = p->widget->geometry().topLeft() - panel_origin(*p);
  top = at.y();
  left = at.x();
}

// A commit is queued for `get_user_event` only while a caller waits in it, and is queued even when
// the control has no callback. Returns the callback's value, or 0 when there is none.
int dispatch_ctrl(int panel, int control, int event, int data1, int data2) {
  Control* c = find_ctrl(panel, control);
  if (c == nullptr) return 0;
  auto& s = st();
  if (event == kCommit && s.user_event_waiters > 0) s.user_events.push_back({panel, control});
  if (c->callback == nullptr) return 0;
  // While the callback runs, the guard keeps the panel's window and the windows containing it from
  // being deleted, even if the callback discards the panel.
  Dispatching guard(widget_of(panel));
  return c->callback(panel, control, event, c->callback_data, data1, data2);
}

int dispatch_panel(int panel, int event, int data1, int data2) {
  Panel* p = find_panel(panel);
  if (p == nullptr || p->callback == nullptr) return 0;
  Dispatching guard(widget_of(panel));
  return p->callback(panel, event, p->callback_data, data1, data2);
}

// Does nothing while a popup blocks the panel. The close control is read before the panel callback
// because that callback may discard the panel and free `p`. The control is then looked up again
// for the same reason.
void close_box(int panel) {
  Panel* p = find_panel(panel);
  if (p == nullptr || input_blocked(panel)) return;
  const int close_ctrl = p->close_ctrl;
  dispatch_panel(panel, kClose);
  if (close_ctrl != 0 && find_ctrl(panel, close_ctrl) != nullptr) dispatch_ctrl(panel, close_ctrl, kCommit);
}

void timers_changed() { arm_pump(); }

namespace {

// Removes the records of a panel and, recursively, its children, and takes them off the popup
// stack and their parent's child list. The children list is copied because each child's recursion
// erases itself from it. `p` is invalid after the final erase. The window is not touched here;
// `discard_panel` takes it beforehand.
void forget_panel(Panel& p) {
  // Children first; their records go, their widgets go with the parent's.
  const std::vector<int> children = p.children;
  for (int child : children) {
    if (Panel* c = find_panel(child)) forget_panel(*c);
  }
  auto& s = st();
  std::erase(s.popups, p.handle);
  if (Panel* parent = find_panel(p.parent)) std::erase(parent->children, p.handle);
  s.panels.erase(p.handle);
}

}  // namespace

bool input_held() { return st().timers_held; }

// A panel takes input when it, or any panel above it in the parent chain, is the topmost popup.
// For example, with popups [5, 9], panel 12 inside 9 is free and popup 5 is blocked. With no
// popups, or for panel 0, nothing is blocked.
bool input_blocked(int panel) {
  const auto& popups = st().popups;
  if (popups.empty() || panel == 0) return false;
  // The topmost popup and the panels inside it take input.
  for (int p = panel; p != 0;) {
    if (p == popups.back()) return false;
    const Panel* rec = find_panel(p);
    p = rec != nullptr ? rec->parent : 0;
  }
  return true;
}

namespace {

// Brings the topmost popup to the front, where a click below it is meant.
void raise_top_popup() {
  const auto& popups = st().popups;
  if (popups.empty()) return;
  if (QWidget* w = widget_of(popups.back())) {
    w = w->window();
    w->raise();
    w->activateWindow();
  }
}

// Walks up the QObject parents to the nearest panel window whose handle still has a record. A
// discarded panel's window waiting in the graveyard has none, so the walk goes on to its parent's.
int panel_of_widget(QObject* o) {
  for (; o != nullptr; o = o->parent()) {
    if (auto* pw = dynamic_cast<PanelWidget*>(o)) {
      if (find_panel(pw->handle()) != nullptr) return pw->handle();
    }
  }
  return 0;
}

// The control a widget belongs to, as (panel, control); (0, 0) for none.
std::pair<int, int> control_of_widget(QObject* o) {
  for (; o != nullptr; o = o->parent()) {
    const QVariant v = o->property("orb_ctrl");
    if (v.isValid()) {
      const int panel = o->property("orb_panel").toInt();
      const int ctrl = v.toInt();
      if (find_ctrl(panel, ctrl) != nullptr) return {panel, ctrl};
      return {0, 0};
    }
    // A window of its own (a ring's open list) is not the control.
    if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) break;
  }
  return {0, 0};
}

// The input filter's route for input outside a wait: while popups are up
// only the topmost takes input (a press elsewhere brings it to the front),
// and a press reaches the program before the control acts on it.
bool route_input(QObject* target, QEvent* event) {
  const QEvent::Type t = event->type();
  const int panel = panel_of_widget(target);
  if (panel != 0 && input_blocked(panel)) {
    if (t == QEvent::MouseButtonPress) raise_top_popup();
    event->ignore();
    return true;
  }
  // Only presses and double clicks become control events; everything else passes on untouched.
  if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick) return false;
  auto* me = static_cast<QMouseEvent*>(event);
  const auto [cp, cc] = control_of_widget(target);
  if (cp == 0) return false;
  Control* c = find_ctrl(cp, cc);
  if (c == nullptr || c->widget == nullptr || !c->widget->isEnabled()) return false;
  int ev = 0;
  // A left press gives kLeftClick, a left double click gives kLeftDoubleClick and a right press
  // gives kRightClick. A right double click and the other buttons give no event.
  if (me->button() == Qt::LeftButton) ev = t == QEvent::MouseButtonPress ? kLeftClick : kLeftDoubleClick;
  if (me->button() == Qt::RightButton && t == QEvent::MouseButtonPress) ev = kRightClick;
  if (ev == 0) return false;
  Panel* p = find_panel(cp);
  // The position is given in the panel's client coordinates and passed as data1 = y, data2 = x.
  const QPoint at = p != nullptr && p->widget
                        ? static_cast<QWidget*>(target)->mapTo(p->widget->client(), me->position().toPoint())
                        : QPoint();
  // This runs before the widget itself sees the press, so the program hears of the click first.
  dispatch_ctrl(cp, cc, ev, at.y(), at.x());
  // The callback may have discarded the control or its panel.
  c = find_ctrl(cp, cc);
  if (c == nullptr) return true;
  // An indicator shows what the program sets; the user's click is only an
  // event.
  return c->mode == kIndicator && c->kind != CtrlKind::kNumeric && c->kind != CtrlKind::kString &&
         c->kind != CtrlKind::kTextBox;
}

}  // namespace

}  // namespace detail

using namespace detail;

// --- Errors ----------------------------------------------------------------

std::string error_text(int code) {
  // Unknown codes get a text that includes the number.
  switch (code) {
    case kOk: return "No error";
    case kInvalidPanel: return "Invalid panel handle";
    case kInvalidControl: return "Invalid control";
    case kInvalidAttribute: return "Attribute not valid for this object";
    case kInvalidValue: return "Invalid value";
    case kInvalidIndex: return "Invalid index";
    case kNotInitialised: return "User interface not initialised";
    case kFileError: return "File cannot be read";
    case kPanelNotFound: return "Panel not found in the file";
    case kHandlerNotFound: return "Handler not registered";
    case kInvalidMenu: return "Invalid menu bar or item";
    case kNoLoopRunning: return "No event loop is running";
    case kNotAPopup: return "The panel is not an installed popup";
    case kPrintFailed: return "Printing failed";
    case kEmpty: return "The list has no items";
    default: return "Unknown user-interface error " + std::to_string(code);
  }
}

std::string last_error_detail() { return st().last_detail; }

// --- Start-up ----------------------------------------------------------------

namespace {

// Input is let through to the filter, which keeps it for after the wait; a
// platform that held it back itself would hand it in at a moment of its own
// choosing (the X11 one only at its next wake-up), or never.
constexpr auto kPaintOnly = QEventLoop::ExcludeSocketNotifiers;
// A blocking wait longer than this shows the wait cursor.
constexpr double kWaitCursorAfter = 0.3;

// Undoes only the cursor a long wait pushed. When the program itself chose the busy cursor, that
// cursor stays.
void end_wait_cursor() {
  auto& s = st();
  if (s.wait_cursor && s.cursor != kCursorBusy && QApplication::overrideCursor() != nullptr) {
    QApplication::restoreOverrideCursor();
  }
  s.wait_cursor = false;
}

// Lets the windows paint while the program blocks: no handler runs (timers
// are held) and input is kept for later.
void paint_pending() {
  auto& s = st();
  const bool held = s.timers_held;
  s.timers_held = true;
  QCoreApplication::processEvents(kPaintOnly);
  s.timers_held = held;
}

// The hook that sys waits call repeatedly with the time waited so far, and once more with `done`
// set when the wait ends.
void paint_while_waiting(double waited_s, bool done) {
  if (!initialised()) return;
  auto& s = st();
  if (done) {
    end_wait_cursor();
    post_release();
    return;
  }
  // The cursor is set once per wait, at the first call at or after 0.3 s. For example, with calls
  // at 0.1, 0.2 and 0.35 s, it appears at the third.
  if (!s.wait_cursor && s.cursor != kCursorBusy && waited_s >= kWaitCursorAfter) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    s.wait_cursor = true;
  }
  paint_pending();
}

}  // namespace

// An application object is created only when none exists. If one exists that is not a
// QApplication, `initialised` is false and an error is returned. `argc` is taken by reference
// because QApplication keeps it and may remove the arguments it handles.
int init(int& argc, char** argv) {
  auto& s = st();
  if (QCoreApplication::instance() == nullptr) {
    s.app = std::make_unique<QApplication>(argc, argv);
  }
  if (!initialised()) return fail(kNotInitialised, "another application object exists");
  // The C locale makes numbers format and parse with '.' whatever the system settings.
  QLocale::setDefault(QLocale::c());
  if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
  // The filter and the clock listener are made once, so a repeated `init` keeps the existing ones.
  if (!s.filter) {
    s.filter = make_input_filter(route_input);
    QCoreApplication::instance()->installEventFilter(s.filter.get());
  }
  if (s.clock_listener == 0) {
    // On the manual clock an advance wakes the loops, which then tick.
    s.clock_listener = sys::clock_add_listener([] { post_pump(); });
  }
  // Serial and TCP waits and the engine's pauses keep the windows painted.
  sys::set_wait_hook(paint_while_waiting);
  return kOk;
}

bool initialised() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Only top-level panels are discarded, since each discard removes the panels inside it. Clearing
// the dispatching stack lets the flush delete every queued window. The application object goes
// last, after the filter.
void shutdown() {
  auto& s = st();
  std::vector<int> top;
  for (const auto& [h, p] : s.panels) {
    if (p->parent == 0) top.push_back(h);
  }
  for (int h : top) discard_panel(h);
  s.dispatching.clear();
  flush_graveyard();
  sys::set_wait_hook(nullptr);
  if (s.clock_listener != 0) sys::clock_remove_listener(s.clock_listener);
  s.clock_listener = 0;
  s.timer_pump = nullptr;  // owned by the application object
  s.filter.reset();
  s.app.reset();
}

// --- Panels --------------------------------------------------------------------

int new_panel(int parent, std::string_view title, int top, int left, int height, int width) {
  return make_panel(parent, title, top, left, height, width);
}

// A top-level panel is also activated so it takes keyboard focus; a nested one is only raised
// above its siblings.
int display_panel(int panel) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  // A window shown in the middle of a long wait (a failure's message) is
  // met with the ordinary cursor.
  end_wait_cursor();
  p->widget->show();
  if (p->parent == 0) {
    p->widget->raise();
    p->widget->activateWindow();
  } else {
    p->widget->raise();
  }
  return kOk;
}

// Taking the panel off the popup stack means hiding a popup ends its modality.
int hide_panel(int panel) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  std::erase(st().popups, panel);
  // The panels inside it go out of sight with it.
  for (int child : std::vector<int>(p->children)) hide_panel(child);
  p->widget->hide();
  post_release();
  return kOk;
}

// The program's kDiscard callback runs while the record still exists. The window is hidden and
// disabled at once but deleted later by a flush, because a callback of this very panel may still
// be running (for example, a button that discards its own panel).
int discard_panel(int panel) {
  Panel* p = find_panel(panel);
  if (p == nullptr) return fail(kInvalidPanel);
  dispatch_panel(panel, kDiscard);
  p = find_panel(panel);  // the callback may have discarded it already
  if (p == nullptr) return kOk;
  QPointer<PanelWidget> w = p->widget;
  forget_panel(*p);
  forget_menu_bars();
  if (w) {
    w->hide();
    w->setEnabled(false);
    st().graveyard.push_back(QPointer<QWidget>(w.data()));
    post_flush();
  }
  timers_changed();
  raise_top_popup();
  post_release();
  return kOk;
}

bool panel_exists(int panel) { return find_panel(panel) != nullptr; }

// A nested panel is centred in its parent's client area, a top-level one in its screen's available
// area, with 1024×768 when there is no screen. For example, a 400×300 window in a 1920×1040 area
// at 0,0 lands at (760, 370); a window larger than the area gets a negative offset.
int centre_panel(int panel) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  QWidget* w = p->widget;
  w->adjustSize();
  QRect area;
  if (const Panel* parent = find_panel(p->parent); parent != nullptr && parent->widget) {
    area = QRect(panel_origin(*p), parent->widget->client()->size());
  } else {
    QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
    area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  }
  const QPoint at(area.x() + (area.width() - w->width()) / 2, area.y() + (area.height() - w->height()) / 2);
  w->setGeometry(QRect(at, w->size()));
  return kOk;
}

// A null callback turns the panel's events off, since dispatch skips it; `data` is passed back
// unchanged on each call.
int install_panel_callback(int panel, PanelCallback callback, void* data) {
  Panel* p = find_panel(panel);
  if (p == nullptr) return fail(kInvalidPanel);
  p->callback = callback;
  p->callback_data = data;
  return kOk;
}

// Any earlier entry is erased first, so a panel installed again moves to the top rather than
// appearing twice.
int install_popup(int panel) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  auto& popups = st().popups;
  std::erase(popups, panel);
  popups.push_back(panel);
  display_panel(panel);
  if (g_popup_shown_hook) g_popup_shown_hook(panel);
  return kOk;
}

// Panel 0 means the topmost popup. The panel is hidden, not discarded, and the new topmost popup
// is brought forward.
int remove_popup(int panel) {
  auto& popups = st().popups;
  if (panel == 0) {
    if (popups.empty()) return fail(kNotAPopup);
    panel = popups.back();
  }
  Panel* p = find_panel(panel);
  if (p == nullptr) return fail(kInvalidPanel);
  if (std::find(popups.begin(), popups.end(), panel) == popups.end()) return fail(kNotAPopup);
  std::erase(popups, panel);
  if (p->widget) p->widget->hide();
  raise_top_popup();
  post_release();
  return kOk;
}

std::vector<int> popup_stack() { return st().popups; }

// --- Loops -------------------------------------------------------------------

int run_user_interface() {
  if (!initialised()) return fail(kNotInitialised);
  QEventLoop loop;
  auto& s = st();
  s.loops.push_back(&loop);
  post_flush();
  const int rc = loop.exec();
  std::erase(s.loops, &loop);
  return rc;
}

int quit_user_interface(int value) {
  auto& loops = st().loops;
  if (loops.empty()) return fail(kNoLoopRunning);
  loops.back()->exit(value);
  return kOk;
}

// Each loop is told to exit. An outer loop returns once control comes back to it after the inner
// ones end.
int quit_all_user_interface(int value) {
  auto& loops = st().loops;
  if (loops.empty()) return fail(kNoLoopRunning);
  for (QEventLoop* loop : loops) loop->exit(value);
  return kOk;
}

// One pass: queued discards are deleted, pending events are handled, then due timers run.
int process_system_events() {
  if (!initialised()) return fail(kNotInitialised);
  flush_graveyard();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  pump_timers();
  return kOk;
}

// Arming the pump first lets a due timer wake this blocking wait.
int wait_for_event() {
  if (!initialised()) return fail(kNotInitialised);
  flush_graveyard();
  arm_pump();
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return kOk;
}

// Timers are held so that only painting happens and input waits in the filter. On the real clock
// the time passes in slices, each handling events for 1 to 20 ms and then sleeping up to 10 ms.
// For example, with 35 ms left, events get 20 ms.
int delay_while_painting(double seconds) {
  if (!initialised()) return fail(kNotInitialised);
  auto& s = st();
  s.timers_held = true;
  const auto flags = kPaintOnly;
  QCoreApplication::processEvents(flags);
  if (sys::clock_is_manual()) {
    sys::delay(seconds);
  } else {
    const double end = sys::clock_now() + seconds;
    while (sys::clock_now() < end) {
      const int left_ms = static_cast<int>((end - sys::clock_now()) * 1000.0);
      QCoreApplication::processEvents(flags, std::clamp(left_ms, 1, 20));
      sys::delay(std::min(0.01, std::max(0.0, end - sys::clock_now())));
    }
  }
  // Cleared rather than restored to its earlier value.
  s.timers_held = false;
  arm_pump();
  post_release();
  return kOk;
}

// Counting the waiters switches on the queueing in `dispatch_ctrl`. Commits come out in the order
// they were made. Without `wait`, passes repeat while commits keep arriving, and the result is 0
// when none are left. When the last waiter leaves, the queue is cleared so old commits are not
// reported later.
int get_user_event(bool wait, int* panel, int* control) {
  if (!initialised()) return fail(kNotInitialised);
  auto& s = st();
  ++s.user_event_waiters;
  int result = 0;
  for (;;) {
    if (!s.user_events.empty()) {
      const auto [p, c] = s.user_events.front();
      s.user_events.pop_front();
      // A control gone meanwhile (a dialog's button) has no commit to report.
      if (find_ctrl(p, c) == nullptr) continue;
      if (panel != nullptr) *panel = p;
      if (control != nullptr) *control = c;
      result = kCommit;
      break;
    }
    if (!wait) {
      process_system_events();
      if (s.user_events.empty()) break;
      continue;
    }
    wait_for_event();
  }
  if (--s.user_event_waiters == 0) s.user_events.clear();
  return result;
}

// --- Cursor and screen -------------------------------------------------------------

int set_mouse_cursor(int cursor) {
  if (!initialised()) return fail(kNotInitialised);
  auto& s = st();
  // Nothing changes when this cursor is already shown and no wait cursor is on top of it.
  if (cursor == s.cursor && !s.wait_cursor) return kOk;
  s.wait_cursor = false;
  while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
  if (cursor == kCursorBusy) QApplication::setOverrideCursor(Qt::WaitCursor);
  s.cursor = cursor == kCursorBusy ? kCursorBusy : kCursorDefault;
  return kOk;
}

int mouse_cursor() { return st().cursor; }

// A value that is not a whole number is reported once per run through the static initialiser, then
// treated like any other failed read: 0.
int resolution_percent() {
  std::uint32_t p = 0;
  const int rc = registry::read_number(kPlatformKey, "ResolutionPercent", p);
  if (rc == registry::kNotANumber) {
    // Said once a run; panels keep their designed size.
    static const bool said = [] {
      std::fprintf(stderr, "The setting \"ResolutionPercent\" under %s is no whole number: 0 is used.\n", kPlatformKey);
      return true;
    }();
    (void)said;
  }
  if (rc != registry::kOk) return 0;
  return static_cast<int>(p);
}

// Each axis grows by factor = 1 + (monitor/design − 1) × percent/100. For example, a 1920 monitor,
// a 1280 design and 50 percent give 1.25, so a width of 400 becomes 500. A setting that reads back
// as −1 counts as 0.
int scale_for_resolution(int panel, int design_width, int design_height, bool with_position, bool with_contents) {
  Panel* p = find_panel(panel);
  if (p == nullptr) return fail(kInvalidPanel);
  if (design_width <= 0 || design_height <= 0) return fail(kInvalidValue, "design screen size");
  int percent = resolution_percent();
  if (percent == -1) percent = 0;
  if (percent != 0) {
    int monitor_w = 0;
    int monitor_h = 0;
    get_panel_attr(panel, Attr::kMonitorWidth, monitor_w);
    get_panel_attr(panel, Attr::kMonitorHeight, monitor_h);
    const double fx = 1.0 + (static_cast<double>(monitor_w) / design_width - 1.0) * percent / 100.0;
    const double fy = 1.0 + (static_cast<double>(monitor_h) / design_height - 1.0) * percent / 100.0;
    int scale = 0;
    // The panel's own scale-contents setting is saved, replaced by `with_contents` for the resize,
    // then put back.
    get_panel_attr(panel, Attr::kScaleContentsOnResize, scale);
    set_panel_attr(panel, Attr::kScaleContentsOnResize, with_contents ? 1 : 0);
    set_panel_attr(panel, Attr::kWidth, static_cast<int>(p->width * fx));
    set_panel_attr(panel, Attr::kHeight, static_cast<int>(p->height * fy));
    set_panel_attr(panel, Attr::kScaleContentsOnResize, scale);
    if (with_position) {
      int top = 0;
      int left = 0;
      get_panel_attr(panel, Attr::kTop, top);
      get_panel_attr(panel, Attr::kLeft, left);
      set_panel_attr(panel, Attr::kTop, static_cast<int>(top * fy));
      set_panel_attr(panel, Attr::kLeft, static_cast<int>(left * fx));
    }
  }
  // Every path that reaches here ends by centring the panel.
  return centre_panel(panel);
}

// Uses the primary screen's full geometry, unlike `centre_panel`, which uses the available area.
int screen_size(int& width, int& height) {
  if (!initialised()) return fail(kNotInitialised);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return fail(kNotInitialised, "no screen");
  width = screen->geometry().width();
  height = screen->geometry().height();
  return kOk;
}

}  // namespace plat::ui
