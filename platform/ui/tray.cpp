#include "platform/ui/tray.h"

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cstdint>
#include <map>
#include <memory>

#include "platform/ui/internal.h"

namespace plat::tray {

namespace {

// The kept state is the truth; the Qt objects (only where a tray exists)
// mirror it.
struct Icon {
  std::string image;
  std::string tooltip;
  Callback callback = nullptr;
  bool has_menu = false;
  std::vector<std::string> items;
  int default_item = 0;
  QIcon picture;
  QPointer<QSystemTrayIcon> tray;
  QPointer<QMenu> menu;
  std::vector<QPointer<QAction>> actions;
};

std::map<int, std::unique_ptr<Icon>> g_icons;
int g_last_handle = 0;
// Callbacks on the stack: their Qt objects may be emitting, so removal
// defers the deletion.
int g_callback_depth = 0;
std::function<void(int, const std::string&)> g_image_observer;

bool have_application() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

Icon* find(int icon) {
  auto it = g_icons.find(icon);
  return it == g_icons.end() ? nullptr : it->second.get();
}

// Reads every image of the file (an .ico holds several sizes). A null icon
// means the file could not be read.
QIcon load_picture(const std::string& file) {
  QIcon result;
  if (file.empty()) return result;
  // The link light changes several times per request: each file is read
  // once in a run, and its pictures kept. Bare names are the current
  // directory's.
  static std::map<std::string, QIcon> cache;
  std::string key = file;
  if (file.front() != '/') {
    char dir[4096];
    if (::getcwd(dir, sizeof dir) == nullptr) return result;
    key = std::string(dir) + "/" + file;
  }
  if (const auto hit = cache.find(key); hit != cache.end()) return hit->second;
  // Read as any picture is: a FIFO in its place is refused, not waited on.
  QByteArray bytes;
  std::string why;
  if (!ui::detail::read_ui_file(file, ui::detail::kMaxPictureFileBytes, bytes, why)) return result;
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  do {
    QImage frame = reader.read();
    if (frame.isNull()) break;
    result.addPixmap(QPixmap::fromImage(frame));
  } while (reader.jumpToNextImage());
  if (!result.isNull()) cache[key] = result;
  return result;
}

// Runs the callback the way a user action does. The icon may be removed by
// the callback itself, so nothing of its state is touched afterwards.
void dispatch(int icon, int event, int item) {
  Icon* state = find(icon);
  if (state == nullptr || state->callback == nullptr) return;
  Callback callback = state->callback;
  ++g_callback_depth;
  callback(icon, event, item);
  --g_callback_depth;
}

int event_of(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger: return kLeftClick;
    case QSystemTrayIcon::Context: return kRightClick;
    case QSystemTrayIcon::DoubleClick: return kLeftDoubleClick;
    default: return 0;
  }
}

QSystemTrayIcon::ActivationReason reason_of(int event) {
  switch (event) {
    case kRightClick: return QSystemTrayIcon::Context;
    case kLeftDoubleClick: return QSystemTrayIcon::DoubleClick;
    default: return QSystemTrayIcon::Trigger;
  }
}

template <typename T>
void dispose(QPointer<T>& object) {
  if (object.isNull()) return;
  if (g_callback_depth > 0) {
    object->deleteLater();
  } else {
    delete object.data();
  }
  object.clear();
}

// Looks up an icon after the common checks; `error` holds the code when it
// returns null.
Icon* checked(int icon, int& error) {
  if (!have_application()) {
    error = kNoApplication;
    return nullptr;
  }
  Icon* state = find(icon);
  error = state == nullptr ? kInvalidIcon : kOk;
  return state;
}

bool is_separator(const Icon& state, int item) { return state.items[static_cast<size_t>(item - 1)].empty(); }

}  // namespace

int install_icon(const std::string& image, const std::string& tooltip, Callback callback) {
  if (!have_application()) return kNoApplication;
  const int handle = ++g_last_handle;
  auto state = std::make_unique<Icon>();
  state->picture = load_picture(image);
  if (!state->picture.isNull()) state->image = image;
  state->tooltip = tooltip;
  state->callback = callback;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    auto* tray = new QSystemTrayIcon(state->picture);
    tray->setToolTip(QString::fromStdString(tooltip));
    QObject::connect(tray, &QSystemTrayIcon::activated, [handle](QSystemTrayIcon::ActivationReason reason) {
      const int event = event_of(reason);
      if (event != 0) dispatch(handle, event, 0);
    });
    // Qt will not show an icon without a picture; set_image shows it later.
    if (!state->picture.isNull()) tray->show();
    state->tray = tray;
  }
  g_icons.emplace(handle, std::move(state));
  return handle;
}

int set_image(int icon, const std::string& image) {
  int error = kOk;
  Icon* state = checked(icon, error);
  if (state == nullptr) return error;
  QIcon picture = load_picture(image);
  if (picture.isNull()) return kImageNotLoaded;
  const bool same = picture.cacheKey() == state->picture.cacheKey();
  state->picture = picture;
  state->image = image;
  if (g_image_observer) g_image_observer(icon, image);
  if (state->tray && !same) {
    state->tray->setIcon(picture);
    state->tray->show();
  }
  return kOk;
}

int set_tooltip(int icon, const std::string& tooltip) {
  int error = kOk;
  Icon* state = checked(icon, error);
  if (state == nullptr) return error;
  state->tooltip = tooltip;
  if (state->tray) state->tray->setToolTip(QString::fromStdString(tooltip));
  return kOk;
}

int remove_icon(int icon) {
  int error = kOk;
  Icon* state = checked(icon, error);
  if (state == nullptr) return error;
  // Out of the table first, so calls made while Qt tears down see it gone.
  std::unique_ptr<Icon> owned = std::move(g_icons[icon]);
  g_icons.erase(icon);
  if (owned->tray) {
    owned->tray->hide();
    owned->tray->setContextMenu(nullptr);
  }
  dispose(owned->tray);
  dispose(owned->menu);
  return kOk;
}

int attach_menu(int icon) {
  int error = kOk;
  Icon* state = checked(icon, error);
  if (state == nullptr) return error;
  // A second attach keeps the menu already there.
  if (state->has_menu) return kOk;
  state->has_menu = true;
  if (state->tray) {
    auto* menu = new QMenu;
    state->tray->setContextMenu(menu);
    state->menu = menu;
  }
  return kOk;
}

int insert_menu_item(int icon, const std::string& text) {
  int error = kOk;
  Icon* state = checked(icon, error);
  if (state == nullptr) return error;
  if (!state->has_menu) return kNoMenu;
  state->items.push_back(text);
  const int item = static_cast<int>(state->items.size());
  if (state->menu) {
    QAction* action = text.empty() ? state->menu->addSeparator() : state->menu->addAction(QString::fromStdString(text));
    QObject::connect(action, &QAction::triggered, [icon, item] { dispatch(icon, kMenuItemSelected, item); });
    state->actions.emplace_back(action);
  }
  return item;
}

// Item 0 clears the default.
int set_default_item(int icon, int item) {
  int error = kOk;
  Icon* state = checked(icon, error);
  if (state == nullptr) return error;
  if (!state->has_menu) return kNoMenu;
  if (item < 0 || item > static_cast<int>(state->items.size())) return kInvalidItem;
  if (item > 0 && is_separator(*state, item)) return kInvalidItem;
  state->default_item = item;
  if (state->menu) {
    state->menu->setDefaultAction(item == 0 ? nullptr : state->actions[static_cast<size_t>(item - 1)].data());
  }
  return kOk;
}

bool icon_exists(int icon) { return find(icon) != nullptr; }

void set_image_observer(std::function<void(int icon, const std::string& image)> observer) {
  g_image_observer = std::move(observer);
}

std::string image_of(int icon) {
  const Icon* state = find(icon);
  return state == nullptr ? std::string() : state->image;
}

std::string tooltip_of(int icon) {
  const Icon* state = find(icon);
  return state == nullptr ? std::string() : state->tooltip;
}

std::vector<std::string> menu_items(int icon) {
  const Icon* state = find(icon);
  return state == nullptr ? std::vector<std::string>() : state->items;
}

int default_item(int icon) {
  const Icon* state = find(icon);
  return state == nullptr ? 0 : state->default_item;
}

std::vector<int> icons() {
  std::vector<int> handles;
  handles.reserve(g_icons.size());
  for (const auto& entry : g_icons) handles.push_back(entry.first);
  return handles;
}

// Where Qt objects exist the pick and the click go through their signals,
// the same path a user's action takes.
int simulate_menu_pick(int icon, int item) {
  int error = kOk;
  Icon* state = checked(icon, error);
  if (state == nullptr) return error;
  if (!state->has_menu) return kNoMenu;
  if (item < 1 || item > static_cast<int>(state->items.size()) || is_separator(*state, item)) return kInvalidItem;
  QAction* action = state->menu ? state->actions[static_cast<size_t>(item - 1)].data() : nullptr;
  if (action != nullptr) {
    action->trigger();
  } else {
    dispatch(icon, kMenuItemSelected, item);
  }
  return kOk;
}

// Only clicks; a menu pick goes through simulate_menu_pick. No other code
// fits an event that is not a click, so it answers kInvalidItem.
int simulate_event(int icon, int event) {
  int error = kOk;
  Icon* state = checked(icon, error);
  if (state == nullptr) return error;
  if (event != kLeftClick && event != kRightClick && event != kLeftDoubleClick) return kInvalidItem;
  if (state->tray) {
    emit state->tray->activated(reason_of(event));
  } else {
    dispatch(icon, event, 0);
  }
  return kOk;
}

}  // namespace plat::tray
