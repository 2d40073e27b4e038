// The user-interface run time's own state, shared by its parts: the core
// (panels, dispatch, loops), the input filter (input_filter.h) and the
// timers. Only platform/ui's sources include it.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/internal.h"

namespace plat::ui::detail {

struct State {
  std::unique_ptr<QApplication> app;
  int next_panel = 1;
  std::map<int, std::unique_ptr<Panel>> panels;
  std::vector<int> popups;  // bottom first
  std::string last_detail;

  // Widgets of discarded panels wait here until no callback of theirs runs.
  std::vector<QPointer<QWidget>> graveyard;
  std::vector<QWidget*> dispatching;  // panels whose callbacks are running
  bool flush_posted = false;

  // Nested run_user_interface loops, innermost last.
  std::vector<QEventLoop*> loops;
  // Commits seen while a get_user_event waits.
  int user_event_waiters = 0;
  std::deque<std::pair<int, int>> user_events;

  std::unique_ptr<QObject> filter;  // modality and clicks
  QTimer* timer_pump = nullptr;
  int clock_listener = 0;
  bool pump_posted = false;
  int cursor = kCursorDefault;
  bool timers_held = false;  // a delay that runs no handler is under way
  bool wait_cursor = false;  // shown by a long blocking wait

  // Input made while a wait holds handlers back, in the order it came, with
  // the object it came to and the popups up then; handed in once the
  // transaction is over.
  struct HeldInput {
    QPointer<QObject> target;
    QEvent::Type type;
    std::function<std::unique_ptr<QEvent>()> event;  // builds what came
    std::vector<int> popups;
  };
  std::deque<HeldInput> held_input;
  bool release_posted = false;
};

// Never destroyed: Qt's X11 platform ends the process from inside the event
// loop when the X server goes away (the session ended), and the exit
// handlers must not tear the application object down under its windows
// then. shutdown() takes them down in order.
inline State& st() {
  static State& s = *new State;
  return s;
}

// The window of a panel, or null.
QWidget* widget_of(int panel);

// Runs `work` once from the event loop: `posted` stays set until `work`
// clears it, so that asking again meanwhile queues nothing more.
inline void post_once(bool& posted, void (*work)()) {
  if (posted || QCoreApplication::instance() == nullptr) return;
  posted = true;
  QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::QueuedConnection);
}

// Timers (timers.cpp): the timer controls' ticks, driven by one Qt timer
// armed for the next one due, or by the manual clock's advances.
void arm_pump();
void pump_timers();
void post_pump();

}  // namespace plat::ui::detail
