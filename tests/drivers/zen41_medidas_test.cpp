// The ZEN41's measured values: single pairs with their divisors, the block
// reads and the maxima and minima, against the generic Modbus peer on a
// pseudo-terminal and over TCP.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drivers/zen41.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/peer_on_each_line.h"

namespace {

using orbtest::ModbusPeer;
using Table = ModbusPeer::Table;

constexpr unsigned char kUnidad = 7;
// Only registers 96 to 169 are stored for this unit, which covers the first two blocks of the
// maxima but nothing below 96 or from 192 on.
constexpr unsigned char kCorto = 8;  // has only the maxima
// SetUp stores nothing for this unit, so its requests go unanswered.
constexpr unsigned char kNadie = 9;
constexpr float kSin = -12345.0F;  // an output the call must not touch

// The value the store holds in the pair at register r: distinct, some negative.
std::int32_t valor(int r) { return (r / 2) % 3 == 0 ? -(r * 37 + 5) : r * 37 + 5; }
// The value a reader must return for the pair at r. At r = 4, (4/2)%3 is 2, so the value is 153
// and over 1000 gives 0.153; at r = 0 it is -5, over 10 -0.5.
float escalado(int r, int divisor) { return static_cast<float>(valor(r)) / static_cast<float>(divisor); }

// One pair per even register from desde up to but not including hasta, high word first. For r = 0
// the value -5 is 0xFFFFFFFB and goes in as 0xFFFF, 0xFFFB.
std::vector<std::uint16_t> pares(int desde, int hasta) {
  std::vector<std::uint16_t> v;
  for (int r = desde; r < hasta; r += 2) {
    const auto u = static_cast<std::uint32_t>(valor(r));
    v.push_back(static_cast<std::uint16_t>(u >> 16));
    v.push_back(static_cast<std::uint16_t>(u & 0xFFFF));
  }
  return v;
}

using Lector = int (*)(int, unsigned char, float&, int, std::string&, int, int, const std::string&, int);
// A single reader, the absolute register of its pair and the divisor its result must show.
struct Simple {
  const char* name;
  Lector leer;
  int registro;
  int divisor;
};
// The order is only the order of the checks; each entry is checked alone.
const Simple kSimples[] = {
    {"VFR", Vexa_ZEN41_LeerVFR, 0, 10},
    {"VFS", Vexa_ZEN41_LeerVFS, 10, 10},
    {"VFT", Vexa_ZEN41_LeerVFT, 20, 10},
    {"VRS", Vexa_ZEN41_LeerVRS, 42, 10},
    {"VST", Vexa_ZEN41_LeerVST, 44, 10},
    {"VTR", Vexa_ZEN41_LeerVTR, 46, 10},
    {"IFR", Vexa_ZEN41_LeerIFR, 2, 1000},
    {"IFS", Vexa_ZEN41_LeerIFS, 12, 1000},
    {"IFT", Vexa_ZEN41_LeerIFT, 22, 1000},
    {"IN", Vexa_ZEN41_LeerIN, 72, 1000},
    {"PFR", Vexa_ZEN41_LeerPFR, 4, 1000},
    {"PFS", Vexa_ZEN41_LeerPFS, 14, 1000},
    {"PFT", Vexa_ZEN41_LeerPFT, 24, 1000},
    {"PRST", Vexa_ZEN41_LeerPRST, 30, 1000},
    {"QFR", Vexa_ZEN41_LeerQFR, 6, 1000},
    {"QFS", Vexa_ZEN41_LeerQFS, 16, 1000},
    {"QFT", Vexa_ZEN41_LeerQFT, 26, 1000},
    {"QRST", Vexa_ZEN41_LeerQRST, 32, 1000},
    {"SRST", Vexa_ZEN41_LeerSRST, 66, 1000},
    {"SFR", Vexa_ZEN41_LeerSFR, 74, 1000},
    {"SFS", Vexa_ZEN41_LeerSFS, 76, 1000},
    {"SFT", Vexa_ZEN41_LeerSFT, 78, 1000},
    {"COSR", Vexa_ZEN41_LeerCOSR, 8, 100},
    {"COSS", Vexa_ZEN41_LeerCOSS, 18, 100},
    {"COST", Vexa_ZEN41_LeerCOST, 28, 100},
    {"COSENO", Vexa_ZEN41_LeerCOSENO, 36, 100},
    {"FREC", Vexa_ZEN41_LeerFREC, 40, 10},
    {"THD_V1", Vexa_ZEN41_LeerTHD_V1, 48, 10},
    {"THD_V2", Vexa_ZEN41_LeerTHD_V2, 50, 10},
    {"THD_V3", Vexa_ZEN41_LeerTHD_V3, 52, 10},
    {"THD_I1", Vexa_ZEN41_LeerTHD_I1, 54, 10},
    {"THD_I2", Vexa_ZEN41_LeerTHD_I2, 56, 10},
    {"THD_I3", Vexa_ZEN41_LeerTHD_I3, 58, 10},
    {"TEMP", Vexa_ZEN41_LeerTEMP, 80, 10},
    {"demand variable", Vexa_ZEN41_Leer_Valor_Variable_Max_demanda, 68, 1000},
    {"its maximum", Vexa_ZEN41_Leer_Maximo_Variable_Max_demanda, 164, 1000},
};

// A block read: its request and the registers and divisors of its outputs.
struct Pair {
  int registro;
  int divisor;
};
// leer has a common signature over every block reader; inicio and registros are the one request it
// must make, and salidas gives each output's pair and divisor in order.
struct Bloque {
  std::string name;
  std::function<int(unsigned char, std::vector<float>&, int, std::string&, const std::string&, int)> leer;
  int inicio;
  int registros;
  std::vector<Pair> salidas;
};

template <std::size_t N>
using BlockFn = int (*)(int, unsigned char, std::array<float, N>&, int, std::string&, int, int, const std::string&,
                        int);
// The wrapper copies the vector into the array before the call and back after it, so an output the
// reader leaves alone keeps its preset value; it always passes a base of -1.
template <std::size_t N>
auto por_array(BlockFn<N> f, int com) {
  return [f, com](unsigned char unit, std::vector<float>& out, int vel, std::string& tel, const std::string& host,
                  int tport) {
    std::array<float, N> a {};
    for (std::size_t i = 0; i < N; ++i) a[i] = out[i];
    const int rc = f(com, unit, a, vel, tel, -1, 0, host, tport);
    out.assign(a.begin(), a.end());
    return rc;
  };
}
// The demand readers return three separate floats, taken here as out[0] to out[2] with a base of
// -1.
auto demanda(decltype(&Vexa_ZEN41_Leer_Valor_3_corrientes_max_demanda) f, int com) {
  return [f, com](unsigned char unit, std::vector<float>& out, int vel, std::string& tel, const std::string& host,
                  int tport) { return f(com, unit, out[0], out[1], out[2], vel, tel, -1, 0, host, tport); };
}
// Fifteen pairs from inicio; only the first is divided by the given divisor and the rest by 1, so
// entry 1 is the raw value of inicio + 2.
std::vector<Pair> espectro(int inicio, int divisor) {
  std::vector<Pair> v;
  v.reserve(15);
  for (int i = 0; i < 15; ++i) v.push_back({inicio + 2 * i, i == 0 ? divisor : 1});
  return v;
}

// The wrappers capture com, since the fixture's port is known only inside a test.
std::vector<Bloque> bloques(int com) {
  std::vector<Bloque> b = {
      {"VF_IF_PF_QF_COSF_P_Q_COS",
       por_array<20>(Vexa_ZEN41_LeerVF_IF_PF_QF_COSF_P_Q_COS, com),
       0,
       40,
       {{0, 10},    {10, 10},   {20, 10},   {2, 1000},  {12, 1000}, {22, 1000}, {4, 1000},
        {14, 1000}, {24, 1000}, {6, 1000},  {16, 1000}, {26, 1000}, {8, 100},   {18, 100},
        {28, 100},  {30, 1000}, {32, 1000}, {34, 1000}, {36, 100},  {38, 100}}},
      {"F_VL_THD",
       por_array<17>(Vexa_ZEN41_LeerF_VL_THD, com),
       40,
       40,
       {{40, 10},
        {42, 10},
        {44, 10},
        {46, 10},
        {48, 10},
        {50, 10},
        {52, 10},
        {54, 10},
        {56, 10},
        {58, 10},
        {66, 1000},
        {68, 1000},
        {70, 1000},
        {72, 1000},
        {74, 1000},
        {76, 1000},
        {78, 1000}}},
      {"demand values",
       demanda(Vexa_ZEN41_Leer_Valor_3_corrientes_max_demanda, com),
       68,
       18,
       {{68, 1000}, {82, 1000}, {84, 1000}}},
      {"demand maxima",
       demanda(Vexa_ZEN41_Leer_Maximo_3_corrientes_max_demanda, com),
       164,
       18,
       {{164, 1000}, {178, 1000}, {180, 1000}}},
      {"FFT_VFR", por_array<15>(Vexa_ZEN41_Leer_FFT_VFR, com), 686, 30, espectro(686, 10)},
      {"FFT_VFS", por_array<15>(Vexa_ZEN41_Leer_FFT_VFS, com), 716, 30, espectro(716, 10)},
      {"FFT_VFT", por_array<15>(Vexa_ZEN41_Leer_FFT_VFT, com), 746, 30, espectro(746, 10)},
      {"FFT_IFR", por_array<15>(Vexa_ZEN41_Leer_FFT_IFR, com), 500, 30, espectro(500, 1000)},
      {"FFT_IFS", por_array<15>(Vexa_ZEN41_Leer_FFT_IFS, com), 530, 30, espectro(530, 1000)},
      {"FFT_IFT", por_array<15>(Vexa_ZEN41_Leer_FFT_IFT, com), 560, 30, espectro(560, 1000)},
  };
  return b;
}

// The instantaneous registers of the maxima and minima, in output order.
const Pair kExtremos[24] = {{0, 10},    {10, 10},   {20, 10},   {42, 10},   {44, 10},   {46, 10},
                            {4, 1000},  {14, 1000}, {24, 1000}, {2, 1000},  {12, 1000}, {22, 1000},
                            {6, 1000},  {16, 1000}, {26, 1000}, {8, 100},   {18, 100},  {28, 100},
                            {30, 1000}, {32, 1000}, {66, 1000}, {72, 1000}, {36, 100},  {40, 10}};

class Zen41Values : public orbtest::PeerOnEachLine {
 protected:
  void SetUp() override {
    PeerOnEachLine::SetUp();
    // Input registers 0 to 265 cover every single reader, the first four blocks and the maxima and
    // minima.
    peer_.set(kUnidad, Table::kInput, 0, pares(0, 266));
    // Registers 500 to 775 cover the six spectra; the last, 746, ends at 775.
    peer_.set(kUnidad, Table::kInput, 500, pares(500, 776));
    // The maxima blocks, 96 + 38 and 136 + 34, end exactly at 170, so the minima request at 192
    // fails.
    peer_.set(kCorto, Table::kInput, 96, pares(96, 170));
  }
  // Every request served must be a function-4 read, matching the given addresses and counts in
  // order.
  void expect_reads(const std::vector<std::pair<int, int>>& reads) {
    const auto served = peer_.requests();
    ASSERT_EQ(served.size(), reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
      EXPECT_EQ(served[i].function, 4);
      EXPECT_EQ(served[i].address, reads[i].first);
      EXPECT_EQ(served[i].count, reads[i].second);
    }
  }
};

// Each single reader: one request for the pair at its absolute register
// (dir_base -1 is never resolved), the signed value over its divisor.
TEST_P(Zen41Values, EachSingleReaderReadsItsPairAndDivides) {
  for (const auto& s : kSimples) {
    SCOPED_TRACE(s.name);
    peer_.clear_requests();
    float v = kSin;
    ASSERT_EQ(s.leer(com_, kUnidad, v, vel_, tel_, -1, 0, host_, tport_), 0);
    EXPECT_FLOAT_EQ(v, escalado(s.registro, s.divisor));
    expect_reads({{s.registro, 2}});
  }
  peer_.clear_requests();
  float v = kSin;
  // Leer_LONG takes the register before the output and divides by nothing, so the result is the
  // raw value of pair 80.
  ASSERT_EQ(Vexa_ZEN41_Leer_LONG(com_, kUnidad, vel_, tel_, 80, v, -1, 0, host_, tport_), 0);
  EXPECT_FLOAT_EQ(v, static_cast<float>(valor(80)));
  expect_reads({{80, 2}});

  // 0xFFFFFF38 is -200 as signed, which over 1000 gives -0.2; this call passes a base of 0.
  peer_.set(kUnidad, Table::kInput, 4, {0xFFFF, 0xFF38});
  ASSERT_EQ(Vexa_ZEN41_LeerPFR(com_, kUnidad, v, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_FLOAT_EQ(v, -0.2F);
}

// Each block reader: one request for its block, each output the pair its
// table names over that pair's divisor.
TEST_P(Zen41Values, EachBlockReaderFillsItsOutputsInOrder) {
  for (const auto& b : bloques(com_)) {
    SCOPED_TRACE(b.name);
    peer_.clear_requests();
    // Outputs start at kSin so that an output the reader skips shows as a mismatch.
    std::vector<float> out(b.salidas.size(), kSin);
    ASSERT_EQ(b.leer(kUnidad, out, vel_, tel_, host_, tport_), 0);
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_FLOAT_EQ(out[i], escalado(b.salidas[i].registro, b.salidas[i].divisor)) << "output " << i;
    }
    expect_reads({{b.inicio, b.registros}});
  }
}

// The counters: 60, 68, 62, 64 as unsigned 32-bit values.
TEST_P(Zen41Values, TheCountersAreUnsignedPairsInTheirOrder) {
  // 0xFFFFFFFE is -2 as signed, so this value tells an unsigned decode from a signed one.
  peer_.set(kUnidad, Table::kInput, 60, {0xFFFF, 0xFFFE});
  peer_.clear_requests();
  std::uint32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
  ASSERT_EQ(Vexa_ZEN41_LeerContImp(com_, kUnidad, c1, c2, c3, c4, vel_, tel_, -1, 0, host_, tport_), 0);
  EXPECT_EQ(c1, 0xFFFFFFFEu);
  EXPECT_EQ(c2, static_cast<std::uint32_t>(valor(68)));
  EXPECT_EQ(c3, static_cast<std::uint32_t>(valor(62)));
  EXPECT_EQ(c4, static_cast<std::uint32_t>(valor(64)));
  // One read of ten registers, 60 to 69, serves all four counters.
  expect_reads({{60, 10}});
}

// Four blocks, maxima first; a failure at the third leaves the maxima
// written and the minima untouched.
TEST_P(Zen41Values, MaximaAndMinimaInFourBlocks) {
  plat::sys::set_io_time_scale(0.05);
  std::array<float, 24> maximos {};
  std::array<float, 24> minimos {};
  peer_.clear_requests();
  ASSERT_EQ(Vexa_ZEN41_Leer_MAXMIN(com_, kUnidad, maximos, minimos, vel_, tel_, -1, 0, host_, tport_), 0);
  for (std::size_t i = 0; i < 24; ++i) {
    // The maxima sit 96 registers and the minima 192 above their instantaneous register: for entry
    // 0, register 96 holds -3557, so the expected maximum is -355.7.
    EXPECT_FLOAT_EQ(maximos[i], escalado(kExtremos[i].registro + 96, kExtremos[i].divisor)) << i;
    EXPECT_FLOAT_EQ(minimos[i], escalado(kExtremos[i].registro + 192, kExtremos[i].divisor)) << i;
  }
  expect_reads({{96, 38}, {136, 34}, {192, 38}, {232, 34}});

  maximos.fill(kSin);
  minimos.fill(kSin);
  peer_.clear_requests();
  // This unit answers both maxima blocks but not 192, so the call fails after filling the maxima.
  EXPECT_EQ(Vexa_ZEN41_Leer_MAXMIN(com_, kCorto, maximos, minimos, vel_, tel_, -1, 0, host_, tport_), -1);
  for (std::size_t i = 0; i < 24; ++i) {
    EXPECT_FLOAT_EQ(maximos[i], escalado(kExtremos[i].registro + 96, kExtremos[i].divisor)) << i;
    EXPECT_EQ(minimos[i], kSin) << i;
  }
  // The engine asks again once after the exception; the fourth block is never asked for.
  const auto served = peer_.requests();
  // Two maxima reads, then the request at 192 twice, both refused.
  ASSERT_EQ(served.size(), 4u);
  for (std::size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(served[i].address, 192);
    EXPECT_FALSE(served[i].ok);
  }
}

// Silence or an exception: -1 and every output as it was (a single reader
// divides nothing).
TEST_P(Zen41Values, AFailureLeavesEveryOutputAsItWas) {
  plat::sys::set_io_time_scale(0.05);
  // The short unit fails here as well, since none of these readers' registers lie between 96 and
  // 169.
  for (const unsigned char unit : {kNadie, kCorto}) {
    SCOPED_TRACE(int {unit});
    float v = kSin;
    EXPECT_EQ(Vexa_ZEN41_LeerPFR(com_, unit, v, vel_, tel_, 0, 0, host_, tport_), -1);
    EXPECT_EQ(v, kSin);
    EXPECT_EQ(Vexa_ZEN41_Leer_LONG(com_, unit, vel_, tel_, 4, v, 0, 0, host_, tport_), -1);
    EXPECT_EQ(v, kSin);
    const auto b = bloques(com_);
    // One array-backed block, one demand reader and one spectrum, one of each wrapper shape.
    for (const auto* blk : {&b[0], &b[2], &b[4]}) {
      std::vector<float> out(blk->salidas.size(), kSin);
      EXPECT_EQ(blk->leer(unit, out, vel_, tel_, host_, tport_), -1) << blk->name;
      EXPECT_EQ(out, std::vector<float>(out.size(), kSin)) << blk->name;
    }
    std::uint32_t c[4] = {1, 2, 3, 4};
    EXPECT_EQ(Vexa_ZEN41_LeerContImp(com_, unit, c[0], c[1], c[2], c[3], vel_, tel_, 0, 0, host_, tport_), -1);
    // The counters started at 1, 2, 3 and 4, so 10 means none was overwritten.
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 10u);
  }
}

// Each of this fixture's tests runs once over each line.
ORB41_ON_EACH_LINE(Zen41Values);

}  // namespace
