// ORB41QX on a real X server: a click that the X server delivers (made with
// its test extension, through xdotool) while the data-capture screen waits on
// a silent meter reaches Exit once the read is over. ctest runs this program
// under xvfb-run on Qt's X11 platform.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <string>
#include <vector>

#include "orb41qx/medidas.h"
#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/orb41qx/programa_qx.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_orb41qx.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

constexpr int kCom = 3;

std::vector<bool> g_salida_en_transaccion;
int salida_vigilada(int panel, int control, int event, void* data, int data1, int data2) {
  if (event == ui::kCommit) g_salida_en_transaccion.push_back(plat::sys::in_wait_scope());
  return ORB41QX_Terminar_Toma_Datos(panel, control, event, data, data1, data2);
}

class EsperaX11 : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    orbtest::preparar_orb41qx();
    par_.map_com(kCom);
    medidor_.start_serial(par_.peer_end());
  }
  void TearDown() override {
    for (int p : drv::visible_panels()) ui::discard_panel(p);
    Vexa_Cerrar_Puerto(kCom);
    VexaProgram::TearDown();
  }

  static bool solo_principal() {
    return panel_principal_qx > 0 && drv::visible_panels() == std::vector<int> {panel_principal_qx};
  }
  static int pantalla() {
    const auto v = drv::visible_panels();
    return v.size() == 1 && v[0] != panel_principal_qx ? v[0] : 0;
  }

  orbtest::PtyPair par_;
  orbtest::SimulatedOrb41qx medidor_;
};

TEST_F(EsperaX11, UnClicRealEnSalirDuranteUnaLecturaFallidaCierraLaPantallaAlAcabarEsta) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run on an X server with QT_QPA_PLATFORM=xcb";
  g_salida_en_transaccion.clear();
  int estado_xdotool = -1;
  bool hecho_en_espera = false;
  bool cerrada = false;
  when(solo_principal, [] {
    drv::pick_ring_item(panel_principal_qx, PRINCIPAL_PUERTO, kCom - 1);
    drv::commit(panel_principal_qx, PRINCIPAL_INTERRUPTOR);
    drv::click(panel_principal_qx, PRINCIPAL_TOMA_DATOS);
  });
  when([] { return pantalla() > 0 && drv::window_of(pantalla())->windowHandle()->isExposed(); },
       [&] {
         const int p = pantalla();
         ui::install_ctrl_callback(p, TOMADATOS_SALIR, salida_vigilada, nullptr);
         medidor_.set_silent(true);
         // The first tick's read waits on the silent meter: the click goes to
         // the X server then, at Exit's place on the screen.
         drv::during_next_wait([&, p] {
           QWidget* salir = drv::widget_of(p, TOMADATOS_SALIR);
           const QPoint en = salir->mapToGlobal(salir->rect().center());
           plat::sys::run_program("/usr/bin/xdotool",
                                  {"mousemove", std::to_string(en.x()), std::to_string(en.y()), "click", "1"},
                                  estado_xdotool, 10.0);
           hecho_en_espera = plat::sys::in_wait_scope();
         });
       });
  when([&] { return estado_xdotool == 0 && solo_principal(); },
       [&] {
         cerrada = true;
         drv::click(panel_principal_qx, PRINCIPAL_SALIR);
       });
  char nombre[] = "ORB41QX";
  char* argv[] = {nombre, nullptr};
  EXPECT_EQ(ORB41QX_main(1, argv), 0);
  EXPECT_EQ(estado_xdotool, 0);
  EXPECT_TRUE(hecho_en_espera);
  EXPECT_TRUE(cerrada);
  EXPECT_EQ(g_salida_en_transaccion, std::vector<bool> {false});
}

}  // namespace
