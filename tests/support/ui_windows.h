// Acting on windows as they come up in tests, from inside whatever loop the
// program waits in.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"

namespace orbtest::ui {

// Acts on windows as they come up, from inside whatever loop the program
// waits in: the action given for a title runs once for each such window;
// any other window is noted and closed (its OK, or discarded). Stops when it
// goes out of scope.
class Windows {
 public:
  Windows() : s_(std::make_shared<State>()) {
    for (int p : visible_panels()) s_->handled.insert(p);
    poll(s_);
  }
  ~Windows() { s_->stop = true; }
  Windows(const Windows&) = delete;
  Windows& operator=(const Windows&) = delete;

  void on(const std::string& title, std::function<void(int panel)> action) { s_->actions[title] = std::move(action); }
  // Title and message of every window seen, in order.
  const std::vector<std::pair<std::string, std::string>>& seen() const { return s_->seen; }

 private:
  struct State {
    bool stop = false;
    std::map<std::string, std::function<void(int)>> actions;
    std::set<int> handled;
    std::vector<std::pair<std::string, std::string>> seen;
  };

  static void poll(const std::shared_ptr<State>& s) {
    post_after(0.01, [s] {
      if (s->stop) return;
      poll(s);
      scan(*s);
    });
  }

  static void scan(State& s) {
    std::vector<int> panels = visible_panels();
    for (int p : popups()) panels.push_back(p);
    for (int p : panels) {
      if (s.stop || !plat::ui::panel_exists(p) || !s.handled.insert(p).second) continue;
      const std::string title = popup_title(p);
      s.seen.emplace_back(title, popup_message(p));
      const auto it = s.actions.find(title);
      if (it != s.actions.end()) {
        const auto action = it->second;
        action(p);
      } else if (const int ok = find_control(p, "OK"); ok != 0 && popups() == std::vector<int> {p}) {
        click(p, ok);
      } else {
        plat::ui::discard_panel(p);
      }
    }
  }

  std::shared_ptr<State> s_;
};

}  // namespace orbtest::ui
