// Meters that answer every request late by the same delay, on each of
// ORB41QX's lines, against the simulated ORB41QX: reads of registers with
// distinct values never succeed with another register's value, and succeed
// with their own when the answers come within the line's time-out. The
// transport runs on the real clock: the peer's delays are real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "orb41qx/orb41qx_funciones.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "tests/orb41qx/medidor_en_linea.h"

namespace {

using orbtest::qx::Linea;
using orbtest::qx::nombre_linea;

// A test name with a length of time in it: "Serie_2_5s".
std::string con_segundos(Linea linea, double segundos, int decimales, const char* cola) {
  char n[64];
  std::snprintf(n, sizeof n, "%s_%d_%0*ds%s", nombre_linea(linea).c_str(), static_cast<int>(segundos), decimales,
                static_cast<int>(std::lround((segundos - std::floor(segundos)) * std::pow(10, decimales))), cola);
  return n;
}

// Registers of the same size with distinct values: any answer fits any of
// these reads, only its value tells whose it is.
struct Registro {
  const char* nombre;
  Vexa_ORB41QX_Lector_Valor leer;
  float valor;
};
// As many as a row makes reads, so that no two reads of a row share a value.
const std::vector<Registro> kRegistros = {
    {"V1", Vexa_ORB41QX_Leer_V1, 101.5F},   {"V2", Vexa_ORB41QX_Leer_V2, 102.5F},
    {"V3", Vexa_ORB41QX_Leer_V3, 103.5F},   {"V12", Vexa_ORB41QX_Leer_V12, 104.5F},
    {"V23", Vexa_ORB41QX_Leer_V23, 105.5F}, {"V31", Vexa_ORB41QX_Leer_V31, 106.5F},
    {"IL1", Vexa_ORB41QX_Leer_IL1, 107.5F}, {"IL2", Vexa_ORB41QX_Leer_IL2, 108.5F}};

// The simulated meter on the line a row names (its `linea`), the registers
// set.
template <class Fila>
class EnLinea : public orbtest::qx::MedidorEnLinea, public ::testing::WithParamInterface<Fila> {
 protected:
  static constexpr int kCom = 7;

  void SetUp() override {
    VexaProgram::SetUp();
    abrir(this->GetParam().linea, kCom);
    std::vector<std::pair<std::string, double>> valores;
    valores.reserve(std::size(kRegistros));
    for (const Registro& r : kRegistros) valores.emplace_back(r.nombre, r.valor);
    medidor_.set(valores);
  }

  // Read i of a row: P its own value, W another register's, F failed.
  char leer(int i) {
    const Registro& r = kRegistros[static_cast<std::size_t>(i) % kRegistros.size()];
    float v = 0.0F;
    if (r.leer(puerto_, 1, &v, "", puerto_tcp_, ip_) != 1) return 'F';
    return v == r.valor ? 'P' : 'W';
  }
};

struct Caso {
  Linea linea;
  double retraso;  // seconds
  int lecturas;
  int propias_al_final;  // the last reads that must be the meter's own
};

void PrintTo(const Caso& c, std::ostream* os) { *os << nombre_linea(c.linea) << " " << c.retraso << " s"; }

using Tardias = EnLinea<Caso>;

TEST_P(Tardias, NingunaLecturaTomaElValorDeOtra) {
  const Caso& c = GetParam();
  medidor_.set_answer_delay(c.retraso);
  std::string resultados;
  for (int i = 0; i < c.lecturas; ++i) resultados += leer(i);
  const auto cuenta = [&](char x) { return std::count(resultados.begin(), resultados.end(), x); };
  std::printf("late %s %.1f s: own %td, wrong %td, failed %td (%s)\n", nombre_linea(c.linea).c_str(), c.retraso,
              cuenta('P'), cuenta('W'), cuenta('F'), resultados.c_str());
  EXPECT_EQ(cuenta('W'), 0) << resultados;
  EXPECT_EQ(resultados.substr(resultados.size() - static_cast<std::size_t>(c.propias_al_final)),
            std::string(static_cast<std::size_t>(c.propias_al_final), 'P'))
      << resultados;
}

std::vector<Caso> casos() {
  std::vector<Caso> v;
  // The serial line waits 2 s and sends once: 1.2 s is in time, the others
  // are late and fail, without ever taking another read's answer.
  v.push_back({Linea::kSerie, 1.2, 3, 3});
  for (const double d : {2.1, 2.5, 3.0, 4.5}) v.push_back({Linea::kSerie, d, 4, 0});
  v.push_back({Linea::kSerie, 10.0, 6, 0});
  // RTU frames over TCP wait 10 s: late only beyond it.
  for (const double d : {1.2, 2.1, 2.5, 3.0, 4.5}) v.push_back({Linea::kRtuTcp, d, 3, 3});
  v.push_back({Linea::kRtuTcp, 12.0, 3, 0});
  // Modbus TCP waits 10 s and tells the answers apart by their transaction.
  for (const double d : {1.2, 2.1, 2.5, 3.0, 4.5}) v.push_back({Linea::kModbusTcp, d, 3, 3});
  v.push_back({Linea::kModbusTcp, 10.0, 2, 0});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Lineas, Tardias, ::testing::ValuesIn(casos()),
                         [](const auto& caso) { return con_segundos(caso.param.linea, caso.param.retraso, 1, ""); });

// A silent meter costs, whatever came before, per read the line's time-out
// and the light's pauses (the figure in the name), in line time: the
// time-outs on an I/O time scale at which half again a read's cost is over
// a second of real time, which no loaded machine's scheduling uses up, and
// the pauses on the manual clock.
struct Mudez {
  Linea linea;
  double por_lectura;  // seconds of line time
  int lecturas;
  double escala;  // the I/O time scale
};

void PrintTo(const Mudez& m, std::ostream* os) { *os << nombre_linea(m.linea); }

using Mudo = EnLinea<Mudez>;

TEST_P(Mudo, CuestaLoDeSiempre) {
  const Mudez& m = GetParam();
  medidor_.set_silent(true);
  plat::sys::set_io_time_scale(m.escala);
  plat::sys::clock_set_manual(true);
  const double pausas = plat::sys::clock_now();
  const auto antes = std::chrono::steady_clock::now();
  for (int i = 0; i < m.lecturas; ++i) EXPECT_EQ(leer(i), 'F') << i;
  const std::chrono::duration<double> real = std::chrono::steady_clock::now() - antes;
  const double linea = real.count() / m.escala + (plat::sys::clock_now() - pausas);
  std::printf("silent %s: %.2f s of line time per read\n", nombre_linea(m.linea).c_str(), linea / m.lecturas);
  EXPECT_LT(linea, 1.5 * m.lecturas * m.por_lectura);
}

INSTANTIATE_TEST_SUITE_P(Lineas, Mudo,
                         ::testing::Values(Mudez {Linea::kSerie, 2.3, 3, 2}, Mudez {Linea::kRtuTcp, 10.15, 2, 0.5}),
                         [](const auto& caso) {
                           return con_segundos(caso.param.linea, caso.param.por_lectura, 2, "PorLectura");
                         });

}  // namespace
