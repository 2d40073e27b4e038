// ORB41QX's TCP client: what the connection brings into TCP_Buffer_Rx, RTU
// frames taken from it, and the Modbus TCP exchange, whose transaction
// number tells each answer's request.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "orb41qx/transporte.h"
#include "orb41qx/transporte_interno.h"
#include "platform/tcp.h"
#include "vexa/mensajes.h"
#include "vexa/trama.h"

namespace tcp = plat::tcp;

namespace {

constexpr int kCabeceraMBAP = 6;
constexpr int kMaxLongitudMBAP = 254;  // the unit and the longest PDU (253 bytes)
constexpr unsigned kRondaTCPms = 10;
// What one request may take from the connection: stale frames and noise
// included, the wait ends there.
constexpr int kMaxEntradaTCP = 64 * 1024;

using Reloj = std::chrono::steady_clock;

void quitar_del_buffer(int n) {
  n = std::min(n, TCP_Bytes_Rx);
  std::memmove(TCP_Buffer_Rx, TCP_Buffer_Rx + n, static_cast<std::size_t>(TCP_Bytes_Rx - n));
  TCP_Bytes_Rx -= n;
}

// Whether the connection is gone; a close that a read noticed before the
// event could tell it counts.
bool cerrada() {
  if (TCP_Rx_Status == 2 || !tcp::is_connected(TCP_handle)) Vexa_QX_Recepcion_TCP().servidor_cerrado = true;
  return Vexa_QX_Recepcion_TCP().servidor_cerrado;
}

// Modbus TCP: complete by the header's length, for this transaction only;
// a frame of another transaction is dropped whole. 0 wait on, 1 whole, -1
// a stream that cannot be framed.
int completa_mbap(int transaccion) {
  for (;;) {
    if (TCP_Bytes_Rx < kCabeceraMBAP) return 0;
    const int longitud = Vexa_Leer_BE(&TCP_Buffer_Rx[4]);
    // A length no frame has: the stream cannot be framed any further.
    if (longitud < 2 || longitud > kMaxLongitudMBAP) return -1;
    if (TCP_Bytes_Rx < kCabeceraMBAP + longitud) return 0;
    if (Vexa_Leer_BE(&TCP_Buffer_Rx[0]) == transaccion && Vexa_Leer_BE(&TCP_Buffer_Rx[2]) == 0) return 1;
    // A late answer to an earlier request.
    quitar_del_buffer(kCabeceraMBAP + longitud);
  }
}

// Frames what has come, taking more from the connection while dropped
// frames make room for it.
int enmarcar(const std::function<int()>& completa) {
  for (;;) {
    Vexa_QX_Recibir_TCP(TCP_handle);
    const int estado = TCP_Bytes_Rx > 0 ? completa() : 0;
    if (estado != 0) return estado;
    if (Vexa_QX_Recepcion_TCP().tomados > kMaxEntradaTCP) return -1;
    if (TCP_Bytes_Rx >= kTamBufferTCP || tcp::bytes_available(TCP_handle) <= 0) return 0;
  }
}

}  // namespace

Vexa_QX_Recepcion& Vexa_QX_Recepcion_TCP() {
  static Vexa_QX_Recepcion recepcion;
  return recepcion;
}

void Vexa_QX_Recibir_TCP(int handle) {
  const int libre = kTamBufferTCP - TCP_Bytes_Rx;
  if (libre <= 0 || tcp::bytes_available(handle) <= 0) return;
  const int n = tcp::read(handle, TCP_Buffer_Rx + TCP_Bytes_Rx, libre, 0);
  if (n < 0) {
    TCP_Rx_Status = n;
    return;
  }
  TCP_Bytes_Rx += n;
  Vexa_QX_Recepcion_TCP().tomados += n;
  TCP_Rx_Status = 1;
}

void Vexa_QX_Preparar_Recepcion(bool conservar) {
  tcp::process_events();
  Vexa_QX_Recepcion_TCP().tomados = 0;
  if (!conservar) {
    do {
      TCP_Bytes_Rx = 0;
      Vexa_QX_Recibir_TCP(TCP_handle);
    } while (TCP_Bytes_Rx > 0 && Vexa_QX_Recepcion_TCP().tomados <= kMaxEntradaTCP);
    TCP_Bytes_Rx = 0;
  }
  TCP_Rx_Status = TCP_Bytes_Rx > 0 ? 1 : 0;
  Vexa_QX_Recepcion_TCP().tomados = 0;
}

int Vexa_QX_Esperar_TCP(int rondas, const std::function<int()>& completa) {
  for (int cuenta = rondas;; --cuenta) {
    tcp::process_events();
    const int estado = enmarcar(completa);
    if (estado != 0) return estado;
    if (TCP_Rx_Status < 0) return TCP_Rx_Status;
    if (cerrada()) return -5;
    if (cuenta == 0) return TCP_Bytes_Rx == 0 ? -4 : -1;
    tcp::wait_for_data(TCP_handle, kRondaTCPms);
  }
}

int Vexa_QX_Via_TCP::recibir(unsigned char* destino, int max, Instante hasta) {
  Vexa_QX_Recepcion& r = Vexa_QX_Recepcion_TCP();
  for (;;) {
    tcp::process_events();
    Vexa_QX_Recibir_TCP(TCP_handle);
    if (TCP_Bytes_Rx > 0) {
      const int n = std::min(max, TCP_Bytes_Rx);
      std::copy_n(TCP_Buffer_Rx, n, destino);
      quitar_del_buffer(n);
      return n;
    }
    if (TCP_Rx_Status < 0 || TCP_Rx_Status == 2) r.servidor_cerrado = true;
    if (r.servidor_cerrado) return -1;
    // A flood of noise ends what one request may take.
    if (r.tomados > kMaxEntradaTCP || Reloj::now() >= hasta) return 0;
    // Ready with nothing to read: the server has closed.
    if (tcp::wait_for_data(TCP_handle, kRondaTCPms) > 0 && tcp::bytes_available(TCP_handle) <= 0 &&
        !tcp::is_connected(TCP_handle)) {
      r.servidor_cerrado = true;
    }
  }
}

bool Vexa_QX_Via_TCP::escribir(const unsigned char* bytes, int n) {
  return !Vexa_QX_Recepcion_TCP().servidor_cerrado && tcp::write(TCP_handle, bytes, n, 0) == n;
}

int Vexa_QX_Transmitir_MBAP(std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta) {
  std::array<unsigned char, kCabeceraMBAP + kVexa_Max_Trama_Sin_Crc> trama {};
  const int transaccion = static_cast<int>(static_cast<std::uint32_t>(Contador_TCP) & 0xFFFF);
  Contador_TCP = static_cast<std::int32_t>(static_cast<std::uint32_t>(Contador_TCP) + 1U);
  trama[0] = static_cast<unsigned char>(transaccion >> 8);
  trama[1] = static_cast<unsigned char>(transaccion & 0xFF);
  trama[4] = static_cast<unsigned char>(longitud >> 8);
  trama[5] = static_cast<unsigned char>(longitud & 0xFF);
  std::copy_n(peticion.begin(), longitud, trama.begin() + kCabeceraMBAP);
  Vexa_Semaforo(kLuzEnvio);
  Vexa_QX_Preparar_Recepcion(false);
  const bool cerrado = Vexa_QX_Recepcion_TCP().servidor_cerrado;
  const int escrito = cerrado ? -1 : tcp::write(TCP_handle, trama.data(), longitud + kCabeceraMBAP, 0);
  Vexa_QX_Pausa();
  if (Vexa_QX_Recepcion_TCP().servidor_cerrado) return Vexa_QX_Fallo(-5);
  if (escrito != longitud + kCabeceraMBAP) return Vexa_QX_Fallo(-1);
  Vexa_Semaforo(kLuzRespuesta);
  const int estado = Vexa_QX_Esperar_TCP(kRondasTCP, [transaccion] { return completa_mbap(transaccion); });
  if (estado != 1) return Vexa_QX_Fallo(estado);
  // The header's length is the whole answer: its byte count must fit it.
  const int total = Vexa_Leer_BE(&TCP_Buffer_Rx[4]);
  if (static_cast<std::size_t>(total) > respuesta.size()) return Vexa_QX_Fallo(-1);
  std::copy_n(TCP_Buffer_Rx + kCabeceraMBAP, total, respuesta.begin());
  const int resultado = Vexa_QX_Comprobar(peticion.first(static_cast<std::size_t>(longitud)), respuesta, total);
  return resultado != 0 ? Vexa_QX_Fallo(resultado) : Vexa_QX_Exito();
}
