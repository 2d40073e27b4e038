// The ELT8 device functions against the simulated ELT8 meter on a serial
// line and on Modbus TCP, and against a scripted peer for the exact frames
// and the faults.
#include "orb41qx/elt8.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "tests/orb41qx/elt8_enlace.h"
#include "tests/orb41qx/respondedor.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulated_elt8.h"

namespace {

using orbtest::Bytes;
using orbtest::con_crc;
using orbtest::Respondedor;
using orbtest::Segmento;
using orbtest::SimulatedElt8;
using orbtest::elt8::Guionizado;
using orbtest::elt8::Linea;
using orbtest::elt8::MedidorElt8;
using Tabla = SimulatedElt8::Table;

// Fill value that none of the registers set up in these tests decode to, so any output slot still
// holding it after a call was never written by the reader.
constexpr float kCentinela = -7777.0F;

// alto and bajo split a float's IEEE bits into the high and low 16-bit words, high word first in
// register order: 230.0F is 0x43660000, giving 0x4366 then 0x0000, the pair the Leer_V1 case
// loads.
std::uint16_t alto(float f) { return static_cast<std::uint16_t>(std::bit_cast<std::uint32_t>(f) >> 16); }
std::uint16_t bajo(float f) { return static_cast<std::uint16_t>(std::bit_cast<std::uint32_t>(f) & 0xFFFF); }

// --- Readers against the meter, one table ---------------------------------------

struct CasoLector {
  // Label added to every failure message so a broken case can be found in the loop.
  const char* nombre;
  int registro;  // where the case's registers go
  // kBoth loads the words into input and holding registers alike; kHolding only into the holding
  // table.
  Tabla tabla;
  // Words written upward from registro; the rest of the block keeps whatever the meter already
  // held, including writes left by earlier cases.
  std::vector<std::uint16_t> registros;
  int funcion;  // the request the reader must make
  // Register count the single request must carry, e.g. 60 for 30 floats at two registers each, or
  // 22 for the 44 bytes of LeerConfiguracionBasica at two bytes per register.
  int cantidad;
  // Calls the device function with the current Linea, widens its output to doubles and returns the
  // function's code.
  std::function<int(const Linea&, std::vector<double>&)> leer;
  // Pairs of (index into the output, expected value); only these indices are checked.
  std::vector<std::pair<std::size_t, double>> esperados;
};

// Wraps a device function that fills a span of n values of type T; the output is copied to doubles
// so every case is compared the same way.
template <typename T, typename F>
std::function<int(const Linea&, std::vector<double>&)> lector(std::size_t n, F f) {
  return [n, f](const Linea& l, std::vector<double>& out) {
    std::vector<T> datos(n);
    // The Linea supplies port, identity, phone, TCP port and IP in the order the device functions
    // take them.
    const int rc = f(l.puerto, l.identidad, std::span<T>(datos), l.telefono, l.puerto_tcp, l.ip);
    out.assign(datos.begin(), datos.end());
    return rc;
  };
}

// Wraps a single-value reader that writes through a float pointer; the result is always one
// element.
template <typename F>
std::function<int(const Linea&, std::vector<double>&)> un_valor(F f) {
  return [f](const Linea& l, std::vector<double>& out) {
    // Starting at kCentinela makes a reader that returns without writing show up in the
    // comparison.
    float v = kCentinela;
    const int rc = f(l.puerto, l.identidad, &v, l.telefono, l.puerto_tcp, l.ip);
    out = {v};
    return rc;
  };
}

// Built once on first call; cases run in this order on the same meter, so a later case can
// overwrite an earlier one's registers (528 is loaded by Leer_THDV1 and then by
// LeerHarmonicosTHD).
const std::vector<CasoLector>& casos_lector() {
  static const std::vector<CasoLector> casos = {
      {"Leer_V1", 6, Tabla::kBoth, {0x4366, 0x0000}, 4, 2, un_valor(Vexa_ELT8_Leer_V1), {{0, 230.0}}},
      {"Leer_IMEDIA", 64, Tabla::kBoth, {alto(5.25F), bajo(5.25F)}, 4, 2, un_valor(Vexa_ELT8_Leer_IMEDIA), {{0, 5.25}}},
      {"Leer_THDV1", 528, Tabla::kBoth, {0x00FA}, 4, 1, un_valor(Vexa_ELT8_Leer_THDV1), {{0, 2.5}}},
      {"Leer_THDIL3", 533, Tabla::kBoth, {0xFF9C}, 4, 1, un_valor(Vexa_ELT8_Leer_THDIL3), {{0, -1.0}}},
      {"LeerDatosInstantaneos",
       60,
       Tabla::kBoth,
       {alto(231.5F), bajo(231.5F), 0x4000, 0x0000},
       4,
       60,
       lector<float>(30, Vexa_ELT8_LeerDatosInstantaneos),
       {{0, 230.0}, {27, 231.5}, {28, 2.0}, {29, 5.25}}},
      {"LeerEnergias_Tiempos",
       66,
       Tabla::kHolding,
       {alto(1.5F), bajo(1.5F), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0001, 0x5180, 0xFFFF, 0xFFFE},
       3,
       44,
       lector<double>(22, Vexa_ELT8_LeerEnergias_Tiempos),
       {{0, 1.5}, {9, 86400.0}, {10, -2.0}, {21, 86400.0 * 22}}},
      {"LeerContadoresTarifas",
       176,
       Tabla::kBoth,
       {alto(9.5F), bajo(9.5F)},
       3,
       68,
       lector<float>(34, Vexa_ELT8_LeerContadoresTarifas),
       {{33, 9.5}}},
      {"LeerCostesTarifas",
       336,
       Tabla::kBoth,
       {alto(0.5F), bajo(0.5F)},
       3,
       68,
       lector<float>(34, Vexa_ELT8_LeerCostesTarifas),
       {{0, 0.5}}},
      {"LeerConfigCostesTarifas",
       2080,
       Tabla::kBoth,
       {0xFFFF, 250},
       3,
       32,
       lector<float>(32, Vexa_ELT8_LeerConfigCostesTarifas),
       {{0, 655.35F}, {1, 2.5}}},
      {"LeerEmisionesCO2Tarifas",
       470,
       Tabla::kBoth,
       {alto(-3.0F), bajo(-3.0F)},
       3,
       68,
       lector<float>(34, Vexa_ELT8_LeerEmisionesCO2Tarifas),
       {{33, -3.0}}},
      {"LeerConfigEmisionesCO2Tarifas",
       2143,
       Tabla::kBoth,
       {12345},
       3,
       32,
       lector<float>(32, Vexa_ELT8_LeerConfigEmisionesCO2Tarifas),
       {{31, 123.45F}}},
      {"LeerCalidad",
       512,
       Tabla::kBoth,
       {0xFFFF, 0x7FFF},
       3,
       15,
       lector<float>(15, Vexa_ELT8_LeerCalidad),
       {{0, -1.0}, {1, 32767.0}}},
      {"LeerMaxMin",
       284,
       Tabla::kBoth,
       {alto(0.25F), bajo(0.25F)},
       3,
       108,
       lector<float>(54, Vexa_ELT8_LeerMaxMin),
       {{53, 0.25}}},
      {"LeerMaximaDemanda",
       286,
       Tabla::kBoth,
       {alto(42.0F), bajo(42.0F)},
       3,
       44,
       lector<float>(22, Vexa_ELT8_LeerMaximaDemanda),
       {{0, 42.0}}},
      {"LeerConfigMaximaDemanda",
       2224,
       Tabla::kBoth,
       {15, 0xFFFF, 0, 3},
       3,
       4,
       lector<std::uint16_t>(4, Vexa_ELT8_LeerConfigMaximaDemanda),
       {{0, 15}, {1, 65535}, {2, 0}, {3, 3}}},
      {"LeerHarmonicosTHD",
       528,
       Tabla::kBoth,
       {0xFFFF},
       4,
       18,
       lector<float>(18, Vexa_ELT8_LeerHarmonicosTHD),
       {{0, 65535.0}}},
      {"LeerModulosConectados",
       2048,
       Tabla::kBoth,
       {0x0102, 0x0304},
       4,
       2,
       lector<std::uint16_t>(2, Vexa_ELT8_LeerModulosConectados),
       {{0, 0x0102}, {1, 0x0304}}},
      {"LeerConfiguracionBasica",
       2071,
       Tabla::kBoth,
       {0xABCD},
       4,
       22,
       lector<unsigned char>(44, Vexa_ELT8_LeerConfiguracionBasica),
       {{0, 0x04}, {1, 0xD2}, {42, 0xAB}, {43, 0xCD}}},
      {"LeerPasswordUsuario",
       2050,
       Tabla::kBoth,
       {0x1234},
       4,
       1,
       lector<unsigned char>(2, Vexa_ELT8_LeerPasswordUsuario),
       {{0, 0x12}, {1, 0x34}}},
      {"LeerVersionesFirmware",
       1888,
       Tabla::kBoth,
       {0x0102, 0x0304},
       4,
       40,
       lector<unsigned char>(80, Vexa_ELT8_LeerVersionesFirmware),
       {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
  };
  // Worked decodes: 0x00FA is 250, read as 2.5; 0xFF9C is -100 as signed, read as -1.0; 0xFFFF,250
  // give 655.35 and 2.5; in LeerEnergias_Tiempos 0x0001,0x5180 is 86400 and 0xFFFF,0xFFFE is -2 as
  // a signed 32-bit pair, while element 0 decodes as the float 1.5; LeerCalidad keeps 0xFFFF as -1
  // but LeerHarmonicosTHD reads it as 65535.
  return casos;
}

// Parameterised by transport; the instantiation below runs each test once on the serial line and
// once on Modbus TCP.
class LectoresElt8 : public MedidorElt8 {};

// For each case: load its registers, clear the request log so only this reader's traffic counts,
// read, compare values, then check that exactly one request went out with the expected function
// and count.
TEST_P(LectoresElt8, CadaFamiliaPideSuBloqueYLoDecodifica) {
  for (const CasoLector& c : casos_lector()) {
    medidor_.raw(c.registro, c.registros, c.tabla);
    medidor_.clear_requests();
    std::vector<double> valores;
    // ASSERT inside the loop ends the whole test at the first failing case, so later cases are not
    // run.
    ASSERT_EQ(c.leer(linea(), valores), 1) << c.nombre;
    for (const auto& [i, v] : c.esperados) EXPECT_DOUBLE_EQ(valores.at(i), v) << c.nombre << " value " << i;
    const auto p = medidor_.requests();
    ASSERT_EQ(p.size(), 1U) << c.nombre;
    EXPECT_EQ(p[0].function, c.funcion) << c.nombre;
    EXPECT_EQ(p[0].count, c.cantidad) << c.nombre;
  }
}

// Checks that floats are copied bit for bit, so a NaN payload and a denormal come through
// unchanged.
TEST_P(LectoresElt8, LosFloatsPasanBitABit) {
  // A NaN with a payload, both infinities and a denormal.
  const std::vector<std::uint32_t> patrones {0x7FC01234U, 0x7F800000U, 0xFF800000U, 0x00000001U};
  std::vector<std::uint16_t> registros;
  for (const std::uint32_t p : patrones) {
    registros.push_back(static_cast<std::uint16_t>(p >> 16));
    registros.push_back(static_cast<std::uint16_t>(p & 0xFFFF));
  }
  // 178 is the start of the MaxMin block (case LeerMaxMin puts element 53 at 284, and 284 - 178 =
  // 106 = 2 * 53), so the four patterns land in maxmin[0..3].
  medidor_.raw(178, registros);
  std::array<float, 54> maxmin {};
  ASSERT_EQ(Vexa_ELT8_LeerMaxMin(puerto_, 1, maxmin, "", puerto_tcp_, ip_), 1);
  for (std::size_t i = 0; i < patrones.size(); ++i) EXPECT_EQ(std::bit_cast<std::uint32_t>(maxmin[i]), patrones[i]);
  // The same bits as a double still say NaN and infinity.
  medidor_.raw(66, registros, Tabla::kHolding);
  // Elements 0-2 of the energies block decode as floats widened to double, so only NaN-ness and
  // the infinities are compared, not the payload.
  std::array<double, 22> energias {};
  ASSERT_EQ(Vexa_ELT8_LeerEnergias_Tiempos(puerto_, 1, energias, "", puerto_tcp_, ip_), 1);
  EXPECT_TRUE(std::isnan(energias[0]));
  EXPECT_EQ(energias[1], HUGE_VAL);
  EXPECT_EQ(energias[2], -HUGE_VAL);
}

TEST_P(LectoresElt8, LasLecturasDeVariasPeticionesLlenanCadaParte) {
  std::array<float, 8> virtuales {};
  ASSERT_EQ(Vexa_ELT8_Leer_Virtual(puerto_, 1, virtuales, "", puerto_tcp_, ip_), 1);
  // P123, Q123, S123, PF; then the input registers 66-73, not the energies.
  EXPECT_EQ(virtuales, (std::array<float, 8> {3.1F, 1.49F, 3.45F, 0.9F, 3.1F, 1.49F, 3.45F, 0.9F}));

  // The FFT output holds rows of 70 slots; row r starts at register 546 + 62 * r, so 546 + 62*5 +
  // 61 is the last value of row 5, found at index 5*70 + 61 = 411.
  std::vector<float> fft(kTamFFT, kCentinela);
  medidor_.raw(546, {1, 2});
  medidor_.raw(546 + 62 * 5 + 61, {0xFFFF});
  ASSERT_EQ(Vexa_ELT8_LeerFFT(puerto_, 1, fft, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(fft[0], 1.0F);
  EXPECT_EQ(fft[1], 2.0F);
  EXPECT_EQ(fft[5 * 70 + 61], 65535.0F);
  // The slots after each row's values are never written and keep the fill value.
  for (int r = 0; r < kFilasFFT; ++r) {
    for (int i = kValoresFFT; i < kAnchoFilaFFT; ++i) EXPECT_EQ(fft[static_cast<std::size_t>(r * 70 + i)], kCentinela);
  }

  // Bytes 0-35 are registers 2252-2269 high byte first: 0x0A is the high byte of 2252, 0x0D the
  // low byte of 2269 (17 registers on, bytes 34 and 35).
  medidor_.raw(2252, {0x0A0B});
  medidor_.raw(2269, {0x0C0D});
  medidor_.coils({1, 0, 1, 0, 0, 0, 0, 0, 0, 1});
  std::array<unsigned char, 38> reles {};
  ASSERT_EQ(Vexa_ELT8_LeerConfigRelesELT8(puerto_, 1, reles, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(reles[0], 0x0A);
  EXPECT_EQ(reles[35], 0x0D);
  EXPECT_EQ(reles[36], 0x02);  // register 1287 = coils 9, 2 and 0
  EXPECT_EQ(reles[37], 0x05);
}

// An output span smaller than the reader needs (29 of 30 floats, or one byte for a one-register
// write) returns -1 before any request is sent.
TEST_P(LectoresElt8, UnResultadoPequenoNoEnviaNada) {
  std::array<float, 29> corto {};
  EXPECT_EQ(Vexa_ELT8_LeerDatosInstantaneos(puerto_, 1, corto, "", puerto_tcp_, ip_), -1);
  std::array<unsigned char, 1> escribir {};
  EXPECT_EQ(Vexa_ELT8_EscribirModoDO1(puerto_, 1, escribir, "", puerto_tcp_, ip_), -1);
  EXPECT_TRUE(medidor_.requests().empty());
}

// --- Writers, switches and clear commands against the meter ------------------------

using Escritor = int (*)(int, unsigned char, std::span<const unsigned char>, const std::string&, int,
                         const std::string&);

// Each writer sends two bytes per register, high first; the low byte of each word is the low byte
// of the target address, so a write at the wrong place or in the wrong byte order shows: ModoDO1
// at 2252 = 0x08CC writes 0xA0CC.
TEST_P(LectoresElt8, CadaEscritorEscribeSusRegistrosYSeLeenConAmbasFunciones) {
  struct Caso {
    const char* nombre;
    Escritor escribir;
    int registro;
    int cantidad;
  };
  const Caso casos[] = {
      {"ModoDO1", Vexa_ELT8_EscribirModoDO1, 2252, 1},     {"ModoDO2", Vexa_ELT8_EscribirModoDO2, 2261, 1},
      {"PLCBR", Vexa_ELT8_EscribirConfigPLCBR, 2051, 3},   {"IdBaudPar", Vexa_ELT8_EscribirConfigIdBaudPar, 2054, 2},
      {"Wiring", Vexa_ELT8_EscribirConfigWiring, 2058, 1}, {"Escalas", Vexa_ELT8_EscribirConfigEscalas, 2060, 6},
      {"VarAux", Vexa_ELT8_EscribirConfigVarAux, 2066, 6}, {"FechaHora", Vexa_ELT8_EscribirFechaHora, 496, 3},
  };
  for (const Caso& c : casos) {
    std::vector<unsigned char> datos;
    std::vector<std::uint16_t> esperado;
    for (int i = 0; i < c.cantidad; ++i) {
      datos.push_back(static_cast<unsigned char>(0xA0 + i));
      datos.push_back(static_cast<unsigned char>(c.registro & 0xFF));
      esperado.push_back(static_cast<std::uint16_t>((0xA0 + i) << 8 | (c.registro & 0xFF)));
    }
    medidor_.clear_requests();
    ASSERT_EQ(c.escribir(puerto_, 1, datos, "", puerto_tcp_, ip_), 1) << c.nombre;
    // The simulated meter shows a write in both tables, so the value is read back from each.
    EXPECT_EQ(medidor_.read(c.registro, c.cantidad, Tabla::kInput), esperado) << c.nombre;
    EXPECT_EQ(medidor_.read(c.registro, c.cantidad, Tabla::kHolding), esperado) << c.nombre;
    const auto p = medidor_.requests();
    ASSERT_EQ(p.size(), 1U) << c.nombre;
    EXPECT_EQ(p[0].function, 16) << c.nombre;
    EXPECT_EQ(p[0].address, c.registro) << c.nombre;
  }
  medidor_.clear_requests();
  // With no arguments EscribirConfiguracionBasica returns 1 without sending anything.
  EXPECT_EQ(Vexa_ELT8_EscribirConfiguracionBasica(), 1);
  EXPECT_TRUE(medidor_.requests().empty());
}

// DO1 drives coil 0 and DO2 coil 1; any nonzero state (0x80, 1) turns the coil on.
TEST_P(LectoresElt8, LosRelesSiguenAlEstadoYLosBorradosLlevanLaPassword) {
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO1(puerto_, 1, 0x80, "", puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO2(puerto_, 1, 1, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(medidor_.coils(), (std::vector<std::uint16_t> {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO1(puerto_, 1, 0, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(medidor_.coils().at(0), 0);

  // Only the low 16 bits of the password go: 0x10000 + 1234 is 1234.
  const int password = 0x10000 + 1234;
  EXPECT_EQ(Vexa_ELT8_BorrarMaxMin(puerto_, 1, password, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(medidor_.read(178, 2, Tabla::kHolding), (std::vector<std::uint16_t> {0, 0}));
  EXPECT_EQ(medidor_.read(284, 2, Tabla::kHolding), (std::vector<std::uint16_t> {0, 0}));
  // The MaxMin clear zeroes both ends of its block (178 and 284) but must leave the maximum-demand
  // block at 286 as it was.
  EXPECT_NE(medidor_.read(286, 1, Tabla::kHolding).at(0), 0);
  EXPECT_EQ(Vexa_ELT8_BorrarMaxDemanda(puerto_, 1, 1234, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(medidor_.read(328, 2, Tabla::kHolding), (std::vector<std::uint16_t> {0, 0}));
  EXPECT_EQ(Vexa_ELT8_BorrarContadoresEnergia(puerto_, 1, 1234, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(Vexa_ELT8_BorrarContadoresPulsos(puerto_, 1, 1234, "", puerto_tcp_, ip_), 1);
  EXPECT_EQ(Vexa_ELT8_BorrarCuentaHoras(puerto_, 1, 1234, "", puerto_tcp_, ip_), 1);
  // With a password the meter does not hold, the clear command fails with -1.
  EXPECT_EQ(Vexa_ELT8_BorrarMaxMin(puerto_, 1, 4321, "", puerto_tcp_, ip_), -1);
}

// nombre_via gives each instantiation its name, so a failure reports which transport it ran on.
INSTANTIATE_TEST_SUITE_P(Vias, LectoresElt8,
                         ::testing::Values(orbtest::elt8::Via::kSerie, orbtest::elt8::Via::kModbusTcp),
                         orbtest::elt8::nombre_via);

// --- Exact frames on the serial line ----------------------------------------------

class TramasElt8 : public Guionizado {};

// The scripted peer answers function 4 with 230.0, function 3 through lectura_buena filled with
// 0x01 bytes (hence each word 0x0101), and echoes coil writes and commands.
TEST_F(TramasElt8, LecturasInterruptoresYBorradosSalenComoDebe) {
  abrir_serie([](const Bytes& p) {
    if (p[1] == 4) return std::vector<Segmento> {{con_crc({p[0], 4, 4, 0x43, 0x66, 0x00, 0x00})}};
    if (p[1] == 3) return std::vector<Segmento> {{orbtest::elt8::lectura_buena(p, 0x01)}};
    return std::vector<Segmento> {{p}};  // writes and commands: the echo
  });
  float v1 = 0.0F;
  ASSERT_EQ(Vexa_ELT8_Leer_V1(puerto_, 1, &v1, "", 0, ""), 1);
  EXPECT_EQ(v1, 230.0F);
  std::array<std::uint16_t, 4> demanda {};
  ASSERT_EQ(Vexa_ELT8_LeerConfigMaximaDemanda(puerto_, 1, demanda, "", 0, ""), 1);
  EXPECT_EQ(demanda, (std::array<std::uint16_t, 4> {0x0101, 0x0101, 0x0101, 0x0101}));
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO1(puerto_, 1, 1, "", 0, ""), 1);
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO1(puerto_, 1, 0, "", 0, ""), 1);
  ASSERT_EQ(Vexa_ELT8_Cambia_Estado_DO2(puerto_, 1, 0x80, "", 0, ""), 1);
  ASSERT_EQ(Vexa_ELT8_BorrarCuentaHoras(puerto_, 1, 0x12345678, "", 0, ""), 1);
  const auto p = peticiones();
  ASSERT_EQ(p.size(), 6U);
  EXPECT_EQ(p[0], (Bytes {0x01, 0x04, 0x00, 0x06, 0x00, 0x02, 0x91, 0xCA}));
  // 0x08B0 is 2224, the LeerConfigMaximaDemanda block, read with function 3 and a count of 4.
  EXPECT_EQ(p[1], (Bytes {0x01, 0x03, 0x08, 0xB0, 0x00, 0x04, 0x47, 0x8E}));
  EXPECT_EQ(p[2], (Bytes {0x01, 0x05, 0x00, 0x00, 0xFF, 0x00, 0x8C, 0x3A}));
  EXPECT_EQ(p[3], (Bytes {0x01, 0x05, 0x00, 0x00, 0x00, 0x00, 0xCD, 0xCA}));
  // A nonzero state such as 0x80 is sent as 0xFF00, the same as 1.
  EXPECT_EQ(p[4], con_crc({0x01, 0x05, 0x00, 0x01, 0xFF, 0x00}));
  // Only the low 16 bits of 0x12345678, 0x5678, are sent after the guard bytes.
  EXPECT_EQ(p[5], con_crc({0x01, 14, kGuarda0x0E[0], kGuarda0x0E[1], 0x56, 0x78, 6, 0xFF}));
}

// --- Faults: partial fills and answers that are not taken --------------------------

class FallosElt8 : public Guionizado {};

// Row 3 (register 546 + 62*3) gets an exception reply with code 2; rows 0-2 are already filled
// with 0.0 and everything from row 3 on keeps the fill value.
TEST_F(FallosElt8, LaCuartaFilaFallidaDejaLasTresPrimeras) {
  abrir_tcp([](const Bytes& p) {
    if (orbtest::elt8::registro_de(p) == 546 + 62 * 3) return std::vector<Segmento> {{con_crc({p[0], 0x83, 2})}};
    return std::vector<Segmento> {{orbtest::elt8::lectura_buena(p, 0x00)}};
  });
  std::vector<float> fft(kTamFFT, kCentinela);
  EXPECT_EQ(Vexa_ELT8_LeerFFT(puerto_, 1, fft, "", puerto_tcp_, ip_), -1);
  for (std::size_t i = 0; i < fft.size(); ++i) {
    const bool escrito = i / 70 < 3 && i % 70 < 62;  // rows 0-2, values 0-61
    EXPECT_EQ(fft[i], escrito ? 0.0F : kCentinela) << i;
  }
  // Four rows asked for (rows of equal values are each asked again, after a
  // probe: an answer like the last may be its copy).
  std::set<int> filas;
  for (const Bytes& p : peticiones()) {
    if (p[1] == 3) filas.insert(orbtest::elt8::registro_de(p));
  }
  // Four distinct start registers mean rows 0-3 were requested and no row after the failed one
  // was.
  EXPECT_EQ(filas.size(), 4U);
}

// Leer_Virtual fails on its second request (register 66), so only its first four values are
// written; LeerConfigRelesELT8 fails on register 1287, keeping bytes 0-35 and leaving 36-37
// untouched.
TEST_F(FallosElt8, LaSegundaPeticionFallidaDejaLaPrimera) {
  abrir_tcp([](const Bytes& p) {
    const int r = orbtest::elt8::registro_de(p);
    if (r == 66 || r == 1287) return std::vector<Segmento> {{con_crc({p[0], 0x84, 2})}};
    return std::vector<Segmento> {{orbtest::elt8::lectura_buena(p, 0x00)}};
  });
  std::array<float, 8> virtuales;
  virtuales.fill(kCentinela);
  EXPECT_EQ(Vexa_ELT8_Leer_Virtual(puerto_, 1, virtuales, "", puerto_tcp_, ip_), -1);
  EXPECT_EQ(virtuales, (std::array<float, 8> {0, 0, 0, 0, kCentinela, kCentinela, kCentinela, kCentinela}));
  std::array<unsigned char, 38> reles;
  reles.fill(0xEE);
  EXPECT_EQ(Vexa_ELT8_LeerConfigRelesELT8(puerto_, 1, reles, "", puerto_tcp_, ip_), -1);
  EXPECT_EQ(reles[35], 0x00);
  EXPECT_EQ(reles[36], 0xEE);
  EXPECT_EQ(reles[37], 0xEE);
}

// Three bad replies to single-block readers: an exception, a byte count one register short and one
// register long; none may write its output.
TEST_F(FallosElt8, UnaExcepcionOUnaCuentaCortaNoTocanElResultado) {
  struct Caso {
    const char* nombre;
    std::function<Bytes(const Bytes&)> respuesta;
  };
  const Caso casos[] = {
      {"excepcion",
       [](const Bytes& p) {
         return con_crc({p[0], static_cast<std::uint8_t>(p[1] | 0x80), 2});
       }},
      {"dos bytes de menos",
       [](const Bytes& p) {
         // p[5] is the low byte of the requested register count, so 2 * p[5] is the correct byte
         // count: 60 registers give 120 bytes, cut here to 118.
         Bytes b {p[0], p[1], static_cast<std::uint8_t>(2 * p[5] - 2)};
         b.insert(b.end(), static_cast<std::size_t>(2 * p[5] - 2), 0x11);
         return con_crc(b);
       }},
      {"dos bytes de mas",
       [](const Bytes& p) {
         Bytes b {p[0], p[1], static_cast<std::uint8_t>(2 * p[5] + 2)};
         b.insert(b.end(), static_cast<std::size_t>(2 * p[5] + 2), 0x11);
         return con_crc(b);
       }},
  };
  for (const Caso& c : casos) {
    // The peer strips the two CRC bytes from the request before building the answer from it.
    abrir_tcp([&c](const Bytes& p) { return std::vector<Segmento> {{c.respuesta(Bytes(p.begin(), p.end() - 2))}}; });
    std::array<float, 30> inst;
    inst.fill(kCentinela);
    EXPECT_EQ(Vexa_ELT8_LeerDatosInstantaneos(puerto_, 1, inst, "", puerto_tcp_, ip_), -1) << c.nombre;
    std::array<double, 22> energias;
    energias.fill(kCentinela);
    EXPECT_EQ(Vexa_ELT8_LeerEnergias_Tiempos(puerto_, 1, energias, "", puerto_tcp_, ip_), -1) << c.nombre;
    std::array<unsigned char, 44> basica;
    basica.fill(0xEE);
    EXPECT_EQ(Vexa_ELT8_LeerConfiguracionBasica(puerto_, 1, basica, "", puerto_tcp_, ip_), -1) << c.nombre;
    float thd = kCentinela;
    EXPECT_EQ(Vexa_ELT8_Leer_THDV2(puerto_, 1, &thd, "", puerto_tcp_, ip_), -1) << c.nombre;
    for (const float f : inst) EXPECT_EQ(f, kCentinela) << c.nombre;
    for (const double d : energias) EXPECT_EQ(d, kCentinela) << c.nombre;
    for (const unsigned char b : basica) EXPECT_EQ(b, 0xEE) << c.nombre;
    EXPECT_EQ(thd, kCentinela) << c.nombre;
    // Closes the port so the next case opens it again with its own script.
    Vexa_Cerrar_Puerto(kPuertoTCP);
  }
}

}  // namespace
