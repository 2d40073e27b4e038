// What the screenshot tools share: steps run from whatever loop the program
// waits in, and a run given up when a moment takes too long.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "platform/sys.h"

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

}  // namespace capturas
