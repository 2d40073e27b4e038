// ORB41QX.UIR as the program uses it: every number of orb41qx/orb41qx_uir.h
// is there with its kind, the selectors offer what the switch reads, and the
// defaults give an easy first run.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_uir.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"

namespace ui = plat::ui;

namespace {

// Each test registers the program's handlers, then loads the main panel from the panel file, and
// discards that panel in TearDown, so no test sees another's control values.
class Uir : public ::testing::Test {
 protected:
  void SetUp() override {
    ORB41QX_Registrar_Manejadores();
    panel_ = ui::load_panel(0, kArchivoPanelesQX, PANEL_PRINCIPAL_QX);
    // A handle of zero or less means the load failed; last_error_detail puts the reason in the
    // test output.
    ASSERT_GT(panel_, 0) << ui::last_error_detail();
  }
  void TearDown() override { ui::discard_panel(panel_); }

  // Returns the list control's item values in index order; return codes are ignored, so a failed
  // count gives an empty vector and a failed item read gives 0.
  std::vector<int> valores(int control) const {
    int n = 0;
    ui::get_num_list_items(panel_, control, n);
    std::vector<int> v;
    for (int i = 0; i < n; ++i) {
      int valor = 0;
      ui::get_value_from_index(panel_, control, i, valor);
      v.push_back(valor);
    }
    return v;
  }

  int panel_ = 0;
};

TEST_F(Uir, ControlesYMenusDelPanelPrincipal) {
  // Every listed control id must exist on the loaded panel; a failure prints the missing id.
  for (int c :
       {PRINCIPAL_PUERTO, PRINCIPAL_IDENTIDAD, PRINCIPAL_IP, PRINCIPAL_PUERTO_TCP, PRINCIPAL_SALIR,
        PRINCIPAL_CONFIGURACION, PRINCIPAL_TOMA_DATOS, PRINCIPAL_MAX_DEMANDA, PRINCIPAL_MAX_MIN, PRINCIPAL_ENERGIAS,
        PRINCIPAL_VERSIONES, PRINCIPAL_VELOCIDAD, PRINCIPAL_MODO, PRINCIPAL_INTERRUPTOR, PRINCIPAL_ORDEN}) {
    EXPECT_TRUE(ui::ctrl_exists(panel_, c)) << c;
  }
  const int barra = ui::get_panel_menu_bar(panel_);
  ASSERT_GT(barra, 0);
  // Reading the name attribute with kOk shows that each menu item exists in the panel's menu bar.
  for (int item : {MENU_IDIOMA, MENU_IDIOMA_ESP, MENU_IDIOMA_ENG, MENU_IDIOMA_ALE, MENU_IDIOMA_POR, MENU_IDIOMA_ITA,
                   MENU_INFORMACION_QX, MENU_INFORMACION_ACERCA}) {
    std::string nombre;
    EXPECT_EQ(ui::get_menu_bar_attr(barra, item, ui::MenuAttr::kName, nombre), ui::kOk) << item;
  }
}

TEST_F(Uir, SelectoresYValoresIniciales) {
  std::vector<int> puertos;
  // The port selector must offer COM 1 to 16 and then 99, in that order: 17 items.
  for (int com = 1; com <= 16; ++com) puertos.push_back(com);
  puertos.push_back(99);
  EXPECT_EQ(valores(PRINCIPAL_PUERTO), puertos);
  EXPECT_EQ(valores(PRINCIPAL_MODO), (std::vector<int> {0, 1, 2, 3}));
  EXPECT_EQ(valores(PRINCIPAL_ORDEN), (std::vector<int> {0, 1}));
  const std::vector<int> velocidades = valores(PRINCIPAL_VELOCIDAD);
  // Only the presence of 9600 is checked, not the full list of speeds.
  EXPECT_NE(std::find(velocidades.begin(), velocidades.end(), 9600), velocidades.end());

  // Each starting value differs from the value expected below, so a read that writes nothing fails
  // its check.
  int puerto = 0, velocidad = 0, modo = -1, interruptor = -1, puerto_tcp = 0, orden = -1;
  unsigned identidad = 0;
  std::string ip;
  ui::get_ctrl_val(panel_, PRINCIPAL_PUERTO, puerto);
  ui::get_ctrl_val(panel_, PRINCIPAL_IDENTIDAD, identidad);
  ui::get_ctrl_val(panel_, PRINCIPAL_VELOCIDAD, velocidad);
  ui::get_ctrl_val(panel_, PRINCIPAL_MODO, modo);
  ui::get_ctrl_val(panel_, PRINCIPAL_INTERRUPTOR, interruptor);
  ui::get_ctrl_val(panel_, PRINCIPAL_IP, ip);
  ui::get_ctrl_val(panel_, PRINCIPAL_PUERTO_TCP, puerto_tcp);
  ui::get_ctrl_val(panel_, PRINCIPAL_ORDEN, orden);
  EXPECT_EQ(puerto, 1);
  EXPECT_EQ(identidad, 1U);
  EXPECT_EQ(velocidad, 9600);
  EXPECT_EQ(modo, 0);
  EXPECT_EQ(interruptor, 0);
  EXPECT_EQ(ip, "127.0.0.1");
  EXPECT_EQ(puerto_tcp, 502);
  EXPECT_EQ(orden, 0);
  int largo = 0;
  ui::get_attr(panel_, PRINCIPAL_IP, ui::Attr::kMaxEntryLength, largo);
  // Fifteen characters fit the longest dotted IPv4 address, 255.255.255.255.
  EXPECT_EQ(largo, 15);
}

}  // namespace
