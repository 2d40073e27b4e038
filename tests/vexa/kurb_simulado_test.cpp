// The KURB and generic device functions against the simulated KURB
// (tools/kurb_meter.py) on a pseudo-terminal and over TCP: what is written at
// a write address is read back at the read address of the same quantity,
// and the single and block readers agree.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys.h"
#include "tests/support/device_on_each_line.h"
#include "vexa/aparato_generico.h"
#include "vexa/kurb.h"

namespace {

using Regs = std::vector<std::uint16_t>;

constexpr unsigned char kUnidad = 1;  // the device's identity at start

using KurbDevice = orbtest::DeviceOnEachLine<orbtest::SimulatedKurb>;

// A new identity, written at either identity register, moves the device:
// both reads give it there, the generic one from the low byte, the KURB one
// from the high byte.
TEST_P(KurbDevice, IdentityWrittenAndReadBackAtTheNewAddress) {
  ASSERT_EQ(Vexa_KURB_EscribirIdentidad(com_, kUnidad, 7, vel_, tel_, host_, tport_), 0);
  unsigned char id = 0;
  ASSERT_EQ(Vexa_KURB_LeerIdentidad(com_, 7, id, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(id, 7);
  id = 0;
  ASSERT_EQ(Vexa_LeerIdentidad(com_, 7, id, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(id, 7);
  ASSERT_EQ(Vexa_EscribirIdentidad(com_, 7, 12, vel_, tel_, host_, tport_), 0);
  ASSERT_EQ(Vexa_KURB_LeerIdentidad(com_, 12, id, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(id, 12);
  plat::sys::set_io_time_scale(0.05);  // nobody answers at the old address
  std::string tipo = "old";
  EXPECT_EQ(Vexa_KURB_LeerTipoAparato(com_, kUnidad, tipo, vel_, tel_, 0, host_, tport_), -1);
  EXPECT_EQ(tipo, "old");
}

// The settings and the energy constant in either word order, the counters,
// the output type: each written and read back.
TEST_P(KurbDevice, SettingsWrittenAndReadBack) {
  using Escribe = int (*)(int, unsigned char, float, int, std::string&, int, const std::string&, int);
  using Lee = int (*)(int, unsigned char, float&, int, std::string&, int, const std::string&, int);
  const struct {
    const char* name;
    Escribe escribir;
    Lee leer;
    float valor;
  } ajustes[] = {
      {"TENAJ", Vexa_KURB_EscribirTenAjuste, Vexa_KURB_LeerTenAjuste, 13200.5F},
      {"CORAJ", Vexa_KURB_EscribirCorAjuste, Vexa_KURB_LeerCorAjuste, 250.25F},
      {"ECONST", Vexa_KURB_EscribirConstEner, Vexa_KURB_LeerConstEnergia, 0.125F},
  };
  for (const int protocolo : {0, 1}) {
    device_.set_swap(protocolo != 0);
    for (const auto& a : ajustes) {
      SCOPED_TRACE(std::string(a.name) + (protocolo != 0 ? " swapped" : ""));
      const float valor = a.valor * static_cast<float>(1 + protocolo);
      ASSERT_EQ(a.escribir(com_, kUnidad, valor, vel_, tel_, protocolo, host_, tport_), 0);
      EXPECT_EQ(static_cast<float>(device_.get(a.name)), valor);
      float leido = 0;
      ASSERT_EQ(a.leer(com_, kUnidad, leido, vel_, tel_, protocolo, host_, tport_), 0);
      EXPECT_EQ(leido, valor);
    }
  }

  ASSERT_EQ(Vexa_KURB_EscribirContImp(com_, kUnidad, 0x00010002, 0xFFFFFFFF, 0, 0x12345678, vel_, tel_, host_, tport_),
            0);
  std::uint32_t c[4] = {7, 7, 7, 7};
  ASSERT_EQ(Vexa_KURB_LeerContImp(com_, kUnidad, c[0], c[1], c[2], c[3], vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(std::vector<std::uint32_t>(c, c + 4), (std::vector<std::uint32_t> {0x00010002, 0xFFFFFFFF, 0, 0x12345678}));

  ASSERT_EQ(Vexa_KURB_EscribirTipoSalDigital(com_, kUnidad, 0xFE, vel_, tel_, host_, tport_), 0);
  int tipo = 0;
  ASSERT_EQ(Vexa_KURB_LeerTipoSalDigital(com_, kUnidad, tipo, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(tipo, -2);
}

// The relay, the time and the reset reach the device; the time unchecked.
TEST_P(KurbDevice, CommandsReachTheDevice) {
  for (const auto& [estado, rele] : {std::pair {2, 0xFF}, std::pair {0, 0}, std::pair {1, 0xFF}}) {
    ASSERT_EQ(Vexa_KURB_ActivaReleDigMan(com_, kUnidad, estado, vel_, tel_, host_, tport_), 0);
    EXPECT_EQ(device_.get("RELAY"), rele) << estado;
  }
  ASSERT_EQ(Vexa_KURB_Escribir_Hora(com_, kUnidad, 9, 45, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(device_.time(), (Regs {0x0000, 0x4509}));
  EXPECT_EQ(Vexa_ResetInstrumento(com_, kUnidad, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(device_.get("RESETS"), 1);
}

// One quantity read alone and inside its block gives one value, scaled
// alike; the texts and inputs as the device holds them.
TEST_P(KurbDevice, SingleAndBlockReadersAgree) {
  for (const int protocolo : {0, 1}) {
    SCOPED_TRACE(protocolo);
    device_.set_swap(protocolo != 0);
    device_.set({{"PRST", 15000}, {"FREC", 5000}, {"VFT", 231.5}, {"PFS", 1500}, {"IFT", 4.75}});
    float v = 0;
    ASSERT_EQ(Vexa_KURB_LeerPRST(com_, kUnidad, v, vel_, tel_, protocolo, host_, tport_), 0);
    EXPECT_EQ(v, 15.0F);
    ASSERT_EQ(Vexa_KURB_LeerFREC(com_, kUnidad, v, vel_, tel_, protocolo, host_, tport_), 0);
    EXPECT_EQ(v, 50.0F);
    ASSERT_EQ(Vexa_KURB_LeerPFS(com_, kUnidad, v, vel_, tel_, protocolo, host_, tport_), 0);
    EXPECT_EQ(v, 1.5F);
    std::array<float, 8> p {};
    ASSERT_EQ(Vexa_KURB_Leer_POT_COS_VF_F(com_, kUnidad, p, vel_, tel_, protocolo, host_, tport_), 0);
    EXPECT_EQ(p[0], 15.0F);
    EXPECT_EQ(p[6], 231.5F);
    EXPECT_EQ(p[7], 50.0F);
    std::array<float, 12> f {};
    ASSERT_EQ(Vexa_KURB_Leer_PF_QF_SF_IF(com_, kUnidad, f, vel_, tel_, protocolo, host_, tport_), 0);
    EXPECT_EQ(f[1], 1.5F);
    EXPECT_EQ(f[11], 4.75F);
  }

  device_.set_text("SERIAL", "ABCDEFGHIJ");
  device_.set_text("TYPE", "XY");
  device_.set({{"INPUTS", 0x89}});
  std::string texto;
  ASSERT_EQ(Vexa_KURB_LeerNumeroSerie(com_, kUnidad, texto, vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(texto, "EFGHIJ");
  ASSERT_EQ(Vexa_LeerNumeroSerie(com_, kUnidad, texto, vel_, tel_, 0, host_, tport_), 0);
  EXPECT_EQ(texto, "EFGHIJ");
  ASSERT_EQ(Vexa_KURB_LeerTipoAparato(com_, kUnidad, texto, vel_, tel_, 0, host_, tport_), 0);
  EXPECT_EQ(texto, "XY");
  ASSERT_EQ(Vexa_LeerTipoAparato(com_, kUnidad, texto, vel_, tel_, 0, host_, tport_), 0);
  EXPECT_EQ(texto, "XY");
  int e[5] = {7, 7, 7, 7, 7};
  ASSERT_EQ(Vexa_KURB_LeerEntradasDigitales(com_, kUnidad, e[0], e[1], e[2], e[3], e[4], vel_, tel_, host_, tport_), 0);
  EXPECT_EQ(std::vector<int>(e, e + 5), (std::vector<int> {1, 0, 0, 1, 1}));
}

// A short answer or an exception: -1, the output untouched.
TEST_P(KurbDevice, AShortAnswerOrAnExceptionLeavesTheOutput) {
  plat::sys::set_io_time_scale(0.05);
  for (const bool corta : {true, false}) {
    SCOPED_TRACE(corta ? "short" : "exception");
    device_.reset();
    if (corta) {
      device_.short_answers(1);
    } else {
      device_.refuse(true);
    }
    float v = -1;
    EXPECT_EQ(Vexa_KURB_LeerPRST(com_, kUnidad, v, vel_, tel_, 0, host_, tport_), -1);
    EXPECT_EQ(v, -1);
    std::array<float, 12> f {};
    f.fill(-1);
    EXPECT_EQ(Vexa_KURB_Leer_PF_QF_SF_IF(com_, kUnidad, f, vel_, tel_, 0, host_, tport_), -1);
    for (const float x : f) EXPECT_EQ(x, -1);
    std::uint32_t c[4] = {7, 7, 7, 7};
    EXPECT_EQ(Vexa_KURB_LeerContImp(com_, kUnidad, c[0], c[1], c[2], c[3], vel_, tel_, host_, tport_), -1);
    EXPECT_EQ(c[0] + c[1] + c[2] + c[3], 28u);
  }
}

ORB41_ON_EACH_LINE(KurbDevice);

}  // namespace
