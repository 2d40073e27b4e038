// The KURB family against the generic Modbus peer on a pseudo-terminal and
// over TCP: every read's request and decoding (floats in both word orders,
// with their scales), every write's data, and what a failure leaves.
#include "vexa/kurb.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/modbus_peer.h"
#include "tests/support/peer_on_each_line.h"
#include "tests/support/simulated_orb41.h"

namespace {

using orbtest::ModbusPeer;
using Table = ModbusPeer::Table;
using Regs = std::vector<std::uint16_t>;

// The unit every request below is sent to; expect_request checks that each served request came
// from this unit.
constexpr unsigned char kUnidad = 7;
constexpr unsigned char kVacio = 8;  // answers every request with an exception
// Nothing is ever stored for this unit, so reads addressed to it go unanswered.
constexpr unsigned char kNadie = 9;
// Placed in outputs before a read, so that a reader which returns without writing is caught.
constexpr float kSin = -12345.0F;

using LectorFloat = int (*)(int, unsigned char, float&, int, std::string&, int, const std::string&, int);
// One float reader: the name for traces, the function, the first of its two input registers, and
// the divisor the reader applies to the raw float.
struct Flotante {
  const char* name;
  LectorFloat leer;
  int registro;
  float escala;
};
// Powers use a scale of 1000, frequency 100, and voltages, currents and settings 1. TenAjuste at
// 0x3531 and CorAjuste at 0x3532 share a register, so storing one overwrites half of the other.
const Flotante kFlotantes[] = {
    {"VFR", Vexa_KURB_LeerVFR, 0x00EE, 1},
    {"VFS", Vexa_KURB_LeerVFS, 0x00F2, 1},
    {"VFT", Vexa_KURB_LeerVFT, 0x00F6, 1},
    {"IFR", Vexa_KURB_LeerIFR, 0x0132, 1},
    {"IFS", Vexa_KURB_LeerIFS, 0x0136, 1},
    {"IFT", Vexa_KURB_LeerIFT, 0x013A, 1},
    {"PFR", Vexa_KURB_LeerPFR, 0x010E, 1000},
    {"PFS", Vexa_KURB_LeerPFS, 0x0112, 1000},
    {"PFT", Vexa_KURB_LeerPFT, 0x0116, 1000},
    {"PRST", Vexa_KURB_LeerPRST, 0x00DE, 1000},
    {"QFR", Vexa_KURB_LeerQFR, 0x011A, 1000},
    {"QFS", Vexa_KURB_LeerQFS, 0x011E, 1000},
    {"QFT", Vexa_KURB_LeerQFT, 0x0122, 1000},
    {"QRST", Vexa_KURB_LeerQRST, 0x00E2, 1000},
    {"SFR", Vexa_KURB_LeerSFR, 0x0126, 1000},
    {"SFS", Vexa_KURB_LeerSFS, 0x012A, 1000},
    {"SFT", Vexa_KURB_LeerSFT, 0x012E, 1000},
    {"SRST", Vexa_KURB_LeerSRST, 0x00E6, 1000},
    {"COSENO", Vexa_KURB_LeerCOSENO, 0x00EA, 1000},
    {"FREC", Vexa_KURB_LeerFREC, 0x00FA, 100},
    {"ConstEnergia", Vexa_KURB_LeerConstEnergia, 0x3731, 1},
    {"TenAjuste", Vexa_KURB_LeerTenAjuste, 0x3531, 1},
    {"CorAjuste", Vexa_KURB_LeerCorAjuste, 0x3532, 1},
};

// The value stored for the float at register r.
float guardado(int r) { return static_cast<float>(r) * 12.5F - 300.0F; }

// Holds the peer, line and connection fields from PeerOnEachLine. The helpers fill the peer's
// input table and check the single request recorded since the last clear_requests.
class Kurb : public orbtest::PeerOnEachLine {
 protected:
  // Stores guardado(r) at each reader's register r. It then stores two contiguous blocks for the
  // block readers: 8 floats from 0x3032 (16 registers) and 12 floats from 0x3931 (24 registers),
  // where position i holds guardado(base + 2i).
  void store_floats(unsigned char unit, bool swap) {
    for (const auto& f : kFlotantes)
      peer_.set(unit, Table::kInput, f.registro, orbtest::float_registers(guardado(f.registro), swap));
    Regs block;
    // For example, r = 0x3032 (12338) stores 12338 * 12.5 - 300 = 153925.
    for (int r = 0x3032; r < 0x3032 + 16; r += 2) {
      const Regs w = orbtest::float_registers(guardado(r), swap);
      block.insert(block.end(), w.begin(), w.end());
    }
    peer_.set(unit, Table::kInput, 0x3032, block);
    // Without this clear, the 0x3931 block would also carry the 16 registers of the first block in
    // front of its own.
    block.clear();
    for (int r = 0x3931; r < 0x3931 + 24; r += 2) {
      const Regs w = orbtest::float_registers(guardado(r), swap);
      block.insert(block.end(), w.begin(), w.end());
    }
    peer_.set(unit, Table::kInput, 0x3931, block);
  }
  // Asserts exactly one request. Its data is compared only for function 16, the write of several
  // registers, because reads carry no values.
  void expect_request(int function, int address, int count, const Regs& values = {}) {
    const auto served = peer_.requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].unit, kUnidad);
    EXPECT_EQ(served[0].function, function);
    EXPECT_EQ(served[0].address, address);
    EXPECT_EQ(served[0].count, count);
    if (function == 16) {
      EXPECT_EQ(served[0].values, values);
    }
  }
};

// Every float reader, in both word orders: two registers at its absolute
// address, the value over its scale.
TEST_P(Kurb, FloatReadersInBothWordOrders) {
  // Protocol 0 is high word first and protocol 1 is swapped; the stored layout follows the
  // protocol under test.
  for (const int protocolo : {0, 1}) {
    store_floats(kUnidad, protocolo != 0);
    for (const auto& f : kFlotantes) {
      SCOPED_TRACE(std::string(f.name) + (protocolo != 0 ? " swapped" : ""));
      // The two transformer settings overlap by a register: store each anew.
      peer_.set(kUnidad, Table::kInput, f.registro, orbtest::float_registers(guardado(f.registro), protocolo != 0));
      // Clears the log so expect_request sees only this reader's request.
      peer_.clear_requests();
      float v = kSin;
      ASSERT_EQ(f.leer(com_, kUnidad, v, vel_, tel_, protocolo, host_, tport_), 0);
      EXPECT_FLOAT_EQ(v, guardado(f.registro) / f.escala);
      // Function 4 reads input registers: two per float.
      expect_request(4, f.registro, 2);
    }
  }
  // Raw words that do not depend on float_registers. 0x42C8 followed by 0x0000 is 100.0 as an IEEE
  // 754 single; protocol 1 expects the low word first.
  const struct {
    Regs regs;
    int protocolo;
    LectorFloat leer;
    int registro;
    float value;
  } cases[] = {
      {{0x0000, 0x42C8}, 1, Vexa_KURB_LeerVFR, 0x00EE, 100.0F},
      {{0x42C8, 0x0000}, 0, Vexa_KURB_LeerVFR, 0x00EE, 100.0F},
      {orbtest::float_registers(5000.0F, false), 0, Vexa_KURB_LeerFREC, 0x00FA, 50.0F},
      {orbtest::float_registers(1500.0F, false), 0, Vexa_KURB_LeerPFR, 0x010E, 1.5F},
  };
  // FREC gives 5000 / 100 = 50, and PFR gives 1500 / 1000 = 1.5.
  for (const auto& c : cases) {
    peer_.set(kUnidad, Table::kInput, c.registro, c.regs);
    float v = 0;
    ASSERT_EQ(c.leer(com_, kUnidad, v, vel_, tel_, c.protocolo, host_, tport_), 0);
    EXPECT_EQ(v, c.value);
  }
}

// The block readers: one request each, the floats in order with the scale
// of their position.
TEST_P(Kurb, BlockReadersScaleByPosition) {
  // The divisor for each position in the two blocks. The first block ends with frequency over 100,
  // and the last three floats of the second block are unscaled.
  const float p[8] = {1000, 1000, 1000, 1000, 1, 1, 1, 100};
  const float f[12] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1, 1, 1};
  for (const int protocolo : {0, 1}) {
    SCOPED_TRACE(protocolo);
    store_floats(kUnidad, protocolo != 0);
    peer_.clear_requests();
    std::array<float, 8> a {};
    ASSERT_EQ(Vexa_KURB_Leer_POT_COS_VF_F(com_, kUnidad, a, vel_, tel_, protocolo, host_, tport_), 0);
    // For example, a[0] = 153925 / 1000 = 153.925.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(a[i], guardado(0x3032 + 2 * static_cast<int>(i)) / p[i]);
    expect_request(4, 0x3032, 16);
    peer_.clear_requests();
    std::array<float, 12> b {};
    ASSERT_EQ(Vexa_KURB_Leer_PF_QF_SF_IF(com_, kUnidad, b, vel_, tel_, protocolo, host_, tport_), 0);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(b[i], guardado(0x3931 + 2 * static_cast<int>(i)) / f[i]);
    expect_request(4, 0x3931, 24);
  }
}

// Identity from the high byte, serial number from the last six bytes,
// counters high word first, inputs from bits 3, 2, 1, 0, 7, the output type
// sign-extended.
TEST_P(Kurb, IntegerReads) {
  // The identity register lies inside the serial number's five: each is
  // stored just before its read.
  peer_.set(kUnidad, Table::kInput, 0x3431, orbtest::SimulatedOrb41::text_registers("ABCDEFGHIJ", 5));
  // Four 32-bit counters, each high word first: 0x0001, 0x0002 gives 0x00010002.
  peer_.set(kUnidad, Table::kInput, 0x3030, {0x0001, 0x0002, 0xFFFF, 0xFFFF, 0, 0, 0x1234, 0x5678});
  // The low byte 0x89 has bits 3, 2, 1, 0 and 7 equal to 1, 0, 0, 1, 1; the 0xFF high byte must
  // not leak into the inputs.
  peer_.set(kUnidad, Table::kInput, 0x00C7, {0xFF89});
  // The low byte 0xFE, sign-extended, gives -2.
  peer_.set(kUnidad, Table::kInput, 0x3934, {0x00FE});

  std::string texto;
  // Ten characters in five registers; the reader keeps the last six.
  ASSERT_EQ(Vexa_KURB_LeerNumeroSerie(com_, kUnidad, texto, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(texto, "EFGHIJ");
  // 0x3433 lies inside the serial's registers 0x3431..0x3435, so it is stored only after the
  // serial read; the identity 0x2A comes from the high byte.
  peer_.set(kUnidad, Table::kInput, 0x3433, {0x2A05});
  unsigned char id = 0;
  ASSERT_EQ(Vexa_KURB_LeerIdentidad(com_, kUnidad, id, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(id, 0x2A);
  std::uint32_t c[4] = {};
  ASSERT_EQ(Vexa_KURB_LeerContImp(com_, kUnidad, c[0], c[1], c[2], c[3], vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(c[0], 0x00010002u);
  EXPECT_EQ(c[1], 0xFFFFFFFFu);
  EXPECT_EQ(c[2], 0u);
  EXPECT_EQ(c[3], 0x12345678u);
  int e[5] = {7, 7, 7, 7, 7};
  ASSERT_EQ(Vexa_KURB_LeerEntradasDigitales(com_, kUnidad, e[0], e[1], e[2], e[3], e[4], vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(std::vector<int>(e, e + 5), (std::vector<int> {1, 0, 0, 1, 1}));
  int tipo = 0;
  ASSERT_EQ(Vexa_KURB_LeerTipoSalDigital(com_, kUnidad, tipo, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(tipo, -2);

  // Each reader made one read-input request, and they arrive in the order of the calls.
  const auto served = peer_.requests();
  const std::vector<std::pair<int, int>> asked = {{0x3431, 5}, {0x3433, 1}, {0x3030, 8}, {0x00C7, 1}, {0x3934, 1}};
  ASSERT_EQ(served.size(), asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(served[i].function, 4);
    EXPECT_EQ(served[i].address, asked[i].first);
    EXPECT_EQ(served[i].count, asked[i].second);
  }
}

// Every writer's register and data.
TEST_P(Kurb, WritersSendTheirData) {
  const struct {
    const char* caso;
    std::function<int()> call;
    int address;
    Regs values;
  } cases[] = {
      {"identity",
       [this] { return Vexa_KURB_EscribirIdentidad(com_, kUnidad, 0x2A, vel_, tel_, host_, tport_); },
       0x04C0,
       {0x2A00}},
      {"counters",
       [this] {
         // The counters go to holding registers high word first, in the same layout as they are
         // read.
         return Vexa_KURB_EscribirContImp(com_, kUnidad, 0x00010002, 0xFFFFFFFF, 0, 0x12345678, vel_, tel_, host_,
                                          tport_);
       },
       0x02D0,
       {0x0001, 0x0002, 0xFFFF, 0xFFFF, 0, 0, 0x1234, 0x5678}},
      {"time 9, 45",
       [this] { return Vexa_KURB_Escribir_Hora(com_, kUnidad, 9, 45, vel_, tel_, host_, tport_); },
       0x0201,
       {0x0000, 0x4509}},
      {"time 123, 7 unchecked",
       [this] { return Vexa_KURB_Escribir_Hora(com_, kUnidad, 123, 7, vel_, tel_, host_, tport_); },
       0x0201,
       {0x0000, 0x07C3}},
      {"voltage setting swapped",
       [this] { return Vexa_KURB_EscribirTenAjuste(com_, kUnidad, 100.0F, vel_, tel_, 1, host_, tport_); },
       0x0072,
       {0x0000, 0x42C8}},
      {"current setting",
       [this] { return Vexa_KURB_EscribirCorAjuste(com_, kUnidad, 100.0F, vel_, tel_, 0, host_, tport_); },
       0x0076,
       {0x42C8, 0x0000}},
      {"energy constant",
       [this] { return Vexa_KURB_EscribirConstEner(com_, kUnidad, 1.0F, vel_, tel_, 0, host_, tport_); },
       0x00B8,
       {0x3F80, 0x0000}},
      {"output type",
       [this] { return Vexa_KURB_EscribirTipoSalDigital(com_, kUnidad, 0xFE, vel_, tel_, host_, tport_); },
       0x3934,
       {0x00FE}},
      {"relay on",
       [this] { return Vexa_KURB_ActivaReleDigMan(com_, kUnidad, 2, vel_, tel_, host_, tport_); },
       0x3936,
       {0x00FF}},
      {"relay off",
       [this] { return Vexa_KURB_ActivaReleDigMan(com_, kUnidad, 0, vel_, tel_, host_, tport_); },
       0x3936,
       {0x0000}},
  };
  // The time is sent as each value's tens times 16 plus its units: 45 becomes 0x45. The unchecked
  // 123 becomes 12 * 16 + 3 = 0xC3. The minute goes in the high byte.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caso);
    // Prefilled with 0x5555 so the read-back proves that this write changed the registers.
    peer_.set(kUnidad, Table::kHolding, c.address, Regs(c.values.size(), 0x5555));
    peer_.clear_requests();
    ASSERT_EQ(c.call(), 0);
    expect_request(16, c.address, static_cast<int>(c.values.size()), c.values);
    // The peer's holding table must now hold exactly the data that was sent.
    EXPECT_EQ(peer_.get(kUnidad, Table::kHolding, c.address, static_cast<int>(c.values.size())), c.values);
  }
}

// Silence or an exception: -1 and every output as it was.
TEST_P(Kurb, AFailureLeavesEveryOutput) {
  // Scales the I/O waits down, so the unanswered unit fails quickly.
  plat::sys::set_io_time_scale(0.05);
  // kVacio gets only register 0, so none of the addresses read below exist for it.
  peer_.set(kVacio, Table::kInput, 0, {0});
  for (const unsigned char unit : {kNadie, kVacio}) {
    SCOPED_TRACE(int {unit});
    float v = kSin;
    EXPECT_EQ(Vexa_KURB_LeerPFR(com_, unit, v, vel_, tel_, 0, host_, tport_), -1);
    // The float reader and the block reader below must leave kSin in every output.
    EXPECT_EQ(v, kSin);
    std::array<float, 8> a {};
    a.fill(kSin);
    EXPECT_EQ(Vexa_KURB_Leer_POT_COS_VF_F(com_, unit, a, vel_, tel_, 0, host_, tport_), -1);
    for (const float x : a) EXPECT_EQ(x, kSin);
    unsigned char id = 99;
    EXPECT_EQ(Vexa_KURB_LeerIdentidad(com_, unit, id, vel_, tel_, host_, tport_), -1);
    EXPECT_EQ(id, 99);
    std::string texto = "old";
    EXPECT_EQ(Vexa_KURB_LeerNumeroSerie(com_, unit, texto, vel_, tel_, host_, tport_), -1);
    EXPECT_EQ(texto, "old");
    int e[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(Vexa_KURB_LeerEntradasDigitales(com_, unit, e[0], e[1], e[2], e[3], e[4], vel_, tel_, host_, tport_), -1);
    // 35 is five untouched 7s.
    EXPECT_EQ(e[0] + e[1] + e[2] + e[3] + e[4], 35);
    // Writes fail the same way as reads.
    EXPECT_EQ(Vexa_KURB_EscribirIdentidad(com_, unit, 1, vel_, tel_, host_, tport_), -1);
  }
}

// Runs every Kurb test on each line the support header provides.
ORB41_ON_EACH_LINE(Kurb);

}  // namespace
