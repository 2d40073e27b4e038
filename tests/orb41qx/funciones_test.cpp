// The ORB41QX device functions against the simulated meter, on a serial
// line, with RTU frames over TCP and with Modbus TCP.
#include "orb41qx/orb41qx_funciones.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <string>
#include <vector>

#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "tests/orb41qx/medidor_en_linea.h"

namespace {

namespace sys = plat::sys;

using orbtest::qx::Linea;
using orbtest::qx::nombre_linea;

// Every test in this fixture runs once for each line kind listed at the end of the file. SetUp
// turns the manual clock on, and TearDown turns it off before the base teardown runs. Each
// function under test gets the same port, unit 1, tel_, TCP port and address, and returns 1 on
// success or a negative code.
class Funciones : public orbtest::qx::MedidorEnLinea, public ::testing::WithParamInterface<Linea> {
 protected:
  static constexpr int kCom = 4;

  void SetUp() override {
    VexaProgram::SetUp();
    sys::clock_set_manual(true);
    sys::clock_set_real_slice(0.002);
    // Opens the line kind chosen by the test parameter on COM kCom.
    abrir(GetParam(), kCom);
  }
  void TearDown() override {
    sys::clock_set_manual(false);
    MedidorEnLinea::TearDown();
  }

  // Sets the meter's word order and the program's alike.
  void orden(int tipo) {
    medidor_.set({{"WORD_ORDER", tipo}});
    tipo_ = tipo;
  }

  const std::string tel_;
  // Stays 0 unless orden is called, so a test that never calls orden passes word order 0 along
  // with the meter's default.
  int tipo_ = 0;
};

TEST_P(Funciones, DatosInstantaneosEnAmbosOrdenes) {
  medidor_.set({{"INST0", 50.0}, {"V1", 231.5}, {"IMEDIA", 4.25}});
  for (const int tipo : {0, 1}) {
    orden(tipo);
    std::array<float, 33> d {};
    // The 33 values come out in register order, two registers each: INST0 at index 0, V1 at 3 and
    // IMEDIA at 32.
    ASSERT_EQ(Vexa_ORB41QX_LeerDatosInstantaneos(puerto_, 1, d, tipo_, tel_, puerto_tcp_, ip_), 1);
    EXPECT_FLOAT_EQ(d[0], 50.0F) << tipo;
    EXPECT_FLOAT_EQ(d[3], 231.5F) << tipo;
    EXPECT_FLOAT_EQ(d[32], 4.25F) << tipo;
  }
  // 50.0 is 0x42480000: word order 0 has its high half first.
  orden(0);
  EXPECT_EQ(medidor_.read(0, 2), (std::vector<std::uint16_t> {0x4248, 0}));
  orden(1);
  EXPECT_EQ(medidor_.read(0, 2), (std::vector<std::uint16_t> {0, 0x4248}));
  // The first recorded request is the read made for word order 0. It is one function-4 read of 66
  // registers from address 0, which is 33 values times two registers.
  const auto r = medidor_.requests().front();
  EXPECT_EQ(r.function, 4);
  EXPECT_EQ(r.address, 0);
  EXPECT_EQ(r.count, 66);
}

TEST_P(Funciones, CuentahorasEnAmbosOrdenes) {
  // 100 << 16 | 10 << 8 | 30 puts 100 in the high half and 10 * 256 + 30 = 2590 in the low half.
  // Word order decides which of the two registers at 82 comes first.
  const std::uint32_t palabra = 100U << 16 | 10U << 8 | 30U;
  medidor_.set({{"H1", palabra}});
  for (const int tipo : {0, 1}) {
    orden(tipo);
    std::array<std::uint32_t, 4> h {};
    ASSERT_EQ(Vexa_ORB41QX_LeerCuentahoras(puerto_, 1, h, tipo_, tel_, puerto_tcp_, ip_), 1);
    EXPECT_EQ(h[0], palabra) << tipo;
    EXPECT_EQ(medidor_.read(82, 2), tipo == 0 ? (std::vector<std::uint16_t> {100, 10 * 256 + 30})
                                              : (std::vector<std::uint16_t> {10 * 256 + 30, 100}));
  }
}

TEST_P(Funciones, LectoresDeUnValor) {
  struct Caso {
    // A reference to the reader object, which is both callable and carries its register in
    // .registro.
    const Vexa_ORB41QX_Lector_Valor& leer;
    const char* nombre;
  };
  const Caso casos[] = {{Vexa_ORB41QX_Leer_V1, "V1"},     {Vexa_ORB41QX_Leer_IL3, "IL3"},
                        {Vexa_ORB41QX_Leer_P123, "P123"}, {Vexa_ORB41QX_Leer_PF, "PF"},
                        {Vexa_ORB41QX_Leer_FR, "FR"},     {Vexa_ORB41QX_Leer_IMEDIA, "IMEDIA"}};
  double valor = 1.5;
  // The values are set to 11.5, 21.5, 31.5 and so on in case order. The check loop below resets
  // valor and adds 10 the same way, so each reader expects its own value.
  for (const auto& c : casos) medidor_.set({{c.nombre, valor += 10.0}});
  valor = 1.5;
  for (const auto& c : casos) {
    float v = 0.0F;
    ASSERT_EQ(c.leer(puerto_, 1, &v, tel_, puerto_tcp_, ip_), 1) << c.nombre;
    EXPECT_FLOAT_EQ(v, static_cast<float>(valor += 10.0)) << c.nombre;
  }
  // The register is twice the value's index: V31 is value 8, so 16, and VLMEDIA is value 31, so
  // 62.
  EXPECT_EQ(Vexa_ORB41QX_Leer_V31.registro, 16);
  EXPECT_EQ(Vexa_ORB41QX_Leer_VLMEDIA.registro, 62);
}

TEST_P(Funciones, ThdConSignoYArmonicosSinEl) {
  medidor_.set({{"THDV1", -1.0}, {"THDIL3", 2.5}});
  float v = 0.0F;
  ASSERT_EQ(Vexa_ORB41QX_Leer_THDV1(puerto_, 1, &v, tel_, puerto_tcp_, ip_), 1);
  EXPECT_FLOAT_EQ(v, -1.0F);
  ASSERT_EQ(Vexa_ORB41QX_Leer_THDIL3(puerto_, 1, &v, tel_, puerto_tcp_, ip_), 1);
  EXPECT_FLOAT_EQ(v, 2.5F);
  std::array<float, 18> h {};
  // The harmonics read does not treat words as signed. -1.0 comes back as 65436 (65536 - 100) and
  // 2.5 as 250, that is, the value times 100.
  ASSERT_EQ(Vexa_ORB41QX_LeerHarmonicosTHD(puerto_, 1, h, tel_, puerto_tcp_, ip_), 1);
  EXPECT_FLOAT_EQ(h[0], 65436.0F);
  EXPECT_FLOAT_EQ(h[5], 250.0F);
}

TEST_P(Funciones, TarifasCalidadYModulos) {
  // The cost and CO2 configuration registers hold hundredths. 250 reads as 2.5, 1 as 0.01, and
  // 1234 at 2112 as 12.34.
  medidor_.raw(2080, {250, 1});
  medidor_.raw(2112, {1234});
  // Quality words are signed 16-bit: 0xFFFE reads as -2.0 and 7 as 7.0.
  medidor_.raw(512, {0xFFFE, 7});
  medidor_.raw(2048, {3, 0x8001});
  medidor_.raw(2072, {15, 2, 3, 4});
  medidor_.set({{"COST1", 0.25}, {"CO2_34", 7.5}});
  std::array<float, 32> costes {};
  ASSERT_EQ(Vexa_ORB41QX_LeerConfigCostesTarifas(puerto_, 1, costes, tel_, puerto_tcp_, ip_), 1);
  EXPECT_FLOAT_EQ(costes[0], 2.5F);
  EXPECT_FLOAT_EQ(costes[1], 0.01F);
  std::array<float, 32> co2 {};
  ASSERT_EQ(Vexa_ORB41QX_LeerConfigEmisionesCO2Tarifas(puerto_, 1, co2, tel_, puerto_tcp_, ip_), 1);
  EXPECT_FLOAT_EQ(co2[0], 12.34F);
  std::array<float, 15> calidad {};
  ASSERT_EQ(Vexa_ORB41QX_LeerCalidad(puerto_, 1, calidad, tel_, puerto_tcp_, ip_), 1);
  EXPECT_FLOAT_EQ(calidad[0], -2.0F);
  EXPECT_FLOAT_EQ(calidad[1], 7.0F);
  std::array<std::uint16_t, 2> modulos {};
  ASSERT_EQ(Vexa_ORB41QX_LeerModulosConectados(puerto_, 1, modulos, tel_, puerto_tcp_, ip_), 1);
  // The module and demand configuration words are returned as raw words, unchanged.
  EXPECT_EQ(modulos, (std::array<std::uint16_t, 2> {3, 0x8001}));
  std::array<std::uint16_t, 4> demanda {};
  ASSERT_EQ(Vexa_ORB41QX_LeerConfigMaximaDemanda(puerto_, 1, demanda, tel_, puerto_tcp_, ip_), 1);
  EXPECT_EQ(demanda, (std::array<std::uint16_t, 4> {15, 2, 3, 4}));
  std::array<float, 34> f {};
  ASSERT_EQ(Vexa_ORB41QX_LeerCostesTarifas(puerto_, 1, f, tel_, puerto_tcp_, ip_), 1);
  EXPECT_FLOAT_EQ(f[0], 0.25F);
  ASSERT_EQ(Vexa_ORB41QX_LeerEmisionesCO2Tarifas(puerto_, 1, f, tel_, puerto_tcp_, ip_), 1);
  // The 34-float buffer is filled to its last slot, which holds CO2_34.
  EXPECT_FLOAT_EQ(f[33], 7.5F);
}

TEST_P(Funciones, FftPorBloquesDeSetenta) {
  // Six blocks of 30 words are placed at 546, 576, … 696, and value k*100+i goes into word i of
  // block k.
  for (int k = 0; k < 6; ++k) {
    std::vector<std::uint16_t> bloque;
    bloque.reserve(30);
    for (int i = 0; i < 30; ++i) bloque.push_back(static_cast<std::uint16_t>(100 * k + i));
    medidor_.raw(546 + 30 * k, bloque);
  }
  std::vector<float> d(380, -7.0F);
  ASSERT_EQ(Vexa_ORB41QX_LeerFFT(puerto_, 1, d, tel_, puerto_tcp_, ip_), 1);
  for (int k = 0; k < 6; ++k) {
    for (int i = 0; i < 70; ++i) {
      // Each block fills only the first 30 of its 70 output slots. The other 40 keep the -7 they
      // started with. With 380 floats, block 5 gets exactly slots 350 to 379.
      const float esperado = i < 30 ? static_cast<float>(100 * k + i) : -7.0F;
      if (70 * k + i < 380) {
        EXPECT_FLOAT_EQ(d[static_cast<std::size_t>(70 * k + i)], esperado) << k << " " << i;
      }
    }
  }
  std::vector<float> corto(379);
  // A buffer shorter than 380 is refused with -1.
  EXPECT_EQ(Vexa_ORB41QX_LeerFFT(puerto_, 1, corto, tel_, puerto_tcp_, ip_), -1);
}

TEST_P(Funciones, VirtualTomaLosTotalesYCuatroValoresMas) {
  medidor_.set({{"P123", 3.5}, {"Q123", 1.25}, {"S123", 4.0}, {"PF", 0.875}, {"E1", 11.0}, {"E4", 44.0}});
  std::array<float, 8> d {};
  ASSERT_EQ(Vexa_ORB41QX_Leer_Virtual(puerto_, 1, d, tel_, puerto_tcp_, ip_), 1);
  EXPECT_EQ(d, (std::array<float, 8> {3.5F, 1.25F, 4.0F, 0.875F, 11.0F, static_cast<float>(medidor_.get("E2")),
                                      static_cast<float>(medidor_.get("E3")), 44.0F}));
  const auto r = medidor_.requests();
  ASSERT_EQ(r.size(), 2U);
  // The totals come from one function-4 read of 32 registers from 26. This range covers P123 at
  // 32, Q123 at 40, S123 at 48 and PF at 56. A second read of 8 registers from 66 gives E1 to E4.
  EXPECT_EQ((std::array<int, 3> {r[0].function, r[0].address, r[0].count}), (std::array<int, 3> {4, 26, 32}));
  EXPECT_EQ((std::array<int, 3> {r[1].function, r[1].address, r[1].count}), (std::array<int, 3> {4, 66, 8}));
}

TEST_P(Funciones, EnergiasConvierteSusRanurasEnteras) {
  medidor_.set({{"E1", 1000.5}, {"E8", 8.0}});
  std::array<float, 28> d {};
  // Slots 9 and 21 start as integer bit patterns. After the call they hold 123 and -5 as floats,
  // while slot 10 holds 0.
  d[9] = std::bit_cast<float>(std::int32_t {123});
  d[21] = std::bit_cast<float>(std::int32_t {-5});
  ASSERT_EQ(Vexa_ORB41QX_LeerEnergias(puerto_, 1, d, tipo_, tel_, puerto_tcp_, ip_), 1);
  EXPECT_FLOAT_EQ(d[0], 1000.5F);
  EXPECT_FLOAT_EQ(d[7], 8.0F);
  EXPECT_FLOAT_EQ(d[9], 123.0F);
  EXPECT_FLOAT_EQ(d[10], 0.0F);
  EXPECT_FLOAT_EQ(d[21], -5.0F);
  std::array<float, 21> pequeno {};
  // 21 floats are too few for this call, which returns -1; 28 is accepted.
  EXPECT_EQ(Vexa_ORB41QX_LeerEnergias(puerto_, 1, pequeno, tipo_, tel_, puerto_tcp_, ip_), -1);
}

TEST_P(Funciones, ImagenesDeBytes) {
  medidor_.raw(201, {0, 15, 1, 3});
  medidor_.raw(214, {0x0102, 0x0304, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  std::array<unsigned char, 30> basica {};
  // The 30 bytes are registers 201 to 204 followed by 214 to 224, each register high byte first.
  // Byte 3 is 202's low byte (15), bytes 8 and 9 are 0x0102 from 214, and byte 29 is 224's low
  // byte (13).
  ASSERT_EQ(Vexa_ORB41QX_LeerConfiguracionBasica(puerto_, 1, basica, tel_, puerto_tcp_, ip_), 1);
  EXPECT_EQ(basica[3], 15);
  EXPECT_EQ(basica[8], 1);
  EXPECT_EQ(basica[9], 2);
  EXPECT_EQ(basica[29], 13);
  medidor_.raw(218, {0xABCD});
  medidor_.raw(243, {0x0011, 0x2233, 0x4455});
  std::array<unsigned char, 20> kt11 {};
  // The first byte is register 218's high byte (0xAB) and the last is register 245's low byte
  // (0x55).
  ASSERT_EQ(Vexa_ORB41QX_LeerConfigModuloKT11(puerto_, 1, kt11, tel_, puerto_tcp_, ip_), 1);
  EXPECT_EQ(kt11[0], 0xAB);
  EXPECT_EQ(kt11[19], 0x55);
  std::array<unsigned char, 8> versiones {};
  ASSERT_EQ(Vexa_ORB41QX_LeerVersionesFirmware(puerto_, 1, versiones, tel_, puerto_tcp_, ip_), 1);
  std::array<unsigned char, 2> dos {};
  ASSERT_EQ(Vexa_ORB41QX_LeerIntervaloMaxDemanda(puerto_, 1, dos, tel_, puerto_tcp_, ip_), 1);
  // The interval's low byte is 15, the value placed in register 202 above.
  EXPECT_EQ(dos[1], 15);
  ASSERT_EQ(Vexa_ORB41QX_LeerPasswordUsuario(puerto_, 1, dos, tel_, puerto_tcp_, ip_), 1);
  // The two bytes make 1234 when read high byte first.
  EXPECT_EQ(dos[0] << 8 | dos[1], 1234);
  std::array<unsigned char, 27> corto {};
  EXPECT_EQ(Vexa_ORB41QX_LeerConfigReles(puerto_, 1, corto, tel_, puerto_tcp_, ip_), -1);
}

TEST_P(Funciones, EscritoresYLecturaDeVuelta) {
  const std::array<unsigned char, 8> escalas {0, 1, 0, 5, 0, 2, 0, 6};
  // The bytes are paired high byte first into words, so 0,1 0,5 0,2 0,6 becomes 1, 5, 2, 6 at
  // register 221.
  ASSERT_EQ(Vexa_ORB41QX_EscribirConfigEscalas(puerto_, 1, escalas, tel_, puerto_tcp_, ip_), 1);
  EXPECT_EQ(medidor_.read(221, 4), (std::vector<std::uint16_t> {1, 5, 2, 6}));
  const std::array<unsigned char, 12> kt11 {192, 168, 0, 10, 255, 255, 255, 0, 192, 168, 0, 1};
  ASSERT_EQ(Vexa_ORB41QX_EscribirConfigModuloKT11(puerto_, 1, kt11, tel_, puerto_tcp_, ip_), 1);
  // The twelve bytes become six registers at 235: (192,168) gives 49320 and (0,10) gives 10.
  EXPECT_EQ(medidor_.read(235, 2), (std::vector<std::uint16_t> {192 * 256 + 168, 10}));
  const std::array<unsigned char, 14> plcbr {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7};
  ASSERT_EQ(Vexa_ORB41QX_EscribirConfigPLCBR(puerto_, 1, plcbr, tel_, puerto_tcp_, ip_), 1);
  const std::array<unsigned char, 8> idbaud {0, 0, 0, 30, 0, 1, 0, 4};
  ASSERT_EQ(Vexa_ORB41QX_EscribirConfigIdBaudPar(puerto_, 1, idbaud, tel_, puerto_tcp_, ip_), 1);
  const std::array<unsigned char, 6> fecha {0x18, 0x0C, 0x0F, 0x0A, 0x1E, 0x00};
  ASSERT_EQ(Vexa_ORB41QX_EscribirFechaHora(puerto_, 1, fecha, tel_, puerto_tcp_, ip_), 1);
  const std::array<unsigned char, 2> modo {0x01, 0x02};
  ASSERT_EQ(Vexa_ORB41QX_EscribirModoDO1(puerto_, 1, modo, tel_, puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ORB41QX_EscribirModoDO2(puerto_, 1, std::array<unsigned char, 2> {0, 3}, tel_, puerto_tcp_, ip_), 1);
  // Both DO modes write register 205, so the DO2 value 3 is what remains there.
  EXPECT_EQ(medidor_.read(205, 1), (std::vector<std::uint16_t> {3}));
  ASSERT_EQ(Vexa_ORB41QX_Cambia_Estado_DO1(puerto_, 1, 0x0101, tel_, puerto_tcp_, ip_), 1);
  ASSERT_EQ(Vexa_ORB41QX_Cambia_Estado_DO2(puerto_, 1, 0x0100, tel_, puerto_tcp_, ip_), 1);
  // Both state changes use function 6 on register 212, and the last value written (0x0100) is what
  // remains.
  EXPECT_EQ(medidor_.read(212, 1), (std::vector<std::uint16_t> {0x0100}));

  struct Esperada {
    int funcion, registro, cantidad;
  };
  const std::vector<Esperada> esperadas = {{16, 221, 4}, {16, 235, 6}, {16, 214, 7}, {16, 201, 4}, {16, 496, 3},
                                           {16, 205, 1}, {16, 205, 1}, {6, 212, 1},  {6, 212, 1}};
  // Writes only: the second write of register 205 goes out after a read
  // that brings the line in step (its echo would look like the first's).
  std::vector<orbtest::ModbusPeer::Request> r;
  for (const auto& q : medidor_.requests()) {
    if (q.function == 6 || q.function == 16) r.push_back(q);
  }
  ASSERT_EQ(r.size(), esperadas.size());
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_EQ(r[i].function, esperadas[i].funcion) << i;
    EXPECT_EQ(r[i].address, esperadas[i].registro) << i;
    EXPECT_EQ(r[i].count, esperadas[i].cantidad) << i;
  }
  // The six date bytes are written as three words at 496, each byte pair high byte first.
  EXPECT_EQ(r[4].values, (std::vector<std::uint16_t> {0x180C, 0x0F0A, 0x1E00}));

  medidor_.clear_requests();
  // This overload takes no arguments, reports success and sends nothing to the meter.
  EXPECT_EQ(Vexa_ORB41QX_EscribirConfiguracionBasica(), 1);
  EXPECT_TRUE(medidor_.requests().empty());
}

TEST_P(Funciones, BorradosPorFuncion14YPorElRegistro213) {
  ASSERT_GT(medidor_.get("DEM1"), 0.0);
  // With password 4321 the call returns -1 and the demand values stay as they were.
  EXPECT_EQ(Vexa_ORB41QX_BorrarMaxDemanda(puerto_, 1, 4321, tel_, puerto_tcp_, ip_), -1);  // wrong password
  EXPECT_GT(medidor_.get("DEM1"), 0.0);
  ASSERT_EQ(Vexa_ORB41QX_BorrarMaxDemanda(puerto_, 1, 1234, tel_, puerto_tcp_, ip_), 1);
  EXPECT_EQ(medidor_.get("DEM16"), 0.0);
  EXPECT_GT(medidor_.get("MM1"), 0.0);
  ASSERT_EQ(Vexa_ORB41QX_BorrarMaxMin(puerto_, 1, 1234, tel_, puerto_tcp_, ip_), 1);
  EXPECT_EQ(medidor_.get("MM28"), 0.0);
  EXPECT_GT(medidor_.get("E1"), 0.0);
  // Writing 3 to register 213 clears the energies through to E8, and the register reads back as 0
  // afterwards.
  ASSERT_EQ(Vexa_Escribir_Comando_6(puerto_, 1, 213, 3, 1, tel_, puerto_tcp_, ip_), 1);
  EXPECT_EQ(medidor_.get("E8"), 0.0);
  EXPECT_EQ(medidor_.read(213, 1), (std::vector<std::uint16_t> {0}));
}

TEST_P(Funciones, UnMedidorQueCallaDaMenosUno) {
  sys::set_io_time_scale(0.1);
  medidor_.set_silent(true);
  float v = 0.0F;
  EXPECT_EQ(Vexa_ORB41QX_Leer_V1(puerto_, 1, &v, tel_, puerto_tcp_, ip_), -1);
  EXPECT_EQ(Vexa_ORB41QX_Cambia_Estado_DO1(puerto_, 1, 1, tel_, puerto_tcp_, ip_), -1);
  // A silent meter gives -1 for reads, for function-6 writes and for the generic float read alike.
  EXPECT_EQ(Vexa_Leer_Dato_Flotante(puerto_, 1, 6, &v, tel_, puerto_tcp_, ip_), -1);
  medidor_.set_silent(false);
  // Register 6 holds V1, value 3 times two, whose default is 230.1.
  EXPECT_EQ(Vexa_Leer_Dato_Flotante(puerto_, 1, 6, &v, tel_, puerto_tcp_, ip_), 1);
  EXPECT_FLOAT_EQ(v, 230.1F);
}

TEST_P(Funciones, FueraDelMapaEsExcepcion) {
  // Unit 1, function 4, start register 0x00F1 (241), one register: an address the meter answers
  // with an exception.
  std::array<unsigned char, 300> peticion {1, 4, 0, 241, 0, 1};
  std::array<unsigned char, 300> respuesta {};
  EXPECT_EQ(Vexa_Transmitir_Modbus(puerto_, peticion, 6, respuesta, 2, 1, tel_, puerto_tcp_, ip_), -3);
  // The reply function is 0x80 | 4 with exception code 2, and the call returns -3.
  EXPECT_EQ(respuesta[1], 0x84);
  EXPECT_EQ(respuesta[2], 2);
}

// Names each instance after its line kind, so a failure shows which transport it ran on.
INSTANTIATE_TEST_SUITE_P(Lineas, Funciones, ::testing::Values(Linea::kSerie, Linea::kRtuTcp, Linea::kModbusTcp),
                         [](const auto& linea) { return nombre_linea(linea.param); });

}  // namespace
