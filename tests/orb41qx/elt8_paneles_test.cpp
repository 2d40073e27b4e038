// The ELT8 panels of ELT8.uir through the test driver: each caption setter's
// captions, the ELT8 main panel's communications switch, the about box.
#include "orb41qx/elt8_paneles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "orb41qx/elt8.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx.h"
#include "orb41qx/transporte.h"
#include "platform/serial.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_elt8.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

// Builds the caption expected for text n; the fixture's table holds exactly these strings.
std::string t(int n) { return "T" + std::to_string(n); }

// Gives every test the ELT8 panel handlers, a reset link and a text table; after each test the
// panels loaded through cargar are discarded and the TCP port and COM 2 are closed, COM 2 being
// the port the switch tests open.
class PanelesElt8 : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    // Text n of the table reads "Tn", so that every caption names its text.
    std::vector<std::string> textos;
    // Indices 0 to 430, which covers every text the rows below expect, up to 427.
    for (int n = 0; n <= 430; ++n) textos.push_back(t(n));
    Vexa_Establecer_Etiquetas(textos);
    NOMBRE_PROGRAMA = kNombreProgramaQX;
    ELT8_Registrar_Manejadores();
    ORB41QX_Reiniciar_Enlace();
  }
  void TearDown() override {
    for (const int p : paneles_) ui::discard_panel(p);
    Vexa_Cerrar_Puerto(kPuertoTCP);
    Vexa_Cerrar_Puerto(2);
    VexaProgram::TearDown();
  }

  int cargar(int numero) {
    // EXPECT rather than ASSERT, so a failed load reports the UI's error detail and the test goes
    // on with the handle; the handle is kept for TearDown either way.
    const int p = ui::load_panel(0, kArchivoPanelesELT8, numero);
    EXPECT_GT(p, 0) << numero << ": " << ui::last_error_detail();
    paneles_.push_back(p);
    return p;
  }
  static std::string titulo(int panel) {
    std::string s;
    ui::get_panel_attr(panel, ui::Attr::kTitle, s);
    return s;
  }
  // Reads the ring's items by index and pairs each label with its value, so tests check both the
  // captions and the values that stay attached to them.
  static std::vector<std::pair<std::string, int>> items(int panel, int ring) {
    int n = 0;
    ui::get_num_list_items(panel, ring, n);
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < n; ++i) {
      std::string label;
      int valor = 0;
      ui::get_label_from_index(panel, ring, i, label);
      ui::get_value_from_index(panel, ring, i, valor);
      out.emplace_back(label, valor);
    }
    return out;
  }

  std::vector<int> paneles_;
};

// What a setter leaves on its panel.
struct Fila {
  const char* nombre;
  int panel;
  // A caption setter takes the panel handle and the text table, as the ELT8_Poner_Etiquetas
  // functions do.
  void (*poner)(int, ELT8_Tabla_Textos);
  std::string titulo;  // empty: the panel file's, left alone
  // Control id and the label expected on it, read with label_of.
  std::vector<std::pair<int, std::string>> etiquetas;
  // Control id and the text expected as its shown value, read with text_of.
  std::vector<std::pair<int, std::string>> muestra;
};

// Built once on the first call; entries such as "T253 T394" or "T15 (T92)" are captions composed
// from two texts, or from a text and a unit.
const std::vector<Fila>& filas() {
  static const std::vector<Fila> f = {
      {"PRINCIPAL",
       PANEL_ELT8_PRINCIPAL,
       ELT8_Poner_Etiquetas_PRINCIPAL,
       "",
       {{2, t(17)},
        {3, t(7)},
        {4, t(280)},
        {5, t(393)},
        {7, t(1)},
        {8, t(2)},
        {9, t(319)},
        {10, t(250)},
        {11, t(402)},
        {12, t(403)},
        {13, t(15)},
        {14, t(404)},
        {15, t(405)},
        {16, t(225)},
        {17, t(406)},
        {18, t(300)}},
       {}},
      {"CALIDAD",
       PANEL_ELT8_CALIDAD,
       ELT8_Poner_Etiquetas_CALIDAD,
       t(402),
       {},
       {{17, t(407)}, {16, t(408)}, {19, t(409)}}},
      {"CONFIGURACION", PANEL_ELT8_CONFIGURACION, ELT8_Poner_Etiquetas_CONFIGURACION, t(1), {}, {}},
      {"Config_RELES", PANEL_ELT8_CONFIG_RELES, ELT8_Poner_Etiquetas_Config_RELES, t(1), {}, {}},
      {"DEMANDA",
       PANEL_ELT8_DEMANDA,
       ELT8_Poner_Etiquetas_DEMANDA,
       t(319),
       {{28, t(406)}},
       {{21, t(258)}, {22, t(320)}, {27, t(252)}}},
      {"ENERGIAS",
       PANEL_ELT8_ENERGIAS,
       ELT8_Poner_Etiquetas_ENERGIAS,
       t(15),
       {{2, "T253 T394"}, {3, "T253 T15"}, {30, t(92)}},
       {{32, t(400)}, {34, t(410)}}},
      {"Energias_TARIFAS",
       PANEL_ELT8_ENERGIAS_TARIFAS,
       ELT8_Poner_Etiquetas_Energias_TARIFAS,
       t(92),
       {{5, "T15 (T92)"}},
       {}},
      {"Energia_COSTES", PANEL_ELT8_ENERGIA_COSTES, ELT8_Poner_Etiquetas_Energia_COSTES, t(15), {}, {}},
      {"Energias_CO2", PANEL_ELT8_ENERGIAS_CO2, ELT8_Poner_Etiquetas_Energias_CO2, t(15), {}, {}},
      {"HARMONICOS", PANEL_ELT8_HARMONICOS, ELT8_Poner_Etiquetas_HARMONICOS, t(403), {{5, "T403 (%)"}}, {}},
      {"Harmonicos_HARMGRAPH", PANEL_ELT8_HARMGRAPH, ELT8_Poner_Etiquetas_Harmonicos_HARMGRAPH, t(403), {}, {}},
      {"MAXMIN", PANEL_ELT8_MAXMIN, ELT8_Poner_Etiquetas_MAXMIN, t(250), {}, {}},
      {"MODULOS", PANEL_ELT8_MODULOS, ELT8_Poner_Etiquetas_MODULOS, t(404), {}, {}},
      {"TOMADATOS",
       PANEL_ELT8_TOMADATOS,
       ELT8_Poner_Etiquetas_TOMADATOS,
       t(2),
       {},
       {{5, "T12 (V)"}, {20, "T13 (A)"}, {19, t(166)}}},
      {"VERSION", PANEL_ELT8_VERSION, ELT8_Poner_Etiquetas_VERSION, t(405), {}, {}},
      {"KT1", PANEL_ELT8_KT1, ELT8_Poner_Etiquetas_KT1, "", {{16, "T237 (min)"}}, {{11, t(45)}, {15, t(46)}}},
      {"KT5", PANEL_ELT8_KT5, ELT8_Poner_Etiquetas_KT5, "", {{11, t(406)}, {5, t(406)}}, {}},
      {"KT6", PANEL_ELT8_KT6, ELT8_Poner_Etiquetas_KT6, "", {{12, t(72)}, {11, t(72)}, {25, t(72)}}, {}},
      {"KT7",
       PANEL_ELT8_KT7,
       ELT8_Poner_Etiquetas_KT7,
       "",
       {{13, t(72)},
        {10, t(72)},
        {7, t(72)},
        {4, t(72)},
        {12, t(300)},
        {9, t(300)},
        {6, t(300)},
        {3, t(300)},
        {15, t(72)}},
       {}},
      {"KT9", PANEL_ELT8_KT9, ELT8_Poner_Etiquetas_KT9, "", {{6, t(300)}}, {}},
      {"KT11",
       PANEL_ELT8_KT11,
       ELT8_Poner_Etiquetas_KT11,
       "",
       {{29, t(381)}, {5, t(393)}, {27, "IP T412"}, {23, "IP T411"}, {19, t(413)}},
       {}},
      {"KT12",
       PANEL_ELT8_KT12,
       ELT8_Poner_Etiquetas_KT12,
       "",
       {{13, t(381)}, {5, t(393)}, {17, t(406)}, {16, "T406 IO1"}, {15, t(417)}},
       {}},
      {"KT13",
       PANEL_ELT8_KT13,
       ELT8_Poner_Etiquetas_KT13,
       "",
       {{10, t(381)},
        {5, t(393)},
        {7, "GPRS. T406"},
        {8, "GPRS. T381"},
        {22, t(418)},
        {21, t(419)},
        {13, "T420 #1"},
        {12, "T420 #2"},
        {11, "T420 #3"},
        {23, t(421)},
        {20, t(422)},
        {19, t(423)},
        {18, t(424)},
        {17, t(425)},
        {16, t(426)},
        {15, t(427)},
        {14, t(211)}},
       {}},
  };
  return f;
}

// Each row loads its own panel, notes the title from the file before the setter runs, then checks
// the title, labels and shown texts; the panels stay loaded until TearDown.
TEST_F(PanelesElt8, CadaSetterEscribeLosTextosDeSuPanel) {
  for (const Fila& f : filas()) {
    const int p = cargar(f.panel);
    const std::string del_archivo = titulo(p);
    f.poner(p, etiqueta);
    EXPECT_EQ(titulo(p), f.titulo.empty() ? del_archivo : f.titulo) << f.nombre;
    for (const auto& [c, texto] : f.etiquetas) EXPECT_EQ(drv::label_of(p, c), texto) << f.nombre << " " << c;
    for (const auto& [c, texto] : f.muestra) EXPECT_EQ(drv::text_of(p, c), texto) << f.nombre << " " << c;
  }
}

TEST_F(PanelesElt8, LosRingsYLosInterruptoresTomanSusTextosEnSuSitio) {
  using Items = std::vector<std::pair<std::string, int>>;
  // Five functions with values 0 to 4, the list every KT6 and KT7 function ring must hold.
  const Items funciones {{t(300), 0}, {t(72), 1}, {t(410), 2}, {t(92), 3}, {t(319), 4}};
  const int kt6 = cargar(PANEL_ELT8_KT6);
  ELT8_Poner_Etiquetas_KT6(kt6, etiqueta);
  for (const int r : {4, 3}) EXPECT_EQ(items(kt6, r), funciones) << r;
  const int kt7 = cargar(PANEL_ELT8_KT7);
  ELT8_Poner_Etiquetas_KT7(kt7, etiqueta);
  for (const int r : {14, 11, 8, 5}) EXPECT_EQ(items(kt7, r), funciones) << r;
  // KT9 offers the first and third functions, the third keeping value 2.
  const int kt9 = cargar(PANEL_ELT8_KT9);
  ELT8_Poner_Etiquetas_KT9(kt9, etiqueta);
  EXPECT_EQ(items(kt9, 4), (Items {{t(300), 0}, {t(410), 2}}));
  const int kt12 = cargar(PANEL_ELT8_KT12);
  ELT8_Poner_Etiquetas_KT12(kt12, etiqueta);
  EXPECT_EQ(items(kt12, 17), (Items {{t(414), 0}, {t(415), 1}, {t(416), 2}}));
  // cargar runs for KT11 and KT13 while this list is built, before the loop starts; KT12's setter
  // already ran above, and the other two setters run inside the loop.
  for (const auto& [panel, sw] :
       {std::pair {kt12, 13}, std::pair {cargar(PANEL_ELT8_KT11), 29}, std::pair {cargar(PANEL_ELT8_KT13), 10}}) {
    if (panel != kt12) {
      (sw == 29 ? ELT8_Poner_Etiquetas_KT11 : ELT8_Poner_Etiquetas_KT13)(panel, etiqueta);
    }
    std::string encendido, apagado;
    ui::get_attr(panel, sw, ui::Attr::kOnText, encendido);
    ui::get_attr(panel, sw, ui::Attr::kOffText, apagado);
    // Each switch shows text 282 when on and text 277 when off.
    EXPECT_EQ(encendido, t(282)) << sw;
    EXPECT_EQ(apagado, t(277)) << sw;
  }
  const int principal = cargar(PANEL_ELT8_PRINCIPAL);
  ELT8_Poner_Etiquetas_PRINCIPAL(principal, etiqueta);
  std::string idioma, informacion;
  // The menu names come from the main panel's menu bar, not from its controls.
  const int barra = ui::get_panel_menu_bar(principal);
  ui::get_menu_bar_attr(barra, ELT8_MENU_IDIOMA, ui::MenuAttr::kName, idioma);
  ui::get_menu_bar_attr(barra, ELT8_MENU_INFORMACION, ui::MenuAttr::kName, informacion);
  EXPECT_EQ(idioma, t(341));
  EXPECT_EQ(informacion, t(18));
}

// Texts replaced through with_texts reach the composed captions whole: 300 characters plus " (%)",
// and text 253 joined to text 394 by a space.
TEST_F(PanelesElt8, UnTextoLargoSeComponeEntero) {
  const std::string largo(300, 'h');
  with_texts({{403, largo}, {253, "Reset"}, {394, std::string(150, 'c')}});
  const int harmonicos = cargar(PANEL_ELT8_HARMONICOS);
  ELT8_Poner_Etiquetas_HARMONICOS(harmonicos, etiqueta);
  EXPECT_EQ(drv::label_of(harmonicos, 5), largo + " (%)");
  const int energias = cargar(PANEL_ELT8_ENERGIAS);
  ELT8_Poner_Etiquetas_ENERGIAS(energias, etiqueta);
  EXPECT_EQ(drv::label_of(energias, 2), "Reset " + std::string(150, 'c'));
}

// --- The communications switch of the ELT8 main panel ---------------------------

class ComunicacionesElt8 : public PanelesElt8 {
 protected:
  // Loads, captions and shows the main panel on first use, and returns the same handle afterwards.
  int principal() {
    if (principal_ == 0) {
      principal_ = cargar(PANEL_ELT8_PRINCIPAL);
      ELT8_Poner_Etiquetas_PRINCIPAL(principal_, etiqueta);
      ui::display_panel(principal_);
    }
    return principal_;
  }
  std::vector<bool> atenuados() {
    std::vector<bool> out;
    // Order: mode, speed, port, IP, TCP port; the tests below expect the three serial settings and
    // the two TCP settings to be dimmed as groups.
    for (const int c : {ELT8_PRINCIPAL_MODO, ELT8_PRINCIPAL_VELOCIDAD, ELT8_PRINCIPAL_PUERTO, ELT8_PRINCIPAL_IP,
                        ELT8_PRINCIPAL_PUERTO_TCP}) {
      out.push_back(drv::dimmed(principal(), c));
    }
    return out;
  }
  // Answers the next message box and keeps its title and text.
  void al_mensaje() {
    // Matches any popup; the handler records "title / message" and presses Return to close it. It
    // has to be set before the commit that raises the box.
    when_popup([](int) { return true; },
               [this](int popup) {
                 mensajes_.push_back(drv::popup_title(popup) + " / " + drv::popup_message(popup));
                 drv::key("Return");
               });
  }

  int principal_ = 0;
  std::vector<std::string> mensajes_;
};

// The pty is mapped as COM 2 with the simulated meter at its far end; IP and TCP_Puerto are set
// beforehand to show that switching on a serial port empties them.
TEST_F(ComunicacionesElt8, SerieOchoE1VaciaElHostYLeeElMedidor) {
  orbtest::PtyPair par;
  par.map_com(2);
  orbtest::SimulatedElt8 medidor;
  medidor.start_serial(par.peer_end());
  const int p = principal();
  ASSERT_TRUE(drv::type(p, ELT8_PRINCIPAL_IDENTIDAD, "1"));
  ASSERT_TRUE(drv::pick_ring_item(p, ELT8_PRINCIPAL_PUERTO, 1));  // COM 2
  ASSERT_TRUE(drv::pick_ring_item(p, ELT8_PRINCIPAL_MODO, 2));    // 8E1
  IP = "10.0.0.1";
  TCP_Puerto = 502;
  // A commit on the switch turns communications on with the chosen port and mode.
  ASSERT_TRUE(drv::commit(p, ELT8_PRINCIPAL_INTERRUPTOR));
  ASSERT_TRUE(plat::serial::is_open(2));
  plat::serial::Format formato;
  plat::serial::format(2, formato);
  // 8 data bits, parity 2 and one stop bit: the mode picked as ring item 2.
  EXPECT_EQ(formato.data_bits, 8);
  EXPECT_EQ(formato.parity, 2);
  EXPECT_EQ(formato.stop_bits, 1);
  EXPECT_EQ(Puerto, 2);
  EXPECT_EQ(Velocidad, 9600);
  EXPECT_EQ(IP, "");
  EXPECT_EQ(TCP_Puerto, 0);
  EXPECT_EQ(atenuados(), (std::vector<bool> {false, false, false, true, true}));
  // The line serves the ELT8 functions.
  float v1 = 0.0F;
  // Called with the link globals the switch set.
  EXPECT_EQ(Vexa_ELT8_Leer_V1(Puerto, Identidad, &v1, Telefono, TCP_Puerto, IP), 1);
  EXPECT_FLOAT_EQ(v1, 230.1F);

  // A second commit turns the switch off: the port closes and all five settings become editable
  // again.
  ASSERT_TRUE(drv::commit(p, ELT8_PRINCIPAL_INTERRUPTOR));
  EXPECT_FALSE(plat::serial::is_open(2));
  EXPECT_EQ(atenuados(), (std::vector<bool> {false, false, false, false, false}));
}

TEST_F(ComunicacionesElt8, UnaConexionRechazadaLoDiceYElInterruptorSigue) {
  // A port the simulator listened on, closed when the simulator leaves the block, so a connection
  // to it is refused.
  int libre = 0;
  {
    orbtest::SimulatedElt8 nadie;
    nadie.start_tcp(false);
    libre = nadie.tcp_port();
  }
  const int p = principal();
  ASSERT_TRUE(drv::type(p, ELT8_PRINCIPAL_PUERTO_TCP, std::to_string(libre)));
  ASSERT_TRUE(drv::type(p, ELT8_PRINCIPAL_IP, "127.000.000.001.2"));
  EXPECT_EQ(drv::text_of(p, ELT8_PRINCIPAL_IP), "127.000.000.001");  // the field takes 15 characters
  ASSERT_TRUE(drv::type(p, ELT8_PRINCIPAL_IP, "127.0.0.1"));
  ASSERT_TRUE(drv::pick_ring_item(p, ELT8_PRINCIPAL_PUERTO, 16));  // TCP/IP
  // Set before the commit, because the message box opens during it.
  al_mensaje();
  ASSERT_TRUE(drv::commit(p, ELT8_PRINCIPAL_INTERRUPTOR));
  ASSERT_EQ(mensajes_, (std::vector<std::string> {"TCP Client / Connection to server failed !"}));
  // The switch stays on after the failure, with Puerto, IP and TCP_Puerto kept and only the serial
  // settings dimmed.
  int interruptor = -1;
  ui::get_ctrl_val(p, ELT8_PRINCIPAL_INTERRUPTOR, interruptor);
  EXPECT_EQ(interruptor, 1);
  EXPECT_EQ(Puerto, kPuertoTCP);
  EXPECT_EQ(IP, "127.0.0.1");
  EXPECT_EQ(TCP_Puerto, libre);
  EXPECT_EQ(atenuados(), (std::vector<bool> {true, true, true, false, false}));

  // Off after the failure: all five settings back.
  ASSERT_TRUE(drv::commit(p, ELT8_PRINCIPAL_INTERRUPTOR));
  // The message count is still one after turning off.
  EXPECT_EQ(atenuados(), (std::vector<bool> {false, false, false, false, false}));
  EXPECT_EQ(mensajes_.size(), 1U);
}

TEST_F(ComunicacionesElt8, UnPuertoSerieQueNoExisteLoDice) {
  // COM 5 is mapped to a path that does not exist, so opening it fails.
  ASSERT_EQ(plat::serial::map_com(5, "/nonexistent/tty-of-nobody"), plat::serial::kOk);
  const int p = principal();
  ASSERT_TRUE(drv::pick_ring_item(p, ELT8_PRINCIPAL_PUERTO, 4));  // COM 5
  al_mensaje();
  ASSERT_TRUE(drv::commit(p, ELT8_PRINCIPAL_INTERRUPTOR));
  ASSERT_EQ(mensajes_.size(), 1U);
  // The title "Apertura del Puerto" with the serial library's text for kCannotOpen.
  EXPECT_EQ(mensajes_[0], "Apertura del Puerto / " + plat::serial::error_text(plat::serial::kCannotOpen));
  // After the failed open the serial settings stay editable, and the IP and TCP port fields are
  // dimmed.
  EXPECT_EQ(atenuados(), (std::vector<bool> {false, false, false, true, true}));
}

// --- The about box ------------------------------------------------------------------

TEST_F(PanelesElt8, LaCajaAcercaDeSeAbreSeCierraYSeDescarta) {
  // A displayed parent, which must still exist after both rounds of the about box.
  const int padre = cargar(PANEL_ELT8_PRINCIPAL);
  ui::display_panel(padre);
  // Two rounds: the box must open again after it has been ended and discarded.
  for (int vez = 0; vez < 2; ++vez) {
    // Opens the box as the only popup; its handle is taken from the popup stack.
    ASSERT_GE(ELT8_Visualiza_Pantalla_AcercaDe(0, padre), 0);
    const auto pila = ui::popup_stack();
    ASSERT_EQ(pila.size(), 1U);
    const int acerca = pila.back();
    // The box's title is text 18, the same text as the main panel's information menu.
    EXPECT_EQ(titulo(acerca), t(18));
    EXPECT_EQ(drv::text_of(acerca, ELT8_ACERCA_NOMBRE), "ORB41 QX");
    EXPECT_EQ(drv::text_of(acerca, ELT8_ACERCA_EMPRESA), kEmpresaELT8);
    EXPECT_EQ(drv::text_of(acerca, ELT8_ACERCA_FABRICANTE), kFabricanteELT8);
    if (vez == 0) {
      EXPECT_GE(ELT8_Terminar_Visualizar_AcercaDe(), 0);
    } else {
      // The panel's close event, which the file binds, ends it the same way.
      EXPECT_EQ(ELT8_Terminar_Help(acerca, ui::kClose, nullptr, 0, 0), 0);
    }
    // Both ways of ending pop the box off the stack and discard its panel.
    EXPECT_TRUE(ui::popup_stack().empty());
    EXPECT_FALSE(ui::panel_exists(acerca));
  }
  EXPECT_TRUE(ui::panel_exists(padre));
}

}  // namespace
