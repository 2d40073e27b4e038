// What the screenshot tools share: steps run from whatever loop the program
// waits in, and a run given up when a moment takes too long.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/ui_driver.h"

namespace capturas {

// How long any one moment may take before the run is given up.
inline constexpr double kPlazo = 30.0;
// The tool's name in its messages.
inline const char* g_programa = "screenshots";

[[noreturn]] inline void abandonar(const std::string& que) {
  std::fprintf(stderr, "%s: %s\n", g_programa, que.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Runs `accion` from whatever loop the program waits in, once `listo` holds;
// looks again every 50 ms and gives the run up after kPlazo.
inline void cuando(const std::string& que, std::function<bool()> listo, std::function<void()> accion,
                   double desde = -1.0) {
  const double ahora = plat::sys::clock_now();
  if (desde < 0.0) desde = ahora;
  if (ahora - desde > kPlazo) abandonar("gave up waiting for " + que);
  QTimer::singleShot(50, QCoreApplication::instance(),
                     [que, listo = std::move(listo), accion = std::move(accion), desde]() mutable {
                       if (listo()) {
                         accion();
                       } else {
                         cuando(que, std::move(listo), std::move(accion), desde);
                       }
                     });
}

inline std::string g_dir;  // where the pictures go
inline int g_fallos = 0;   // pictures that could not be saved

inline double valor(int panel, int control) {
  double v = 0.0;
  plat::ui::get_ctrl_val(panel, control, v);
  return v;
}

inline std::string titulo(int panel) {
  std::string t;
  plat::ui::get_panel_attr(panel, plat::ui::Attr::kTitle, t);
  return t;
}

// A button pressed as a person presses it: only while it is shown and not
// dimmed.
inline void pulsar(int panel, int control) {
  auto* b = qobject_cast<QAbstractButton*>(orbtest::ui::widget_of(panel, control));
  if (b == nullptr || !b->isVisible() || !b->isEnabled()) {
    abandonar("button " + std::to_string(control) + " of panel " + std::to_string(panel) + " cannot be pressed");
  }
  b->click();
}

// The panel's window as a PNG in g_dir, with its size and title printed.
inline void guardar(int panel, const std::string& nombre) {
  QWidget* w = orbtest::ui::window_of(panel);
  const std::string ruta = g_dir + "/" + nombre;
  if (w == nullptr || !w->grab().save(QString::fromStdString(ruta), "PNG")) {
    std::fprintf(stderr, "%s: cannot save %s\n", g_programa, ruta.c_str());
    ++g_fallos;
    return;
  }
  std::printf("%s  %dx%d  \"%s\"\n", ruta.c_str(), w->width(), w->height(), titulo(panel).c_str());
  std::fflush(stdout);
}

// `accion` after `segundos` of real time.
inline void despues(double segundos, std::function<void()> accion) {
  QTimer::singleShot(static_cast<int>(segundos * 1000.0), QCoreApplication::instance(), std::move(accion));
}

}  // namespace capturas
