// The basic configuration screen against the simulated ORB41QX meter: what
// it shows when it opens, the confirmation, the validation's requests and
// pauses, the word order of the scales, the faults.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "orb41qx/configuracion_qx.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_funciones.h"
#include "orb41qx/orb41qx_uir.h"
#include "platform/ui/ui.h"
#include "tests/orb41qx/ajustes_fixture.h"
#include "tests/support/ui_driver.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

using orbtest::ajustes::t;

// Opens the basic configuration screen from the main panel and accepts it; abrir returns
// panel_configuracion_qx, which stays 0 when the screen fails to open, as in the test of a failed
// read.
class Configuracion : public orbtest::ajustes::Ajustes {
 protected:
  // Opens the screen with the main panel's button; its panel, or 0.
  static int abrir() {
    drv::click(principal(), PRINCIPAL_CONFIGURACION);
    return panel_configuracion_qx;
  }
  // Accepts the screen, answering the confirmation with `boton` ("Yes" or
  // "No"); keeps the confirmation's title and text.
  void aceptar(int panel, const std::string& boton) {
    // Registered before Accept is clicked and taking the first popup of any kind, so the
    // confirmation is answered whatever its title; pregunta_ keeps "title / message", with the
    // fixture's table for example "T10 T1 / T151".
    when_popup([](int) { return true; },
               [this, boton](int popup) {
                 pregunta_ = drv::popup_title(popup) + " / " + drv::popup_message(popup);
                 drv::click(popup, drv::find_control(popup, boton));
               });
    drv::click(panel, CONFIG_ACEPTAR);
  }
  std::string pregunta_;
};

// What the screen shows of a meter, by the meter's word order.
struct CasoApertura {
  const char* nombre;
  std::uint16_t orden;                 // register 201
  std::vector<std::uint16_t> escalas;  // registers 221-224
  // The two scales are 32-bit values built from two registers each, such as 65541, which is 1 ×
  // 65536 + 5.
  unsigned escala1;
  unsigned escala2;
  // The value the main panel's word-order ring must hold after the screen closes.
  int anillo_al_salir;  // the main panel's word-order ring
};

TEST_F(Configuracion, AbreConLoQueTieneElMedidorYDevuelveElOrdenAlPanelPrincipal) {
  // With order 0 the registers {1,5,0,7} read high word first give 65541 and 7; with order 1,
  // {5,1,7,0} read low word first give the same two numbers.
  const CasoApertura casos[] = {
      {"orden 0", 0, {1, 5, 0, 7}, 65541, 7, 0},
      {"orden 1", 1, {5, 1, 7, 0}, 65541, 7, 1},
      // Shown as it is and counted as high word first.
      {"orden 5", 5, {1, 5, 0, 7}, 65541, 7, 0},
  };
  con_medidor();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Register 201's block sets the order, the interval (15) and REG203/REG204 (2 and 3); opening
    // reads 214 with a count of 11, which runs through the scales at 221–224 written separately
    // below.
    medidor_.raw(201, {c.orden, 15, 2, 3});
    medidor_.raw(214, {10, 11, 12, 13, 14, 15, 16});
    medidor_.raw(221, c.escalas);
    medidor_.clear_requests();
    const int panel = abrir();
    ASSERT_GT(panel, 0);
    EXPECT_EQ(peticiones(), (std::vector<std::string> {"F4 201x4", "F4 214x11"}));
    EXPECT_TRUE(muestra(panel));
    // The main panel is hidden while the screen shows, and Exit must clear panel_configuracion_qx,
    // discard the panel, show the main panel again and set its ring.
    EXPECT_FALSE(muestra(principal()));
    EXPECT_EQ(titulo(panel), t(1));
    EXPECT_EQ(Tipoprot, c.orden);
    EXPECT_EQ(valor(panel, CONFIG_ORDEN), c.orden);
    const std::vector<std::pair<int, unsigned>> esperados = {
        {CONFIG_INTERVALO, 15},      {CONFIG_REG203, 2},         {CONFIG_REG204, 3},  {CONFIG_REG214, 10},
        {CONFIG_REG215, 11},         {CONFIG_REG216, 12},        {CONFIG_REG217, 13}, {CONFIG_REG220, 16},
        {CONFIG_ESCALA1, c.escala1}, {CONFIG_ESCALA2, c.escala2}};
    for (const auto& [control, v] : esperados) EXPECT_EQ(valor(panel, control), v) << control;
    drv::click(panel, CONFIG_SALIR);
    EXPECT_EQ(panel_configuracion_qx, 0);
    EXPECT_FALSE(ui::panel_exists(panel));
    EXPECT_TRUE(muestra(principal()));
    int anillo = -1;
    ui::get_ctrl_val(principal(), PRINCIPAL_ORDEN, anillo);
    EXPECT_EQ(anillo, c.anillo_al_salir);
  }
}

// Captions are taken each time a screen opens, so a new text table speaks
// at the next opening, on the whole screen (title, captions, buttons); the
// main panel keeps what it shows.
TEST_F(Configuracion, AbiertaTrasCambiarLaTablaHablaLaNueva) {
  con_medidor();
  const std::string boton = drv::label_of(principal(), PRINCIPAL_CONFIGURACION);
  int panel = abrir();
  ASSERT_GT(panel, 0);
  EXPECT_EQ(titulo(panel), t(1));
  drv::click(panel, CONFIG_SALIR);
  std::vector<std::string> textos;
  // A second table whose texts begin with "U" tells the new captions apart from the "T" texts the
  // fixture loaded.
  for (int n = 0; n <= kMaxTexto; ++n) textos.push_back("U" + std::to_string(n));
  Vexa_Establecer_Etiquetas(textos);
  panel = abrir();
  ASSERT_GT(panel, 0);
  EXPECT_EQ(titulo(panel), "U1");
  int rotulados = 0;
  for (int c : drv::controls_of(panel)) {
    const std::string rotulo = drv::label_of(panel, c);
    if (rotulo.empty()) continue;
    ++rotulados;
    EXPECT_EQ(rotulo.rfind('U', 0), 0u) << "control " << c << ": " << rotulo;
  }
  // Every captioned control must carry a new text, and exactly 15 of them have a caption; REG203's
  // caption is its text followed by the register number.
  EXPECT_EQ(rotulados, 15);
  EXPECT_EQ(drv::label_of(panel, CONFIG_REG203), "U82 203");
  drv::click(panel, CONFIG_RELES);
  const int reles = otro_panel();
  EXPECT_EQ(titulo(reles), "U1");
  // The relays screen opened from here speaks the new table too, while the main panel's button
  // keeps the caption it had before.
  EXPECT_EQ(drv::label_of(principal(), PRINCIPAL_CONFIGURACION), boton);
}

TEST_F(Configuracion, ConNoNoSeEscribeNada) {
  con_medidor();
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  drv::type(panel, CONFIG_INTERVALO, "30");
  const auto hecho = registro([&] { aceptar(panel, "No"); });
  // The confirmation's title joins two table texts with a space; answering No must send nothing,
  // although 30 was typed into the interval, and must leave the screen open.
  EXPECT_EQ(pregunta_, t(10) + " " + t(1) + " / " + t(151));
  EXPECT_TRUE(hecho.empty());
  EXPECT_TRUE(muestra(panel));
}

TEST_F(Configuracion, LaValidacionEscribeCadaRegistroConSusPausasYElOrdenAlFinal) {
  con_medidor();
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  const std::pair<int, const char*> tecleados[] = {
      {CONFIG_INTERVALO, "30"},  {CONFIG_REG203, "7"},  {CONFIG_REG204, "2"},  {CONFIG_REG214, "21"},
      {CONFIG_REG215, "22"},     {CONFIG_REG216, "23"}, {CONFIG_REG217, "24"}, {CONFIG_REG220, "65535"},
      {CONFIG_ESCALA1, "65541"}, {CONFIG_ESCALA2, "7"}};
  for (const auto& [control, texto] : tecleados) ASSERT_TRUE(drv::type(panel, control, texto)) << control;
  // registro writes in every pause of more than 0.19 s, which catches the 0.5 s and 0.2 s waits
  // between writes.
  const auto hecho = registro([&] { aceptar(panel, "Yes"); });
  const std::vector<std::string> esperado = {
      "F6 202=30",         "0.5 s",    "F6 203=7",  "0.5 s", "F6 204=2",  "0.5 s", "F6 214=21",    "0.5 s",
      "F6 215=22",         "0.5 s",    "F6 216=23", "0.5 s", "F6 217=24", "0.5 s", "F6 220=65535", "0.5 s",
      "F16 221=[1,5,0,7]", "F6 201=0", "0.2 s"};
  // Eight single writes, 202 to 220, each followed by 0.5 s, then both scales in one function-16
  // write, then the order to 201 last, then 0.2 s.
  EXPECT_EQ(hecho, esperado);
  // Registers 218 and 219 are left as the meter had them.
  EXPECT_EQ(medidor_.read(214, 7), (std::vector<std::uint16_t> {21, 22, 23, 24, 502, 0, 65535}));
}

// The scales are split by the word order that holds when they are written.
TEST_F(Configuracion, LasEscalasSePartenPorElOrdenDePalabras) {
  const struct {
    std::uint16_t orden;
    std::string escalas;
  } casos[] = {{0, "F16 221=[1,5,5,1]"}, {1, "F16 221=[5,1,1,5]"}};
  con_medidor();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.orden);
    medidor_.raw(201, {c.orden});
    const int panel = abrir();
    ASSERT_GT(panel, 0);
    // 1 << 16 | 5 is 65541 and 5 << 16 | 1 is 327681; order 0 sends each high word first, giving
    // [1,5,5,1], and order 1 sends each low word first, giving [5,1,1,5].
    drv::type(panel, CONFIG_ESCALA1, std::to_string(1 << 16 | 5));
    drv::type(panel, CONFIG_ESCALA2, std::to_string(5 << 16 | 1));
    medidor_.clear_requests();
    aceptar(panel, "Yes");
    const auto hecho = peticiones();
    // Ten requests: the eight single writes, the scales at index 8 and the order at index 9.
    ASSERT_EQ(hecho.size(), 10U);
    EXPECT_EQ(hecho[8], c.escalas);
    EXPECT_EQ(hecho[9], "F6 201=" + std::to_string(c.orden));
    drv::click(panel, CONFIG_SALIR);
  }
}

TEST_F(Configuracion, DeCeroAUnoLasEscalasVanPrimeroConLaPalabraAltaYLuegoSeLeeAlReves) {
  con_medidor();
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  ASSERT_EQ(Tipoprot, 0);
  drv::type(panel, CONFIG_ESCALA1, "65541");
  drv::type(panel, CONFIG_ORDEN, "1");
  medidor_.clear_requests();
  aceptar(panel, "Yes");
  const auto hecho = peticiones();
  ASSERT_EQ(hecho.size(), 10U);
  // The scales go out under the order still in force, 0, so 65541 is sent high word first; only
  // then is 1 written to 201 and Tipoprot changed.
  EXPECT_EQ(hecho[8], "F16 221=[1,5,0,0]");
  EXPECT_EQ(hecho[9], "F6 201=1");
  EXPECT_EQ(Tipoprot, 1);
  // The meter now sends the low word first, and the program reads it so.
  std::array<float, 33> datos {};
  ASSERT_EQ(Vexa_ORB41QX_LeerDatosInstantaneos(Puerto, Identidad, datos, Tipoprot, Telefono, TCP_Puerto, IP), 1);
  EXPECT_FLOAT_EQ(datos[3], 230.1F);
  drv::click(panel, CONFIG_SALIR);
  int anillo = -1;
  ui::get_ctrl_val(principal(), PRINCIPAL_ORDEN, anillo);
  EXPECT_EQ(anillo, 1);
}

TEST_F(Configuracion, UnaEscrituraDeEscalasFallidaDejaElOrdenComoEstaba) {
  // The scripted peer answers reads with zero bytes, echoes each function-6 write and refuses
  // function 16 with exception 2.
  con_guion([](const orbtest::Bytes& p) { return orbtest::ajustes::lecturas_sin_escrituras_16(p, 0); });
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  drv::type(panel, CONFIG_ORDEN, "1");
  aceptar(panel, "Yes");
  const auto hechas = guion_->peticiones();
  std::vector<int> funciones, registros;
  for (const auto& p : hechas) {
    funciones.push_back(p[1]);
    // Each request's register address is taken from bytes 2 and 3, high byte first.
    registros.push_back(p[2] << 8 | p[3]);
  }
  // The requests stop at the refused scales: no write of 201 follows, so Tipoprot keeps its 0.
  EXPECT_EQ(funciones, (std::vector<int> {4, 4, 6, 6, 6, 6, 6, 6, 6, 6, 16}));
  EXPECT_EQ(registros, (std::vector<int> {201, 214, 202, 203, 204, 214, 215, 216, 217, 220, 221}));
  EXPECT_EQ(Tipoprot, 0);
}

TEST_F(Configuracion, UnaLecturaFallidaNoMuestraLaPantalla) {
  con_guion([](const orbtest::Bytes& p) {
    // Every request is refused, so the first read already fails, the screen is never shown and
    // only that one request is made.
    return std::vector<orbtest::Segmento> {{orbtest::con_crc({p[0], static_cast<std::uint8_t>(p[1] | 0x80), 2})}};
  });
  // Set to 1 beforehand so that the test shows the failed opening leaves Tipoprot untouched.
  Tipoprot = 1;
  EXPECT_EQ(abrir(), 0);
  EXPECT_TRUE(muestra(principal()));
  // otro_panel returns 0 here because no panel besides the main one is visible.
  EXPECT_EQ(otro_panel(principal()), 0);
  EXPECT_EQ(Tipoprot, 1);
  EXPECT_EQ(guion_->peticiones().size(), 1U);
}

}  // namespace

namespace {

// Panels 2, 9 and 4 hold every control the handlers use, with the width of
// the registers they show.
TEST(PanelesDeAjustes, CadaControlTieneElTipoDeSuRegistro) {
  ORB41QX_Registrar_Manejadores();
  // Each row gives a panel from the resource file, its controls and the data type each must have.
  const struct {
    int panel;
    std::vector<int> controles;
    int tipo;
  } filas[] = {
      {PANEL_CONFIGURACION_QX,
       {CONFIG_ORDEN, CONFIG_INTERVALO, CONFIG_REG203, CONFIG_REG204, CONFIG_REG214, CONFIG_REG215, CONFIG_REG216,
        CONFIG_REG217, CONFIG_REG220},
       ui::kUShort},
      {PANEL_CONFIGURACION_QX, {CONFIG_ESCALA1, CONFIG_ESCALA2}, ui::kUInt},
      {PANEL_RELES_QX,
       {RELES_MODO, RELES_VARIABLE1, RELES_REG207, RELES_REG208, RELES_VARIABLE2, RELES_REG210, RELES_REG211},
       ui::kUShort},
      {PANEL_RELES_QX, {RELES_CONSIGNA1, RELES_CONSIGNA2}, ui::kFloat},
      {PANEL_RELES_QX, {RELES_REG229}, ui::kUInt},
      {PANEL_ETHERNET_QX, {ETHERNET_REG218}, ui::kUShort},
      {PANEL_ETHERNET_QX, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, ui::kUChar},
  };
  for (const auto& f : filas) {
    // Each row loads its panel fresh from the file, checks each control's data type, then discards
    // it.
    const int panel = ui::load_panel(0, kArchivoPanelesQX, f.panel);
    ASSERT_GT(panel, 0) << ui::last_error_detail();
    for (const int c : f.controles) {
      int tipo = -1;
      EXPECT_EQ(ui::get_attr(panel, c, ui::Attr::kDataType, tipo), ui::kOk) << f.panel << "/" << c;
      EXPECT_EQ(tipo, f.tipo) << f.panel << "/" << c;
    }
    ui::discard_panel(panel);
  }
  // At load the relays panel has both unit controls and both state controls dimmed.
  const int reles = ui::load_panel(0, kArchivoPanelesQX, PANEL_RELES_QX);
  for (const int c : {RELES_UNIDAD1, RELES_UNIDAD2}) EXPECT_TRUE(ui::ctrl_exists(reles, c));
  EXPECT_TRUE(drv::dimmed(reles, RELES_ESTADO1));
  EXPECT_TRUE(drv::dimmed(reles, RELES_ESTADO2));
  ui::discard_panel(reles);
  // At load the Ethernet timer is disabled with a 0.5 s interval, and the MAC entry accepts at
  // most 31 characters.
  const int ethernet = ui::load_panel(0, kArchivoPanelesQX, PANEL_ETHERNET_QX);
  int activo = -1;
  double intervalo = 0;
  int largo = 0;
  ui::get_attr(ethernet, ETHERNET_TIMER, ui::Attr::kEnabled, activo);
  ui::get_attr(ethernet, ETHERNET_TIMER, ui::Attr::kInterval, intervalo);
  ui::get_attr(ethernet, ETHERNET_MAC, ui::Attr::kMaxEntryLength, largo);
  EXPECT_EQ(activo, 0);
  EXPECT_DOUBLE_EQ(intervalo, 0.5);
  EXPECT_EQ(largo, 31);
  ui::discard_panel(ethernet);
}

}  // namespace
