#include "platform/ui/input_filter.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/sys.h"
#include "platform/ui/core_state.h"

namespace plat::ui::detail {

namespace {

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
  explicit InputFilter(InputRoute route) : route_(route) {}

  bool eventFilter(QObject* target, QEvent* event) override {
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
    if (!is_input(event->type()) || !target->isWidgetType()) return false;
    return route_(target, event);
  }

 private:
  InputRoute route_;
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

void post_release() {
  if (!st().held_input.empty()) post_once(st().release_posted, release_held_input);
}

std::unique_ptr<QObject> make_input_filter(InputRoute route) { return std::make_unique<InputFilter>(route); }

}  // namespace plat::ui::detail
