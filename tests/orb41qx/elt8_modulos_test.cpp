// The ELT8's expansion modules against the simulated ELT8 meter on a serial
// line and on Modbus TCP, and against a scripted peer for frames and faults.
#include "orb41qx/elt8_modulos.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "tests/orb41qx/elt8_enlace.h"

namespace {

using orbtest::Bytes;
using orbtest::con_crc;
using orbtest::Segmento;
using orbtest::elt8::Guionizado;
using orbtest::elt8::MedidorElt8;
using Tabla = orbtest::SimulatedElt8::Table;
using Peticion = orbtest::ModbusPeer::Request;

// Each test runs once on the serial line and once on Modbus TCP, and the helpers below go through
// the simulator's request log and the fixture's link arguments, so one test body serves both
// links.
class ModulosElt8 : public MedidorElt8 {
 protected:
  // The function, register and count of each request since the last look.
  std::vector<std::array<int, 3>> pedidos() {
    // Copies and then clears the log, so each call returns only the requests made since the
    // previous call; a test calls it once before its loop to drop what came earlier.
    std::vector<std::array<int, 3>> out;
    for (const Peticion& p : medidor_.requests()) out.push_back({p.function, p.address, p.count});
    medidor_.clear_requests();
    return out;
  }
  int leer(const Vexa_ELT8_Lector_Modulo& f, std::span<unsigned char> datos) {
    // Identity 1 and an empty phone; on the serial line the TCP port and host are the fixture's 0
    // and empty string, on Modbus TCP they are the simulator's port and 127.0.0.1.
    return f(puerto_, 1, datos, "", puerto_tcp_, ip_);
  }
};

// Register 1286 packs the input states of all slots, and the coils carry the outputs: the cases
// put X1 on bit 0, X2 on bits 4-7, X3 on bits 8-9 and X4 on bits 12-15; for example 0x00A0 sets
// bits 5 and 7 and gives X2's KT7 {0, 1, 0, 1}.
TEST_P(ModulosElt8, LosEstadosSonBitsDeSuRanura) {
  struct Caso {
    const char* nombre;
    int entradas;              // register 1286
    std::vector<int> bobinas;  // register 1287
    Vexa_ELT8_Lector_Modulo lector;
    std::size_t desde;
    std::vector<unsigned char> estados;
  };
  // Ten clear coils, so the input cases pick up no output state.
  const std::vector<int> sin_bobinas(10, 0);
  const std::vector<Caso> casos = {
      {"KT6 X3 0x0300", 0x0300, sin_bobinas, Vexa_ELT8_LeerConfigModuloKT6_DI_X3, 0, {1, 1}},
      {"KT6 X3 0x0003", 0x0003, sin_bobinas, Vexa_ELT8_LeerConfigModuloKT6_DI_X3, 0, {0, 0}},
      {"KT7 X2 0x00A0", 0x00A0, sin_bobinas, Vexa_ELT8_LeerConfigModuloKT7_X2, 0, {0, 1, 0, 1}},
      {"KT7 X4 0xF000", 0xF000, sin_bobinas, Vexa_ELT8_LeerConfigModuloKT7_X4, 0, {1, 1, 1, 1}},
      {"KT9 X1 0x0001", 0x0001, sin_bobinas, Vexa_ELT8_LeerConfigModuloKT9_X1, 0, {1}},
      {"KT6 X4 0x0200", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, Vexa_ELT8_LeerConfigModuloKT6_DO_X4, 36, {0, 1}},
      {"KT6 X1 0x0004", 0, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, Vexa_ELT8_LeerConfigModuloKT6_DO_X1, 36, {1, 0}},
  };
  for (const Caso& c : casos) {
    medidor_.raw(1286, {static_cast<std::uint16_t>(c.entradas)});
    medidor_.coils(c.bobinas);
    // Filled with 0xEE so that a state the reader did not write shows as neither 0 nor 1.
    std::array<unsigned char, 38> datos;
    datos.fill(0xEE);
    ASSERT_EQ(leer(c.lector, datos), 1) << c.nombre;
    // States start at byte desde: input states at byte 0, output states at bytes 36 and 37 of the
    // 38-byte block; coil index 2 gives X1's first output and index 9 gives X4's second.
    EXPECT_EQ(std::vector<unsigned char>(datos.begin() + static_cast<long>(c.desde),
                                         datos.begin() + static_cast<long>(c.desde + c.estados.size())),
              c.estados)
        << c.nombre;
  }
}

// Function 4 reads input registers and 3 reads holding registers; in every case X4's start is X1's
// plus three equal steps, e.g. KT5's 16 registers give 2144 + 3 × 16 = 2192, and KT6 and KT7 both
// step 8 registers from 1320 to 1344 although KT6 reads only 4.
TEST_P(ModulosElt8, LasRanurasX1YX4LeenSusAreas) {
  // Each area's first register of slot X4 carries a mark.
  for (const int r : {1302, 1310, 2251, 1318, 2192, 1294, 1344, 2242, 2324}) {
    // Each marked register holds its own address, so a value read back names the register it came
    // from.
    medidor_.raw(r, {static_cast<std::uint16_t>(r)});
  }
  // One buffer for all cases; each case checks its marks right after the X4 read that writes them.
  std::array<unsigned char, 38> d {};
  struct Caso {
    Vexa_ELT8_Lector_Modulo x1;
    Vexa_ELT8_Lector_Modulo x4;
    std::vector<std::array<int, 3>> pedidos_x1;
    std::vector<std::array<int, 3>> pedidos_x4;
    std::vector<std::pair<std::size_t, int>> marcas;  // where X4's marks land in the result
  };
  const std::vector<Caso> casos = {
      {Vexa_ELT8_LeerModuloKT2_X1, Vexa_ELT8_LeerModuloKT2_X4, {{4, 1296, 2}}, {{4, 1302, 2}}, {{0, 1302}}},
      {Vexa_ELT8_LeerConfigModuloKT3_X1, Vexa_ELT8_LeerConfigModuloKT3_X4, {{4, 1304, 2}}, {{4, 1310, 2}}, {{0, 1310}}},
      {Vexa_ELT8_LeerConfigModuloKT4_X1,
       Vexa_ELT8_LeerConfigModuloKT4_X4,
       {{4, 2248, 1}, {4, 1312, 2}},
       {{4, 2251, 1}, {4, 1318, 2}},
       {{0, 2251}, {2, 1318}}},
      {Vexa_ELT8_LeerConfigModuloKT5_X1,
       Vexa_ELT8_LeerConfigModuloKT5_X4,
       {{4, 2144, 16}, {4, 1288, 2}},
       {{4, 2192, 16}, {4, 1294, 2}},
       {{0, 2192}, {32, 1294}}},
      {Vexa_ELT8_LeerConfigModuloKT6_DI_X1,
       Vexa_ELT8_LeerConfigModuloKT6_DI_X4,
       {{4, 1286, 1}, {4, 1320, 4}, {3, 2236, 1}},
       {{4, 1286, 1}, {4, 1344, 4}, {3, 2242, 1}},
       {{2, 1344}, {10, 2242}}},
      {Vexa_ELT8_LeerConfigModuloKT6_DO_X1,
       Vexa_ELT8_LeerConfigModuloKT6_DO_X4,
       {{4, 2270, 18}, {4, 1287, 1}},
       {{4, 2324, 18}, {4, 1287, 1}},
       {{0, 2324}}},
      {Vexa_ELT8_LeerConfigModuloKT7_X1,
       Vexa_ELT8_LeerConfigModuloKT7_X4,
       {{4, 1286, 1}, {4, 1320, 8}, {3, 2236, 2}},
       {{4, 1286, 1}, {4, 1344, 8}, {3, 2242, 2}},
       {{4, 1344}, {20, 2242}}},
      {Vexa_ELT8_LeerConfigModuloKT9_X1,
       Vexa_ELT8_LeerConfigModuloKT9_X4,
       {{4, 1286, 1}, {3, 2236, 1}},
       {{4, 1286, 1}, {3, 2242, 1}},
       {}},
  };
  // Drops anything logged before the loop, so the first case compares only its own requests.
  pedidos();
  for (std::size_t i = 0; i < casos.size(); ++i) {
    const Caso& c = casos[i];
    ASSERT_EQ(leer(c.x1, d), 1) << i;
    // The exact request list in order; an extra, missing or reordered request fails.
    EXPECT_EQ(pedidos(), c.pedidos_x1) << i;
    ASSERT_EQ(leer(c.x4, d), 1) << i;
    EXPECT_EQ(pedidos(), c.pedidos_x4) << i;
    // States from 1286 come first, one byte each (two for KT6, four for KT7), then registers two
    // bytes each, high byte first: KT7's eight 1344 registers fill bytes 4-19, so 2242 lands at
    // byte 20.
    for (const auto& [byte, marca] : c.marcas) EXPECT_EQ(d[byte] << 8 | d[byte + 1], marca) << i << " byte " << byte;
  }
  // KT9 keeps the high byte of its configuration register.
  medidor_.raw(2242, {0xAB12});
  ASSERT_EQ(leer(Vexa_ELT8_LeerConfigModuloKT9_X4, d), 1);
  // Byte 1 rather than byte 0, which holds KT9's single input state; 0xAB is the high byte of
  // 0xAB12.
  EXPECT_EQ(d[1], 0xAB);
}

// Function 16 writes multiple registers; X4's addresses are X1's plus three steps as for the
// readers, e.g. KT8's 18 registers give 2270 + 54 = 2324.
TEST_P(ModulosElt8, LosEscritoresDeX1YX4EscribenSusAreas) {
  struct Caso {
    Vexa_ELT8_Escritor_Modulo x1;
    Vexa_ELT8_Escritor_Modulo x4;
    std::vector<std::array<int, 3>> x1_pedidos;
    std::vector<std::array<int, 3>> x4_pedidos;
  };
  const std::vector<Caso> casos = {
      {Vexa_ELT8_EscribirConfigModuloKT4_X1, Vexa_ELT8_EscribirConfigModuloKT4_X4, {{16, 2248, 1}}, {{16, 2251, 1}}},
      {Vexa_ELT8_EscribirConfigModuloKT5_X1, Vexa_ELT8_EscribirConfigModuloKT5_X4, {{16, 2144, 16}}, {{16, 2192, 16}}},
      {Vexa_ELT8_EscribirConfigModuloKT6_X1,
       Vexa_ELT8_EscribirConfigModuloKT6_X4,
       {{16, 2236, 1}, {16, 2270, 18}},
       {{16, 2242, 1}, {16, 2324, 18}}},
      {Vexa_ELT8_EscribirConfigModuloKT7_X1, Vexa_ELT8_EscribirConfigModuloKT7_X4, {{16, 2236, 2}}, {{16, 2242, 2}}},
      {Vexa_ELT8_EscribirConfigModuloKT8_X1, Vexa_ELT8_EscribirConfigModuloKT8_X4, {{16, 2270, 18}}, {{16, 2324, 18}}},
      {Vexa_ELT8_EscribirConfigModuloKT9_X1, Vexa_ELT8_EscribirConfigModuloKT9_X4, {{16, 2236, 1}}, {{16, 2242, 1}}},
  };
  std::array<unsigned char, 38> datos {};
  // Byte i holds i + 1, so a register's value shows which two bytes it got: bytes 0-1 give 0x0102.
  for (std::size_t i = 0; i < datos.size(); ++i) datos[i] = static_cast<unsigned char>(i + 1);
  pedidos();
  for (std::size_t i = 0; i < casos.size(); ++i) {
    ASSERT_EQ(casos[i].x1(puerto_, 1, datos, "", puerto_tcp_, ip_), 1) << i;
    EXPECT_EQ(pedidos(), casos[i].x1_pedidos) << i;
    ASSERT_EQ(casos[i].x4(puerto_, 1, datos, "", puerto_tcp_, ip_), 1) << i;
    EXPECT_EQ(pedidos(), casos[i].x4_pedidos) << i;
  }
  // KT6 sends bytes 0-1 to its input and 2-37 to its outputs; both read back
  // with either function.
  EXPECT_EQ(medidor_.read(2242, 1, Tabla::kHolding), (std::vector<std::uint16_t> {0x0102}));
  // KT6 X4 had put bytes 2-3, 0x0304, at 2324; KT8 X4, later in the list, wrote there again from
  // byte 0.
  EXPECT_EQ(medidor_.read(2324, 1, Tabla::kInput), (std::vector<std::uint16_t> {0x0102}));  // KT8 wrote last
  // One byte short of the 38 KT6 needs, so the call is refused before any request goes out.
  std::array<unsigned char, 37> corto {};
  EXPECT_EQ(Vexa_ELT8_EscribirConfigModuloKT6_X2(puerto_, 1, corto, "", puerto_tcp_, ip_), -1);
  EXPECT_TRUE(pedidos().empty());
}

// Coil index 9 is X4's DO2 and index 2 is X1's DO1; the value 0x40 also reads back as 1, and X3's
// DO1, set and then cleared, leaves no coil on.
TEST_P(ModulosElt8, LosRelesDeLosModulosSonSusBobinas) {
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO2_X4(puerto_, 1, 1, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO1_X1(puerto_, 1, 0x40, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO1_X3(puerto_, 1, 1, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO1_X3(puerto_, 1, 0, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(medidor_.coils(), (std::vector<std::uint16_t> {0, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
  std::array<unsigned char, 38> salidas {};
  // The same coils seen through the KT6 output reader: X4's two states at bytes 36 and 37.
  ASSERT_EQ(Vexa_ELT8_LeerConfigModuloKT6_DO_X4(puerto_, 1, salidas, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(salidas[36], 0);
  EXPECT_EQ(salidas[37], 1);
}

// KT1's 4 registers from 496 and 1 from 2053 become 10 bytes, high byte first: 0x1A01 gives 0x1A,
// 0x01.
TEST_P(ModulosElt8, LosModulosSinRanuraLeenYEscribenSusBloques) {
  std::array<unsigned char, 10> kt1 {};
  medidor_.raw(496, {0x1A01, 0x0C0F, 0x1E00, 0x0001});
  medidor_.raw(2053, {0x000F});
  ASSERT_EQ(Vexa_ELT8_LeerConfigModuloKT1(puerto_, 1, kt1, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(kt1, (std::array<unsigned char, 10> {0x1A, 0x01, 0x0C, 0x0F, 0x1E, 0x00, 0x00, 0x01, 0x00, 0x0F}));

  std::vector<unsigned char> datos(144);
  // 0x80 + i % 64 is never zero, so a byte the reads below leave at its zero start would not
  // match.
  for (std::size_t i = 0; i < datos.size(); ++i) datos[i] = static_cast<unsigned char>(0x80 + i % 64);
  // Every writer takes from the start of the same 144 bytes and writes its own count: KT12_2
  // writes 48 registers (96 bytes), KT13_1 writes 72 (144 bytes).
  ASSERT_EQ(Vexa_ELT8_EscribirConfigModuloKT11(puerto_, 1, datos, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_EscribirConfigModuloKT12_1(puerto_, 1, datos, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_EscribirConfigModuloKT12_2(puerto_, 1, datos, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_EscribirConfigModuloKT13_1(puerto_, 1, datos, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_EscribirConfigModuloKT13_2(puerto_, 1, datos, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(
      pedidos(),
      (std::vector<std::array<int, 3>> {
          {4, 496, 4}, {4, 2053, 1}, {16, 2342, 10}, {16, 2355, 34}, {16, 2392, 48}, {16, 2440, 72}, {16, 2512, 58}}));
  // Read sizes: KT11 takes 13 registers, KT10 takes 1, KT12 takes 85 from 2355, and KT13 takes 20
  // + 110 = 130 registers from 2440.
  std::array<unsigned char, 26> kt11 {};
  std::array<unsigned char, 2> kt10 {};
  std::array<unsigned char, 170> kt12 {};
  std::array<unsigned char, 260> kt13 {};
  ASSERT_EQ(Vexa_ELT8_LeerConfigModuloKT11(puerto_, 1, kt11, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_LeerConfigModuloKT10(puerto_, 1, kt10, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_LeerConfigModuloKT12(puerto_, 1, kt12, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_LeerConfigModuloKT13(puerto_, 1, kt13, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(pedidos(), (std::vector<std::array<int, 3>> {
                           {4, 2342, 13}, {4, 2355, 1}, {4, 2355, 85}, {4, 2440, 20}, {4, 2460, 110}}));
  EXPECT_TRUE(std::equal(kt11.begin(), kt11.begin() + 20, datos.begin()));
  EXPECT_EQ(kt10[0], datos[0]);
  // 2392 is 37 registers past 2355, so KT12_2's data starts at byte 74; the last 96 bytes are its
  // 48 registers.
  EXPECT_TRUE(std::equal(kt12.begin(), kt12.begin() + 68, datos.begin()));
  EXPECT_TRUE(std::equal(kt12.begin() + 74, kt12.end(), datos.begin()));  // 2392 on
  EXPECT_TRUE(std::equal(kt13.begin(), kt13.begin() + 144, datos.begin()));
  // 2512 is 72 registers past 2440, so it starts at byte 144; the remaining 116 bytes are KT13_2's
  // 58 registers.
  EXPECT_TRUE(std::equal(kt13.begin() + 144, kt13.end(), datos.begin()));  // 2512 on
}

// registro[i] is 0x0100 * i + 7, with high byte i and low byte 7, so each register names its own
// index.
TEST_P(ModulosElt8, LosRegistrosDelKT1SeLeenPorLaFuncion20YSeBorran) {
  std::vector<std::uint16_t> registro;
  registro.reserve(124);
  for (int i = 0; i < 124; ++i) registro.push_back(static_cast<std::uint16_t>(0x0100 * i + 7));
  medidor_.records(1, 0, registro);
  std::vector<unsigned char> datos(248, 0xEE);
  // Arguments 1, 2 and 10 become file 1, record number 2 and length 10 of the function-20 request,
  // as the serial frame test shows; the answer is registro[2] to registro[11], and only 2 × 10
  // bytes are written.
  ASSERT_EQ(Vexa_ELT8_LecturaHistoricosKT1(puerto_, 1, datos, 1, 2, 10, "", puerto_tcp_, ip_), 1);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(datos[2 * i] << 8 | datos[2 * i + 1], registro[i + 2]) << i;
  }
  EXPECT_EQ(datos[20], 0xEE);
  // The longest record an answer holds: 124 registers in an RTU frame; on
  // Modbus TCP the transport takes 255 bytes with the header, 122 registers.
  const int mas_largo = GetParam() == orbtest::elt8::Via::kSerie ? 124 : 122;
  // With 124 registers the last one, registro[123] = 0x7B07, lands at bytes 246 and 247.
  ASSERT_EQ(Vexa_ELT8_LecturaHistoricosKT1(puerto_, 1, datos, 1, 0, mas_largo, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(datos[static_cast<std::size_t>(2 * mas_largo - 1)], 0x07);
  EXPECT_EQ(datos[static_cast<std::size_t>(2 * mas_largo - 2)], mas_largo - 1);

  ASSERT_EQ(Vexa_ELT8_KT1BorrarRegistros(puerto_, 1, 1234, "", puerto_tcp_, ip_), 1);
  // Gone: the meter answers with an exception, whose code is passed on.
  EXPECT_EQ(Vexa_ELT8_LecturaHistoricosKT1(puerto_, 1, datos, 1, 2, 10, "", puerto_tcp_, ip_), -3);
  EXPECT_EQ(Vexa_ELT8_KT1BorrarRegistros(puerto_, 1, 4321, "", puerto_tcp_, ip_), -1);
}

// Test names end in Serie or ModbusTcp through nombre_via.
INSTANTIATE_TEST_SUITE_P(Vias, ModulosElt8,
                         ::testing::Values(orbtest::elt8::Via::kSerie, orbtest::elt8::Via::kModbusTcp),
                         orbtest::elt8::nombre_via);

// --- Frames and faults --------------------------------------------------------------

class ModulosGuionizados : public Guionizado {};

// The peer echoes every request except function 20, and an echo is a correct answer to a coil
// write; to function 20 it sends byte count 22, sub-length 21 (the reference byte plus 20 data
// bytes), then 20 bytes counting up from 0x30.
TEST_F(ModulosGuionizados, TramasDeRelesYDeRegistrosEnLaLineaSerie) {
  abrir_serie([](const Bytes& p) {
    if (p[1] != 20) return std::vector<Segmento> {{p}};
    Bytes b {p[0], 20, 22, 21, 6};
    for (std::uint8_t i = 0; i < 20; ++i) b.push_back(static_cast<std::uint8_t>(0x30 + i));
    return std::vector<Segmento> {{con_crc(b)}};
  });
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO2_X4(puerto_, 1, 1, "", 0, ""), 1);
  std::array<unsigned char, 24> datos;
  datos.fill(0xEE);
  ASSERT_EQ(Vexa_ELT8_LecturaHistoricosKT1(puerto_, 1, datos, 1, 2, 10, "", 0, ""), 1);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(datos[i], 0x30 + i);
  EXPECT_EQ(datos[20], 0xEE);
  const auto p = peticiones();
  ASSERT_EQ(p.size(), 2U);
  // Function 5 on coil 9, X4's DO2, with 0xFF00 for on.
  EXPECT_EQ(p[0], (Bytes {0x01, 0x05, 0x00, 0x09, 0xFF, 0x00, 0x5C, 0x38}));
  // Function 0x14 with byte count 7, reference type 6, file 1, record 2 and length 10.
  EXPECT_EQ(p[1], (Bytes {0x01, 0x14, 0x07, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x0A, 0xE5, 0x23}));
}

TEST_F(ModulosGuionizados, UnRegistroDelKT1MalFormadoOImposibleNoSeToma) {
  // Answers whose lengths or reference type are not the record's.
  int caso = 0;
  // caso is captured by reference, so the loop below picks which field of the otherwise good
  // 25-byte answer (5 header bytes, 20 data bytes) is wrong: byte count 24, sub-length 20, or
  // reference type 7.
  abrir_tcp([&caso](const Bytes& p) {
    Bytes b {p[0], 20, 22, 21, 6};
    b.resize(25, 0x44);
    if (caso == 0) b[2] = 24;
    if (caso == 1) b[3] = 20;
    if (caso == 2) b[4] = 7;
    return std::vector<Segmento> {{con_crc(b)}};
  });
  std::array<unsigned char, 300> datos;
  datos.fill(0xEE);
  // A frame that announces more than comes is a cut answer: the
  // transport's -2; the others are whole frames the reader refuses.
  for (caso = 0; caso < 3; ++caso) {
    EXPECT_EQ(Vexa_ELT8_LecturaHistoricosKT1(puerto_, 1, datos, 1, 2, 10, "", puerto_tcp_, ip_), caso == 0 ? -2 : -1)
        << caso;
  }
  // All three requests reached the peer.
  EXPECT_EQ(peticiones().size(), 3U);
  // Lengths no frame can answer, or the caller's array cannot hold, go nowhere.
  EXPECT_EQ(Vexa_ELT8_LecturaHistoricosKT1(puerto_, 1, datos, 1, 2, 0, "", puerto_tcp_, ip_), -1);
  // 125 is one more than the 124 registers the serial test reads in one answer, and the 19 bytes
  // below cannot hold 10 registers.
  EXPECT_EQ(Vexa_ELT8_LecturaHistoricosKT1(puerto_, 1, datos, 1, 2, 125, "", puerto_tcp_, ip_), -1);
  EXPECT_EQ(Vexa_ELT8_LecturaHistoricosKT1(puerto_, 1, std::span(datos).first(19), 1, 2, 10, "", puerto_tcp_, ip_), -1);
  // A TCP port code without a host: the transport's -3, where the rest say -1.
  EXPECT_EQ(Vexa_ELT8_LecturaHistoricosKT1(puerto_, 1, datos, 1, 2, 10, "", puerto_tcp_, ""), -3);
  EXPECT_EQ(Vexa_ELT8_KT1BorrarRegistros(puerto_, 1, 1234, "", puerto_tcp_, ""), -1);
  // Still 3: none of the five calls above sent a request.
  EXPECT_EQ(peticiones().size(), 3U);
  // No refused answer and no refused call wrote into datos.
  for (const unsigned char b : datos) EXPECT_EQ(b, 0xEE);
}

// The peer refuses the write at 2238, KT6's X2 input (2236 + 2), with exception code 4, and echoes
// the first six bytes of any other write, which is the normal reply to function 16.
TEST_F(ModulosGuionizados, ElKT6EsperaYEscribeLasSalidasAunqueFalleLaEntrada) {
  abrir_tcp([](const Bytes& p) {
    if (orbtest::elt8::registro_de(p) == 2238) return std::vector<Segmento> {{con_crc({p[0], 0x90, 4})}};
    return std::vector<Segmento> {{con_crc(Bytes(p.begin(), p.begin() + 6))}};
  });
  std::array<unsigned char, 38> datos {};
  // The fixture runs the clock by hand, so the one second measured is the pause the call takes,
  // not wall time.
  const double antes = plat::sys::clock_now();
  EXPECT_EQ(Vexa_ELT8_EscribirConfigModuloKT6_X2(puerto_, 1, datos, "", puerto_tcp_, ip_), -1);
  EXPECT_GE(plat::sys::clock_now() - antes, 1.0);
  const auto p = peticiones();
  ASSERT_EQ(p.size(), 2U);
  // X2's outputs start at 2270 + 18 = 2288; byte 5 is the low byte of the register count.
  EXPECT_EQ(orbtest::elt8::registro_de(p[1]), 2288);
  EXPECT_EQ(p[1][5], 18);
}

TEST_F(ModulosGuionizados, UnaLecturaQueFallaDejaLoQueYaEscribio) {
  // Exception code 2 at 2460, KT13's second block, and at 1328, KT7 X2's area (1320 + 8); register
  // 1286 answers 0x00F0, whose bits 4-7 are X2's states; every other read comes back as bytes of
  // 0x5A.
  abrir_tcp([](const Bytes& p) {
    const int r = orbtest::elt8::registro_de(p);
    if (r == 2460 || r == 1320 + 8) return std::vector<Segmento> {{con_crc({p[0], 0x84, 2})}};
    if (r == 1286) return std::vector<Segmento> {{con_crc({p[0], 4, 2, 0x00, 0xF0})}};
    return std::vector<Segmento> {{orbtest::elt8::lectura_buena(p, 0x5A)}};
  });
  std::array<unsigned char, 260> kt13;
  kt13.fill(0xEE);
  EXPECT_EQ(Vexa_ELT8_LeerConfigModuloKT13(puerto_, 1, kt13, "", puerto_tcp_, ip_), -1);
  // The first block, 20 registers from 2440, is 40 bytes of 0x5A and stays after the failure; the
  // rest keeps 0xEE.
  for (std::size_t i = 0; i < kt13.size(); ++i) EXPECT_EQ(kt13[i], i < 40 ? 0x5A : 0xEE) << i;
  std::array<unsigned char, 24> kt7;
  kt7.fill(0xEE);
  EXPECT_EQ(Vexa_ELT8_LeerConfigModuloKT7_X2(puerto_, 1, kt7, "", puerto_tcp_, ip_), -1);
  // X2's four states from 0x00F0 are kept; byte 4, where the failed area would start, is left
  // untouched.
  EXPECT_EQ((std::vector<unsigned char>(kt7.begin(), kt7.begin() + 5)),
            (std::vector<unsigned char> {1, 1, 1, 1, 0xEE}));
}

}  // namespace
