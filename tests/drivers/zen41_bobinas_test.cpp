// The ZEN41's relays, digital outputs, reset commands and variable list:
// coils through functions 5 and 1 against the generic Modbus peer on a
// pseudo-terminal and over TCP.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drivers/zen41.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/peer_on_each_line.h"
#include "vexa/textos.h"

namespace {

using orbtest::ModbusPeer;
using Table = ModbusPeer::Table;
using Regs = std::vector<std::uint16_t>;

// The unit SetUp gives coils 0 and 1 and the four command coils, so requests to it are answered.
constexpr unsigned char kUnidad = 7;
constexpr unsigned char kVacio = 8;  // answers every request with an exception
// SetUp gives this unit nothing, so its requests go unanswered; the failure tests use it for
// silence, beside kVacio for an exception answer.
constexpr unsigned char kNadie = 9;

// The eight coils of a byte, bit 0 first.
Regs bobinas(unsigned char byte) {
  // Ninety-six entries, as many as LeerNumero_Reles asks for from 10000; only the first eight
  // carry the byte and the rest stay 0. For 0x30, v[4] and v[5] are 1 and all others 0.
  Regs v(96, 0);
  for (std::size_t i = 0; i < 8; ++i) v[i] = (byte >> i) & 1;
  return v;
}

// Each test here runs once over each line the fixture provides, against a peer whose coils SetUp
// fills per unit.
class Zen41Coils : public orbtest::PeerOnEachLine {
 protected:
  void SetUp() override {
    PeerOnEachLine::SetUp();
    // Coils 0 and 1 are the two outputs the relay writers and the state reader use.
    peer_.set(kUnidad, Table::kCoils, 0, {0, 0});
    // These coils only need to exist in the map; each test presets them before writing.
    for (const int coil : {2000, 2101, 2102, 2104}) peer_.set(kUnidad, Table::kCoils, coil, {1});
    // One input register makes kVacio a unit the peer knows, but with no coils, so every coil
    // request gets an exception answer.
    peer_.set(kVacio, Table::kInput, 0, {0});
  }
  // A coil write passes only as exactly one function-5 request at that coil whose value the peer
  // then holds, so the request alone is not enough.
  void expect_coil_written(int coil, int value) {
    const auto served = peer_.requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].function, 5);
    EXPECT_EQ(served[0].address, coil);
    EXPECT_EQ(peer_.get(kUnidad, Table::kCoils, coil, 1), Regs {static_cast<std::uint16_t>(value)});
  }
};

// A relay is on only for estado 1.
TEST_P(Zen41Coils, RelaysAreOnOnlyForOne) {
  using Rele = decltype(&Vexa_ZEN41_ActivaReleDigMan1);
  const struct {
    Rele rele;
    int estado;
    int coil;
    int value;
  } cases[] = {
      {Vexa_ZEN41_ActivaReleDigMan1, 1, 0, 1},  {Vexa_ZEN41_ActivaReleDigMan1, 2, 0, 0},
      {Vexa_ZEN41_ActivaReleDigMan2, 1, 1, 1},  {Vexa_ZEN41_ActivaReleDigMan2, 0, 1, 0},
      {Vexa_ZEN41_ActivaReleDigMan2, -1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.estado);
    // The coil starts at the opposite of the expected value, so a request that changed nothing
    // would fail the stored-value check.
    peer_.set(kUnidad, Table::kCoils, c.coil, {static_cast<std::uint16_t>(1 - c.value)});
    peer_.clear_requests();
    ASSERT_EQ(c.rele(com_, kUnidad, c.estado, vel_, tel_, -1, 0, host_, tport_), 0);
    expect_coil_written(c.coil, c.value);
  }
}

// The commands: 2102, 2101 and 2104 on; the reset 2000 off and then a
// pause of five seconds. Those with a base by reference leave 0 in it.
TEST_P(Zen41Coils, CommandsWriteTheirCoil) {
  // The pause is measured on the platform clock, switched to manual here.
  plat::sys::clock_set_manual(true);
  const struct {
    const char* caso;
    std::function<int(int&)> call;
    int coil;
    int value;
    // Least number of seconds clock_now must advance during the call; 0 for the three commands
    // without a pause.
    double pause;
  } cases[] = {
      {"max-min", [this](int&) { return Vexa_ZEN41_Reset_Max_Min(com_, kUnidad, vel_, tel_, -1, 0, host_, tport_); },
       2102, 1, 0},
      {"maximum demand",
       [this](int& base) { return Vexa_ZEN41_Reset_Maxima_Demanda(com_, kUnidad, vel_, tel_, base, 0, host_, tport_); },
       2101, 1, 0},
      {"maximum of maximum demand",
       [this](int&) {
         return Vexa_ZEN41_Reset_Maximo_de_Maxima_Demanda(com_, kUnidad, vel_, tel_, -1, 0, host_, tport_);
       },
       2104, 1, 0},
      {"meter", [this](int& base) { return Vexa_ZEN41_Reset(com_, kUnidad, vel_, tel_, base, 0, host_, tport_); }, 2000,
       0, 5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    // Preset to the opposite value, as in the relay test, so only a real write passes.
    peer_.set(kUnidad, Table::kCoils, c.coil, {static_cast<std::uint16_t>(1 - c.value)});
    peer_.clear_requests();
    int base = -1;
    const double antes = plat::sys::clock_now();
    ASSERT_EQ(c.call(base), 0);
    EXPECT_GE(plat::sys::clock_now() - antes, c.pause);
    // Only Reset and Reset_Maxima_Demanda take the base by reference; the other two get -1 by
    // value, so the local base stays -1 and is not checked.
    if (c.pause > 0 || c.coil == 2101) {
      EXPECT_EQ(base, 0);
    }
    expect_coil_written(c.coil, c.value);
  }
}

// Function 1: the output states are bits 0 and 1; the relay count adds
// bits 4 and 5 of 96 coils from 10000.
TEST_P(Zen41Coils, CoilReadsDecodeTheirBits) {
  const struct {
    unsigned char byte;
    int a, b, reles;
  } cases[] = {{0x02, 0, 1, 0}, {0x30, 0, 0, 2}, {0x10, 0, 0, 1}, {0x0F, 1, 1, 0}, {0xFF, 1, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int {c.byte});
    const Regs coils = bobinas(c.byte);
    // Coils 0 and 1 get bits 0 and 1 of the same byte.
    peer_.set(kUnidad, Table::kCoils, 0, Regs(coils.begin(), coils.begin() + 2));
    peer_.set(kUnidad, Table::kCoils, 10000, coils);
    peer_.clear_requests();
    // Every output starts at -1, so an output the call does not write fails the check.
    int a = -1, b = -1, n = -1, base = -1;
    ASSERT_EQ(Vexa_ZEN41_Leer_estado_salida_digital(com_, kUnidad, a, b, vel_, tel_, -1, 0, host_, tport_), 0);
    ASSERT_EQ(Vexa_ZEN41_LeerNumero_Reles(com_, kUnidad, n, vel_, tel_, base, 0, host_, tport_), 0);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(n, c.reles);
    EXPECT_EQ(base, 0);
    const auto served = peer_.requests();
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[0].function, 1);
    EXPECT_EQ(served[0].address, 0);
    EXPECT_EQ(served[0].count, 2);
    EXPECT_EQ(served[1].function, 1);
    EXPECT_EQ(served[1].address, 10000);
    EXPECT_EQ(served[1].count, 96);
  }
}

// Silence or an exception: -1, outputs as they were, the base by reference
// 0 all the same, and the reset's pause taken anyway.
TEST_P(Zen41Coils, AFailureLeavesOutputs) {
  // The I/O time scale is cut so the silent unit's waits take a fraction of their time.
  plat::sys::set_io_time_scale(0.05);
  for (const unsigned char unit : {kNadie, kVacio}) {
    SCOPED_TRACE(int {unit});
    int a = 7, b = 7, n = 7, base = -1;
    EXPECT_EQ(Vexa_ZEN41_Leer_estado_salida_digital(com_, unit, a, b, vel_, tel_, 0, 0, host_, tport_), -1);
    EXPECT_EQ(Vexa_ZEN41_LeerNumero_Reles(com_, unit, n, vel_, tel_, base, 0, host_, tport_), -1);
    // Each output started at 7, so 21 means none of the three was written.
    EXPECT_EQ(a + b + n, 21);
    EXPECT_EQ(base, 0);
    EXPECT_EQ(Vexa_ZEN41_ActivaReleDigMan1(com_, unit, 1, vel_, tel_, 0, 0, host_, tport_), -1);
    // The clock is switched only now, so the reset's five-second pause is measured even though its
    // write fails.
    plat::sys::clock_set_manual(true);
    base = -1;
    const double antes = plat::sys::clock_now();
    EXPECT_EQ(Vexa_ZEN41_Reset(com_, unit, vel_, tel_, base, 0, host_, tport_), -1);
    EXPECT_GE(plat::sys::clock_now() - antes, 5.0);
    EXPECT_EQ(base, 0);
  }
}

ORB41_ON_EACH_LINE(Zen41Coils);

// The 38 variables in their order with their codes, from the text table;
// no item longer than 63 bytes, none cut inside a character.
TEST(Zen41Variables, ListOfThirtyEight) {
  // 320 slots so that index 318 fits; every slot not set here stays empty.
  std::vector<std::string> t(320);
  t[12] = "V";
  t[13] = "I";
  t[14] = "F";
  t[49] = "P";
  t[50] = "Q";
  t[53] = "C";
  t[64] = "PT";
  t[65] = "QT";
  t[66] = "ST";
  t[67] = "CT";
  t[318] = "IN";
  Vexa_Establecer_Etiquetas(t);
  namespace ui = plat::ui;
  const int panel = ui::new_panel(0, "list", 0, 0, 200, 300);
  const int ring = ui::new_ctrl(panel, ui::CtrlKind::kRing, "", 10, 10);
  // An item already in the list; the reader appends after it, so it stays first with its own value
  // 99.
  ui::insert_list_item(panel, ring, -1, "already there", 99);
  std::string telefono;
  Vexa_ZEN41_Etiquetas_Lista_Variables(99, 1, 9600, telefono, panel, ring, -1, 1, "", 0);
  const std::vector<std::pair<std::string, int>> expected = {
      {"already there", 99},
      {"V L1", 1},
      {"V L2", 6},
      {"V L3", 11},
      {"V L12", 22},
      {"V L23", 23},
      {"V L31", 24},
      {"I L1", 2},
      {"I L2", 7},
      {"I L3", 12},
      {"IN", 37},
      {"P L1", 3},
      {"P L2", 8},
      {"P L3", 13},
      {"PT", 16},
      {"Q L1", 4},
      {"Q L2", 9},
      {"Q L3", 14},
      {"QT", 18},
      {"ST", 34},
      {"C L1", 5},
      {"C L2", 10},
      {"C L3", 15},
      {"CT", 20},
      {"F", 21},
      {"THD V L1", 25},
      {"THD V L2", 26},
      {"THD V L3", 27},
      {"THD I L1", 28},
      {"THD I L2", 29},
      {"THD I L3", 30},
      {"kWh", 31},
      {"kvarLh", 32},
      {"kvarCh", 33},
      {"kVAh", 44},
      {"kWh-", 45},
      {"kvarLh-", 46},
      {"kvarCh-", 47},
      {"kVAh-", 48},
  };
  int n = 0;
  ASSERT_EQ(ui::get_num_list_items(panel, ring, n), 0);
  // The one item already there plus the 38 the call adds.
  ASSERT_EQ(n, 39);
  for (int i = 0; i < n; ++i) {
    std::string label;
    int value = 0;
    ui::get_label_from_index(panel, ring, i, label);
    ui::get_value_from_index(panel, ring, i, value);
    EXPECT_EQ(label, expected[static_cast<std::size_t>(i)].first) << i;
    EXPECT_EQ(value, expected[static_cast<std::size_t>(i)].second) << i;
  }

  // 32 two-byte characters: the 63rd byte is the first half of the last.
  std::string largo;
  // Thirty-two two-byte characters make 64 bytes, one past the 63 allowed.
  for (int i = 0; i < 32; ++i) largo += "\xC3\xA9";
  t[12] = largo;
  Vexa_Establecer_Etiquetas(t);
  ui::clear_list(panel, ring);
  Vexa_ZEN41_Etiquetas_Lista_Variables(99, 1, 9600, telefono, panel, ring, -1, 1, "", 0);
  std::string label;
  ui::get_label_from_index(panel, ring, 0, label);
  // The 63rd byte would be the first half of the 32nd character, so the label stops at 62 bytes,
  // 31 whole characters.
  EXPECT_EQ(label, largo.substr(0, 62));
  // With the list cleared, index 24 is "THD V L1": the four bytes of "THD " leave 58 bytes of the
  // long text, again 62 in all.
  ui::get_label_from_index(panel, ring, 24, label);
  EXPECT_EQ(label, "THD " + largo.substr(0, 58));
  ui::discard_panel(panel);
}

}  // namespace
