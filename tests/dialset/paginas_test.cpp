// The wizard's pages and the chain from page to page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialset/dialset.h"
#include "dialset/paneles.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "tests/dialset/dialset_fixture.h"
#include "tests/support/ui_driver.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;
using orbtest::Dialset;
using orbtest::Eleccion;

namespace {

int atributo(int panel, int control, ui::Attr a) {
  int v = 0;
  // Control 0 selects the panel's own attribute instead of a control's.
  if (control == 0) {
    ui::get_panel_attr(panel, a, v);
  } else {
    ui::get_attr(panel, control, a, v);
  }
  return v;
}

std::string texto(int panel, int control, ui::Attr a) {
  std::string v;
  if (control == 0) {
    ui::get_panel_attr(panel, a, v);
  } else {
    ui::get_attr(panel, control, a, v);
  }
  return v;
}

// Pairs each ring item's label with its value, in index order.
std::vector<std::pair<std::string, int>> items(int panel, int control) {
  std::vector<std::pair<std::string, int>> out;
  int n = 0;
  ui::get_num_list_items(panel, control, n);
  for (int i = 0; i < n; ++i) {
    std::string label;
    int value = 0;
    ui::get_label_from_index(panel, control, i, label);
    ui::get_value_from_index(panel, control, i, value);
    out.emplace_back(label, value);
  }
  return out;
}

// One ring on a page: the control's id, its label, its constant name, its expected items and the
// text it shows first.
struct Ring {
  const int* control;
  std::string etiqueta;
  std::string nombre;
  std::vector<std::pair<std::string, int>> items;
  std::string primero;
};

// One page of the wizard: its constant name, its builder, its designed height and width, its rings
// in layout order, and its two buttons.
struct Pagina {
  std::string nombre;
  int (*construir)(int);
  int alto;
  int ancho;
  std::vector<Ring> rings;
  const int* ok;
  const int* cancelar;
};

const std::vector<std::pair<std::string, int>> kNoModify = {{"No modify", -1}};

// Built once on first use. The ids are kept as addresses and only read through them inside the
// tests.
const std::vector<Pagina>& paginas() {
  static const std::vector<Pagina> p = {
      {"MODEM", BuildMODEM, 150, 365, {{&MODEM_MODEM, "Modem", "MODEM", {}, ""}}, &MODEM_VALIDAR, &MODEM_CANCELAR},
      {"PRIMERA",
       BuildPRIMERA,
       150,
       250,
       {{&PRIMERA_PUERTO, "COM Port", "PUERTO", {{"COM 1", 1}, {"COM 2", 2}, {"COM 3", 3}, {"COM 4", 4}}, "COM 1"}},
       &PRIMERA_VALIDAR,
       &PRIMERA_CANCELAR},
      {"SEGUNDA",
       BuildSEGUNDA,
       150,
       250,
       {{&SEGUNDA_VOLUMEN,
         "Volume",
         "VOLUMEN",
         {{"No modify", -1}, {"Low", 1}, {"Medium", 2}, {"High", 3}},
         "No modify"},
        {&SEGUNDA_FUNCIONAMIENTO,
         "Speaker",
         "FUNCIONAMIENTO",
         {{"No modify", -1}, {"OFF", 0}, {"ON until CD", 1}, {"ON", 2}},
         "No modify"}},
       &SEGUNDA_VALIDAR,
       &SEGUNDA_CANCELAR},
      {"TERCERA",
       BuildTERCERA,
       150,
       250,
       {{&TERCERA_MODO, "Modem is going to", "MODO", {{"Transmit", 1}, {"Recieve", 2}}, "Recieve"}},
       &TERCERA_VALIDAR,
       &TERCERA_CANCELAR},
      {"CUARTA",
       BuildCUARTA,
       150,
       250,
       {{&CUARTA_CONEXION, "Connected to", "CONEXION", {{"PC", 1}, {"Terminals", 2}}, "PC"}},
       &CUARTA_VALIDAR,
       &CUARTA_CANCELAR},
      {"QUINTA",
       BuildQUINTA,
       285,
       250,
       {{&QUINTA_VELOCIDAD,
         "Baud rate",
         "VELOCIDAD",
         {{"300", 300}, {"1200", 1200}, {"2400", 2400}, {"4800", 4800}, {"9600", 9600}, {"19200", 19200}},
         "9600"},
        {&QUINTA_PARIDAD, "Parity", "PARIDAD", {{"None", 0}, {"Odd", 1}, {"Even", 2}}, "None"},
        {&QUINTA_DATABITS, "Data bits", "DATABITS", {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}, "8"},
        {&QUINTA_STOPBITS, "Stop bits", "STOPBITS", {{"1", 1}, {"2", 2}}, "1"}},
       &QUINTA_VALIDAR,
       &QUINTA_CANCELAR},
  };
  return p;
}

using Pages = Dialset;

TEST_F(Pages, EachPageShowsItsTextsItemsSizesAndOrder) {
  for (const Pagina& pg : paginas()) {
    SCOPED_TRACE(pg.nombre);
    const int p = pg.construir(0);
    ASSERT_GT(p, 0);
    ASSERT_EQ(ui::display_panel(p), ui::kOk);
    EXPECT_EQ(texto(p, 0, ui::Attr::kTitle), "Modem setup");
    EXPECT_EQ(texto(p, 0, ui::Attr::kConstantName), pg.nombre);
    EXPECT_EQ(atributo(p, 0, ui::Attr::kHeight), pg.alto);
    EXPECT_EQ(atributo(p, 0, ui::Attr::kWidth), pg.ancho);
    // Centred on the screen.
    const int mw = atributo(p, 0, ui::Attr::kMonitorWidth);
    const int mh = atributo(p, 0, ui::Attr::kMonitorHeight);
    // The tolerance of 2 absorbs integer rounding. For example, a 1024-wide monitor and a 250-wide
    // page give a left of 387.
    EXPECT_NEAR(atributo(p, 0, ui::Attr::kLeft), (mw - pg.ancho) / 2.0, 2.0);
    EXPECT_NEAR(atributo(p, 0, ui::Attr::kTop), (mh - pg.alto) / 2.0, 2.0);
    // No close control: the close box commits nothing.
    EXPECT_EQ(atributo(p, 0, ui::Attr::kCloseCtrl), 0);

    // Both ids are read through the table's pointers.
    const int ok = *pg.ok;
    const int cancelar = *pg.cancelar;
    EXPECT_EQ(drv::label_of(p, ok), "OK");
    EXPECT_EQ(drv::label_of(p, cancelar), "Cancel");
    EXPECT_EQ(texto(p, ok, ui::Attr::kConstantName), "VALIDAR");
    EXPECT_EQ(texto(p, cancelar, ui::Attr::kConstantName), "CANCELAR");
    // OK must end before Cancel begins, on the same row, with both buttons inside the page.
    EXPECT_LT(atributo(p, ok, ui::Attr::kLeft) + atributo(p, ok, ui::Attr::kWidth),
              atributo(p, cancelar, ui::Attr::kLeft));
    EXPECT_EQ(atributo(p, ok, ui::Attr::kTop), atributo(p, cancelar, ui::Attr::kTop));
    EXPECT_LE(atributo(p, cancelar, ui::Attr::kLeft) + atributo(p, cancelar, ui::Attr::kWidth), pg.ancho);
    EXPECT_LE(atributo(p, ok, ui::Attr::kTop) + atributo(p, ok, ui::Attr::kHeight), pg.alto);

    // -1 marks that no ring has been seen yet on this page.
    int anterior_top = -1;
    int anterior_left = -1;
    for (const Ring& r : pg.rings) {
      SCOPED_TRACE(r.nombre);
      const int c = *r.control;
      EXPECT_EQ(drv::label_of(p, c), r.etiqueta);
      EXPECT_EQ(texto(p, c, ui::Attr::kConstantName), r.nombre);
      EXPECT_EQ(items(p, c), r.items);
      EXPECT_EQ(drv::text_of(p, c), r.primero);
      EXPECT_TRUE(drv::visible(p, c));
      EXPECT_FALSE(drv::dimmed(p, c));
      // Above the buttons.
      EXPECT_LT(atributo(p, c, ui::Attr::kTop) + atributo(p, c, ui::Attr::kHeight), atributo(p, ok, ui::Attr::kTop));
      // One under the other, or (SEGUNDA) side by side, in the table's order.
      const int top = atributo(p, c, ui::Attr::kTop);
      const int left = atributo(p, c, ui::Attr::kLeft);
      if (anterior_top >= 0) {
        if (pg.nombre == "SEGUNDA") {
          EXPECT_EQ(top, anterior_top);
          EXPECT_GT(left, anterior_left);
        } else {
          // The next ring must start below the previous ring's top by more than its own height.
          EXPECT_GT(top, anterior_top + atributo(p, c, ui::Attr::kHeight));
        }
      }
      anterior_top = top;
      anterior_left = left;
    }
    if (pg.nombre == "MODEM") {
      // Only the MODEM page's ring has a fixed width (300 of the page's 365).
      EXPECT_EQ(atributo(p, MODEM_MODEM, ui::Attr::kWidth), 300);
    }
    ui::discard_panel(p);
  }
}

TEST_F(Pages, AResolutionPercentScalesThePageAgainstTheDesignScreen) {
  ASSERT_EQ(plat::registry::write_dword(plat::kPlatformKey, "ResolutionPercent", 100), plat::registry::kOk);
  const int p = BuildQUINTA(0);
  ASSERT_GT(p, 0);
  const int mw = atributo(p, 0, ui::Attr::kMonitorWidth);
  const int mh = atributo(p, 0, ui::Attr::kMonitorHeight);
  ASSERT_GT(mw, 0);
  // At 100 % a page takes the same share of the screen as of 800 x 572.
  EXPECT_EQ(atributo(p, 0, ui::Attr::kWidth), 250 * mw / 800);
  EXPECT_EQ(atributo(p, 0, ui::Attr::kHeight), 285 * mh / 572);
  ui::discard_panel(p);
}

// Scaling text that is no number leaves the pages at their designed size,
// and the user is told which setting to mend and where, before the first
// page.
TEST_F(Pages, AScalingThatIsNoNumberIsSaidBeforeTheFirstPage) {
  // "100 %" is text that holds no whole number.
  ASSERT_EQ(plat::registry::write_string(plat::kPlatformKey, "ResolutionPercent", "100 %"), plat::registry::kOk);
  int ancho = 0;
  // 99 stays if the MODEM callback never runs, so the checks below would fail.
  std::size_t dialogos_antes = 99;
  en_pagina("MODEM", [&](int p) {
    ancho = atributo(p, 0, ui::Attr::kWidth);
    dialogos_antes = dialogos().size();
    drv::click(p, drv::find_control(p, "Cancel"));
  });
  EXPECT_EQ(correr_main(), 0);
  EXPECT_EQ(ancho, 365);
  // The error was already shown before MODEM appeared.
  EXPECT_EQ(dialogos_antes, 1u);
  ASSERT_EQ(dialogos().size(), 1u);
  EXPECT_EQ(dialogos()[0].titulo, "Error");
  EXPECT_EQ(dialogos()[0].mensaje,
            "This number setting holds text that is no whole number, so the pages keep their size:\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ORB41 Suite\\Platform]\n\"ResolutionPercent\"=\"100 %\"\n"
            "Write a whole number in its place in the settings file:\n" +
                plat::registry::store_path());
}

// Class 2 matches the class chosen when no PlatformId is set, so both modems are listed.
TEST_F(Pages, OkStoresEachPagesChoicesAndLeadsToTheNext) {
  poner_modem(2, 0, "First modem");
  poner_modem(2, 1, "Second modem");
  Eleccion e;
  e.modem = 1;
  e.puerto = 1;
  e.volumen = 2;
  e.altavoz = 0;
  e.modo = 2;
  e.velocidad = 2400;
  e.paridad = 1;
  e.datos = 7;
  e.stop = 2;
  EXPECT_EQ(correr(e), 0);
  // Mode 2 ("Recieve") goes from TERCERA to QUINTA. CUARTA is not in the default chain.
  EXPECT_EQ(paginas_vistas(), (std::vector<std::string> {"MODEM", "PRIMERA", "SEGUNDA", "TERCERA", "QUINTA"}));
  EXPECT_EQ(numero_modem, 1);
  EXPECT_EQ(puerto, 1);
  EXPECT_EQ(volumen, 2);
  EXPECT_EQ(modo_altavoz, 0);
  EXPECT_EQ(modo, 2);
  EXPECT_EQ(velocidad, 2400);
  EXPECT_EQ(paridad, 1);
  EXPECT_EQ(bits_de_datos, 7);
  EXPECT_EQ(bits_de_stop, 2);
  // Once the run ends, no page is current and none is visible.
  EXPECT_EQ(panel_actual, 0);
  EXPECT_TRUE(drv::visible_panels().empty());
}

// The default choice is Transmit. The line settings keep the values of QUINTA's first items: 9600,
// None (0), 8 data bits, 1 stop bit.
TEST_F(Pages, TransmitNeverShowsQuintaAndKeepsItsLineSettings) {
  EXPECT_EQ(correr(Eleccion {}), 0);
  EXPECT_EQ(paginas_vistas(), (std::vector<std::string> {"MODEM", "PRIMERA", "SEGUNDA", "TERCERA"}));
  EXPECT_EQ(modo, 1);
  EXPECT_EQ(velocidad, 9600);
  EXPECT_EQ(paridad, 0);
  EXPECT_EQ(bits_de_datos, 8);
  EXPECT_EQ(bits_de_stop, 1);
}

TEST_F(Pages, CancelOnAnyPageEndsAtOnceAndTouchesNoPort) {
  struct Caso {
    std::vector<std::string> antes;  // pages passed with OK
    std::string pagina;              // where Cancel is pressed
    bool cuarta = false;             // CUARTA in TERCERA's place
  };
  const Caso casos[] = {
      {{}, "MODEM"},
      {{"MODEM"}, "PRIMERA"},
      {{"MODEM", "PRIMERA"}, "SEGUNDA"},
      {{"MODEM", "PRIMERA", "SEGUNDA"}, "TERCERA"},
      {{"MODEM", "PRIMERA", "SEGUNDA", "TERCERA"}, "QUINTA"},
      {{"MODEM", "PRIMERA", "SEGUNDA"}, "CUARTA", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.pagina);
    // The last case puts CUARTA in TERCERA's place, so Cancel can also be pressed there.
    DIALSET_Constructores.tercera = c.cuarta ? BuildCUARTA : BuildTERCERA;
    // Each earlier page is passed with OK before Cancel is pressed on the chosen page.
    for (const std::string& nombre : c.antes) {
      en_pagina(nombre, [](int p) {
        const int ok = drv::find_control(p, "OK");
        drv::click(p, ok);
      });
    }
    en_pagina(c.pagina, [](int p) { drv::click(p, drv::find_control(p, "Cancel")); });
    // Cleared before the run, so any command sent during it would show.
    sim_.clear_commands();
    EXPECT_EQ(correr_main(), 0);
    EXPECT_EQ(panel_actual, 0);
    EXPECT_TRUE(drv::visible_panels().empty());
    EXPECT_TRUE(ui::popup_stack().empty());
    // COM 1 to 4 are the ports PRIMERA offers.
    for (int com = 1; com <= 4; ++com) EXPECT_FALSE(plat::serial::is_open(com));
    EXPECT_TRUE(sim_.commands().empty());
    EXPECT_TRUE(pausas().empty());
  }
}

TEST_F(Pages, TheCloseBoxDoesNothing) {
  bool sigue = false;
  en_pagina("MODEM", [&](int p) {
    drv::close_window(p);
    // Some time for anything the close box might start.
    drv::run_until([] { return false; }, 0.2);
    // The page must still exist, still be current, and be the only visible window.
    sigue = ui::panel_exists(p) && panel_actual == p && drv::visible_panels() == std::vector<int> {p};
    drv::click(p, MODEM_CANCELAR);
  });
  EXPECT_EQ(correr_main(), 0);
  EXPECT_TRUE(sigue);
}

TEST_F(Pages, TheModemListEndsAtTheFirstMissingIndex) {
  poner_modem(2, 0, "Hayes Optima 33.6");
  poner_modem(2, 1, "Generic 56k");
  // Index 2 is missing, so index 3 is never reached. Each item's value is the modem's index.
  poner_modem(2, 3, "Never listed");
  std::vector<std::pair<std::string, int>> lista;
  en_pagina("MODEM", [&lista](int p) {
    lista = items(p, MODEM_MODEM);
    drv::click(p, MODEM_CANCELAR);
  });
  EXPECT_EQ(correr_main(), 0);
  EXPECT_EQ(lista, (std::vector<std::pair<std::string, int>> {{"Hayes Optima 33.6", 0}, {"Generic 56k", 1}}));
}

TEST_F(Pages, NoModemLeavesAnEmptyRingAndMinusOne) {
  int cuantos = -1;
  en_pagina("MODEM", [&cuantos](int p) {
    ui::get_num_list_items(p, MODEM_MODEM, cuantos);
    // OK on an empty ring stores -1 as the modem number.
    drv::click(p, MODEM_VALIDAR);
  });
  en_pagina("PRIMERA", [](int p) { drv::click(p, PRIMERA_CANCELAR); });
  EXPECT_EQ(correr_main(), 0);
  EXPECT_EQ(cuantos, 0);
  EXPECT_EQ(numero_modem, -1);
}

TEST_F(Pages, AModelNameIsCutOnACharacterBoundary) {
  // 298 ASCII bytes and a two-byte character: the character does not fit.
  poner_modem(2, 0, std::string(298, 'm') + "\xC3\xB1" + "x");
  std::string mostrado;
  en_pagina("MODEM", [&mostrado](int p) {
    ui::get_label_from_index(p, MODEM_MODEM, 0, mostrado);
    drv::click(p, MODEM_CANCELAR);
  });
  EXPECT_EQ(correr_main(), 0);
  EXPECT_EQ(mostrado, std::string(298, 'm'));
}

TEST_F(Pages, ThePlatformIdentifierChoosesTheModemClassKey) {
  struct Caso {
    const char* nombre;
    std::function<void()> poner;
    std::string modelo;
    int sistema;
  };
  const Caso casos[] = {
      {"unset", [] {}, "NT modem", 2},
      {"2", [] { plat::registry::write_dword(plat::kPlatformKey, "PlatformId", 2); }, "NT modem", 2},
      {"1", [] { plat::registry::write_dword(plat::kPlatformKey, "PlatformId", 1); }, "Old modem", 1},
      {"0", [] { plat::registry::write_dword(plat::kPlatformKey, "PlatformId", 0); }, "Old modem", 0},
      // Typed as text, a number counts as that number.
      {"1 as text", [] { plat::registry::write_string(plat::kPlatformKey, "PlatformId", " 1"); }, "Old modem", 1},
      // A query that fails leaves the identifier at 0.
      {"unreadable", [] { plat::registry::write_string(plat::kPlatformKey, "PlatformId", "two"); }, "Old modem", 0},
  };
  poner_modem(2, 0, "NT modem");
  poner_modem(1, 0, "Old modem");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Removed before each case so a value from the previous case does not carry over.
    plat::registry::delete_value(plat::kPlatformKey, "PlatformId");
    c.poner();
    std::string modelo;
    en_pagina("MODEM", [&modelo](int p) {
      modelo = drv::text_of(p, MODEM_MODEM);
      drv::click(p, MODEM_CANCELAR);
    });
    EXPECT_EQ(correr_main(), 0);
    EXPECT_EQ(modelo, c.modelo);
    EXPECT_EQ(sistema_operativo, c.sistema);
  }
}

TEST_F(Pages, TheProgramLivesOnWhileNoPageExists) {
  // While the writer asks for a typed command no page exists, and the
  // program has not ended.
  std::vector<int> ventanas;
  int pagina = -1;
  // Fires once a popup is open, which is the writer asking for a typed command.
  cuando([] { return !ui::popup_stack().empty(); },
         [&] {
           pagina = panel_actual;
           // Windows other than the writer's dialog.
           for (int v : drv::visible_panels()) {
             // The newest popup is the writer's dialog; every other visible window is collected.
             if (v != ui::popup_stack().back()) ventanas.push_back(v);
           }
         });
  EXPECT_EQ(correr(Eleccion {}), 0);
  EXPECT_EQ(pagina, 0);
  EXPECT_TRUE(ventanas.empty());
  // The writer ran to its end after that: the profiles were stored.
  ASSERT_FALSE(sim_.commands().empty());
  // "ATZ0" as the very last command shows the writer ran to the end.
  EXPECT_EQ(sim_.commands().back(), "ATZ0");
  ASSERT_FALSE(dialogos().empty());
  EXPECT_EQ(dialogos().back().mensaje, "Modem setup finished !!");
}

TEST_F(Pages, APageThatCannotBeBuiltIsReportedAndEndsTheRun) {
  // The builder returns an error code in place of a panel.
  DIALSET_Constructores.segunda = [](int) { return static_cast<int>(ui::kInvalidPanel); };
  en_pagina("MODEM", [](int p) { drv::click(p, MODEM_VALIDAR); });
  en_pagina("PRIMERA", [](int p) { drv::click(p, PRIMERA_VALIDAR); });
  EXPECT_EQ(correr_main(), -1);
  ASSERT_EQ(dialogos().size(), 1u);
  EXPECT_EQ(dialogos()[0].titulo, "Error");
  // rfind at position 0 tests that the message starts with this text; anything after it is not
  // checked.
  EXPECT_EQ(dialogos()[0].mensaje.rfind("The page SEGUNDA cannot be built: " + ui::error_text(ui::kInvalidPanel), 0),
            0u)
      << dialogos()[0].mensaje;
  EXPECT_EQ(panel_actual, 0);
  EXPECT_TRUE(drv::visible_panels().empty());
  // The failure on SEGUNDA comes before any port work, so nothing is sent.
  EXPECT_TRUE(sim_.commands().empty());
}

TEST_F(Pages, AFirstPageThatCannotBeBuiltEndsMainWithMinusOne) {
  // A control error code is reported the same way, through ui::error_text.
  DIALSET_Constructores.modem = [](int) { return static_cast<int>(ui::kInvalidControl); };
  EXPECT_EQ(correr_main(), -1);
  ASSERT_EQ(dialogos().size(), 1u);
  EXPECT_EQ(dialogos()[0].mensaje.rfind("The page MODEM cannot be built: " + ui::error_text(ui::kInvalidControl), 0),
            0u)
      << dialogos()[0].mensaje;
  EXPECT_TRUE(drv::visible_panels().empty());
}

// CUARTA is not in the chain; put in place of TERCERA it leads, like
// TERCERA, to the calling modem's writer or to QUINTA.
TEST_F(Pages, CuartaLeadsToTheCallingWriterOrToQuinta) {
  DIALSET_Constructores.tercera = BuildCUARTA;
  struct Caso {
    int conexion;
    std::vector<std::string> paginas;
    std::string fin_de_secuencia;
  };
  // Connection 1 ends in the transmit sequence ("ATS0=0"). Connection 2 goes on to QUINTA and the
  // receive sequence ("ATQ1").
  const Caso casos[] = {
      {1, {"MODEM", "PRIMERA", "SEGUNDA", "CUARTA"}, "ATS0=0"},
      {2, {"MODEM", "PRIMERA", "SEGUNDA", "CUARTA", "QUINTA"}, "ATQ1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.conexion);
    sim_.clear_commands();
    Eleccion e;
    // The wanted connection is passed as e.modo.
    e.modo = c.conexion;
    // paginas_vistas keeps growing across cases, so only the pages seen after this point are
    // compared.
    const std::size_t antes = paginas_vistas().size();
    recorrer(e, "CUARTA");
    EXPECT_EQ(correr_main(), 0);
    EXPECT_EQ(conexion, c.conexion);
    EXPECT_EQ(std::vector<std::string>(paginas_vistas().begin() + static_cast<long>(antes), paginas_vistas().end()),
              c.paginas);
    const auto comandos = sim_.commands();
    EXPECT_NE(std::find(comandos.begin(), comandos.end(), c.fin_de_secuencia), comandos.end());
    ASSERT_FALSE(comandos.empty());
    EXPECT_EQ(comandos.back(), "ATZ0");
  }
}

}  // namespace
