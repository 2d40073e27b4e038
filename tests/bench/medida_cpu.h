// What the screen CPU benchmarks share: the clocks, the steps taken from the
// program's loop, one measured stretch and its report.
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "tests/support/ui_driver.h"

namespace orbbench {

inline double reloj(clockid_t id) {
  timespec t {};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
inline double ahora() { return reloj(CLOCK_MONOTONIC); }
inline double cpu() { return reloj(CLOCK_PROCESS_CPUTIME_ID); }

struct Medida {
  double pared0 = 0.0, pared1 = 0.0, cpu0 = 0.0, cpu1 = 0.0;
  int lecturas = 0;  // reads served while measured
  bool cerrada = false;
};

// `paso` once `listo` holds, looking every 10 ms from whatever loop runs.
inline void cuando(std::function<bool()> listo, std::function<void()> paso, int intentos = 3000) {
  orbtest::ui::post_after(0.01, [listo = std::move(listo), paso = std::move(paso), intentos]() mutable {
    if (listo()) {
      paso();
    } else if (intentos > 0) {
      cuando(std::move(listo), std::move(paso), intentos - 1);
    } else {
      std::fprintf(stderr, "a screen never showed\n");
      std::exit(1);
    }
  });
}

// `paso` once `s` seconds have passed since `desde`; Qt's coarse timers may
// fire a little early, so the rest is waited for.
inline void al_cabo(double desde, double s, std::function<void()> paso) {
  const double falta = desde + s - ahora();
  if (falta > 0.0) {
    orbtest::ui::post_after(falta, [desde, s, paso = std::move(paso)] { al_cabo(desde, s, paso); });
  } else {
    paso();
  }
}

// Measures `segundos` from now into `m` (`lecturas` counts the reads served
// so far), then runs `despues`.
inline void medir(Medida& m, double segundos, std::function<int()> lecturas, std::function<void()> despues) {
  const int antes = lecturas();
  m.pared0 = ahora();
  m.cpu0 = cpu();
  al_cabo(m.pared0, segundos, [&m, antes, lecturas = std::move(lecturas), despues = std::move(despues)] {
    m.pared1 = ahora();
    m.cpu1 = cpu();
    m.lecturas = lecturas() - antes;
    despues();
  });
}

// Prints the figures; 0 when the screen was measured and closed and the
// program returned 0.
inline int informe(const Medida& m, const char* que, const char* estado, const char* lecturas, int rc) {
  const double pared = m.pared1 - m.pared0;
  std::printf("%s\n", que);
  if (pared <= 0.0) {
    std::printf("the screen was not measured (the program returned %d)\n", rc);
    return 1;
  }
  const double cpu_s = m.cpu1 - m.cpu0;
  std::printf("%s:  %6.3f %% of one core over %.1f s (%.1f ms CPU)\n", estado, 100.0 * cpu_s / pared, pared,
              cpu_s * 1000.0);
  std::printf("  %d %s served: %.2f ms CPU each (the idle time between them included)\n", m.lecturas, lecturas,
              m.lecturas > 0 ? cpu_s * 1000.0 / m.lecturas : 0.0);
  std::printf("  closed through Exit: %s; the program returned %d\n", m.cerrada ? "yes" : "no", rc);
  return rc == 0 && m.cerrada ? 0 : 1;
}

}  // namespace orbbench
