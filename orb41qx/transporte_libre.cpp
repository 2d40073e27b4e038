// ORB41QX's raw transmit: bytes sent as they are given, with a console
// trace of what went and came.
#include <algorithm>
#include <cstdio>

#include "orb41qx/enlace.h"
#include "orb41qx/transporte.h"
#include "orb41qx/transporte_interno.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "vexa/mensajes.h"

namespace serial = plat::serial;
namespace sys = plat::sys;
namespace tcp = plat::tcp;

namespace {

// Three attempts per raw serial send; a lost attempt (a short write, no first byte, or a short
// answer) goes on to the next, and only after the third does the call fail with 0.
constexpr int kIntentosLibre = 3;
// The raw serial answer is taken as exactly eight bytes: one read for the first byte, then one
// read for the other seven; fewer counts as a lost attempt.
constexpr int kRespuestaLibre = 8;
// In seconds: the read time-out set before each read, and the settling delay after a short answer.
constexpr double kEsperaLibre = 5.0;

// Prints the title and then each byte in hex with its prefix, e.g. the bytes 0x01 and 0x03 as "0X1
// 0X3 ".
void trazar(const char* titulo, std::span<const unsigned char> bytes) {
  std::printf("%s", titulo);
  for (const unsigned char b : bytes) std::printf("%#hhX ", b);
  std::printf("\n");
}

// One attempt on the serial line: 1 with the whole answer in, 0 lost.
int intento_libre(std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int traza) {
  if (traza == 1) trazar("\nMensaje enviado: ", datos);
  Vexa_Semaforo(kLuzEnvio);
  const int n = static_cast<int>(datos.size());
  // A short write fails the attempt at once: the light shows the failure and both counts are
  // printed, and no read is tried.
  const int escritos = serial::write(Puerto, datos.data(), n);
  if (escritos != n) {
    Vexa_QX_Fallo(0);
    std::printf("%d bytes a enviar %d bytes enviados\n", n, escritos);
    return 0;
  }
  serial::set_timeout(Puerto, kEsperaLibre);
  // The input queue is emptied after the write, so bytes left in it from earlier cannot be read as
  // this answer.
  serial::flush_input(Puerto);
  // Only the first byte is awaited at first; if none comes within 5.0 s both queues are flushed,
  // so nothing of this attempt reaches the next one.
  if (serial::read(Puerto, respuesta.data(), 1) != 1) {
    serial::flush_output(Puerto);
    serial::flush_input(Puerto);
    Vexa_QX_Fallo(0);
    return 0;
  }
  serial::set_timeout(Puerto, kEsperaLibre);
  Vexa_Semaforo(kLuzRespuesta);
  // The other seven bytes land after the first; the attempt succeeds only when all seven came in
  // this one read.
  const int resto = serial::read(Puerto, respuesta.data() + 1, kRespuestaLibre - 1);
  std::printf("%s\n", serial::last_error_text().c_str());
  if (resto == kRespuestaLibre - 1) return 1;
  // A short answer: the meter gets time to settle before the next attempt.
  sys::delay(kEsperaLibre);
  return 0;
}

}  // namespace

// Needs room for eight bytes in `respuesta`, else -1 before the line is touched; returns 8 on
// success, or 0 through Vexa_QX_Fallo after three lost attempts.
int Vexa_QX_Libre_Serie(std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int traza) {
  if (respuesta.size() < static_cast<std::size_t>(kRespuestaLibre)) return -1;
  serial::flush_output(Puerto);
  serial::flush_input(Puerto);
  serial::set_timeout(Puerto, kEsperaLibre);
  for (int intento = 0; intento < kIntentosLibre; ++intento) {
    if (intento_libre(datos, respuesta, traza) != 1) continue;
    if (traza == 1) {
      std::printf("\nMensaje Recibido: ");
      for (int i = 0; i < kRespuestaLibre; ++i) {
        std::printf("%#x ", static_cast<unsigned>(static_cast<signed char>(respuesta[static_cast<std::size_t>(i)])));
      }
      std::printf("\nTotal Recibidos: %d", kRespuestaLibre);
    }
    // On success the light goes to rest and then takes the usual pause after an exchange.
    Vexa_Semaforo(kLuzReposo);
    Vexa_QX_Pausa();
    std::fflush(stdout);
    return kRespuestaLibre;
  }
  std::fflush(stdout);
  return Vexa_QX_Fallo(0);
}

int Vexa_QX_Libre_TCP(std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int traza,
                      const std::string& ip) {
  // An empty address fails with -3 before the light changes or anything is sent.
  if (ip.empty()) return -3;
  Vexa_Semaforo(kLuzEnvio);
  if (traza == 1) trazar("Mensaje enviado: ", datos);
  // What came before the send is dropped, so the first bytes after the write are taken as the
  // answer.
  Vexa_QX_Preparar_Recepcion(false);
  const int n = static_cast<int>(datos.size());
  // A server already known to be closed counts as a failed write (-1) and nothing is written.
  const int escritos = Vexa_QX_Recepcion_TCP().servidor_cerrado ? -1 : tcp::write(TCP_handle, datos.data(), n, 0);
  std::printf("Bytes Escritos: %d Bytes a escribir: %d\n", escritos, escritos < 0 ? n : n - escritos);
  std::fflush(stdout);
  if (escritos != n) return Vexa_QX_Fallo(-1);
  Vexa_Semaforo(kLuzRespuesta);
  // A raw answer has no length to go by: complete as soon as any byte is in the buffer, i.e.
  // whatever the first read that brings bytes took.
  const int estado = Vexa_QX_Esperar_TCP(kRondasTCPLibre, [] { return TCP_Bytes_Rx > 0 ? 1 : 0; });
  if (estado != 1) return Vexa_QX_Fallo(estado);
  // Bytes beyond the room in `respuesta` are not copied; success returns 1, not the count.
  const int total = std::min(TCP_Bytes_Rx, static_cast<int>(respuesta.size()));
  std::copy_n(TCP_Buffer_Rx, total, respuesta.begin());
  if (traza == 1) trazar("Mensaje Recibido: ", respuesta.first(static_cast<std::size_t>(total)));
  std::fflush(stdout);
  return Vexa_QX_Exito();
}
