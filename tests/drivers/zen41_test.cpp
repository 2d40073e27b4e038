// The ZEN41's type read, as the identity probe of ORB41's configuration
// makes it: against the generic Modbus peer and against a device beside the
// simulated ORB41, on a pseudo-terminal and over TCP.
#include "drivers/zen41.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/orb41_link.h"
#include "tests/support/peer_on_each_line.h"
#include "tests/support/ui_driver.h"
#include "vexa/programa.h"
#include "vexa/transmision.h"

namespace {

using orbtest::Line;
using orbtest::ModbusPeer;
using orbtest::SimulatedOrb41;

constexpr unsigned char kUnidad = 7;
constexpr unsigned char kNadie = 9;

// A ZEN41 at unit 7: the generic peer, which answers only the registers a
// test sets and gives exception 2 for any other.
class Zen41Type : public orbtest::PeerOnEachLine {
 protected:
  int leer(unsigned char unit, std::string& tipo, int dir_base, int visualiza_errores = 0) {
    return Vexa_ZEN41_LeerTipoAparato(kCom, unit, tipo, 9600, tel_, dir_base, visualiza_errores, host_, tport_);
  }
};

// One request: function 4, 3 registers at 1400 plus the base as given (-1
// included: the base is never read); the six data bytes as a text that a
// zero byte ends.
TEST_P(Zen41Type, OneRequestAt1400PlusTheBaseAsGiven) {
  const struct {
    int dir_base;
    std::string bytes;
    std::string text;
  } cases[] = {
      {0, "ZEN41A", "ZEN41A"},
      {5, std::string("XY\0\0\0\0", 6), "XY"},
      {-1, std::string("AB\0CDE", 6), "AB"},
      {0, std::string("\0ABCDE", 6), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir_base);
    peer_.set(kUnidad, ModbusPeer::Table::kInput, 1400 + c.dir_base, SimulatedOrb41::text_registers(c.bytes, 3));
    peer_.clear_requests();
    std::string tipo = "old text";
    ASSERT_EQ(leer(kUnidad, tipo, c.dir_base), 0);
    EXPECT_EQ(tipo, c.text);
    const auto served = peer_.requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].unit, kUnidad);
    EXPECT_EQ(served[0].function, 4);
    EXPECT_EQ(served[0].address, 1400 + c.dir_base);
    EXPECT_EQ(served[0].count, 3);
  }
}

// A failure gives -1 and leaves the text as it was; with visualiza_errores
// 0 nothing is shown or logged, though both switches are on. Asked to
// report, the same failure is shown and logged.
TEST_P(Zen41Type, AFailureLeavesTheTextAndIsSilentUnlessAsked) {
  plat::sys::set_io_time_scale(0.05);
  VEXA_Visualiza_errores_comunicacion = 1;
  VEXA_Loggea_errores_comunicacion = 1;
  int shown = 0;
  close_next_popup(shown);
  peer_.set(kUnidad, ModbusPeer::Table::kInput, 1400, {0x4142, 0x4344, 0x4546});
  const struct {
    const char* caso;
    unsigned char unit;
    int dir_base;
    int excepcion;
  } cases[] = {
      {"nobody at the unit", kNadie, 0, 0},
      {"a register the device lacks", kUnidad, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    std::string tipo = "old text";
    EXPECT_EQ(leer(c.unit, tipo, c.dir_base), -1);
    EXPECT_EQ(tipo, "old text");
    EXPECT_EQ(Vexa_Ultima_Fue_Excepcion(), c.excepcion);
  }
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(log(), "");

  std::string tipo;
  EXPECT_EQ(leer(kNadie, tipo, 0, 1), -1);
  EXPECT_EQ(shown, 1);
  EXPECT_NE(log().find("No answer"), std::string::npos) << log();
}

ORB41_ON_EACH_LINE(Zen41Type);

// The probe's own read beside the simulated ORB41: a device that answers
// it, one that refuses it, and the ORB41 itself, which has no register
// 1400.
using Zen41Probe = orbtest::Orb41OnEachLine;

TEST_P(Zen41Probe, BesideTheSimulatedMeter) {
  quick_timeouts();
  using Read = SimulatedOrb41::ProbeRead;
  const struct {
    const char* caso;
    std::vector<SimulatedOrb41::NeighbourAnswer> answers;
    unsigned char unit;
    int result;
    int excepcion;
  } cases[] = {
      {"answered", {{Read::kZen41, SimulatedOrb41::text_registers("ZEN41", 3)}}, kUnidad, 0, 0},
      {"refused", {{Read::kZen41, {}}}, kUnidad, -1, 1},
      {"the ORB41", {}, kId, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    meter_.set_neighbour(kUnidad, c.answers);
    std::string tipo = "old text";
    EXPECT_EQ(Vexa_ZEN41_LeerTipoAparato(com_, c.unit, tipo, vel_, tel_, 0, 0, host_, tport_), c.result);
    EXPECT_EQ(tipo, c.result == 0 ? "ZEN41" : "old text");
    EXPECT_EQ(Vexa_Ultima_Fue_Excepcion(), c.excepcion);
  }
}

ORB41_ON_EACH_LINE(Zen41Probe);

}  // namespace
