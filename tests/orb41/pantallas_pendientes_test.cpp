// The screen not built yet (digital outputs): once the meter's register base
// is read, a window titled with the screen's
// name says so in the language in force, whole, and Exit leaves it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "orb41/configuracion.h"
#include "orb41/pantallas.h"
#include "platform/ui/ui.h"
#include "tests/orb41/orb41_fixture.h"
#include "vexa/catalogo.h"
#include "vexa/idioma.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

struct Case {
  const char* tag;
  int language;  // section of language.ini, 1-based
  int title;     // text number of the window's title
  std::function<int()> open;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.tag; }

// On COM 1, where the fixture puts the simulated meter.
int open_digital_outputs() { return Vexa_ORB41_salidas_digitales(1, 1, 9600, "", "", "", 0); }

const Case kCases[] = {
    {"DigitalOutputsInSpanish", 1, TXT_SALIDAS_DIGITALES, open_digital_outputs},
    {"DigitalOutputsInItalian", 5, TXT_SALIDAS_DIGITALES, open_digital_outputs},
};

class PendingScreen : public orbtest::Orb41Screens, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    Orb41Screens::SetUp();
    std::vector<std::string> texts;
    ASSERT_EQ(Vexa_Leer_Tabla_Idioma(GetParam().language, texts), 0);
    Vexa_Establecer_Etiquetas(texts);
  }

  // Controls of `panel` that reach past its right edge.
  static std::vector<int> cut_off(int panel) {
    std::vector<int> out;
    int width = 0;
    ui::get_panel_attr(panel, ui::Attr::kWidth, width);
    for (int c = 1; c <= 8; ++c) {
      int left = 0, w = 0;
      if (ui::get_attr(panel, c, ui::Attr::kLeft, left) != ui::kOk) continue;
      ui::get_attr(panel, c, ui::Attr::kWidth, w);
      if (left + w > width) out.push_back(c);
    }
    return out;
  }
};

TEST_P(PendingScreen, SaysSoInTheLanguageInForceUntilExit) {
  std::string title, message;
  std::vector<int> cut;
  when_popup(
      [](int popup) {
        return popup != panel_configuracion && orbtest::ui::find_control(popup, etiqueta(TXT_SALIR)) != 0;
      },
      [&](int popup) {
        title = orbtest::ui::popup_title(popup);
        message = orbtest::ui::popup_message(popup);
        cut = cut_off(popup);
        orbtest::ui::click(popup, orbtest::ui::find_control(popup, etiqueta(TXT_SALIR)));
      });
  EXPECT_EQ(GetParam().open(), 0);
  EXPECT_EQ(title, etiqueta(GetParam().title));
  ASSERT_FALSE(etiqueta(TXT_PANTALLA_NO_DISPONIBLE).empty());
  EXPECT_EQ(message, etiqueta(TXT_PANTALLA_NO_DISPONIBLE));
  EXPECT_TRUE(cut.empty()) << "controls cut off: " << ::testing::PrintToString(cut);
  EXPECT_TRUE(ui::popup_stack().empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, PendingScreen, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.tag); });

}  // namespace
