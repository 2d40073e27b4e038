// Menu bars: a QMenuBar on the panel's window, menus as QMenus and items as
// QActions, reached by the bar's handle and the numbers that its menus and
// items share.
#include "platform/ui/menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <map>

#include "platform/ui/internal.h"

namespace plat::ui {

namespace detail {

namespace {

struct Entry {
  bool is_menu = false;
  int menu = 0;              // the menu that holds this entry; 0: the bar
  QPointer<QMenu> submenu;   // menus only
  QPointer<QAction> action;  // an item, or a menu's own action in its parent
  bool checked = false;
  MenuCallback callback = nullptr;
  void* data = nullptr;
};

struct Bar {
  int panel = 0;
  QPointer<QMenuBar> widget;
  std::map<int, Entry> entries;
};

struct State {
  int next = 1;
  std::map<int, Bar> bars;
};

State& st() {
  static State s;
  return s;
}

Bar* find_bar(int handle) {
  auto& bars = st().bars;
  const auto it = bars.find(handle);
  if (it == bars.end() || find_panel(it->second.panel) == nullptr || !it->second.widget) return nullptr;
  return &it->second;
}

Entry* find_entry(Bar& bar, int id) {
  const auto it = bar.entries.find(id);
  return it == bar.entries.end() ? nullptr : &it->second;
}

std::string bar_name(int handle) { return "menu bar " + std::to_string(handle); }
std::string entry_name(int handle, int id) { return bar_name(handle) + ", number " + std::to_string(id); }

// The entry, or the error for a stale handle or unknown number.
Entry* entry_or_error(int handle, int id, int& err) {
  Bar* bar = find_bar(handle);
  if (bar == nullptr) {
    err = fail(kInvalidMenu, bar_name(handle));
    return nullptr;
  }
  Entry* e = find_entry(*bar, id);
  if (e == nullptr) err = fail(kInvalidMenu, entry_name(handle, id) + " does not exist");
  return e;
}

// An item is dimmed when it or a menu that holds it is.
bool dimmed_in_bar(Bar& bar, int id) {
  for (Entry* e = find_entry(bar, id); e != nullptr; e = e->menu != 0 ? find_entry(bar, e->menu) : nullptr) {
    if (e->action && !e->action->isEnabled()) return true;
  }
  return false;
}

// Runs an item's callback as a pick by the user would; `why` tells why not.
int pick(int handle, int id, std::string& why) {
  Bar* bar = find_bar(handle);
  if (bar == nullptr) {
    why = bar_name(handle);
    return kInvalidMenu;
  }
  Entry* e = find_entry(*bar, id);
  if (e == nullptr || e->is_menu) {
    why = entry_name(handle, id) + (e == nullptr ? " does not exist" : " is a menu, not an item");
    return kInvalidMenu;
  }
  if (dimmed_in_bar(*bar, id)) {
    why = entry_name(handle, id) + " is dimmed";
    return kInvalidMenu;
  }
  const int panel = bar->panel;
  if (input_blocked(panel)) {
    why = entry_name(handle, id) + ": a popup is up over panel " + std::to_string(panel);
    return kInvalidMenu;
  }
  if (e->callback != nullptr) e->callback(handle, id, e->data, panel);
  return kOk;
}

int add_entry(int handle, int menu, int number, Entry entry, QMenu*& holder_menu, Bar*& bar) {
  bar = find_bar(handle);
  if (bar == nullptr) return fail(kInvalidMenu, bar_name(handle));
  if (number <= 0) return fail(kInvalidMenu, bar_name(handle) + ": numbers are > 0");
  if (find_entry(*bar, number) != nullptr) {
    return fail(kInvalidMenu, entry_name(handle, number) + " is used twice");
  }
  holder_menu = nullptr;
  if (menu != 0) {
    Entry* holder = find_entry(*bar, menu);
    if (holder == nullptr || !holder->is_menu) {
      return fail(kInvalidMenu, entry_name(handle, menu) + " is not a menu");
    }
    holder_menu = holder->submenu;
  }
  entry.menu = menu;
  bar->entries.emplace(number, std::move(entry));
  return kOk;
}

}  // namespace

int make_menu_bar(int panel) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  auto& s = st();
  const int handle = s.next++;
  // Owned by the panel's window, so it goes with the panel; shown once attached.
  auto* widget = new QMenuBar(p->widget);
  widget->setNativeMenuBar(false);
  widget->hide();
  Bar bar;
  bar.panel = panel;
  bar.widget = widget;
  s.bars.emplace(handle, std::move(bar));
  return handle;
}

int make_menu(int menu_bar, int menu, int number, std::string_view name) {
  Bar* bar = nullptr;
  QMenu* holder = nullptr;
  Entry fresh;
  fresh.is_menu = true;
  const int rc = add_entry(menu_bar, menu, number, fresh, holder, bar);
  if (rc != kOk) return rc;
  Entry& e = bar->entries.at(number);
  QWidget* parent = holder != nullptr ? static_cast<QWidget*>(holder) : bar->widget.data();
  e.submenu = new QMenu(qs(name), parent);
  e.action = e.submenu->menuAction();
  // A bar or a menu shows a submenu as the action that opens it.
  parent->addAction(e.action);
  return kOk;
}

int make_menu_item(int menu_bar, int menu, int number, std::string_view name) {
  Bar* bar = nullptr;
  QMenu* holder = nullptr;
  const int rc = add_entry(menu_bar, menu, number, Entry {}, holder, bar);
  if (rc != kOk) return rc;
  Entry& e = bar->entries.at(number);
  QWidget* parent = holder != nullptr ? static_cast<QWidget*>(holder) : bar->widget.data();
  e.action = new QAction(qs(name), parent);
  // Tests and drivers find an item's action by these.
  e.action->setProperty("orb_menu_bar", menu_bar);
  e.action->setProperty("orb_menu_item", number);
  parent->addAction(e.action);
  QObject::connect(e.action, &QAction::triggered, e.action, [menu_bar, number] {
    // Qt flips a checkable action by itself; check marks are the program's.
    if (Bar* b = find_bar(menu_bar)) {
      if (Entry* x = find_entry(*b, number); x != nullptr && x->action) x->action->setChecked(x->checked);
    }
    // The callback runs once the menu has closed, so that it may discard the
    // panel or open popups of its own.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [menu_bar, number] {
          std::string why;
          pick(menu_bar, number, why);
        },
        Qt::QueuedConnection);
  });
  return kOk;
}

int make_menu_separator(int menu_bar, int menu) {
  Bar* bar = find_bar(menu_bar);
  if (bar == nullptr) return fail(kInvalidMenu, bar_name(menu_bar));
  if (menu == 0) {
    bar->widget->addSeparator();
    return kOk;
  }
  Entry* holder = find_entry(*bar, menu);
  if (holder == nullptr || !holder->is_menu) return fail(kInvalidMenu, entry_name(menu_bar, menu) + " is not a menu");
  holder->submenu->addSeparator();
  return kOk;
}

int attach_menu_bar(int menu_bar) {
  Bar* bar = find_bar(menu_bar);
  if (bar == nullptr) return fail(kInvalidMenu, bar_name(menu_bar));
  Panel* p = find_panel(bar->panel);
  if (p->menu_bar != menu_bar && find_bar(p->menu_bar) != nullptr) discard_menu_bar(p->menu_bar);
  p->widget->set_menu_bar(bar->widget);
  p->menu_bar = menu_bar;
  return kOk;
}

void forget_menu_bars() {
  // The widgets go with their panels' windows.
  std::erase_if(st().bars, [](const auto& entry) { return find_panel(entry.second.panel) == nullptr; });
}

}  // namespace detail

using namespace detail;

int get_panel_menu_bar(int panel) {
  Panel* p = find_panel(panel);
  if (p == nullptr) return fail(kInvalidPanel);
  return find_bar(p->menu_bar) != nullptr ? p->menu_bar : 0;
}

int discard_menu_bar(int menu_bar) {
  Bar* bar = find_bar(menu_bar);
  if (bar == nullptr) return fail(kInvalidMenu, bar_name(menu_bar));
  QPointer<QMenuBar> widget = bar->widget;
  if (Panel* p = find_panel(bar->panel)) {
    if (p->widget && p->widget->menu_bar() == widget) p->widget->set_menu_bar(nullptr);
    if (p->menu_bar == menu_bar) p->menu_bar = 0;
  }
  st().bars.erase(menu_bar);
  // Later: the bar may be discarded from inside one of its own callbacks.
  if (widget) {
    widget->hide();
    widget->deleteLater();
  }
  return kOk;
}

int set_menu_bar_attr(int menu_bar, int id, MenuAttr attr, int value) {
  int err = kOk;
  Entry* e = entry_or_error(menu_bar, id, err);
  if (e == nullptr) return err;
  switch (attr) {
    case MenuAttr::kChecked:
      if (e->is_menu) return fail(kInvalidAttribute, entry_name(menu_bar, id) + " is a menu");
      e->checked = value != 0;
      // Only checked items are checkable, so that others show no empty box.
      if (e->checked) e->action->setCheckable(true);
      e->action->setChecked(e->checked);
      if (!e->checked) e->action->setCheckable(false);
      return kOk;
    case MenuAttr::kDimmed: e->action->setEnabled(value == 0); return kOk;
    default: return fail(kInvalidAttribute);
  }
}

int set_menu_bar_attr(int menu_bar, int id, MenuAttr attr, std::string_view value) {
  int err = kOk;
  Entry* e = entry_or_error(menu_bar, id, err);
  if (e == nullptr) return err;
  if (attr != MenuAttr::kName) return fail(kInvalidAttribute);
  if (e->is_menu) {
    e->submenu->setTitle(qs(value));
  } else {
    e->action->setText(qs(value));
  }
  return kOk;
}

int get_menu_bar_attr(int menu_bar, int id, MenuAttr attr, int& value) {
  int err = kOk;
  Entry* e = entry_or_error(menu_bar, id, err);
  if (e == nullptr) return err;
  switch (attr) {
    case MenuAttr::kChecked:
      if (e->is_menu) return fail(kInvalidAttribute, entry_name(menu_bar, id) + " is a menu");
      value = e->checked ? 1 : 0;
      return kOk;
    case MenuAttr::kDimmed: value = e->action->isEnabled() ? 0 : 1; return kOk;
    default: return fail(kInvalidAttribute);
  }
}

int get_menu_bar_attr(int menu_bar, int id, MenuAttr attr, std::string& value) {
  int err = kOk;
  Entry* e = entry_or_error(menu_bar, id, err);
  if (e == nullptr) return err;
  if (attr != MenuAttr::kName) return fail(kInvalidAttribute);
  value = ss(e->is_menu ? e->submenu->title() : e->action->text());
  return kOk;
}

int install_menu_callback(int menu_bar, int item, MenuCallback callback, void* data) {
  int err = kOk;
  Entry* e = entry_or_error(menu_bar, item, err);
  if (e == nullptr) return err;
  if (e->is_menu) return fail(kInvalidMenu, entry_name(menu_bar, item) + " is a menu, not an item");
  e->callback = callback;
  e->data = data;
  return kOk;
}

int activate_menu_item(int menu_bar, int item) {
  std::string why;
  const int rc = pick(menu_bar, item, why);
  return rc == kOk ? kOk : fail(rc, why);
}

}  // namespace plat::ui
