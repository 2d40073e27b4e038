// The KT11 Ethernet module screen against the simulated ORB41QX meter: one
// read per enabling of its timer, the addresses in both word orders, the MAC
// text, a line that does not answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orb41qx/configuracion_qx.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/orb41qx/ajustes_fixture.h"
#include "tests/support/ui_driver.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

using orbtest::ajustes::t;

// Drives the KT11 module screen opened from the configuration screen, with a fake clock stepping
// the screen's read timer.
class Ethernet : public orbtest::ajustes::Ajustes {
 protected:
  // Opens the configuration screen, then the module screen from it; the
  // module panel, or 0.
  int abrir() {
    drv::click(principal(), PRINCIPAL_CONFIGURACION);
    config_ = panel_configuracion_qx;
    // Returning 0 when the configuration screen did not open lets each test's ASSERT_GT stop
    // there.
    if (config_ <= 0) return 0;
    drv::click(config_, CONFIG_ETHERNET);
    return otro_panel();
  }
  // Any value other than 0 counts as enabled, including the -1 left in place if get_attr does not
  // set it.
  static bool temporizador(int panel) {
    int activo = -1;
    ui::get_attr(panel, ETHERNET_TIMER, ui::Attr::kEnabled, activo);
    return activo != 0;
  }
  // Lets the timer's interval pass and the event loop run its tick.
  static void dejar_pasar(int panel, double segundos = 0.6) {
    // Moves the fake clock past the interval, runs the loop until the tick's read disables the
    // timer (at most 2 s), then runs 0.1 s more for follow-on events.
    plat::sys::clock_advance(segundos);
    drv::run_until([panel] { return !temporizador(panel); }, 2.0);
    drv::run_until([] { return false; }, 0.1);
  }
  static std::vector<unsigned> octetos(int panel, int primero) {
    std::vector<unsigned> v;
    v.reserve(4);
    for (int k = 0; k < 4; ++k) v.push_back(valor(panel, primero + k));
    return v;
  }
  static std::vector<std::string> etiquetas(int panel) {
    std::vector<std::string> v;
    for (int c : {ETHERNET_REG218, ETHERNET_GRUPO1, ETHERNET_GRUPO2, ETHERNET_GRUPO3}) {
      v.push_back(drv::label_of(panel, c));
    }
    return v;
  }
  void medidor_con_modulo() {
    medidor_.raw(218, {502});
    medidor_.raw(235, {0xC0A8, 0x010A, 0xFFFF, 0xFF00, 0x0A00, 0x0001});
    medidor_.raw(243, {0x001A, 0x2B03, 0x0405});
  }

  int config_ = 0;
};

// The labels the panel carries before a read succeeds; a failed read leaves them in place.
const std::vector<std::string> kEtiquetasDelFichero = {"TCP port", "IP address", "Subnet mask", "Gateway"};

TEST_F(Ethernet, LeeUnaVezTrasAbrirYMuestraElModulo) {
  con_medidor();
  medidor_con_modulo();
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  EXPECT_FALSE(muestra(config_));
  EXPECT_TRUE(muestra(panel));
  medidor_.clear_requests();
  EXPECT_TRUE(temporizador(panel));
  EXPECT_EQ(etiquetas(panel), kEtiquetasDelFichero);
  dejar_pasar(panel);
  EXPECT_EQ(peticiones(), (std::vector<std::string> {"F4 218x1", "F4 235x6", "F4 243x3"}));
  EXPECT_EQ(etiquetas(panel), (std::vector<std::string> {t(393), "IP " + t(412), t(413), "IP " + t(411)}));
  EXPECT_EQ(valor(panel, ETHERNET_REG218), 502U);
  EXPECT_EQ(octetos(panel, ETHERNET_GRUPO1), (std::vector<unsigned> {10, 0, 0, 1}));
  EXPECT_EQ(octetos(panel, ETHERNET_GRUPO2), (std::vector<unsigned> {255, 255, 255, 0}));
  EXPECT_EQ(octetos(panel, ETHERNET_GRUPO3), (std::vector<unsigned> {192, 168, 1, 10}));
  EXPECT_EQ(drv::text_of(panel, ETHERNET_MAC), "001A2B030405");
  std::vector<unsigned> mac;
  mac.reserve(6);
  for (int k = 0; k < 6; ++k) mac.push_back(valor(panel, ETHERNET_MAC_BYTE0 + k));
  EXPECT_EQ(mac, (std::vector<unsigned> {0x00, 0x1A, 0x2B, 0x03, 0x04, 0x05}));
  // One read per enabling.
  EXPECT_FALSE(temporizador(panel));
  dejar_pasar(panel, 3.0);
  EXPECT_EQ(peticiones().size(), 3U);
  drv::click(panel, ETHERNET_SALIR);
  EXPECT_FALSE(ui::panel_exists(panel));
  EXPECT_TRUE(muestra(config_));
}

// Register 201 sets the word order: 0 puts 0xC0A8 first at 235, 1 swaps the two words; the next
// read turns the registers back into the same address.
TEST_F(Ethernet, UnaDireccionVaALosRegistrosPorElOrdenYVuelveIgual) {
  const struct {
    std::uint16_t orden;
    std::vector<std::uint16_t> registros;  // 235, 236
  } casos[] = {{0, {0xC0A8, 0x010A}}, {1, {0x010A, 0xC0A8}}};
  con_medidor();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.orden);
    medidor_.raw(201, {c.orden});
    medidor_.raw(235, {0, 0});
    const int panel = abrir();
    ASSERT_GT(panel, 0);
    dejar_pasar(panel);
    const char* tecleados[] = {"192", "168", "1", "10"};
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(drv::type(panel, ETHERNET_GRUPO3 + k, tecleados[k]));
    for (int k = 0; k < 4; ++k) drv::type(panel, ETHERNET_GRUPO1 + k, "0");
    drv::click(panel, ETHERNET_ACEPTAR);
    EXPECT_EQ(medidor_.read(235, 2), c.registros);
    EXPECT_TRUE(temporizador(panel));
    for (int k = 0; k < 4; ++k) drv::type(panel, ETHERNET_GRUPO3 + k, "0");
    medidor_.clear_requests();
    dejar_pasar(panel);
    EXPECT_EQ(peticiones().size(), 3U);
    EXPECT_EQ(octetos(panel, ETHERNET_GRUPO3), (std::vector<unsigned> {192, 168, 1, 10}));
    drv::click(panel, ETHERNET_SALIR);
    drv::click(config_, CONFIG_SALIR);
  }
}

// Only exactly twelve hex digits, in either case, write the MAC: 0x001A=26, 0x2B03=11011 and
// 0x0405=1029 go as single writes 0.2 s apart. Other text skips the MAC, while the port and the
// addresses (49320 = 0xC0A8, 266 = 0x010A) are still written.
TEST_F(Ethernet, LaMacSeEscribeSoloConDoceCifrasHexadecimales) {
  const std::string modo_y_direcciones = "F16 235=[49320,266,65535,65280,2560,1]";
  const struct {
    const char* texto;
    std::vector<std::string> mac;
  } casos[] = {
      {"001A2B030405", {"F6 243=26", "0.2 s", "F6 244=11011", "0.2 s", "F6 245=1029"}},
      {"001a2b030405", {"F6 243=26", "0.2 s", "F6 244=11011", "0.2 s", "F6 245=1029"}},
      {"00:1A:2B:03:04:05", {}},
      {"001A2B03040G", {}},
      {"001A2B0304", {}},
  };
  con_medidor();
  medidor_con_modulo();
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  dejar_pasar(panel);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    ASSERT_TRUE(drv::type(panel, ETHERNET_MAC, c.texto));
    const auto hecho = registro([&] { drv::click(panel, ETHERNET_ACEPTAR); });
    std::vector<std::string> esperado = {"F6 218=502", "0.5 s", modo_y_direcciones};
    esperado.insert(esperado.end(), c.mac.begin(), c.mac.end());
    EXPECT_EQ(hecho, esperado);
    dejar_pasar(panel);
    EXPECT_EQ(drv::text_of(panel, ETHERNET_MAC), "001A2B030405");
  }
}

// A read on a closed line fails, disables the timer and leaves the labels and MAC empty; reopening
// the line does not restart reads, but Aceptar re-enables the timer, so the next tick reads all
// three blocks.
TEST_F(Ethernet, ConLaLineaCerradaUnaLecturaFallaYNoHayOtraHastaValidar) {
  con_medidor();
  medidor_con_modulo();
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  Vexa_Cerrar_Puerto(orbtest::ajustes::kCom);
  dejar_pasar(panel);
  EXPECT_FALSE(temporizador(panel));
  EXPECT_EQ(etiquetas(panel), kEtiquetasDelFichero);
  EXPECT_EQ(drv::text_of(panel, ETHERNET_MAC), "");
  abrir_linea();
  medidor_.clear_requests();
  dejar_pasar(panel, 3.0);
  EXPECT_TRUE(peticiones().empty());
  drv::click(panel, ETHERNET_ACEPTAR);
  medidor_.clear_requests();
  dejar_pasar(panel);
  EXPECT_EQ(peticiones(), (std::vector<std::string> {"F4 218x1", "F4 235x6", "F4 243x3"}));
  EXPECT_EQ(etiquetas(panel), (std::vector<std::string> {t(393), "IP " + t(412), t(413), "IP " + t(411)}));
}

}  // namespace
