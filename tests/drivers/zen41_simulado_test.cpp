// The ZEN41 driver against the simulated ZEN41 (tools/zen41_meter.py) on a
// pseudo-terminal and over TCP: settings written and read back (the
// read-modify-writes keep the bytes they do not own), the relays through
// their coils, and the commands acting on what the readers give after.
#include "drivers/zen41.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/device_on_each_line.h"

namespace {

using Regs = std::vector<std::uint16_t>;

constexpr unsigned char kUnidad = 1;  // the meter's identity at start

class Zen41Device : public orbtest::DeviceOnEachLine<orbtest::SimulatedZen41> {
 protected:
  // The values written by the last request served.
  Regs last_written() {
    const auto served = device_.requests();
    return served.empty() ? Regs {} : served.back().values;
  }
};

// The speed and the identity: the three registers read, one byte replaced,
// all three written back; the new identity moves the meter.
TEST_P(Zen41Device, SpeedAndIdentityReadModifyWrite) {
  device_.raw(1000, {0x0005, 0x0300, 0x0000});  // identity 5, speed code 3
  int base = -1;
  ASSERT_EQ(Vexa_ZEN41_EscribirVelocidad(com_, 5, 4, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(last_written(), (Regs {0x0005, 0x0400, 0x0000}));
  EXPECT_EQ(base, 0);
  int codigo = 0;
  ASSERT_EQ(Vexa_ZEN41_LeerVelocidad(com_, 5, codigo, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(codigo, 4);

  ASSERT_EQ(Vexa_ZEN41_EscribirIdentidad(com_, 5, 9, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(last_written(), (Regs {0x0009, 0x0400, 0x0000}));
  unsigned char id = 0;
  ASSERT_EQ(Vexa_ZEN41_LeerIdentidad(com_, 9, id, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(id, 9);
  ASSERT_EQ(Vexa_ZEN41_LeerVelocidad(com_, 9, codigo, vel_, tel_, base, 0, host_, tport_), 0);
  EXPECT_EQ(codigo, 4);
}

// Transformer, alarm and demand settings written and read back: values cut
// toward zero to their fields, the transformer's last four bytes kept.
TEST_P(Zen41Device, SettingsWrittenAndReadBack) {
  device_.raw(1104, {0x0102, 0x0304});
  ASSERT_EQ(Vexa_ZEN41_EscribirTenCorr(com_, kUnidad, 1234.9F, -1.5F, 7.9F, 99, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(last_written(), (Regs {0x0000, 0x04D2, 0xFFFF, 0x0007, 0x0102, 0x0304}));
  float a = 0;
  float b = 0;
  float c = 0;
  int d = 0;
  ASSERT_EQ(Vexa_ZEN41_LeerTenCorr(com_, kUnidad, a, b, c, d, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(a, 1234.0F);
  EXPECT_EQ(b, -1.0F);
  EXPECT_EQ(c, 7.0F);
  EXPECT_EQ(d, 1);

  for (const int alarma : {1, 2}) {
    SCOPED_TRACE(alarma);
    const float umbral = 1000.7F * static_cast<float>(alarma);
    ASSERT_EQ(Vexa_ZEN41_Escribir_Configuracion_alarma(com_, kUnidad, alarma, umbral, -5.2F, 300, 0xFE, vel_, tel_, 0,
                                                       0, host_, tport_),
              0);
    EXPECT_EQ(device_.requests().back().address, alarma == 1 ? 1150 : 1200);
    int e = 0;
    ASSERT_EQ(Vexa_ZEN41_Leer_Configuracion_alarma(com_, kUnidad, alarma, a, b, e, d, vel_, tel_, 0, 0, host_, tport_),
              0);
    EXPECT_EQ(a, static_cast<float>(static_cast<int>(umbral)));
    EXPECT_EQ(b, -5.0F);
    EXPECT_EQ(e, 300);
    EXPECT_EQ(d, -2);
  }

  ASSERT_EQ(Vexa_ZEN41_Escribir_Config_Max_demanda(com_, kUnidad, 15, 0xFFFF, vel_, tel_, 0, 0, host_, tport_), 0);
  int intervalo = 0;
  int otro = 0;
  ASSERT_EQ(Vexa_ZEN41_Leer_Config_Max_demanda(com_, kUnidad, intervalo, otro, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(intervalo, 15);
  EXPECT_EQ(otro, -1);
}

// The relays switched by hand read back through the output states; the two
// relays fitted counted from their coils.
TEST_P(Zen41Device, RelaysThroughTheirCoils) {
  const struct {
    int rele, estado;
    std::vector<int> salidas;
  } pasos[] = {
      {1, 1, {1, 0}},
      {2, 1, {1, 1}},
      {1, 2, {0, 1}},  // anything but 1 switches off
      {2, 0, {0, 0}},
  };
  for (const auto& p : pasos) {
    SCOPED_TRACE(std::to_string(p.rele) + " " + std::to_string(p.estado));
    const auto activa = p.rele == 1 ? Vexa_ZEN41_ActivaReleDigMan1 : Vexa_ZEN41_ActivaReleDigMan2;
    ASSERT_EQ(activa(com_, kUnidad, p.estado, vel_, tel_, 0, 0, host_, tport_), 0);
    EXPECT_EQ(device_.coils(0, 2), p.salidas);
    int a = 7;
    int b = 7;
    ASSERT_EQ(Vexa_ZEN41_Leer_estado_salida_digital(com_, kUnidad, a, b, vel_, tel_, 0, 0, host_, tport_), 0);
    EXPECT_EQ((std::vector<int> {a, b}), p.salidas);
  }
  for (const auto& [coils, relays] : {std::pair {std::vector<int> {1, 1}, 2}, std::pair {std::vector<int> {0, 1}, 1},
                                      std::pair {std::vector<int> {0, 0}, 0}}) {
    device_.set_coils(10004, coils);
    int base = -1;
    int numero = 7;
    ASSERT_EQ(Vexa_ZEN41_LeerNumero_Reles(com_, kUnidad, numero, vel_, tel_, base, 0, host_, tport_), 0);
    EXPECT_EQ(numero, relays);
  }
}

// The resets act on what the readers give after: maxima and minima become
// the present values, the demand value and its maximum 0.
TEST_P(Zen41Device, ResetsActOnTheReadings) {
  device_.set_pairs({{0, 2400}, {0 + 96, 2500}, {0 + 192, 2300}, {68, 4900}, {164, 6100}});
  std::array<float, 24> maximos {};
  std::array<float, 24> minimos {};
  ASSERT_EQ(Vexa_ZEN41_Leer_MAXMIN(com_, kUnidad, maximos, minimos, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(maximos[0], 250.0F);
  EXPECT_EQ(minimos[0], 230.0F);
  ASSERT_EQ(Vexa_ZEN41_Reset_Max_Min(com_, kUnidad, vel_, tel_, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ZEN41_Leer_MAXMIN(com_, kUnidad, maximos, minimos, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(maximos[0], 240.0F);
  EXPECT_EQ(minimos[0], 240.0F);

  float v = 0;
  ASSERT_EQ(Vexa_ZEN41_Leer_Valor_Variable_Max_demanda(com_, kUnidad, v, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(v, 4.9F);
  int base = -1;
  ASSERT_EQ(Vexa_ZEN41_Reset_Maxima_Demanda(com_, kUnidad, vel_, tel_, base, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ZEN41_Leer_Valor_Variable_Max_demanda(com_, kUnidad, v, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(v, 0.0F);
  ASSERT_EQ(Vexa_ZEN41_Leer_Maximo_Variable_Max_demanda(com_, kUnidad, v, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(v, 6.1F);
  ASSERT_EQ(Vexa_ZEN41_Reset_Maximo_de_Maxima_Demanda(com_, kUnidad, vel_, tel_, 0, 0, host_, tport_), 0);
  ASSERT_EQ(Vexa_ZEN41_Leer_Maximo_Variable_Max_demanda(com_, kUnidad, v, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(v, 0.0F);

  ASSERT_EQ(Vexa_ZEN41_Reset(com_, kUnidad, vel_, tel_, base, 0, host_, tport_), 0);
  const auto veces = device_.commands();
  EXPECT_EQ(veces.at(2000), 1);
  EXPECT_EQ(veces.at(2101), 1);
  EXPECT_EQ(veces.at(2102), 1);
  EXPECT_EQ(veces.at(2104), 1);
}

// Counters, serial number and type as the meter holds them at start.
TEST_P(Zen41Device, CountersSerialAndType) {
  device_.set_pairs({{60, 123456}, {68, 4900}, {62, -1}, {64, 2345}});
  std::uint32_t c[4] = {};
  ASSERT_EQ(Vexa_ZEN41_LeerContImp(com_, kUnidad, c[0], c[1], c[2], c[3], vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(std::vector<std::uint32_t>(c, c + 4), (std::vector<std::uint32_t> {123456, 4900, 0xFFFFFFFF, 2345}));
  std::string texto;
  ASSERT_EQ(Vexa_ZEN41_LeerNumeroSerie(com_, kUnidad, texto, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(texto, "  41000777");
  ASSERT_EQ(Vexa_ZEN41_LeerTipoAparato(com_, kUnidad, texto, vel_, tel_, 0, 0, host_, tport_), 0);
  EXPECT_EQ(texto, "ZEN41 ");
}

ORB41_ON_EACH_LINE(Zen41Device);

}  // namespace
