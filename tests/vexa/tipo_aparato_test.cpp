// The type reads of the generic devices and of the KURB, as the identity
// probe of ORB41's configuration makes them: against the simulated ORB41
// and other devices on its line, on a pseudo-terminal and over TCP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/orb41_link.h"
#include "tests/support/ui_driver.h"
#include "vexa/aparato_generico.h"
#include "vexa/kurb.h"
#include "vexa/programa.h"
#include "vexa/transmision.h"

namespace {

using orbtest::SimulatedOrb41;
using Read = SimulatedOrb41::ProbeRead;

// A unit where the test puts another device, and one where nobody is.
constexpr unsigned char kVecino = 7;
constexpr unsigned char kNadie = 9;

struct TypeRead {
  const char* name;
  Read read;
  int address;
  int (*leer)(int, unsigned char, std::string&, int, std::string&, int, const std::string&, int);
};
const TypeRead kReads[] = {
    {"generic", Read::kGeneric, 0x32E5, Vexa_LeerTipoAparato},
    {"KURB", Read::kKurb, 0x3432, Vexa_KURB_LeerTipoAparato},
};

// Every probe read but `read`, answered well.
std::vector<SimulatedOrb41::NeighbourAnswer> all_but(Read read) {
  const std::vector<std::uint16_t> base = {0};
  const std::vector<std::uint16_t> texto = SimulatedOrb41::text_registers("ABCDEF", 3);
  std::vector<SimulatedOrb41::NeighbourAnswer> out;
  for (const Read r : {Read::kBase, Read::kGeneric, Read::kKurb, Read::kZen41}) {
    if (r != read) out.push_back({r, r == Read::kBase ? base : texto});
  }
  return out;
}

class TypeReads : public orbtest::Orb41OnEachLine {
 protected:
  int call(const TypeRead& r, unsigned char unit, std::string& tipo, int visualiza_errores = 0) {
    return r.leer(com_, unit, tipo, vel_, tel_, visualiza_errores, host_, tport_);
  }
};

// One request to the unit asked: function 4, 3 registers at the family's
// absolute register (the meter's base plays no part); the six data bytes
// come back as a text that a zero byte ends.
TEST_P(TypeReads, OneRequestAndTheSixDataBytesAsAText) {
  meter_.set({{"BASE", 300}});
  const struct {
    const char* caso;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"six characters", "ZEN41A", "ZEN41A"},
      {"two, then zero bytes", std::string("XY\0\0\0\0", 6), "XY"},
      {"a zero byte inside", std::string("AB\0CDE", 6), "AB"},
      {"a zero byte first", std::string("\0ABCDE", 6), ""},
      {"bytes above 127 as they came", "\xC3\xA9\x7F\x80\xFF!", "\xC3\xA9\x7F\x80\xFF!"},
  };
  for (const auto& r : kReads) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ", " + c.caso);
      meter_.set_neighbour(kVecino, {{r.read, SimulatedOrb41::text_registers(c.bytes, 3)}});
      meter_.clear_requests();
      std::string tipo = "old text";
      ASSERT_EQ(call(r, kVecino, tipo), 0);
      EXPECT_EQ(tipo, c.text);
      EXPECT_EQ(Vexa_Ultima_Fue_Excepcion(), 0);
      const auto served = meter_.requests();
      ASSERT_EQ(served.size(), 1u);
      EXPECT_EQ(served[0].unit, kVecino);
      EXPECT_EQ(served[0].function, 4);
      EXPECT_EQ(served[0].address, r.address);
      EXPECT_EQ(served[0].count, 3);
      EXPECT_TRUE(served[0].ok);
    }
  }
}

// -1 and the text as it was, whatever the failure; the engine tells an
// exception answer (a device is there) from silence.
TEST_P(TypeReads, AFailureLeavesTheTextAsItWas) {
  quick_timeouts();
  const struct {
    const char* caso;
    unsigned char unit;
    bool exception;  // the neighbour answers this read with an exception
    bool others;     // the neighbour answers the other three reads
    int excepcion;
    std::size_t refused;  // requests answered with an exception
  } cases[] = {
      {"nobody at the unit", kNadie, false, false, 0, 0},
      {"a neighbour answers with an exception", kVecino, true, false, 1, 2},
      {"a neighbour answers the other reads only", kVecino, false, true, 0, 0},
      {"the meter, which lacks the register", Orb41Link::kId, false, false, 1, 2},
  };
  for (const auto& r : kReads) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(r.name) + ", " + c.caso);
      auto answers = c.others ? all_but(r.read) : std::vector<SimulatedOrb41::NeighbourAnswer> {};
      if (c.exception) answers.push_back({r.read, {}});
      meter_.set_neighbour(kVecino, answers);
      meter_.clear_requests();
      std::string tipo = "old text";
      EXPECT_EQ(call(r, c.unit, tipo), -1);
      EXPECT_EQ(tipo, "old text");
      EXPECT_EQ(Vexa_Ultima_Fue_Excepcion(), c.excepcion);
      const auto served = meter_.requests();
      ASSERT_EQ(served.size(), c.refused);
      for (const auto& s : served) {
        EXPECT_EQ(s.address, r.address);
        EXPECT_FALSE(s.ok);
      }
    }
  }
}

// With visualiza_errores 0 a failed read shows no window and writes no log
// line, though both switches are on; asked to report, the same failure
// does both.
TEST_P(TypeReads, AFailedReadShowsAndLogsNothingUnlessAsked) {
  quick_timeouts();
  VEXA_Visualiza_errores_comunicacion = 1;
  VEXA_Loggea_errores_comunicacion = 1;
  int shown = 0;
  close_next_popup(shown);
  meter_.set_neighbour(kVecino, {{Read::kGeneric, {}}, {Read::kKurb, {}}});
  for (const auto& r : kReads) {
    for (const unsigned char unit : {kVecino, kNadie}) {
      std::string tipo = "old text";
      EXPECT_EQ(call(r, unit, tipo), -1) << r.name << " at " << int {unit};
    }
  }
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(log(), "");

  std::string tipo;
  EXPECT_EQ(call(kReads[0], kNadie, tipo, 1), -1);
  EXPECT_EQ(shown, 1);
  EXPECT_NE(log().find("No answer"), std::string::npos) << log();
}

ORB41_ON_EACH_LINE(TypeReads);

}  // namespace
