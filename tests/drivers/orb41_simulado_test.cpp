// The simulated ORB41 as the later tests and the demo rely on it: what it
// refuses, and a running meter behind the simulated modem.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "drivers/modbus.h"
#include "drivers/orb41_ajustes.h"
#include "drivers/orb41_medidas.h"
#include "platform/sys.h"
#include "tests/support/modem_sim.h"
#include "tests/support/orb41_link.h"
#include "tests/support/ui_driver.h"
#include "vexa/transmision.h"

namespace {

using orbtest::Line;

class Orb41Simulated : public orbtest::Orb41Link {
 protected:
  // One raw request with room for its CRC; 0 when answered.
  int transmit(std::vector<unsigned char> frame) {
    const int n = static_cast<int>(frame.size());
    frame.resize(frame.size() + 2);
    Vexa_Respuesta answer {};
    return Vexa_TransmitirDatos(com_, frame, n, answer, vel_, tel_, 0, 0, host_, tport_);
  }
};

// Functions 4 and 16 only, and only at the addresses of its map: anything
// else gets an exception answer, which the engine takes as a failure.
TEST_F(Orb41Simulated, RefusesOtherFunctionsAndAddresses) {
  open_meter(Line::kSerial);
  const struct {
    const char* what;
    std::vector<unsigned char> frame;
    bool answered;
  } cases[] = {
      {"read at 2", {kId, 4, 0, 2, 0, 1}, true},
      {"write at 204", {kId, 16, 0, 204, 0, 1, 2, 0, 15}, true},
      {"function 3", {kId, 3, 0, 2, 0, 1}, false},
      {"function 6", {kId, 6, 0, 204, 0, 15}, false},
      {"odd address", {kId, 4, 0, 3, 0, 1}, false},
      {"gap at 58", {kId, 4, 0, 58, 0, 1}, false},
      {"block running into the gap", {kId, 4, 0, 56, 0, 2}, false},
      {"past the map", {kId, 4, 0x01, 0xA4, 0, 1}, false},
  };
  for (const auto& c : cases) {
    meter_.clear_requests();
    EXPECT_EQ(transmit(c.frame), c.answered ? 0 : 1) << c.what;
    const auto served = meter_.requests();
    ASSERT_FALSE(served.empty()) << c.what;
    EXPECT_EQ(served[0].function, c.frame[1]) << c.what;
    EXPECT_EQ(served[0].ok, c.answered) << c.what;
  }
}

// Out of the box, a running meter for a demo, reached through the
// simulated modem.
TEST_F(Orb41Simulated, RunningMeterBehindTheModem) {
  orbtest::ModemSim modem;
  modem.map_com(kCom);
  meter_.start_tcp();
  modem.set_meter_port(meter_.tcp_port());
  plat::sys::clock_set_manual(true);
  // Long enough for the simulated modem to answer within a dial's waits.
  plat::sys::clock_set_real_slice(0.1);
  // A dial that fails waits in its window for Exit: press it, so that the
  // test fails instead of hanging.
  when_popup([](int popup) { return orbtest::ui::find_control(popup, "Exit") != 0; },
             [](int popup) { orbtest::ui::click(popup, orbtest::ui::find_control(popup, "Exit")); });
  tel_ = "123";

  int base = -1;
  ASSERT_EQ(Vexa_MODBUS_Leer_Dir_Base(com_, kId, base, vel_, tel_, 0, host_, tport_), 0);
  EXPECT_EQ(base, 0);
  EXPECT_EQ(modem.commands().back(), "ATDT123");
  ORB41_Datos_Fase d {};
  ASSERT_EQ(Vexa_ORB41_Leer_Valores_Fase(com_, kId, d, vel_, tel_, base, 0, 0, host_, tport_), 0);
  EXPECT_NEAR(d[0], 230.1, 0.01);  // V1
  EXPECT_NEAR(d[2], 5.2, 0.001);   // I1
  EXPECT_NEAR(d[6], 0.90, 1e-6);   // PF1
  EXPECT_NEAR(d[28], 50.0, 1e-4);  // frequency
  EXPECT_GT(d[31], 0.0f);          // total active power
  ORB41_Datos_Contadores c {};
  ASSERT_EQ(Vexa_ORB41_LeerContImp(com_, kId, c, vel_, tel_, base, 0, 0, host_, tport_), 0);
  EXPECT_EQ(c[0], 12234567.0);
  int tipo = 0;
  ASSERT_EQ(Vexa_ORB41_LeerTipoSalDigital(com_, kId, tipo, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(tipo, ORB41_SALIDA_ALARMAS);
  EXPECT_TRUE(modem.connected());
}

}  // namespace
