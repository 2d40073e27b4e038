// Attributes of panels: frame, colour, position and size (a new size may
// scale the panel's controls along).
#include <QApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui/internal.h"

namespace plat::ui {

using namespace detail;

namespace {

// A scaled pixel count, within what a widget can be: a panel stretched from 1
// to 100,000 pixels wide must not overflow an int.
int pixels(double v) { return static_cast<int>(std::clamp(v, -double {QWIDGETSIZE_MAX}, double {QWIDGETSIZE_MAX})); }

// Moves and sizes every control of a panel by the given factors.
void scale_controls(Panel& p, double fx, double fy) {
  // Each control has up to three widgets (main, label, digital); the null ones are skipped.
  for (auto& [n, c] : p.controls) {
    // The label is cast so that the braced list has one element type.
    for (QWidget* w : {c->widget.data(), static_cast<QWidget*>(c->label.data()), c->digital.data()}) {
      if (w == nullptr) continue;
      const QRect g = w->geometry();
      // Example: geometry (10, 20, 100 x 30) with fx 2 and fy 0.5 becomes (20, 10, 200 x 15);
      // width and height never go below 1, so a large shrink leaves no zero-sized widget.
      w->setGeometry(pixels(g.left() * fx), pixels(g.top() * fy), std::max(1, pixels(g.width() * fx)),
                     std::max(1, pixels(g.height() * fy)));
      QFont f = w->font();
      // Fonts scale by the smaller factor so that text fits both ways; a pixel size is rounded and
      // kept at least 1, while a point size stays fractional.
      if (f.pixelSize() > 0) {
        const double size = std::clamp(f.pixelSize() * std::min(fx, fy), 1.0, double {QWIDGETSIZE_MAX});
        f.setPixelSize(static_cast<int>(std::lround(size)));
        w->setFont(f);
      } else if (f.pointSizeF() > 0) {
        f.setPointSizeF(f.pointSizeF() * std::min(fx, fy));
        w->setFont(f);
      }
    }
  }
}

}  // namespace

int set_panel_attr(int panel, Attr attr, int value) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  PanelWidget* w = p->widget;
  // Qt hides a window whose flags change, so a window shown before the change is shown again.
  auto set_flag = [w](Qt::WindowType flag, bool on) {
    // Frame items belong to windows; a child panel has none.
    if (!w->isWindow()) return;
    const bool shown = w->isVisible();
    w->setWindowFlag(flag, on);
    if (shown) w->show();
  };
  switch (attr) {
    case Attr::kBackColor: {
      QPalette pal = w->client()->palette();
      // The background is the client area's Window role; get_panel_attr reads the same role back
      // as 0xRRGGBB.
      pal.setColor(QPalette::Window, colour(value));
      w->client()->setPalette(pal);
      return kOk;
    }
    case Attr::kCanMinimize: set_flag(Qt::WindowMinimizeButtonHint, value != 0); return kOk;
    case Attr::kCanMaximize: set_flag(Qt::WindowMaximizeButtonHint, value != 0); return kOk;
    case Attr::kCloseItemVisible: set_flag(Qt::WindowCloseButtonHint, value != 0); return kOk;
    case Attr::kCloseCtrl:
      // 0 clears the close control; any other value has to name an existing control of the panel.
      if (value != 0 && find_ctrl(panel, value) == nullptr) return fail(kInvalidControl);
      p->close_ctrl = value;
      return kOk;
    case Attr::kActiveCtrl: return set_active_ctrl(panel, value);
    case Attr::kScaleContentsOnResize: p->scale_contents = value != 0; return kOk;
    case Attr::kTop:
    case Attr::kLeft: {
      int top = 0;
      int left = 0;
      // The current position is read so that setting one coordinate keeps the other.
      panel_position(panel, top, left);
      set_panel_position(panel, attr == Attr::kTop ? value : top, attr == Attr::kLeft ? value : left);
      return kOk;
    }
    case Attr::kWidth:
    case Attr::kHeight: {
      // A size below 1 becomes 1; the dimension not being set keeps its stored value.
      const int width = attr == Attr::kWidth ? std::max(1, value) : p->width;
      const int height = attr == Attr::kHeight ? std::max(1, value) : p->height;
      // The factors are the new size over the stored one. Example: 400 to 800 wide with the height
      // unchanged gives fx 2 and fy 1; a stored size of 0 skips scaling, which would divide by
      // zero.
      if (p->scale_contents && p->width > 0 && p->height > 0) {
        scale_controls(*p, static_cast<double>(width) / p->width, static_cast<double>(height) / p->height);
      }
      // The stored size is updated before the widget, and it is this stored size that the next
      // resize scales from.
      p->width = width;
      p->height = height;
      w->set_client_size(width, height);
      return kOk;
    }
    default: return fail(kInvalidAttribute);
  }
}

int set_panel_attr(int panel, Attr attr, std::string_view value) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  switch (attr) {
    case Attr::kTitle:
      p->title = std::string(value);
      p->widget->setWindowTitle(qs(value));
      return kOk;
    case Attr::kConstantName: p->constant_name = std::string(value); return kOk;
    default: return fail(kInvalidAttribute);
  }
}

int get_panel_attr(int panel, Attr attr, int& value) {
  Panel* p = find_panel(panel);
  if (p == nullptr || !p->widget) return fail(kInvalidPanel);
  PanelWidget* w = p->widget;
  switch (attr) {
    case Attr::kWidth: value = p->width; return kOk;
    case Attr::kHeight: value = p->height; return kOk;
    case Attr::kTop:
    case Attr::kLeft: {
      int top = 0;
      int left = 0;
      panel_position(panel, top, left);
      value = attr == Attr::kTop ? top : left;
      return kOk;
    }
    case Attr::kVisible: value = w->isVisible() ? 1 : 0; return kOk;
    case Attr::kCloseCtrl: value = p->close_ctrl; return kOk;
    case Attr::kScaleContentsOnResize: value = p->scale_contents ? 1 : 0; return kOk;
    case Attr::kBackColor: {
      const QColor c = w->client()->palette().color(QPalette::Window);
      // Example: red 255, green 128, blue 0 packs to 0xFF8000.
      value = (c.red() << 16) | (c.green() << 8) | c.blue();
      return kOk;
    }
    case Attr::kCanMinimize: value = (w->windowFlags() & Qt::WindowMinimizeButtonHint) ? 1 : 0; return kOk;
    case Attr::kCanMaximize: value = (w->windowFlags() & Qt::WindowMaximizeButtonHint) ? 1 : 0; return kOk;
    case Attr::kCloseItemVisible: value = (w->windowFlags() & Qt::WindowCloseButtonHint) ? 1 : 0; return kOk;
    case Attr::kActiveCtrl: {
      value = 0;
      for (const auto& [n, c] : p->controls) {
        // The control reported is the last in the map's order that has focus or holds the focused
        // widget; 0 when none does.
        if (c->widget != nullptr && (c->widget->hasFocus() || c->widget->isAncestorOf(QApplication::focusWidget()))) {
          value = n;
        }
      }
      return kOk;
    }
    case Attr::kMonitorWidth:
    case Attr::kMonitorHeight: {
      // A window not yet placed on a screen falls back to the primary screen.
      QScreen* screen = w->window()->screen() != nullptr ? w->window()->screen() : QGuiApplication::primaryScreen();
      if (screen == nullptr) return fail(kNotInitialised, "no screen");
      value = attr == Attr::kMonitorWidth ? screen->geometry().width() : screen->geometry().height();
      return kOk;
    }
    default: return fail(kInvalidAttribute);
  }
}

int get_panel_attr(int panel, Attr attr, std::string& value) {
  Panel* p = find_panel(panel);
  // Unlike the int getter, this needs no widget: title and constant name live in the Panel record.
  if (p == nullptr) return fail(kInvalidPanel);
  switch (attr) {
    case Attr::kTitle: value = p->title; return kOk;
    case Attr::kConstantName: value = p->constant_name; return kOk;
    default: return fail(kInvalidAttribute);
  }
}

}  // namespace plat::ui
