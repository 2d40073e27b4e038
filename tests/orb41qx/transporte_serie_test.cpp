// ORB41QX's transport on the serial line, against a scripted meter on a
// pseudo-terminal; and the raw transmit on both lines.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "orb41qx/enlace.h"
#include "orb41qx/transporte.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/tray.h"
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

constexpr int kCom = 6;

class TransporteSerie : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    sys::clock_set_manual(true);
    sys::clock_set_real_slice(0.002);
    par_.map_com(kCom);
    plat::tray::set_image_observer([this](int icono, const std::string& imagen) {
      if (icono == icono_comunicaciones_barra_tareas) luces_.push_back(imagen);
    });
  }
  void TearDown() override {
    plat::tray::set_image_observer(nullptr);
    Vexa_Cerrar_Puerto(kCom);
    Vexa_Cerrar_Puerto(kPuertoTCP);
    ORB41QX_Reiniciar_Enlace();
    sys::clock_set_manual(false);
    VexaProgram::TearDown();
  }

  void abrir() { ASSERT_EQ(Vexa_Abrir_Puerto(kCom, 9600, 8, 0, 1, 0, ""), 0); }

  int enviar(const Bytes& pdu, int longitud_respuesta = 0) {
    std::array<unsigned char, 300> peticion {};
    std::copy(pdu.begin(), pdu.end(), peticion.begin());
    respuesta_.fill(0);
    luces_.clear();
    return Vexa_Transmitir_Modbus(kCom, peticion, static_cast<int>(pdu.size()), respuesta_, longitud_respuesta, 1, "",
                                  0, "");
  }

  orbtest::PtyPair par_;
  std::array<unsigned char, 300> respuesta_ {};
  std::vector<std::string> luces_;
};

// Answers to each function the device layers use. Every case gets its
// answer, and the light shows it came: a silent meter, whose time-out never
// shows it, cannot pass for a failure here.
struct CasoRespuesta {
  const char* nombre;
  Bytes peticion;
  int longitud_respuesta;
  Bytes respuesta;  // without CRC
  int resultado;
};

const std::vector<CasoRespuesta> kRespuestas = {
    {"funcion 3", {1, 3, 0, 82, 0, 2}, 4, {1, 3, 4, 0, 100, 10, 30}, 1},
    {"funcion 4", {1, 4, 0, 0, 0, 1}, 2, {1, 4, 2, 0x42, 0x48}, 1},
    {"funcion 1", {1, 1, 0, 0, 0, 10}, 0, {1, 1, 2, 0xFF, 0x03}, 1},
    {"funcion 5", {1, 5, 0, 3, 0xFF, 0}, 0, {1, 5, 0, 3, 0xFF, 0}, 1},
    {"funcion 6", {1, 6, 0, 212, 1, 1}, 8, {1, 6, 0, 212, 1, 1}, 1},
    {"funcion 16", {1, 16, 0, 205, 0, 1, 2, 0, 3}, 8, {1, 16, 0, 205, 0, 1}, 1},
    // The clear command's answer: 3 + 7 bytes.
    {"funcion 14", {1, 14, 0x5A, 0xA5, 4, 0xD2, 2, 0xFF}, 10, {1, 14, 0x5A, 0xA5, 4, 0xD2, 2, 0xFF}, 1},
    // A file record of 2 registers: byte count, record length, reference, data.
    {"funcion 20", {1, 20, 7, 6, 0, 4, 0, 1, 0, 2}, 4, {1, 20, 6, 5, 6, 0xA1, 0xA2, 0xA3, 0xA4}, 1},
    {"excepcion", {1, 4, 0, 0, 0, 2}, 4, {1, 0x84, 2}, -3},
    {"otra funcion", {1, 4, 0, 0, 0, 2}, 4, {1, 3, 4, 1, 2, 3, 4}, -1},
    // A byte count beyond the answer: read to the time-out, then the CRC fails.
    {"cuenta de mas", {1, 4, 0, 0, 0, 2}, 4, {1, 4, 0xFF, 1, 2, 3, 4}, -2},
};

void PrintTo(const CasoRespuesta& c, std::ostream* os) { *os << c.nombre; }

class RespuestasSerie : public TransporteSerie, public ::testing::WithParamInterface<CasoRespuesta> {};

TEST_P(RespuestasSerie, Resultado) {
  const CasoRespuesta& c = GetParam();
  Respondedor peer(par_.peer_end(), [&](const Bytes&) { return std::vector<Segmento> {{con_crc(c.respuesta)}}; });
  abrir();
  sys::set_io_time_scale(0.2);
  EXPECT_EQ(enviar(c.peticion, c.longitud_respuesta), c.resultado);
  if (c.resultado == 1) {
    const Bytes esperado = con_crc(c.respuesta);
    EXPECT_EQ(Bytes(respuesta_.begin(), respuesta_.begin() + static_cast<long>(esperado.size())), esperado);
    EXPECT_EQ(luces_, (std::vector<std::string> {kLuzReposo, kLuzEnvio, kLuzRespuesta, kLuzReposo}));
  } else {
    EXPECT_EQ(luces_, (std::vector<std::string> {kLuzReposo, kLuzEnvio, kLuzRespuesta, kLuzFallo, kLuzReposo}));
  }
  EXPECT_EQ(peer.esperar_peticiones(1), std::vector<Bytes> {con_crc(c.peticion)});
}

INSTANTIATE_TEST_SUITE_P(Funciones, RespuestasSerie, ::testing::ValuesIn(kRespuestas), [](const auto& caso) {
  std::string n = caso.param.nombre;
  for (char& ch : n) ch = ch == ' ' ? '_' : ch;
  return n;
});

TEST_F(TransporteSerie, CrcMaloYRespuestaCortaSonMenosDos) {
  Respondedor peer(par_.peer_end(), [](const Bytes& p) {
    // A read of another function: the exception a meter without it gives.
    if (p[1] != 4) return std::vector<Segmento> {{con_crc({1, static_cast<std::uint8_t>(p[1] | 0x80), 1})}};
    Bytes b = {1, 4, static_cast<std::uint8_t>(2 * p[5])};
    for (int k = 0; k < 2 * p[5]; ++k) b.push_back(static_cast<std::uint8_t>(k + 1));
    b = con_crc(b);
    // Two registers from register 0: a bad CRC; from register 1: one byte
    // short. Any other read (the probe after a spoilt answer) is answered.
    if (p[5] == 2 && p[3] == 0) b.back() ^= 0x55;
    if (p[5] == 2 && p[3] == 1) b.pop_back();
    return std::vector<Segmento> {{b}};
  });
  abrir();
  sys::set_io_time_scale(0.2);
  EXPECT_EQ(enviar({1, 4, 0, 0, 0, 2}), -2);
  EXPECT_EQ(luces_, (std::vector<std::string> {kLuzReposo, kLuzEnvio, kLuzRespuesta, kLuzFallo, kLuzReposo}));
  EXPECT_EQ(enviar({1, 4, 0, 1, 0, 2}), -2);
}

TEST_F(TransporteSerie, LaFuncionUnoEsperaMasQueLasDemas) {
  // Answers come 0.7 s late; the time-outs are 2.0 and 5.0 s at a fifth.
  Respondedor peer(par_.peer_end(), [](const Bytes& p) {
    const Bytes b = p[1] == 1 ? Bytes {1, 1, 1, 5} : Bytes {1, 3, 2, 0, 9};
    return std::vector<Segmento> {{con_crc(b), 0.7}};
  });
  abrir();
  sys::set_io_time_scale(0.2);
  EXPECT_EQ(enviar({1, 3, 0, 0, 0, 1}, 2), -1);
  // The late answer is counted before the next request goes out.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(enviar({1, 1, 0, 0, 0, 3}), 1);
  EXPECT_EQ(respuesta_[3], 5);
}

TEST_F(TransporteSerie, CabeceraIncompletaDeLaFuncionUnoEsMenosUno) {
  Respondedor peer(par_.peer_end(), [](const Bytes&) { return std::vector<Segmento> {{{1, 1}}}; });
  abrir();
  sys::set_io_time_scale(0.1);
  EXPECT_EQ(enviar({1, 1, 0, 0, 0, 3}), -1);
}

TEST_F(TransporteSerie, UnaLineaCerradaFallaEnSeguida) {
  // Nothing opened: the write fails; the light shows it twice, as the
  // attempt and the request each fail.
  EXPECT_EQ(enviar({1, 4, 0, 0, 0, 2}), -1);
  EXPECT_EQ(luces_, (std::vector<std::string> {kLuzReposo, kLuzEnvio, kLuzFallo, kLuzReposo, kLuzFallo, kLuzReposo}));
}

TEST_F(TransporteSerie, LibreSerieTrazaYUnaRespuestaCortaGastaUnIntento) {
  int respuestas = 0;
  Respondedor peer(par_.peer_end(), [&](const Bytes&) {
    ++respuestas;
    // The first attempt gets a short answer; later ones eight bytes.
    return std::vector<Segmento> {{respuestas == 1 ? Bytes {1, 2, 3} : Bytes {1, 0x84, 3, 4, 5, 6, 7, 8}}};
  });
  abrir();
  sys::set_io_time_scale(0.1);
  Puerto = kCom;
  const std::array<unsigned char, 4> datos {0x01, 0x0A, 0x00, 0xFF};
  std::array<unsigned char, 16> respuesta {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(Vexa_Transmitir_Datos_Libre(0, datos, respuesta, 0, 1, "", 0, ""), 8);
  const std::string traza = testing::internal::GetCapturedStdout();
  EXPECT_NE(traza.find("\nMensaje enviado: 0X1 0XA 0 0XFF \n"), std::string::npos) << traza;
  EXPECT_NE(traza.find("\nMensaje Recibido: 0x1 0xffffff84 0x3 0x4 0x5 0x6 0x7 0x8 \nTotal Recibidos: 8"),
            std::string::npos)
      << traza;
  EXPECT_EQ(peer.peticiones().size(), 2U);
}

TEST_F(TransporteSerie, LibreSerieAcotaLasRespuestasCortas) {
  Respondedor peer(par_.peer_end(), [](const Bytes&) { return std::vector<Segmento> {{{1, 2, 3}}}; });
  abrir();
  sys::set_io_time_scale(0.1);
  Puerto = kCom;
  const std::array<unsigned char, 2> datos {0x01, 0x0A};
  std::array<unsigned char, 16> respuesta {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(Vexa_Transmitir_Datos_Libre(0, datos, respuesta, 0, 0, "", 0, ""), 0);
  const std::string traza = testing::internal::GetCapturedStdout();
  EXPECT_EQ(traza.find("Mensaje"), std::string::npos);
  EXPECT_EQ(peer.peticiones().size(), 3U);
  EXPECT_EQ(luces_.back(), kLuzReposo);
}

TEST_F(TransporteSerie, LibreTcpTraza) {
  Respondedor peer([](const Bytes&) { return std::vector<Segmento> {{{0xAA, 0x0B}}}; });
  ASSERT_EQ(Vexa_Abrir_Puerto(kPuertoTCP, 0, 0, 0, 0, peer.port(), "127.0.0.1"), 0);
  Puerto = kPuertoTCP;
  const std::array<unsigned char, 3> datos {0x10, 0x20, 0x30};
  std::array<unsigned char, 16> respuesta {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(Vexa_Transmitir_Datos_Libre(0, datos, respuesta, 0, 1, "", 0, "127.0.0.1"), 1);
  const std::string traza = testing::internal::GetCapturedStdout();
  EXPECT_EQ(traza,
            "Mensaje enviado: 0X10 0X20 0X30 \nBytes Escritos: 3 Bytes a escribir: 0\n"
            "Mensaje Recibido: 0XAA 0XB \n");
  EXPECT_EQ(peer.peticiones().at(0), (Bytes {0x10, 0x20, 0x30}));
  EXPECT_EQ(Vexa_Transmitir_Datos_Libre(0, datos, respuesta, 0, 0, "", 0, ""), -3);
}

}  // namespace
