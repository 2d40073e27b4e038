// ORB41QX's Modbus transport: builders, check codes, and one request on
// each line against scripted and simulated meters.
#include "orb41qx/transporte.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "orb41qx/elt8.h"
#include "orb41qx/elt8_modulos.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx_funciones.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/tray.h"
#include "tests/orb41qx/medidor_en_linea.h"
#include "tests/orb41qx/respondedor.h"
#include "tests/support/pty_pair.h"
#include "tests/support/vexa_program.h"
#include "vexa/mensajes.h"

namespace {

using orbtest::Bytes;
using orbtest::con_crc;
using orbtest::Respondedor;
using orbtest::Segmento;
namespace sys = plat::sys;

constexpr int kCom = 3;

Bytes mbap(int transaccion, const Bytes& pdu) {
  Bytes b {static_cast<std::uint8_t>(transaccion >> 8), static_cast<std::uint8_t>(transaccion & 0xFF), 0, 0, 0,
           static_cast<std::uint8_t>(pdu.size())};
  b.insert(b.end(), pdu.begin(), pdu.end());
  return b;
}

// The transaction id of an MBAP request.
int transaccion_de(const Bytes& peticion) { return peticion[0] << 8 | peticion[1]; }

// A good register answer to a read request (RTU or MBAP without header).
Bytes lectura_buena(const Bytes& pdu) {
  const int n = pdu[5];
  Bytes b {pdu[0], pdu[1], static_cast<std::uint8_t>(2 * n)};
  for (int i = 0; i < 2 * n; ++i) b.push_back(static_cast<std::uint8_t>(0x10 + i));
  return b;
}

// The program's tray light, and the manual clock: the transport's pauses
// and TCP rounds take no real time beyond a short slice each.
class Transporte : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    sys::clock_set_manual(true);
    sys::clock_set_real_slice(0.002);
    plat::tray::set_image_observer([this](int icono, const std::string& imagen) {
      if (icono == icono_comunicaciones_barra_tareas) luces_.push_back(imagen);
    });
  }
  void TearDown() override {
    plat::tray::set_image_observer(nullptr);
    Vexa_Cerrar_Puerto(kPuertoTCP);
    Vexa_Cerrar_Puerto(kCom);
    sys::clock_set_manual(false);
    VexaProgram::TearDown();
  }

  void conectar(int puerto_tcp) {
    puerto_tcp_ = puerto_tcp;
    ASSERT_EQ(Vexa_Abrir_Puerto(kPuertoTCP, 0, 0, 0, 0, puerto_tcp, "127.0.0.1"), 0);
  }

  // Sends `pdu` on the open line; the answer lands in respuesta_.
  int enviar(int puerto, Bytes pdu, int longitud_respuesta = 0, const std::string& ip = "127.0.0.1") {
    std::array<unsigned char, 300> peticion {};
    std::copy(pdu.begin(), pdu.end(), peticion.begin());
    respuesta_.fill(0);
    luces_.clear();
    return Vexa_Transmitir_Modbus(puerto, peticion, static_cast<int>(pdu.size()), respuesta_, longitud_respuesta, 1, "",
                                  puerto_tcp_, ip);
  }

  Bytes respuesta(std::size_t n) const { return Bytes(respuesta_.begin(), respuesta_.begin() + static_cast<long>(n)); }

  int puerto_tcp_ = 0;
  std::array<unsigned char, 300> respuesta_ {};
  std::vector<std::string> luces_;
};

const Bytes kLeer2 {0x01, 0x04, 0x00, 0x00, 0x00, 0x02};

// --- Check codes and builders -------------------------------------------------

TEST(CodigosDeControl, Crc16YJamcrc) {
  std::array<unsigned char, 8> trama {0x01, 0x04, 0x00, 0x00, 0x00, 0x02};
  Vexa_CalculoCRC_2(trama, 6);
  EXPECT_EQ(trama[6], 0x71);
  EXPECT_EQ(trama[7], 0xCB);

  std::array<unsigned char, 13> texto {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Vexa_CalculoCRC32(texto, 9), 0x340BC6D9U);
  EXPECT_EQ((Bytes {texto[9], texto[10], texto[11], texto[12]}), (Bytes {0xD9, 0xC6, 0x0B, 0x34}));
  // The common CRC-32 of the same text (Python's zlib.crc32) is 0xCBF43926.
  EXPECT_EQ(Vexa_CalculoCRC32(texto, 9), ~0xCBF43926U);
}

TEST(CodigosDeControl, UnaTramaSinSitioNoSeEscribe) {
  std::array<unsigned char, 7> trama {0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0xEE};
  Vexa_CalculoCRC_2(trama, 6);
  EXPECT_EQ(trama[6], 0xEE);
}

TEST(Constructores, Tabla) {
  struct Caso {
    const char* nombre;
    std::function<int(std::span<unsigned char>)> construir;
    Bytes esperado;
  };
  const std::array<unsigned char, 4> datos {0xA1, 0xA2, 0xA3, 0xA4};
  const std::vector<Caso> casos = {
      {"lectura", [](auto t) { return Vexa_Comando_Lectura(7, 3, 0x1234, 66, t); }, {7, 3, 0x12, 0x34, 0, 66}},
      {"0x1", [](auto t) { return Vexa_Comando_0x1(7, 0x0102, 0x0304, t); }, {7, 1, 1, 2, 3, 4}},
      {"0x5", [](auto t) { return Vexa_Comando_0x5(7, 0x0010, 0xFF00, t); }, {7, 5, 0, 0x10, 0xFF, 0}},
      {"16",
       [&](auto t) {
         int n = 4;
         return Vexa_Comando_16(7, 221, 2, datos, t, n);
       },
       {7, 16, 0, 221, 0, 2, 4, 0xA1, 0xA2, 0xA3, 0xA4}},
      {"0x14", [](auto t) { return Vexa_Comando_0x14(7, 4, 0x0102, 10, t); }, {7, 20, 7, 6, 0, 4, 1, 2, 0, 10}},
      {"21",
       [&](auto t) { return Vexa_Comando_21(7, 4, 9, 2, datos, t); },
       {7, 21, 11, 6, 0, 4, 0, 9, 0, 2, 0xA1, 0xA2, 0xA3, 0xA4}},
      {"0x0E",
       [](auto t) { return Vexa_Comando_0x0E(7, 1234, 2, t); },
       {7, 14, kGuarda0x0E[0], kGuarda0x0E[1], 0x04, 0xD2, 2, 0xFF}},
      {"0x0E_PXR",
       [](auto t) { return Vexa_Comando_0x0E_PXR(7, 0x0102, 0x0304, t); },
       {7, 14, kGuarda0x0E_PXR[0], kGuarda0x0E_PXR[1], 1, 2, 3, 4}},
      {"0x0E_2", [](auto t) { return Vexa_Comando_0x0E_2(7, 9, t); }, {7, 14, kGuarda0x0E_2, 9, 0xFF, 0xFF}},
  };
  for (const auto& c : casos) {
    std::array<unsigned char, 32> trama {};
    const int n = c.construir(trama);
    EXPECT_EQ(Bytes(trama.begin(), trama.begin() + n), c.esperado) << c.nombre;
  }
}

// --- TCP -------------------------------------------------------------------------

TEST_F(Transporte, ModbusTcpNumeraLasTransaccionesYDaLaVueltaEn65536) {
  Respondedor peer([](const Bytes& p) {
    return std::vector<Segmento> {{mbap(transaccion_de(p), lectura_buena(Bytes(p.begin() + 6, p.end())))}};
  });
  // Port code 100 asks for the header on a port other than 502.
  conectar(peer.port());
  ASSERT_EQ(enviar(kPuertoModbusTCP, kLeer2), 1);
  EXPECT_EQ(respuesta(7), (Bytes {1, 4, 4, 0x10, 0x11, 0x12, 0x13}));
  ASSERT_EQ(enviar(kPuertoModbusTCP, kLeer2), 1);
  Contador_TCP = 65535;
  ASSERT_EQ(enviar(kPuertoModbusTCP, kLeer2), 1);
  ASSERT_EQ(enviar(kPuertoModbusTCP, kLeer2), 1);
  const auto p = peer.peticiones();
  ASSERT_EQ(p.size(), 4U);
  EXPECT_EQ(p[0], (Bytes {0, 1, 0, 0, 0, 6, 1, 4, 0, 0, 0, 2}));
  EXPECT_EQ(transaccion_de(p[1]), 2);
  EXPECT_EQ(transaccion_de(p[2]), 0xFFFF);
  EXPECT_EQ(transaccion_de(p[3]), 0);
  EXPECT_EQ(Contador_TCP, 65537);
}

TEST_F(Transporte, RtuSobreTcpLlevaElCrc) {
  Respondedor peer([](const Bytes& p) { return std::vector<Segmento> {{con_crc(lectura_buena(p))}}; });
  conectar(peer.port());
  ASSERT_EQ(enviar(kPuertoTCP, kLeer2), 1);
  EXPECT_EQ(peer.peticiones().at(0), (Bytes {1, 4, 0, 0, 0, 2, 0x71, 0xCB}));
  EXPECT_EQ(luces_, (std::vector<std::string> {kLuzReposo, kLuzEnvio, kLuzRespuesta, kLuzReposo}));
}

// Answers on TCP, each framing: split, late, of another transaction, cut,
// closed, silent.
struct CasoTcp {
  const char* nombre;
  bool mbap;
  std::function<std::vector<Segmento>(const Bytes& pdu, int transaccion)> guion;
  int resultado;
};

Bytes marco(bool con_mbap, int transaccion, const Bytes& pdu) {
  return con_mbap ? mbap(transaccion, pdu) : con_crc(pdu);
}

// Names the case in test output instead of its bytes.
void PrintTo(const CasoTcp& c, std::ostream* os) { *os << c.nombre; }

class RespuestasTcp : public Transporte, public ::testing::WithParamInterface<CasoTcp> {};

TEST_P(RespuestasTcp, Resultado) {
  const CasoTcp& c = GetParam();
  Respondedor peer([&](const Bytes& p) {
    const Bytes pdu = c.mbap ? Bytes(p.begin() + 6, p.end()) : Bytes(p.begin(), p.end() - 2);
    return c.guion(pdu, c.mbap ? transaccion_de(p) : 0);
  });
  conectar(peer.port());
  // The wait's rounds are waits on the connection: a tenth of 10 s here,
  // still far beyond the peers' pauses.
  sys::set_io_time_scale(0.1);
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_EQ(enviar(c.mbap ? kPuertoModbusTCP : kPuertoTCP, kLeer2), c.resultado) << c.nombre;
  if (c.resultado == 1) {
    EXPECT_EQ(respuesta(7), (Bytes {1, 4, 4, 0x10, 0x11, 0x12, 0x13})) << c.nombre;
  } else {
    EXPECT_EQ(luces_.back(), kLuzReposo);
    EXPECT_EQ(luces_[luces_.size() - 2], kLuzFallo);
  }
  // Silence lasts the whole wait, all of its rounds.
  if (c.resultado == -4) {
    const std::chrono::duration<double> espera = std::chrono::steady_clock::now() - antes;
    EXPECT_GE(espera.count(), kRondasTCP * 0.01 * 0.1) << c.nombre;
  }
}

std::vector<Segmento> partida(bool m, const Bytes& pdu, int t) {
  const Bytes b = marco(m, t, lectura_buena(pdu));
  return {{Bytes(b.begin(), b.begin() + 4)}, {Bytes(b.begin() + 4, b.end()), 0.1}};
}

const std::vector<CasoTcp> kCasosTcp = {

    CasoTcp {"rtu en dos segmentos", false, [](auto& pdu, int t) { return partida(false, pdu, t); }, 1},
    CasoTcp {"mbap en dos segmentos", true, [](auto& pdu, int t) { return partida(true, pdu, t); }, 1},
    CasoTcp {"mbap de otra transaccion antes", true,
             [](auto& pdu, int t) {
               Bytes b = mbap(t + 7, {1, 4, 4, 9, 9, 9, 9});
               const Bytes buena = mbap(t, lectura_buena(pdu));
               b.insert(b.end(), buena.begin(), buena.end());
               return std::vector<Segmento> {{b}};
             },
             1},
    CasoTcp {"mbap de otra transaccion sola", true,
             [](auto&, int t) {
               return std::vector<Segmento> {{mbap(t + 1, {1, 4, 4, 9, 9, 9, 9})}};
             },
             -4},
    CasoTcp {"mbap cortada en la cabecera", true,
             [](auto&, int t) {
               const Bytes b = mbap(t, {1, 4});
               return std::vector<Segmento> {{Bytes(b.begin(), b.begin() + 4)}};
             },
             -1},
    CasoTcp {"mbap que anuncia de mas", true,
             [](auto&, int t) {
               Bytes b = mbap(t, {1, 4, 4, 1, 2, 3, 4});
               b[4] = 1;  // 256 + 7 bytes announced
               return std::vector<Segmento> {{b}};
             },
             -1},
    // The header's length is the answer: its byte count must fit it exactly.
    CasoTcp {"mbap corta en un byte", true,
             [](auto&, int t) {
               return std::vector<Segmento> {{mbap(t, {1, 4, 4, 0x10, 0x11, 0x12})}};
             },
             -1},
    CasoTcp {"mbap sin datos", true,
             [](auto&, int t) {
               return std::vector<Segmento> {{mbap(t, {1, 4})}};
             },
             -1},
    CasoTcp {"mbap cuenta mayor que la longitud", true,
             [](auto&, int t) {
               return std::vector<Segmento> {{mbap(t, {1, 4, 0x20, 0x10, 0x11, 0x12, 0x13})}};
             },
             -1},
    CasoTcp {"mbap con un byte que no llega", true,
             [](auto& pdu, int t) {
               const Bytes b = mbap(t, lectura_buena(pdu));
               return std::vector<Segmento> {{Bytes(b.begin(), b.end() - 1)}};
             },
             -1},
    CasoTcp {"mbap de otra cuenta", true,
             [](auto&, int t) {
               return std::vector<Segmento> {{mbap(t, {1, 4, 2, 0x10, 0x11})}};
             },
             -1},
    CasoTcp {"mbap excepcion", true,
             [](auto&, int t) {
               return std::vector<Segmento> {{mbap(t, {1, 0x84, 2})}};
             },
             -3},
    CasoTcp {"mbap otra funcion", true,
             [](auto&, int t) {
               return std::vector<Segmento> {{mbap(t, {1, 3, 2, 0, 0})}};
             },
             -1},
    CasoTcp {"rtu crc malo", false,
             [](auto& pdu, int) {
               Bytes b = con_crc(lectura_buena(pdu));
               b.back() ^= 0xFF;
               return std::vector<Segmento> {{b}};
             },
             -2},
    CasoTcp {"rtu cortada", false,
             [](auto& pdu, int) {
               const Bytes b = con_crc(lectura_buena(pdu));
               return std::vector<Segmento> {{Bytes(b.begin(), b.end() - 3)}};
             },
             -2},
    CasoTcp {"rtu excepcion", false,
             [](auto&, int) {
               return std::vector<Segmento> {{con_crc({1, 0x84, 2})}};
             },
             -3},
    CasoTcp {"servidor cierra", false,
             [](auto&, int) {
               return std::vector<Segmento> {{{}, 0.05, true}};
             },
             -5},
    CasoTcp {"silencio", true, [](auto&, int) { return std::vector<Segmento> {}; }, -4}};

INSTANTIATE_TEST_SUITE_P(Casos, RespuestasTcp, ::testing::ValuesIn(kCasosTcp), [](const auto& caso) {
  std::string n = caso.param.nombre;
  for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) != 0 ? ch : '_';
  return n;
});

TEST_F(Transporte, UnaRespuestaTardiaNoPasaPorLaDeLaPeticionSiguiente) {
  int llamada = 0;
  Respondedor peer([&](const Bytes& p) {
    // The first answer comes after the wait has run out.
    ++llamada;
    const Bytes pdu(p.begin(), p.end() - 2);
    if (llamada == 1) return std::vector<Segmento> {};
    return std::vector<Segmento> {{con_crc(lectura_buena(pdu))}};
  });
  conectar(peer.port());
  sys::set_io_time_scale(0.1);
  ASSERT_EQ(enviar(kPuertoTCP, kLeer2), -4);
  peer.enviar(con_crc({1, 4, 4, 9, 9, 9, 9}));  // the first request's late answer
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(enviar(kPuertoTCP, kLeer2), 1);
  EXPECT_EQ(respuesta(7), (Bytes {1, 4, 4, 0x10, 0x11, 0x12, 0x13}));
}

TEST_F(Transporte, SinHostNoSeEscribeNada) {
  Respondedor peer([](const Bytes&) { return std::vector<Segmento> {}; });
  conectar(peer.port());
  EXPECT_EQ(enviar(kPuertoTCP, kLeer2, 0, ""), -3);
  EXPECT_TRUE(peer.peticiones().empty());
}

TEST_F(Transporte, RespuestaQueNoCabeSeRechazaSinEnviar) {
  Respondedor peer([](const Bytes&) { return std::vector<Segmento> {}; });
  conectar(peer.port());
  std::array<unsigned char, 8> peticion {1, 4, 0, 0, 0, 10};
  std::array<unsigned char, 16> pequena {};
  EXPECT_EQ(Vexa_Transmitir_Modbus(kPuertoTCP, peticion, 6, pequena, 0, 1, "", peer.port(), "127.0.0.1"), -1);
  // A request longer than an RTU frame may be, on either framing.
  std::array<unsigned char, 300> larga {1, 16, 0, 0, 0, 0x7F, 0xFE};
  std::array<unsigned char, 300> respuesta {};
  EXPECT_EQ(Vexa_Transmitir_Modbus(kPuertoModbusTCP, larga, 260, respuesta, 8, 1, "", peer.port(), "127.0.0.1"), -1);
  EXPECT_EQ(Vexa_Transmitir_Modbus(kPuertoTCP, larga, 260, respuesta, 8, 1, "", peer.port(), "127.0.0.1"), -1);
  EXPECT_TRUE(peer.peticiones().empty());
}

// A late answer and the right one of the same size in one read: the late
// one is dropped whole and the right one taken at once, up to the largest
// reads (2 x 209 bytes at 100 registers).
TEST_F(Transporte, MbapTardiaYBuenaEnUnaLectura) {
  // Line time runs ten times slower than real time: the 10 s that a lost
  // answer waits would take 100 s, and no loaded machine makes the answer
  // taken at once cost half of that.
  constexpr double kEscala = 10;
  sys::set_io_time_scale(kEscala);
  for (const int registros : {2, 100}) {
    Respondedor peer([](const Bytes& p) {
      const Bytes pdu(p.begin() + 6, p.end());
      Bytes tardia = lectura_buena(pdu);
      std::fill(tardia.begin() + 3, tardia.end(), 0x99);
      Bytes b = mbap(transaccion_de(p) - 1, tardia);
      const Bytes buena = mbap(transaccion_de(p), lectura_buena(pdu));
      b.insert(b.end(), buena.begin(), buena.end());
      return std::vector<Segmento> {{b}};
    });
    conectar(peer.port());
    const auto antes = std::chrono::steady_clock::now();
    const Bytes pdu {1, 3, 0, 0, 0, static_cast<std::uint8_t>(registros)};
    ASSERT_EQ(enviar(kPuertoModbusTCP, pdu), 1) << registros;
    const std::chrono::duration<double> espera = std::chrono::steady_clock::now() - antes;
    EXPECT_EQ(respuesta(3 + 2 * static_cast<std::size_t>(registros)), lectura_buena(pdu)) << registros;
    // In line time, far below the 10 s that a lost answer waits.
    EXPECT_LT(espera.count() / kEscala, 5.0) << registros;
    Vexa_Cerrar_Puerto(kPuertoTCP);
  }
}

// --- Readers over Modbus TCP ------------------------------------------------------

// Each reader gets a good answer, then the same answer short by its last
// data byte (the header's length saying so), then one without data: only
// the first succeeds, and a failed read leaves the caller's array as it was.
TEST_F(Transporte, LosLectoresNoDecodificanBytesQueNoLlegaron) {
  enum Modo { kBuena, kCortaEnUnByte, kSinDatos };
  std::atomic<int> modo {kBuena};
  Respondedor peer([&](const Bytes& p) {
    const Bytes pdu(p.begin() + 6, p.end());
    Bytes b = lectura_buena(pdu);
    if (pdu[1] == 20) {
      // A file record: data length, sub-response length, reference type.
      const int n = 2 * pdu[9];
      b = {pdu[0], 20, static_cast<std::uint8_t>(n + 2), static_cast<std::uint8_t>(n + 1), 6};
      for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(0x10 + i));
    }
    if (modo == kCortaEnUnByte) b.pop_back();
    if (modo == kSinDatos) b.resize(2);
    return std::vector<Segmento> {{mbap(transaccion_de(p), b)}};
  });
  conectar(peer.port());
  struct Lector {
    const char* nombre;
    std::function<int(std::uint32_t& primero)> leer;  // the first value of its array
    std::uint32_t bueno;
    std::uint32_t intacto;
  };
  const std::string ip = "127.0.0.1";
  const int tcp = peer.port();
  const std::vector<Lector> lectores = {
      {"Vexa_ORB41QX_LeerCuentahoras",
       [&](std::uint32_t& primero) {
         std::array<std::uint32_t, 4> h {};
         h.fill(0xEEEEEEEE);
         const int rc = Vexa_ORB41QX_LeerCuentahoras(kPuertoModbusTCP, 1, h, 0, "", tcp, ip);
         primero = h[0];
         return rc;
       },
       0x10111213, 0xEEEEEEEE},
      {"Vexa_ELT8_LeerConfigMaximaDemanda",
       [&](std::uint32_t& primero) {
         std::array<std::uint16_t, 4> d {};
         d.fill(0xEEEE);
         const int rc = Vexa_ELT8_LeerConfigMaximaDemanda(kPuertoModbusTCP, 1, d, "", tcp, ip);
         primero = d[0];
         return rc;
       },
       0x1011, 0xEEEE},
      {"Vexa_ELT8_LecturaHistoricosKT1",
       [&](std::uint32_t& primero) {
         std::array<unsigned char, 20> r {};
         r.fill(0xEE);
         const int rc = Vexa_ELT8_LecturaHistoricosKT1(kPuertoModbusTCP, 1, r, 1, 2, 10, "", tcp, ip);
         primero = r[0];
         return rc;
       },
       0x10, 0xEE},
  };
  for (const Lector& l : lectores) {
    for (const int m : {kBuena, kCortaEnUnByte, kSinDatos}) {
      modo = m;
      std::uint32_t primero = 0;
      const int rc = l.leer(primero);
      EXPECT_EQ(rc, m == kBuena ? 1 : -1) << l.nombre << " mode " << m;
      EXPECT_EQ(primero, m == kBuena ? l.bueno : l.intacto) << l.nombre << " mode " << m;
    }
  }
}

// --- Answers that answer another request, on each line -----------------------

using orbtest::qx::Linea;

// One line with a scripted peer that answers each request's PDU (no CRC, no
// header) with the PDU `responder` gives, framed as the line frames it (an
// empty one: no answer).
class PorVia : public Transporte, public ::testing::WithParamInterface<Linea> {
 protected:
  void abrir(const std::function<Bytes(const Bytes& pdu)>& responder) {
    const bool m = GetParam() == Linea::kModbusTcp;
    orbtest::Guion guion = [m, responder](const Bytes& p) {
      const Bytes pdu = m ? Bytes(p.begin() + 6, p.end()) : Bytes(p.begin(), p.end() - 2);
      const Bytes respuesta = responder(pdu);
      if (respuesta.empty()) return std::vector<Segmento> {};
      return std::vector<Segmento> {{marco(m, m ? transaccion_de(p) : 0, respuesta)}};
    };
    if (GetParam() == Linea::kSerie) {
      par_.emplace();
      par_->map_com(kCom);
      peer_ = std::make_unique<Respondedor>(par_->peer_end(), guion);
      ASSERT_EQ(Vexa_Abrir_Puerto(kCom, 9600, 8, 0, 1, 0, ""), 0);
      puerto_ = kCom;
      return;
    }
    peer_ = std::make_unique<Respondedor>(guion);
    conectar(peer_->port());
    puerto_ = m ? kPuertoModbusTCP : kPuertoTCP;
    ip_ = "127.0.0.1";
  }
  int enviar(const Bytes& pdu, int longitud_respuesta = 0) {
    return Transporte::enviar(puerto_, pdu, longitud_respuesta, ip_);
  }

  std::optional<orbtest::PtyPair> par_;
  std::unique_ptr<Respondedor> peer_;
  int puerto_ = 0;
  std::string ip_;
};

// Write replies must echo the request's address and value or quantity, and
// a read's byte count must be the one asked for.
TEST_P(PorVia, RespuestasDeOtraPeticion) {
  struct Caso {
    const char* nombre;
    Bytes peticion;
    Bytes respuesta;
    int resultado;
  };
  const std::vector<Caso> casos = {
      {"6 eco", {1, 6, 0, 212, 0, 1}, {1, 6, 0, 212, 0, 1}, 1},
      {"6 otro registro", {1, 6, 0, 212, 0, 1}, {1, 6, 0, 213, 0, 1}, -1},
      {"6 otro valor", {1, 6, 0, 212, 0, 1}, {1, 6, 0, 212, 0, 0}, -1},
      {"16 eco", {1, 16, 0, 205, 0, 1, 2, 0, 3}, {1, 16, 0, 205, 0, 1}, 1},
      {"16 otro registro", {1, 16, 0, 205, 0, 1, 2, 0, 3}, {1, 16, 0x25, 0xBB, 0, 1}, -1},
      {"16 otra cantidad", {1, 16, 0, 205, 0, 1, 2, 0, 3}, {1, 16, 0, 205, 0, 2}, -1},
      {"5 eco", {1, 5, 0, 3, 0xFF, 0}, {1, 5, 0, 3, 0xFF, 0}, 1},
      {"5 otra bobina", {1, 5, 0, 3, 0xFF, 0}, {1, 5, 0, 4, 0xFF, 0}, -1},
      {"5 otro valor", {1, 5, 0, 3, 0xFF, 0}, {1, 5, 0, 3, 0, 0}, -1},
      {"15 eco", {1, 15, 0, 3, 0, 10, 2, 0xFF, 3}, {1, 15, 0, 3, 0, 10}, 1},
      {"15 otra cantidad", {1, 15, 0, 3, 0, 10, 2, 0xFF, 3}, {1, 15, 0, 3, 0, 9}, -1},
      {"4 otra cuenta", {1, 4, 0, 0, 0, 2}, {1, 4, 2, 0x10, 0x11}, -1},
  };
  std::atomic<std::size_t> actual {0};
  abrir([&](const Bytes&) { return casos[actual].respuesta; });
  for (std::size_t i = 0; i < casos.size(); ++i) {
    actual = i;
    EXPECT_EQ(enviar(casos[i].peticion, 8), casos[i].resultado) << casos[i].nombre;
  }
}

// A meter that lets one read go unanswered and answers the next at once:
// that answer could be the first one's, late. It is never taken for
// another read's: each read gets its own register back or fails.
TEST_P(PorVia, UnaLecturaSinRespuestaYLaSiguienteEnSeguida) {
  // Waits and the life of a pending send at a tenth.
  sys::set_io_time_scale(0.1);
  std::atomic<int> peticiones {0};
  abrir([&](const Bytes& pdu) {
    if (++peticiones == 1) return Bytes {};
    // Each register asked for, as its value.
    Bytes b = {pdu[0], pdu[1], static_cast<std::uint8_t>(2 * pdu[5])};
    for (int k = 0; k < pdu[5]; ++k) b.insert(b.end(), {pdu[2], static_cast<std::uint8_t>(pdu[3] + k)});
    return b;
  });
  EXPECT_NE(enviar({1, 4, 0, 10, 0, 1}), 1);
  for (const std::uint8_t registro : {std::uint8_t {20}, std::uint8_t {30}}) {
    ASSERT_EQ(enviar({1, 4, 0, registro, 0, 1}), 1) << int {registro};
    EXPECT_EQ(respuesta_[4], registro);
  }
}

INSTANTIATE_TEST_SUITE_P(Lineas, PorVia, ::testing::Values(Linea::kSerie, Linea::kRtuTcp, Linea::kModbusTcp),
                         [](const auto& linea) { return orbtest::qx::nombre_linea(linea.param); });

}  // namespace
