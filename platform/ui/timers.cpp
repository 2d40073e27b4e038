// The timer controls: one Qt timer armed for the next tick due, or the
// manual clock's advances, make each enabled timer tick in the order its
// ticks fell due; no tick runs while a wait holds handlers back.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/sys.h"
#include "platform/ui/core_state.h"
#include "platform/ui/internal.h"

namespace plat::ui::detail {

void arm_pump() {
  auto& s = st();
  if (QCoreApplication::instance() == nullptr) return;
  double next = std::numeric_limits<double>::infinity();
  for (const auto& [h, p] : s.panels) {
    for (const auto& [n, c] : p->controls) {
      if (c->kind == CtrlKind::kTimer && c->enabled && !c->in_tick) next = std::min(next, c->next_due);
    }
  }
  if (s.timer_pump == nullptr) {
    s.timer_pump = new QTimer(QCoreApplication::instance());
    s.timer_pump->setSingleShot(true);
    s.timer_pump->setTimerType(Qt::PreciseTimer);
    QObject::connect(s.timer_pump, &QTimer::timeout, [] { pump_timers(); });
  }
  if (next == std::numeric_limits<double>::infinity() || sys::clock_is_manual()) {
    s.timer_pump->stop();
    return;
  }
  const double wait_ms = std::max(0.0, (next - sys::clock_now()) * 1000.0);
  s.timer_pump->start(static_cast<int>(std::min(wait_ms, 1e9)));
}

void pump_timers() {
  auto& s = st();
  s.pump_posted = false;
  if (s.timers_held) return;
  const double now = sys::clock_now();
  // Due timers in the order they fell due.
  std::vector<std::pair<double, std::pair<int, int>>> due;
  for (const auto& [h, p] : s.panels) {
    for (const auto& [n, c] : p->controls) {
      if (c->kind == CtrlKind::kTimer && c->enabled && !c->in_tick && c->next_due <= now) {
        due.push_back({c->next_due, {h, n}});
      }
    }
  }
  std::sort(due.begin(), due.end());
  for (const auto& [when, id] : due) {
    Control* c = find_ctrl(id.first, id.second);
    if (c == nullptr || !c->enabled || c->in_tick) continue;
    // Late ticks are not made up for: the next one is a full interval on.
    c->next_due += c->interval;
    if (c->next_due <= now) c->next_due = now + c->interval;
    c->in_tick = true;
    dispatch_ctrl(id.first, id.second, kTimerTick);
    if (Control* again = find_ctrl(id.first, id.second)) again->in_tick = false;
  }
  arm_pump();
}

void post_pump() { post_once(st().pump_posted, pump_timers); }

}  // namespace plat::ui::detail
