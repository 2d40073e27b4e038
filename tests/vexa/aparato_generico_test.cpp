// The identity, serial number and reset of the generic devices, against the
// generic Modbus peer on a pseudo-terminal and over TCP.
#include "vexa/aparato_generico.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/modbus_peer.h"
#include "tests/support/peer_on_each_line.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/ui_driver.h"
#include "vexa/programa.h"
#include "vexa/transmision.h"

namespace {

using orbtest::ModbusPeer;
using Table = ModbusPeer::Table;

constexpr unsigned char kUnidad = 7;
constexpr unsigned char kNadie = 9;

class Generic : public orbtest::PeerOnEachLine {
 protected:
  void expect_one_request(int function, int address, int count, const std::vector<std::uint16_t>& values) {
    const auto served = peer_.requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].unit, kUnidad);
    EXPECT_EQ(served[0].function, function);
    EXPECT_EQ(served[0].address, address);
    EXPECT_EQ(served[0].count, count);
    if (function == 16) {
      EXPECT_EQ(served[0].values, values);
    }
    EXPECT_TRUE(served[0].ok);
  }
};

// The identity comes from the register's low byte.
TEST_P(Generic, TheIdentityIsTheLowByteOf0x32E4) {
  for (const std::uint16_t reg : std::vector<std::uint16_t> {0x1234, 0x00FF, 0xAB00}) {
    SCOPED_TRACE(reg);
    peer_.set(kUnidad, Table::kInput, 0x32E4, {reg});
    peer_.clear_requests();
    unsigned char id = 99;
    ASSERT_EQ(Vexa_LeerIdentidad(com_, kUnidad, id, vel_, tel_, host_, tport_), 0);
    EXPECT_EQ(id, reg & 0xFF);
    expect_one_request(4, 0x32E4, 1, {});
  }
}

// Five registers at 0x32DA: the last six of the ten bytes, a zero byte
// ending the text early.
TEST_P(Generic, TheSerialNumberIsTheLastSixOfTenBytes) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ABCDEFGHIJ", "EFGHIJ"},
      {std::string("ABCDEF\0HIJ", 10), "EF"},
      {std::string("\0\0\0\0XYZ\0\0\0", 10), "XYZ"},
      {std::string("ABCD\0FGHIJ", 10), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    peer_.set(kUnidad, Table::kInput, 0x32DA, orbtest::SimulatedOrb41::text_registers(c.bytes, 5));
    peer_.clear_requests();
    std::string texto = "old text";
    ASSERT_EQ(Vexa_LeerNumeroSerie(com_, kUnidad, texto, vel_, tel_, 0, host_, tport_), 0);
    EXPECT_EQ(texto, c.text);
    expect_one_request(4, 0x32DA, 5, {});
  }
}

// The writes send one register: 0, nueva to the identity and 0, 0 to the
// reset register.
TEST_P(Generic, TheWritesSendOneRegister) {
  peer_.set(kUnidad, Table::kHolding, 0x32E4, {0xFFFF});
  peer_.set(kUnidad, Table::kHolding, 0x3930, {0xFFFF});
  peer_.clear_requests();
  ASSERT_EQ(Vexa_EscribirIdentidad(com_, kUnidad, 0x2A, vel_, tel_, host_, tport_), 0);
  expect_one_request(16, 0x32E4, 1, {0x002A});
  EXPECT_EQ(peer_.get(kUnidad, Table::kHolding, 0x32E4, 1), std::vector<std::uint16_t> {0x002A});

  peer_.clear_requests();
  ASSERT_EQ(Vexa_ResetInstrumento(com_, kUnidad, vel_, tel_, host_, tport_), 0);
  expect_one_request(16, 0x3930, 1, {0});
  EXPECT_EQ(peer_.get(kUnidad, Table::kHolding, 0x3930, 1), std::vector<std::uint16_t> {0});
}

// Silence or an exception: -1 (the reset: 1) and the outputs as they were.
TEST_P(Generic, AFailureLeavesTheOutputsAsTheyWere) {
  plat::sys::set_io_time_scale(0.05);
  const struct {
    const char* caso;
    unsigned char unit;
    int excepcion;
  } cases[] = {
      {"nobody at the unit", kNadie, 0},
      {"registers the device lacks", kUnidad, 1},
  };
  peer_.set(kUnidad, Table::kInput, 0, {0});  // the unit answers, with exceptions
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    unsigned char id = 99;
    EXPECT_EQ(Vexa_LeerIdentidad(com_, c.unit, id, vel_, tel_, host_, tport_), -1);
    EXPECT_EQ(id, 99);
    EXPECT_EQ(Vexa_Ultima_Fue_Excepcion(), c.excepcion);
    std::string texto = "old text";
    EXPECT_EQ(Vexa_LeerNumeroSerie(com_, c.unit, texto, vel_, tel_, 0, host_, tport_), -1);
    EXPECT_EQ(texto, "old text");
    EXPECT_EQ(Vexa_EscribirIdentidad(com_, c.unit, 5, vel_, tel_, host_, tport_), -1);
    EXPECT_EQ(Vexa_ResetInstrumento(com_, c.unit, vel_, tel_, host_, tport_), 1);
  }
}

// A silent serial-number probe shows and logs nothing; the identity read
// always asks the engine to report.
TEST_P(Generic, OnlyTheSilentReadKeepsAFailureQuiet) {
  plat::sys::set_io_time_scale(0.05);
  VEXA_Visualiza_errores_comunicacion = 1;
  VEXA_Loggea_errores_comunicacion = 1;
  int shown = 0;
  close_next_popup(shown);
  std::string texto;
  EXPECT_EQ(Vexa_LeerNumeroSerie(com_, kNadie, texto, vel_, tel_, 0, host_, tport_), -1);
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(log(), "");
  unsigned char id = 0;
  EXPECT_EQ(Vexa_LeerIdentidad(com_, kNadie, id, vel_, tel_, host_, tport_), -1);
  EXPECT_EQ(shown, 1);
  EXPECT_NE(log().find("No answer"), std::string::npos) << log();
}

ORB41_ON_EACH_LINE(Generic);

}  // namespace
