// The generic float-register meter's family against its simulated meter
// (tools/floatmap_meter.py) on a pseudo-terminal and over TCP: every reader
// and writer by register in both word orders, the blocks and counters, the
// byte registers, texts and outputs, the access code from its setting, and
// what a failure leaves.
#include "drivers/mapa_float.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "tests/support/device_on_each_line.h"
#include "tests/support/modbus_peer.h"
#include "tests/support/orb41_link.h"
#include "tests/support/scripted_meter.h"
#include "tests/support/simulated_orb41.h"
#include "tests/support/sondeos.h"
#include "tests/support/ui_driver.h"
#include "vexa/programa.h"
#include "vexa/utilidades.h"

namespace {

using Regs = std::vector<std::uint16_t>;

constexpr unsigned char kUnidad = 1;  // the meter's identity at start
constexpr unsigned char kNadie = 9;
constexpr int kBase = 1000;
constexpr float kSin = -12345.0F;

using Lector = int (*)(int, unsigned char, float&, int, std::string&, int, int, int, const std::string&, int);
using Escritor = int (*)(int, unsigned char, float, int, std::string&, int, int, int, const std::string&, int);

struct Lectura {
  const char* name;
  Lector leer;
  int registro;
  float escala;
};
const Lectura kLectores[] = {
    {"TenAjuste", Vexa_MODBUS_LeerTenAjuste, 1, 1},
    {"CorAjuste", Vexa_MODBUS_LeerCorAjuste, 5, 1},
    {"ConstEnergia", Vexa_MODBUS_LeerConstEnergia, 9, 1},
    {"VFR", Vexa_MODBUS_LeerVFR, 120, 1},
    {"VFS", Vexa_MODBUS_LeerVFS, 122, 1},
    {"VFT", Vexa_MODBUS_LeerVFT, 124, 1},
    {"VRS", Vexa_MODBUS_LeerVRS, 126, 1},
    {"VST", Vexa_MODBUS_LeerVST, 128, 1},
    {"VTR", Vexa_MODBUS_LeerVTR, 130, 1},
    {"PFR", Vexa_MODBUS_LeerPFR, 132, 1000},
    {"PFS", Vexa_MODBUS_LeerPFS, 134, 1000},
    {"PFT", Vexa_MODBUS_LeerPFT, 136, 1000},
    {"QFR", Vexa_MODBUS_LeerQFR, 138, 1000},
    {"QFS", Vexa_MODBUS_LeerQFS, 140, 1000},
    {"QFT", Vexa_MODBUS_LeerQFT, 142, 1000},
    {"IFR", Vexa_MODBUS_LeerIFR, 144, 1},
    {"IFS", Vexa_MODBUS_LeerIFS, 146, 1},
    {"IFT", Vexa_MODBUS_LeerIFT, 148, 1},
    {"SFR", Vexa_MODBUS_LeerSFR, 150, 1000},
    {"SFS", Vexa_MODBUS_LeerSFS, 152, 1000},
    {"SFT", Vexa_MODBUS_LeerSFT, 154, 1000},
    {"COSR", Vexa_MODBUS_LeerCOSR, 156, 1},
    {"COSS", Vexa_MODBUS_LeerCOSS, 158, 1},
    {"COST", Vexa_MODBUS_LeerCOST, 160, 1},
    {"PRST", Vexa_MODBUS_LeerPRST, 162, 1000},
    {"QRST", Vexa_MODBUS_LeerQRST, 164, 1000},
    {"SRST", Vexa_MODBUS_LeerSRST, 166, 1000},
    {"COSENO", Vexa_MODBUS_LeerCOSENO, 168, 1},
    {"FREC", Vexa_MODBUS_LeerFREC, 170, 1},
    {"THD_V1", Vexa_MODBUS_LeerTHD_V1, 536, 1},
    {"THD_V2", Vexa_MODBUS_LeerTHD_V2, 538, 1},
    {"THD_V3", Vexa_MODBUS_LeerTHD_V3, 540, 1},
    {"THD_I1", Vexa_MODBUS_LeerTHD_I1, 542, 1},
    {"THD_I2", Vexa_MODBUS_LeerTHD_I2, 544, 1},
    {"THD_I3", Vexa_MODBUS_LeerTHD_I3, 546, 1},
};

struct Escritura {
  const char* name;
  Escritor escribir;
  int registro;
  double factor;
};
const Escritura kEscritores[] = {
    {"TenAjuste", Vexa_MODBUS_EscribirTenAjuste, 1, 1}, {"CorAjuste", Vexa_MODBUS_EscribirCorAjuste, 5, 1},
    {"ConstEner", Vexa_MODBUS_EscribirConstEner, 9, 1}, {"VFR", Vexa_MODBUS_EscribirVFR, 120, 1},
    {"VFS", Vexa_MODBUS_EscribirVFS, 122, 1},           {"VFT", Vexa_MODBUS_EscribirVFT, 124, 1},
    {"VRS", Vexa_MODBUS_EscribirVRS, 126, 1},           {"VST", Vexa_MODBUS_EscribirVST, 128, 1},
    {"VTR", Vexa_MODBUS_EscribirVTR, 130, 1},           {"IFR", Vexa_MODBUS_EscribirIFR, 144, 1},
    {"IFS", Vexa_MODBUS_EscribirIFS, 146, 1},           {"IFT", Vexa_MODBUS_EscribirIFT, 148, 1},
    {"PRST", Vexa_MODBUS_EscribirPRST, 162, 1000},      {"QRST", Vexa_MODBUS_EscribirQRST, 164, 1000},
    {"COSENO", Vexa_MODBUS_EscribirCOSENO, 168, 1},     {"FREC", Vexa_MODBUS_EscribirFREC, 170, 1},
};

// The value stored for (or written to) the float at register r: not a round
// number, so that a scale in single or double precision would show.
float valor_de(int r) { return static_cast<float>(r) * 1.37F - 301.3F; }

class FloatMap : public orbtest::DeviceOnEachLine<orbtest::SimulatedFloatMap> {
 protected:
  void SetUp() override {
    DeviceOnEachLine::SetUp();
    device_.set_base(kBase);
  }
  // The requests served since the last clear: function, wire address,
  // register count, and the values written.
  void expect_requests(const std::vector<orbtest::ModbusPeer::Request>& expected) {
    using R = orbtest::ModbusPeer::Request;
    const auto served = orbtest::sin_sondeos(
        device_.requests(), expected, [](const R& r) { return r.function >= 1 && r.function <= 4; },
        [](const R& a, const R& b) {
          return a.function == b.function && a.address == b.address && a.count == b.count && a.values == b.values;
        });
    ASSERT_EQ(served.size(), expected.size());
    for (std::size_t i = 0; i < served.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(served[i].function, expected[i].function);
      EXPECT_EQ(served[i].address, expected[i].address);
      EXPECT_EQ(served[i].count, expected[i].count);
      EXPECT_EQ(served[i].values, expected[i].values);
    }
    device_.clear_requests();
  }
  static orbtest::ModbusPeer::Request lee(int address, int count) { return {kUnidad, 4, address, count, {}, true}; }
  static orbtest::ModbusPeer::Request escribe(int address, const Regs& values) {
    return {kUnidad, 16, address, static_cast<int>(values.size()), values, true};
  }
};

// Every reader by register, in both word orders: one request of two
// registers at the register plus the base given, the value over its scale.
TEST_P(FloatMap, ReadersByRegister) {
  for (const int protocolo : {0, 1}) {
    device_.set_swap(protocolo != 0);
    std::vector<std::pair<int, double>> floats;
    for (const auto& l : kLectores) floats.emplace_back(l.registro, valor_de(l.registro));
    device_.set_floats(floats);
    device_.clear_requests();
    for (const auto& l : kLectores) {
      SCOPED_TRACE(std::string(l.name) + (protocolo != 0 ? " swapped" : ""));
      float v = kSin;
      ASSERT_EQ(l.leer(com_, kUnidad, v, vel_, tel_, kBase, 0, protocolo, host_, tport_), 0);
      EXPECT_EQ(v, valor_de(l.registro) / l.escala);
      expect_requests({lee(l.registro + kBase, 2)});
    }
  }
  const struct {
    Regs regs;
    int protocolo;
    Lector leer;
    int registro;
    float value;
  } cases[] = {
      {{0x4366, 0x8000}, 0, Vexa_MODBUS_LeerVFR, 120, 230.5F},
      {{0x8000, 0x4366}, 1, Vexa_MODBUS_LeerVFR, 120, 230.5F},
      {orbtest::float_registers(15000.0F, false), 0, Vexa_MODBUS_LeerPRST, 162, 15.0F},
      {orbtest::float_registers(15000.0F, true), 1, Vexa_MODBUS_LeerPRST, 162, 15.0F},
  };
  for (const auto& c : cases) {
    device_.raw(c.registro, c.regs);
    float v = 0;
    ASSERT_EQ(c.leer(com_, kUnidad, v, vel_, tel_, kBase, 0, c.protocolo, host_, tport_), 0);
    EXPECT_EQ(v, c.value);
  }
}

// Every writer by register, with a dir_base of -1: the base read first, then
// the float (times its factor, in double rounded to single) at the register
// plus that base, in the word order asked; the meter holds it after.
TEST_P(FloatMap, WritersByRegisterReadTheBaseFirst) {
  for (const int protocolo : {0, 1}) {
    device_.set_swap(protocolo != 0);
    device_.clear_requests();
    for (const auto& w : kEscritores) {
      SCOPED_TRACE(std::string(w.name) + (protocolo != 0 ? " swapped" : ""));
      const float sent = static_cast<float>(static_cast<double>(valor_de(w.registro)) * w.factor);
      ASSERT_EQ(w.escribir(com_, kUnidad, valor_de(w.registro), vel_, tel_, -1, 0, protocolo, host_, tport_), 0);
      expect_requests({lee(0, 1), escribe(w.registro + kBase, orbtest::float_registers(sent, protocolo != 0))});
      EXPECT_EQ(static_cast<float>(device_.get_float(w.registro)), sent);
    }
  }
  const struct {
    Escritor escribir;
    float valor;
    int protocolo;
    int registro;
    Regs sent;
  } cases[] = {
      {Vexa_MODBUS_EscribirFREC, 1.0F, 0, 170, {0x3F80, 0x0000}},
      {Vexa_MODBUS_EscribirFREC, 1.0F, 1, 170, {0x0000, 0x3F80}},
      {Vexa_MODBUS_EscribirPRST, 15.0F, 0, 162, orbtest::float_registers(15000.0F, false)},
      {Vexa_MODBUS_EscribirQRST, 0.1F, 0, 164, orbtest::float_registers(100.0F, false)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.escribir(com_, kUnidad, c.valor, vel_, tel_, kBase, 0, c.protocolo, host_, tport_), 0);
    expect_requests({escribe(c.registro + kBase, c.sent)});
  }
}

// The blocks: one request each, the floats in register order in either word
// order; the counters written (8 registers, 16 data bytes: a frame of 23)
// and read back in either word order.
TEST_P(FloatMap, BlocksAndCounters) {
  for (const int protocolo : {0, 1}) {
    SCOPED_TRACE(protocolo);
    device_.set_swap(protocolo != 0);
    std::vector<std::pair<int, double>> floats;
    for (int r = 1; r <= 11; r += 2) floats.emplace_back(r, valor_de(r));
    for (int r = 500; r <= 546; r += 2) floats.emplace_back(r, valor_de(r));
    device_.set_floats(floats);
    device_.clear_requests();

    std::array<float, 6> ajustes {};
    ASSERT_EQ(Vexa_MODBUS_LeerTenCorrWh(com_, kUnidad, ajustes, vel_, tel_, kBase, 0, protocolo, host_, tport_), 0);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(ajustes[i], valor_de(1 + 2 * static_cast<int>(i)));
    expect_requests({lee(1 + kBase, 12)});
    std::array<float, 12> prim {};
    ASSERT_EQ(Vexa_MODBUS_ARMO_Leer_VF_PRIM(com_, kUnidad, prim, vel_, tel_, kBase, 0, protocolo, host_, tport_), 0);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(prim[i], valor_de(500 + 2 * static_cast<int>(i)));
    expect_requests({lee(500 + kBase, 24)});
    std::array<float, 12> thd {};
    ASSERT_EQ(Vexa_MODBUS_ARMO_Leer_THD_P_THD(com_, kUnidad, thd, vel_, tel_, kBase, 0, protocolo, host_, tport_), 0);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(thd[i], valor_de(524 + 2 * static_cast<int>(i)));
    expect_requests({lee(524 + kBase, 24)});

    const std::uint32_t c[4] = {0x00010002, 0xFFFFFFFF, 0, 0x12345678};
    ASSERT_EQ(Vexa_MODBUS_EscribirContImp(com_, kUnidad, c[0], c[1], c[2], c[3], vel_, tel_, kBase, 0, protocolo, host_,
                                          tport_),
              0);
    const Regs sent = protocolo != 0 ? Regs {0x0002, 0x0001, 0xFFFF, 0xFFFF, 0, 0, 0x5678, 0x1234}
                                     : Regs {0x0001, 0x0002, 0xFFFF, 0xFFFF, 0, 0, 0x1234, 0x5678};
    expect_requests({escribe(302 + kBase, sent)});
    for (int k = 0; k < 4; ++k) EXPECT_EQ(device_.get_counter(302 + 2 * k), c[k]);
    std::uint32_t l[4] = {7, 7, 7, 7};
    ASSERT_EQ(
        Vexa_MODBUS_LeerContImp(com_, kUnidad, l[0], l[1], l[2], l[3], vel_, tel_, kBase, 0, protocolo, host_, tport_),
        0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(l[k], c[k]);
    expect_requests({lee(302 + kBase, 8)});
  }
}

// The byte registers written and read back: the low byte, 0 above it; the
// output type sign-extended; the alarm question; the outputs' opposite bit
// orders; a new identity moves the meter.
TEST_P(FloatMap, ByteRegistersWrittenAndReadBack) {
  int base = kBase;
  int v = 0;
  ASSERT_EQ(Vexa_MODBUS_EscribirProtocolo(com_, kUnidad, 3, vel_, tel_, kBase, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_MODBUS_LeerProtocolo(com_, kUnidad, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, 3);
  ASSERT_EQ(Vexa_MODBUS_EscribirVelocidad(com_, kUnidad, 5, vel_, tel_, kBase, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_MODBUS_LeerVelocidad(com_, kUnidad, v, vel_, tel_, kBase, 0, host_, tport_), 0);
  EXPECT_EQ(v, 5);
  expect_requests(
      {escribe(211 + kBase, {0x0003}), lee(211 + kBase, 1), escribe(212 + kBase, {0x0005}), lee(212 + kBase, 1)});

  const struct {
    unsigned char tipo;
    int leido, alarmas;
  } tipos[] = {{2, 2, 1}, {1, 1, 0}, {3, 3, 0}, {0xFE, -2, 0}};
  for (const auto& t : tipos) {
    SCOPED_TRACE(int {t.tipo});
    ASSERT_EQ(Vexa_MODBUS_EscribirTipoSalDigital(com_, kUnidad, t.tipo, vel_, tel_, kBase, 0, host_, tport_), 0);
    int alarmas = 7;
    ASSERT_EQ(Vexa_MODBUS_SalidasAlarmasAsk(com_, kUnidad, alarmas, vel_, tel_, kBase, 0, host_, tport_), 0);
    EXPECT_EQ(alarmas, t.alarmas);
    ASSERT_EQ(Vexa_MODBUS_LeerTipoSalDigital(com_, kUnidad, v, vel_, tel_, kBase, 0, host_, tport_), 0);
    EXPECT_EQ(v, t.leido);
    expect_requests({escribe(209 + kBase, {t.tipo}), lee(209 + kBase, 1), lee(209 + kBase, 1)});
  }

  const struct {
    int a, b;
    std::uint16_t sent;
    int bit0, bit1;
  } salidas[] = {{1, 0, 2, 0, 1}, {0, 1, 1, 1, 0}, {1, 1, 3, 1, 1}, {0, 0, 0, 0, 0}};
  for (const auto& s : salidas) {
    SCOPED_TRACE(s.sent);
    ASSERT_EQ(Vexa_MODBUS_ActivaReleDigMan(com_, kUnidad, s.a, s.b, vel_, tel_, kBase, 0, host_, tport_), 0);
    int a = 7;
    int b = 7;
    ASSERT_EQ(Vexa_MODBUS_EstadSalDigital(com_, kUnidad, a, b, vel_, tel_, kBase, 0, host_, tport_), 0);
    EXPECT_EQ(a, s.bit0);
    EXPECT_EQ(b, s.bit1);
    expect_requests({escribe(210 + kBase, {s.sent}), lee(210 + kBase, 1)});
  }

  ASSERT_EQ(Vexa_MODBUS_EscribirIdentidad(com_, kUnidad, 9, vel_, tel_, kBase, 0, host_, tport_), 0);
  unsigned char id = 0;
  ASSERT_EQ(Vexa_MODBUS_LeerIdentidad(com_, 9, id, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(device_.read(205, 1), Regs {0x0009});
}

// LeerProtocolo and LeerIdentidad keep a base they read in the caller's
// variable, so the next call reads it no more; LeerVelocidad and the other
// readers read it into their own copy, every call.
TEST_P(FloatMap, WhichReadersKeepTheBase) {
  device_.raw(211, {0x00FF});
  device_.raw(212, {0x0004});
  int base = -1;
  int v = 0;
  ASSERT_EQ(Vexa_MODBUS_LeerProtocolo(com_, kUnidad, v, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(base, kBase);
  ASSERT_EQ(Vexa_MODBUS_LeerProtocolo(com_, kUnidad, v, vel_, tel_, base, 0, host_, tport_), 0);
  expect_requests({lee(0, 1), lee(211 + kBase, 1), lee(211 + kBase, 1)});

  base = -1;
  unsigned char id = 0;
  ASSERT_EQ(Vexa_MODBUS_LeerIdentidad(com_, kUnidad, id, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(id, kUnidad);
  EXPECT_EQ(base, kBase);
  expect_requests({lee(0, 1), lee(205 + kBase, 1)});

  const int sin_leer = -1;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Vexa_MODBUS_LeerVelocidad(com_, kUnidad, v, vel_, tel_, sin_leer, 0, host_, tport_), 0);
    EXPECT_EQ(v, 4);
  }
  expect_requests({lee(0, 1), lee(212 + kBase, 1), lee(0, 1), lee(212 + kBase, 1)});
}

// The serial number is the last six of its ten bytes, the type its six; a
// zero byte ends either early.
TEST_P(FloatMap, Texts) {
  const struct {
    std::string serie, tipo;
    std::string texto_serie, texto_tipo;
  } cases[] = {
      {"ABCDEFGHIJ", "ZXCVBN", "EFGHIJ", "ZXCVBN"},
      {std::string("ABCDEF\0HIJ", 10), std::string("XY\0\0\0\0", 6), "EF", "XY"},
  };
  for (const auto& c : cases) {
    device_.raw(200, orbtest::SimulatedOrb41::text_registers(c.serie, 5));
    device_.raw(206, orbtest::SimulatedOrb41::text_registers(c.tipo, 3));
    std::string texto = "old";
    ASSERT_EQ(Vexa_MODBUS_LeerNumeroSerie(com_, kUnidad, texto, vel_, tel_, kBase, 0, host_, tport_), 0);
    EXPECT_EQ(texto, c.texto_serie);
    ASSERT_EQ(Vexa_MODBUS_LeerTipoAparato(com_, kUnidad, texto, vel_, tel_, kBase, 0, host_, tport_), 0);
    EXPECT_EQ(texto, c.texto_tipo);
    expect_requests({lee(200 + kBase, 5), lee(206 + kBase, 3)});
  }
}

// The access code comes from its setting, is written into 454 and taken
// away with 0; without a setting (or beyond 16 bits) nothing is sent.
TEST_P(FloatMap, AccessCodeFromItsSetting) {
  EXPECT_EQ(Vexa_MODBUS_EnviarCodAcceso(com_, kUnidad, vel_, tel_, kBase, 0, host_, tport_), -1);
  ASSERT_EQ(Vexa_GEN_Escribir_int_REG(VEXA_CLAVE_MAPA_FLOAT, VEXA_VALOR_CODIGO_ACCESO, 0x10000), 0);
  EXPECT_EQ(Vexa_MODBUS_EnviarCodAcceso(com_, kUnidad, vel_, tel_, kBase, 0, host_, tport_), -1);
  expect_requests({});

  ASSERT_EQ(Vexa_GEN_Escribir_int_REG(VEXA_CLAVE_MAPA_FLOAT, VEXA_VALOR_CODIGO_ACCESO, 0xBEEF), 0);
  ASSERT_EQ(Vexa_MODBUS_EnviarCodAcceso(com_, kUnidad, vel_, tel_, -1, 0, host_, tport_), 0);
  EXPECT_EQ(device_.read(454, 1), Regs {0xBEEF});
  ASSERT_EQ(Vexa_MODBUS_QuitarCodAcceso(com_, kUnidad, vel_, tel_, kBase, 0, host_, tport_), 0);
  EXPECT_EQ(device_.read(454, 1), Regs {0});
  expect_requests({lee(0, 1), escribe(454 + kBase, {0xBEEF}), escribe(454 + kBase, {0})});
}

// A failed send is shown and logged without the code.
TEST_P(FloatMap, TheAccessCodeIsNeverLogged) {
  plat::sys::set_io_time_scale(0.05);
  VEXA_Visualiza_errores_comunicacion = 1;
  VEXA_Loggea_errores_comunicacion = 1;
  std::string shown;
  when_popup([](int) { return true; },
             [&shown](int popup) {
               shown += orbtest::ui::popup_title(popup) + orbtest::ui::popup_message(popup);
               orbtest::ui::click(popup, orbtest::ui::find_control(popup, "OK"));
             },
             6000);
  ASSERT_EQ(Vexa_GEN_Escribir_int_REG(VEXA_CLAVE_MAPA_FLOAT, VEXA_VALOR_CODIGO_ACCESO, 0xBEEF), 0);
  EXPECT_EQ(Vexa_MODBUS_EnviarCodAcceso(com_, kNadie, vel_, tel_, kBase, 1, host_, tport_), -1);
  EXPECT_NE(log().find("No answer"), std::string::npos) << log();
  for (const char* code : {"48879", "BEEF", "beef"}) {
    EXPECT_EQ(log().find(code), std::string::npos) << log();
    EXPECT_EQ(shown.find(code), std::string::npos) << shown;
  }
}

// Silence, an exception or a short answer: -1 and every output as it was; a
// failed base read leaves the caller's -1. A silent probe shows and logs
// nothing.
TEST_P(FloatMap, AFailureLeavesEveryOutput) {
  plat::sys::set_io_time_scale(0.05);
  const struct {
    const char* caso;
    unsigned char unit;
    std::function<void()> fault;
  } faults[] = {
      {"silence", kNadie, [] {}},
      {"exception", kUnidad, [this] { device_.refuse(true); }},
      {"short answer", kUnidad, [this] { device_.short_answers(1); }},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.caso);
    device_.reset();
    f.fault();
    float v = kSin;
    EXPECT_EQ(Vexa_MODBUS_LeerPRST(com_, f.unit, v, vel_, tel_, kBase, 0, 0, host_, tport_), -1);
    EXPECT_EQ(v, kSin);
    std::array<float, 12> bloque {};
    bloque.fill(kSin);
    EXPECT_EQ(Vexa_MODBUS_ARMO_Leer_VF_PRIM(com_, f.unit, bloque, vel_, tel_, kBase, 0, 0, host_, tport_), -1);
    for (const float x : bloque) EXPECT_EQ(x, kSin);
    std::uint32_t c[4] = {7, 7, 7, 7};
    EXPECT_EQ(Vexa_MODBUS_LeerContImp(com_, f.unit, c[0], c[1], c[2], c[3], vel_, tel_, kBase, 0, 0, host_, tport_),
              -1);
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 28u);
    int base = -1;
    int protocolo = 77;
    EXPECT_EQ(Vexa_MODBUS_LeerProtocolo(com_, f.unit, protocolo, vel_, tel_, base, 0, host_, tport_), -1);
    EXPECT_EQ(protocolo, 77);
    EXPECT_EQ(base, -1);
    unsigned char id = 99;
    EXPECT_EQ(Vexa_MODBUS_LeerIdentidad(com_, f.unit, id, vel_, tel_, base, 0, host_, tport_), -1);
    EXPECT_EQ(id, 99);
    std::string texto = "old";
    EXPECT_EQ(Vexa_MODBUS_LeerNumeroSerie(com_, f.unit, texto, vel_, tel_, kBase, 0, host_, tport_), -1);
    EXPECT_EQ(texto, "old");
    int a = 7;
    int b = 7;
    EXPECT_EQ(Vexa_MODBUS_EstadSalDigital(com_, f.unit, a, b, vel_, tel_, kBase, 0, host_, tport_), -1);
    EXPECT_EQ(a + b, 14);
    int alarmas = 7;
    EXPECT_EQ(Vexa_MODBUS_SalidasAlarmasAsk(com_, f.unit, alarmas, vel_, tel_, kBase, 0, host_, tport_), -1);
    EXPECT_EQ(alarmas, 7);
  }
}

TEST_P(FloatMap, ASilentProbeShowsAndLogsNothing) {
  plat::sys::set_io_time_scale(0.05);
  VEXA_Visualiza_errores_comunicacion = 1;
  VEXA_Loggea_errores_comunicacion = 1;
  int shown = 0;
  close_next_popup(shown);
  std::string tipo = "old";
  EXPECT_EQ(Vexa_MODBUS_LeerTipoAparato(com_, kNadie, tipo, vel_, tel_, -1, 0, host_, tport_), -1);
  EXPECT_EQ(tipo, "old");
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(log(), "");
  ASSERT_EQ(Vexa_MODBUS_LeerTipoAparato(com_, kUnidad, tipo, vel_, tel_, -1, 0, host_, tport_), 0);
  EXPECT_EQ(tipo, "FMAP01");
}

ORB41_ON_EACH_LINE(FloatMap);

// The frames on the wire (the bytes before the CRC) against a scripted
// meter: a read of 6 bytes, a byte or the access code in 9, a float in 11,
// the counters in 23 with a byte count of 16; every address plus the base.
class FloatMapFrames : public orbtest::Orb41Link {};

TEST_F(FloatMapFrames, RequestBytes) {
  using Bytes = std::vector<std::uint8_t>;
  constexpr int kBase256 = 0x100;
  open_scripted({});
  ASSERT_EQ(Vexa_GEN_Escribir_int_REG(VEXA_CLAVE_MAPA_FLOAT, VEXA_VALOR_CODIGO_ACCESO, 0x1234), 0);
  float f = 0;
  int a = 0;
  int b = 0;
  ASSERT_EQ(Vexa_MODBUS_EscribirContImp(com_, kId, 0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, vel_, tel_, kBase256,
                                        0, 1, host_, tport_),
            0);
  ASSERT_EQ(Vexa_MODBUS_EscribirFREC(com_, kId, 1.0F, vel_, tel_, kBase256, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_MODBUS_EscribirIdentidad(com_, kId, 0x2A, vel_, tel_, kBase256, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_MODBUS_EnviarCodAcceso(com_, kId, vel_, tel_, kBase256, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_MODBUS_QuitarCodAcceso(com_, kId, vel_, tel_, kBase256, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_MODBUS_ActivaReleDigMan(com_, kId, 1, 0, vel_, tel_, kBase256, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_MODBUS_LeerVFR(com_, kId, f, vel_, tel_, kBase256, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_MODBUS_EstadSalDigital(com_, kId, a, b, vel_, tel_, kBase256, 0, host_, tport_), 0);
  const std::vector<Bytes> expected = {
      {kId,  0x10, 0x02, 0x2E, 0,    8,    16,   0x03, 0x04, 0x01, 0x02, 0x07,
       0x08, 0x05, 0x06, 0x0B, 0x0C, 0x09, 0x0A, 0x0F, 0x10, 0x0D, 0x0E},
      {kId, 0x10, 0x01, 0xAA, 0, 2, 4, 0x3F, 0x80, 0x00, 0x00},
      {kId, 0x10, 0x01, 0xCD, 0, 1, 2, 0x00, 0x2A},
      {kId, 0x10, 0x02, 0xC6, 0, 1, 2, 0x12, 0x34},
      {kId, 0x10, 0x02, 0xC6, 0, 1, 2, 0x00, 0x00},
      {kId, 0x10, 0x01, 0xD2, 0, 1, 2, 0x00, 0x02},
      {kId, 0x04, 0x01, 0x78, 0, 2},
      {kId, 0x04, 0x01, 0xD2, 0, 1},
  };
  EXPECT_EQ(orbtest::sin_sondeos(scripted_requests(), expected, [](const Bytes& q) { return q[1] >= 1 && q[1] <= 4; }),
            expected);
  // The scripted meter's registers 0x0101, 0x0202, high word first.
  const std::uint32_t bits = 0x01010202;
  float esperado = 0;
  std::memcpy(&esperado, &bits, 4);
  EXPECT_EQ(f, esperado);
  EXPECT_EQ(a, 1);  // register 0x0101: bit 0 set, bit 1 clear
  EXPECT_EQ(b, 0);
}

// Answers a well-behaved meter never gives (another function, garbage, a bad
// CRC, no or one register too many, a cut answer, an exception): -1 and the
// outputs as they were.
TEST_F(FloatMapFrames, BadAnswersLeaveTheOutputs) {
  using Answer = orbtest::ScriptedMeter::Answer;
  for (const Answer how : {Answer::kOtherFunction, Answer::kGarbage, Answer::kBadCrc, Answer::kZeroCount,
                           Answer::kExtraRegister, Answer::kShort, Answer::kHeaderOnly, Answer::kException}) {
    SCOPED_TRACE(static_cast<int>(how));
    open_scripted(std::vector<Answer>(8, how));
    float v = kSin;
    EXPECT_EQ(Vexa_MODBUS_LeerPRST(com_, 1, v, vel_, tel_, 0, 0, 0, host_, tport_), -1);
    EXPECT_EQ(v, kSin);
    open_scripted(std::vector<Answer>(8, how));
    std::uint32_t c[4] = {7, 7, 7, 7};
    EXPECT_EQ(Vexa_MODBUS_LeerContImp(com_, 1, c[0], c[1], c[2], c[3], vel_, tel_, 0, 0, 0, host_, tport_), -1);
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 28u);
    open_scripted(std::vector<Answer>(8, how));
    std::string texto = "old";
    EXPECT_EQ(Vexa_MODBUS_LeerNumeroSerie(com_, 1, texto, vel_, tel_, 0, 0, host_, tport_), -1);
    EXPECT_EQ(texto, "old");
  }
}

}  // namespace
