#include "tests/orb41/orb41_fixture.h"

#include "vexa/idioma.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace orbtest {

void Orb41Screens::SetUp() {
  VexaProgram::SetUp();
  NOMBRE_PROGRAMA = "ORB41 v 2.1.0";
  VEXA_Visualiza_errores_comunicacion = 1;
  std::vector<std::string> english;
  ASSERT_EQ(Vexa_Leer_Tabla_Idioma(2, english), 0);
  Vexa_Establecer_Etiquetas(english);
  pair_.map_com(kCom);
  meter_.start_serial(pair_.peer_end());
  ORB41_Sesion = ORB41_Sesion_t {};
}

void Orb41Screens::TearDown() { VexaProgram::TearDown(); }

double Orb41Screens::value(int panel, int control) {
  double v = -1.0;
  plat::ui::get_ctrl_val(panel, control, v);
  return v;
}

void Orb41Screens::expect_message() {
  when_popup([](int popup) { return ui::find_control(popup, "OK") != 0; },
             [this](int popup) {
               messages_.push_back(ui::popup_message(popup));
               ui::click(popup, ui::find_control(popup, "OK"));
             });
}

}  // namespace orbtest
