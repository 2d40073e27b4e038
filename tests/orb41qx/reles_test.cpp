// The relay configuration screen against the simulated ORB41QX meter: the
// registers it shows, units and scales by variable code, the setpoints'
// conversion and word order, the validation's requests and pauses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "orb41qx/configuracion_qx.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx_uir.h"
#include "platform/ui/ui.h"
#include "tests/orb41qx/ajustes_fixture.h"
#include "tests/support/ui_driver.h"

namespace ui = plat::ui;
namespace drv = orbtest::ui;

namespace {

using orbtest::ajustes::t;

// `config_` keeps the configuration panel, so tests can check that it is hidden while the relay
// panel shows and shown again afterwards.
class Reles : public orbtest::ajustes::Ajustes {
 protected:
  // Opens the configuration screen, then the relay screen from it; the
  // relay panel, or 0.
  int abrir() {
    drv::click(principal(), PRINCIPAL_CONFIGURACION);
    // The configuration panel is only known through the global that the click sets; a value of 0
    // or less stops before the relay button is clicked.
    config_ = panel_configuracion_qx;
    if (config_ <= 0) return 0;
    drv::click(config_, CONFIG_RELES);
    return otro_panel();
  }
  // Returns 0 when `get_ctrl_val` leaves the value unset.
  static double real(int panel, int control) {
    double v = 0;
    ui::get_ctrl_val(panel, control, v);
    return v;
  }
  // The high word is shifted into the top half and the result reinterpreted as signed: alta 0xFFFF
  // with baja 0xFE70 gives -400.
  static std::int32_t con_signo(std::uint16_t alta, std::uint16_t baja) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(alta) << 16 | baja);
  }
  // The function-16 request of a validation, as the meter logged it.
  std::vector<std::uint16_t> bloque_validado(int panel) {
    // Clearing first limits the search to this click's requests. A missing write returns an empty
    // vector, so callers' size checks fail as well.
    medidor_.clear_requests();
    drv::click(panel, RELES_ACEPTAR);
    for (const auto& r : medidor_.requests()) {
      if (r.function == 16 && r.address == 225) return r.values;
    }
    ADD_FAILURE() << "no write of registers 225-230";
    return {};
  }

  int config_ = 0;
};

TEST_F(Reles, MuestraLasSalidasConSuUnidadYEscalaYDevuelveLaConfiguracion) {
  con_medidor();
  // Register 212 says both outputs are on.
  medidor_.raw(205, {2, 2, 7, 8, 4, 9, 10, 3});
  // 0xFE70, the low word of -400; with 0xFFFF above it, the pair reads back as -400 and is shown
  // as -4.0 at the scale of 100.
  const auto menos400 = static_cast<std::uint16_t>(-400 & 0xFFFF);
  // Registers 225-228 are two 32-bit setpoints with the high word first: 400 is shown as 4.0.
  // Registers 229-230 form one value.
  medidor_.raw(225, {0, 400, 0xFFFF, menos400, 1, 2});
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  EXPECT_NE(panel, config_);
  EXPECT_FALSE(muestra(config_));
  EXPECT_FALSE(muestra(principal()));
  EXPECT_EQ(titulo(panel), t(1));
  EXPECT_EQ(valor(panel, RELES_MODO), 2U);
  EXPECT_EQ(valor(panel, RELES_VARIABLE1), 2U);
  EXPECT_EQ(valor(panel, RELES_REG207), 7U);
  EXPECT_EQ(valor(panel, RELES_REG208), 8U);
  EXPECT_EQ(valor(panel, RELES_VARIABLE2), 4U);
  EXPECT_EQ(valor(panel, RELES_REG210), 9U);
  EXPECT_EQ(valor(panel, RELES_REG211), 10U);
  EXPECT_EQ(drv::text_of(panel, RELES_UNIDAD1), "V");
  EXPECT_DOUBLE_EQ(real(panel, RELES_CONSIGNA1), 4.0);
  EXPECT_EQ(drv::text_of(panel, RELES_UNIDAD2), "A");
  EXPECT_DOUBLE_EQ(real(panel, RELES_CONSIGNA2), -4.0);
  // Registers 229 and 230 are read as one value: 1 × 65536 + 2 = 65538.
  EXPECT_EQ(valor(panel, RELES_REG229), 65538U);
  // The output-state controls do nothing, and say so by being dimmed; they
  // show no state the screen did not read: buttons with their caption, no
  // on or off.
  for (const int estado : {RELES_ESTADO1, RELES_ESTADO2}) {
    EXPECT_TRUE(drv::dimmed(panel, estado));
    EXPECT_EQ(drv::text_of(panel, estado), "State");
    int v = -1;
    // A negative return is how these controls show they hold no value.
    EXPECT_LT(ui::get_ctrl_val(panel, estado, v), 0);
  }
  drv::click(panel, RELES_SALIR);
  EXPECT_FALSE(ui::panel_exists(panel));
  EXPECT_TRUE(muestra(config_));
  EXPECT_FALSE(muestra(principal()));
}

TEST_F(Reles, LaUnidadSigueAlCodigoDeLaVariableYUnCodigoDesconocidoNoCambiaNada) {
  con_medidor();
  medidor_.raw(205, {0, 1, 0, 0, 1, 0, 0});
  medidor_.raw(227, {0, 250});
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  // Setpoint 2 is 250, so 2.5 at the scale of 100. Code 13 comes twice so that Hz is showing when
  // 14 and 65535 are tried: keeping Hz proves that those codes leave the unit alone. Code 0
  // likewise keeps the empty unit left by 12.
  const struct {
    const char* codigo;
    const char* unidad;
  } casos[] = {{"1", "V"},   {"3", "V"}, {"4", "A"}, {"6", "A"},   {"7", "W"},   {"10", "W"},    {"11", "var"},
               {"13", "Hz"}, {"12", ""}, {"0", ""},  {"13", "Hz"}, {"14", "Hz"}, {"65535", "Hz"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    ASSERT_TRUE(drv::type(panel, RELES_VARIABLE2, c.codigo));
    EXPECT_EQ(drv::text_of(panel, RELES_UNIDAD2), c.unidad);
    EXPECT_DOUBLE_EQ(real(panel, RELES_CONSIGNA2), 2.5);
    EXPECT_EQ(Escala_Salida_QX[1], 100.0F);
  }
  // Output 1 has code 1 in register 206; typing output 2's codes never touches its unit.
  EXPECT_EQ(drv::text_of(panel, RELES_UNIDAD1), "V");
}

// A code the meter does not know keeps the scale of 100: the setpoint is
// neither divided by 0 on screen nor written as 0.
TEST_F(Reles, UnCodigoFueraDeUnoATreceConservaLaEscalaDeCien) {
  con_medidor();
  // Output 1 has code 0 in register 206 and output 2 has code 40 in register 209, both unknown.
  medidor_.raw(205, {0, 0, 0, 0, 40, 0, 0});
  medidor_.raw(225, {0, 400, 0, 150});
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  EXPECT_DOUBLE_EQ(real(panel, RELES_CONSIGNA1), 4.0);
  EXPECT_DOUBLE_EQ(real(panel, RELES_CONSIGNA2), 1.5);
  EXPECT_EQ(drv::text_of(panel, RELES_UNIDAD1), "");
  const auto bloque = bloque_validado(panel);
  ASSERT_EQ(bloque.size(), 6U);
  EXPECT_EQ(con_signo(bloque[0], bloque[1]), 400);
  EXPECT_EQ(con_signo(bloque[2], bloque[3]), 150);
}

// For example, -1.239 is sent as -123, so digits beyond hundredths are dropped, while 2.35 and
// -2.35 must go as exactly 235 and -235.
TEST_F(Reles, LasConsignasSeEscribenPorLaEscalaYRedondeanLoTecleado) {
  const struct {
    const char* tecleado;
    std::int32_t enviado;
  } casos[] = {{"5.25", 525}, {"2.35", 235}, {"-1.239", -123}, {"0.01", 1}, {"-2.35", -235}};
  con_medidor();
  medidor_.raw(205, {0, 2, 0, 0, 13, 0, 0});
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tecleado);
    ASSERT_TRUE(drv::type(panel, RELES_CONSIGNA1, c.tecleado));
    ASSERT_TRUE(drv::type(panel, RELES_CONSIGNA2, c.tecleado));
    const auto bloque = bloque_validado(panel);
    ASSERT_EQ(bloque.size(), 6U);
    EXPECT_EQ(con_signo(bloque[0], bloque[1]), c.enviado);
    EXPECT_EQ(con_signo(bloque[2], bloque[3]), c.enviado);
  }
}

TEST_F(Reles, ConElOrdenUnoLaConsignaVaConLaPalabraBajaPrimero) {
  con_medidor();
  // Register 201 set to 1 makes `Tipoprot` 1, which puts the low word first both when reading, so
  // {3, 0} shows as 3, and when writing, so 525 goes as {525, 0}.
  medidor_.raw(201, {1});
  medidor_.raw(205, {0, 2, 0, 0, 2, 0, 0});
  medidor_.raw(225, {0, 0, 0, 0, 3, 0});
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  ASSERT_EQ(Tipoprot, 1);
  EXPECT_EQ(valor(panel, RELES_REG229), 3U);
  drv::type(panel, RELES_CONSIGNA1, "5.25");
  const auto bloque = bloque_validado(panel);
  EXPECT_EQ(bloque, (std::vector<std::uint16_t> {525, 0, 0, 0, 3, 0}));
}

TEST_F(Reles, LaValidacionEscribeSieteRegistrosConPausasYLuegoElBloqueSinElDe212) {
  con_medidor();
  medidor_.raw(205, {1, 2, 3, 4, 5, 6, 7, 1});
  medidor_.raw(225, {0, 0, 0, 0, 0, 0});
  const int panel = abrir();
  ASSERT_GT(panel, 0);
  // Each of registers 205-211 is written alone with function 6 and followed by a 0.5 s pause, then
  // the 225 block goes with function 16. Register 212 is never written and keeps its 1.
  drv::type(panel, RELES_MODO, "3");
  drv::type(panel, RELES_REG211, "70");
  const auto hecho = registro([&] { drv::click(panel, RELES_ACEPTAR); });
  const std::vector<std::string> esperado = {"F6 205=3", "0.5 s",    "F6 206=2",  "0.5 s",    "F6 207=3",
                                             "0.5 s",    "F6 208=4", "0.5 s",     "F6 209=5", "0.5 s",
                                             "F6 210=6", "0.5 s",    "F6 211=70", "0.5 s",    "F16 225=[0,0,0,0,0,0]"};
  EXPECT_EQ(hecho, esperado);
  EXPECT_EQ(medidor_.read(212, 1), (std::vector<std::uint16_t> {1}));
  // Nothing is read back.
  EXPECT_TRUE(muestra(panel));
}

TEST_F(Reles, UnaLecturaFallidaDevuelveLaConfiguracion) {
  // A request addressed to register 205 (bytes 2-3) gets exception code 2 with the function's high
  // bit set; every other request goes to the shared script.
  con_guion([](const orbtest::Bytes& p) {
    if (p.size() >= 4 && (p[2] << 8 | p[3]) == 205) {
      return std::vector<orbtest::Segmento> {{orbtest::con_crc({p[0], static_cast<std::uint8_t>(p[1] | 0x80), 2})}};
    }
    return orbtest::ajustes::lecturas_sin_escrituras_16(p, 0);
  });
  // The read of 205 fails, so no relay panel opens: `abrir` gets the configuration panel back, and
  // it is the only panel showing.
  EXPECT_EQ(abrir(), config_);
  ASSERT_GT(config_, 0);
  EXPECT_TRUE(muestra(config_));
  EXPECT_EQ(drv::visible_panels().size(), 1U);
}

}  // namespace
