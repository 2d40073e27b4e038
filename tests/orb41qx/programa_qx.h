// ORB41QX started whole by a test (ORB41QX_main): the language chosen in an
// earlier run, so that no language picker shows, and the tray icons left for
// the program to install.
#pragma once

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/ui/tray.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"

namespace orbtest {

inline void preparar_orb41qx() {
  ASSERT_EQ(plat::registry::write_string("SOFTWARE\\ORB41 QX\\Language", "Language", "2"), plat::registry::kOk);
  for (int icon : plat::tray::icons()) plat::tray::remove_icon(icon);
  icono_comunicaciones_barra_tareas = 0;
  icono_modem_barra_tareas = 0;
}

}  // namespace orbtest
