// The input filter: popups stay modal, a click reaches the program before
// the control acts on it, and input made during a wait that only paints is
// kept and handed in, in order, once the wait is over.
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/sys.h"
#include "platform/ui/core_state.h"
#include "platform/ui/internal.h"

namespace plat::ui::detail {

namespace {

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

bool is_input(QEvent::Type t) {
  switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::Close: return true;
    default: return false;
  }
}

// What a wait keeps for later: what the person did, not the question Qt
// asks the focused control on the way to a shortcut, nor a bare movement of
// the pointer.
bool kept_during_wait(const QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride: return false;
    case QEvent::MouseMove: return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default: return is_input(event->type());
  }
}

// What builds `event` again when it is handed in. Qt keeps the positions of
// a mouse event with its pointing device and rewrites them with the next
// event, so a mouse or wheel event is kept as its values.
std::function<std::unique_ptr<QEvent>()> kept_copy(const QEvent* event) {
  if (const auto* m = dynamic_cast<const QMouseEvent*>(event)) {
    return [type = m->type(), at = m->position(), scene = m->scenePosition(), global = m->globalPosition(),
            button = m->button(), buttons = m->buttons(), modifiers = m->modifiers(), device = m->pointingDevice(),
            time = m->timestamp()]() -> std::unique_ptr<QEvent> {
      auto e = std::make_unique<QMouseEvent>(type, at, scene, global, button, buttons, modifiers, device);
      e->setTimestamp(time);
      return e;
    };
  }
  if (const auto* w = dynamic_cast<const QWheelEvent*>(event)) {
    return [at = w->position(), global = w->globalPosition(), pixels = w->pixelDelta(), angle = w->angleDelta(),
            buttons = w->buttons(), modifiers = w->modifiers(), phase = w->phase(), inverted = w->inverted(),
            device = w->pointingDevice(), time = w->timestamp()]() -> std::unique_ptr<QEvent> {
      auto e = std::make_unique<QWheelEvent>(at, global, pixels, angle, buttons, modifiers, phase, inverted,
                                             Qt::MouseEventNotSynthesized, device);
      e->setTimestamp(time);
      return e;
    };
  }
  return [copy = std::shared_ptr<QEvent>(event->clone())] { return std::unique_ptr<QEvent>(copy->clone()); };
}

// Keeps `event`, which came to `target` during a wait.
void keep_for_later(QObject* target, const QEvent* event) {
  auto& held = st().held_input;
  // The press that made a double click goes no further than its window,
  // which takes the double click in its place.
  if (event->type() == QEvent::MouseButtonDblClick && target->isWindowType() && !held.empty() &&
      held.back().target == target && held.back().type == QEvent::MouseButtonPress) {
    held.pop_back();
  }
  held.push_back({QPointer<QObject>(target), event->type(), kept_copy(event), st().popups});
}

class InputFilter : public QObject {
 public:
  bool eventFilter(QObject* target, QEvent* event) override {
    const QEvent::Type t = event->type();
    // While the program blocks in a wait that only paints, input is taken
    // where it first arrives (the window, or the control it was sent to)
    // and kept, so that no handler runs in the middle of a transaction and
    // nothing the person did is lost; it is handed in, in order, when the
    // transaction is over.
    if (st().timers_held) {
      if (!kept_during_wait(event)) return false;
      keep_for_later(target, event);
      return true;
    }
    if (!is_input(t) || !target->isWidgetType()) return false;
    const int panel = panel_of_widget(target);
    if (panel != 0 && input_blocked(panel)) {
      if (t == QEvent::MouseButtonPress) raise_top_popup();
      event->ignore();
      return true;
    }
    if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonDblClick) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const auto [cp, cc] = control_of_widget(target);
    if (cp == 0) return false;
    Control* c = find_ctrl(cp, cc);
    if (c == nullptr || c->widget == nullptr || !c->widget->isEnabled()) return false;
    int ev = 0;
    if (me->button() == Qt::LeftButton) ev = t == QEvent::MouseButtonPress ? kLeftClick : kLeftDoubleClick;
    if (me->button() == Qt::RightButton && t == QEvent::MouseButtonPress) ev = kRightClick;
    if (ev == 0) return false;
    Panel* p = find_panel(cp);
    const QPoint at = p != nullptr && p->widget
                          ? static_cast<QWidget*>(target)->mapTo(p->widget->client(), me->position().toPoint())
                          : QPoint();
    // The press reaches the program before the control acts on it.
    dispatch_ctrl(cp, cc, ev, at.y(), at.x());
    // The callback may have discarded the control or its panel.
    c = find_ctrl(cp, cc);
    if (c == nullptr) return true;
    // An indicator shows what the program sets; the user's click is only an
    // event.
    return c->mode == kIndicator && c->kind != CtrlKind::kNumeric && c->kind != CtrlKind::kString &&
           c->kind != CtrlKind::kTextBox;
  }
};

// Whether a popup is up that came after the input: the input was not meant
// for it, and waits until it has gone.
bool popup_since(const State::HeldInput& held) {
  return std::any_of(st().popups.begin(), st().popups.end(), [&held](int p) {
    return std::find(held.popups.begin(), held.popups.end(), p) == held.popups.end();
  });
}

// Hands in the input a wait kept, as the window system would have: from the
// object it first came to on, through every filter; not while a
// transaction is still under way (a wait, or a window of its own inside
// one), whose end posts this again, nor while a popup that came since is
// up, whose going posts it.
void release_held_input() {
  auto& s = st();
  s.release_posted = false;
  while (!s.held_input.empty() && !s.timers_held && !sys::in_wait_scope() && !popup_since(s.held_input.front())) {
    State::HeldInput held = std::move(s.held_input.front());
    s.held_input.pop_front();
    if (!held.target) continue;
    const std::unique_ptr<QEvent> event = held.event();
    QCoreApplication::instance()->notify(held.target, event.get());
  }
}

}  // namespace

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

void post_release() {
  if (!st().held_input.empty()) post_once(st().release_posted, release_held_input);
}

std::unique_ptr<QObject> make_input_filter() { return std::make_unique<InputFilter>(); }

}  // namespace plat::ui::detail
