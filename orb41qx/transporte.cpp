// ORB41QX's Modbus master. One attempt per request; the light shows each
// step, and every failure ends with trffc_d, a pause and trffc_a.
#include "orb41qx/transporte.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "orb41qx/enlace.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "vexa/mensajes.h"
#include "vexa/sin_respuesta.h"
#include "vexa/trama.h"

namespace serial = plat::serial;
namespace sys = plat::sys;
namespace tcp = plat::tcp;

int TCP_handle = 0;
std::int32_t Contador_TCP = 1;
int TCP_Rx_Status = 0;
int TCP_Bytes_Rx = 0;
unsigned char TCP_Buffer_Rx[kTamBufferTCP] = {};

namespace {

constexpr int kCabeceraMBAP = 6;
constexpr int kMaxLongitudMBAP = 254;  // the unit and the longest PDU (253 bytes)
constexpr int kColaSerie = 4096;
constexpr unsigned kRondaTCPms = 10;
constexpr double kRondaTCP = 0.01;
// What one request may take from the connection: stale frames and noise
// included, the wait ends there.
constexpr int kMaxEntradaTCP = 64 * 1024;
constexpr int kMaxRespuestaSerie = 3 + 257 + 2;
constexpr int kMaxTramaSinCrc = 254;
// The answer of the maker's function 14: its eight bytes echoed, and a CRC.
constexpr int kRespuesta0x0E = 10;

// The server closed the connection: nothing more can come on it until the
// switch connects again.
bool servidor_cerrado = false;

void pausa() { sys::delay(kPausaSemaforo); }

int fallo(int codigo) {
  Vexa_Semaforo(kLuzFallo);
  pausa();
  Vexa_Semaforo(kLuzReposo);
  return codigo;
}

int exito() {
  pausa();
  Vexa_Semaforo(kLuzReposo);
  return 1;
}

int alto(int valor) { return (valor >> 8) & 0xFF; }
int bajo(int valor) { return valor & 0xFF; }
void poner_be(std::span<unsigned char> trama, std::size_t i, int valor) {
  trama[i] = static_cast<unsigned char>(alto(valor));
  trama[i + 1] = static_cast<unsigned char>(bajo(valor));
}
int leer_be(const unsigned char* b) { return (b[0] << 8) | b[1]; }

// Bytes behind the three header bytes of an RTU answer, by its function.
int resto_rtu(const unsigned char* cabecera, int longitud_respuesta) {
  const unsigned char funcion = cabecera[1];
  if ((funcion & 0x80) != 0) return 2;
  switch (funcion) {
    case 14: return longitud_respuesta - 3;
    case 5:
    case 6:
    case 15:
    case 16: return 5;
    case 20: return longitud_respuesta + 4;
    default: return cabecera[2] + 2;
  }
}

// Bytes behind the header of a frame that may answer this request (of
// function `funcion`) or an earlier one: by this request's rule when it
// carries its function, else by its own function.
int resto_de(const unsigned char* cabecera, int funcion, int longitud_respuesta) {
  if ((cabecera[1] & 0x7F) == funcion) return resto_rtu(cabecera, longitud_respuesta);
  switch (cabecera[1]) {
    case 14: return kRespuesta0x0E - 3;
    case 20: return cabecera[2] + 2;
    default: return resto_rtu(cabecera, 0);
  }
}

// The byte count a read request asks for.
int cuenta_pedida(std::span<const unsigned char> peticion) {
  const int cantidad = leer_be(&peticion[4]);
  return peticion[1] <= 2 ? (cantidad + 7) / 8 : 2 * cantidad;
}

// The largest answer a request may get, without its CRC check bytes: what
// the caller's answer array must hold before anything is sent.
int respuesta_esperada(std::span<const unsigned char> peticion, int longitud_respuesta) {
  const int cantidad = leer_be(&peticion[4]);
  switch (peticion[1]) {
    case 1:
    case 2: return 3 + (cantidad + 7) / 8 + 2;
    case 3:
    case 4: return 3 + 2 * cantidad + 2;
    case 5:
    case 6:
    case 15:
    case 16: return 8;
    case 14: return longitud_respuesta;
    case 20: return longitud_respuesta + 7;
    default: return 5;
  }
}

bool cabe(std::span<const unsigned char> peticion, int longitud, std::span<unsigned char> respuesta,
          int longitud_respuesta) {
  // An RTU frame holds at most 256 bytes with its CRC.
  if (longitud < 6 || longitud > kMaxTramaSinCrc || static_cast<std::size_t>(longitud) + 2 > peticion.size()) {
    return false;
  }
  if ((peticion[1] == 14 && longitud_respuesta < 5) || longitud_respuesta < 0) return false;
  const int esperada = std::max(5, respuesta_esperada(peticion, longitud_respuesta));
  return esperada <= kMaxRespuestaSerie && static_cast<std::size_t>(esperada) <= respuesta.size();
}

// The answer's function against the request's: 0 the same, -3 an exception
// to it, -1 anything else.
int comparar_funcion(unsigned char respuesta, unsigned char peticion) {
  if (respuesta == peticion) return 0;
  return respuesta == (peticion | 0x80) ? -3 : -1;
}

// Whether the whole answer respuesta[0 .. n-1] (no CRC, no MBAP header)
// answers this request: 0 it does, -3 an exception to it, -1 it does not
// (another function, a length its header does not give, another byte count,
// a write reply that does not echo the request's address and value).
int comprobar(std::span<const unsigned char> peticion, std::span<const unsigned char> respuesta, int n,
              int longitud_respuesta) {
  if (n < 3) return -1;
  const int funcion = comparar_funcion(respuesta[1], peticion[1]);
  if (funcion == -1 || n != 1 + resto_rtu(respuesta.data(), longitud_respuesta)) return -1;
  if (funcion == -3) return -3;
  switch (peticion[1]) {
    case 1:
    case 2:
    case 3:
    case 4: return respuesta[2] == cuenta_pedida(peticion) ? 0 : -1;
    case 20: return respuesta[2] + 3 == n ? 0 : -1;
    case 5:
    case 6:
    case 15:
    case 16: return std::equal(peticion.begin() + 2, peticion.begin() + 6, respuesta.begin() + 2) ? 0 : -1;
    default: return 0;
  }
}

// --- Sends without an answer -------------------------------------------------

using Reloj = std::chrono::steady_clock;

// By line (COM port; host and port): the sends whose answers have not come,
// and how late the line's answers come.
Vexa_Sin_Respuesta& linea_de(const std::string& clave) {
  static std::map<std::string, Vexa_Sin_Respuesta> lineas;
  return lineas[clave];
}
std::string clave_tcp(int puerto_tcp, const std::string& ip) { return ip + ":" + std::to_string(puerto_tcp); }

// One frame as it came off the line, and when its header had come.
struct Trama {
  std::array<unsigned char, kMaxRespuestaSerie> bytes {};
  int n = 0;
  Reloj::time_point llegada {};
  std::span<const unsigned char> recibido() const { return {bytes.data(), static_cast<std::size_t>(n)}; }
};

// Whether `t` holds a whole frame of `total` bytes whose CRC holds.
bool entera(const Trama& t, int total) { return t.n == total && Vexa_CRC16(t.bytes.data(), t.n) == 0; }

// An RTU answer of `total` bytes that was not counted as an earlier send's,
// copied into `respuesta` as it came: 1 when it answers this request, else
// the failure (the light shown).
int aceptar_rtu(std::span<const unsigned char> peticion, const Trama& t, int total, std::span<unsigned char> respuesta,
                int longitud_respuesta) {
  if (static_cast<std::size_t>(total) > respuesta.size()) return fallo(-1);
  std::copy_n(t.bytes.begin(), t.n, respuesta.begin());
  if ((t.bytes[1] & 0x80) != 0) return fallo(-3);
  // A short answer is a length failure even where its last bytes happen to
  // make a CRC that holds.
  if (!entera(t, total)) return fallo(-2);
  return comprobar(peticion, respuesta, total - 2, longitud_respuesta) == 0 ? exito() : fallo(-1);
}

// Counts a whole frame (`total` bytes with a CRC that holds) as the answer
// of the oldest pending send it could answer. False when it could answer
// none.
bool de_pendiente(Vexa_Sin_Respuesta& p, const Trama& t, int total) {
  if (t.n < 3 || !p.hay_pendientes(t.llegada, t.recibido().first(3))) return false;
  return entera(t, total) && p.respuesta_de_pendiente(t.llegada, t.recibido());
}

// A frame `g` of `total_g` bytes that came while the own answer to
// `peticion` was listened for (Vexa_Sin_Respuesta::escuchada); one that is
// not whole is taken, to fail, where it could be that answer.
Vexa_Sin_Respuesta::Escuchada escuchada(Vexa_Sin_Respuesta& p, const Vexa_Sin_Respuesta::Peticion& peticion,
                                        const Trama& g, int total_g) {
  if (entera(g, total_g)) return p.escuchada(peticion, g.llegada, g.recibido());
  return {Vexa_Sin_Respuesta::podria_responder(peticion, g.recibido()), false};
}

// The time-out this line has shown a send needs (never less than its own,
// `propia`), in seconds as the line's calls take them (the I/O time scale
// still to apply).
double espera_de(const Vexa_Sin_Respuesta& p, double propia) {
  const double escala = sys::io_time_scale();
  return p.espera(propia * escala, escala) / escala;
}

void anotar_sin_respuesta(Vexa_Sin_Respuesta& p, std::span<const unsigned char> peticion, Reloj::time_point enviado,
                          double espera) {
  const double escala = sys::io_time_scale();
  p.sin_respuesta(Vexa_Sin_Respuesta::peticion_de(peticion), enviado, espera * escala, escala);
}

// --- Serial line ----------------------------------------------------------

// A header that did not come: the queues are flushed, the time-out back to
// 2.0 s.
int cabecera_perdida(int puerto) {
  serial::flush_output(puerto);
  serial::flush_input(puerto);
  serial::set_timeout(puerto, kEsperaSerie);
  fallo(0);
  return fallo(-1);
}

// The quiet gap that ends a frame at the port's rate.
double hueco_serie(int puerto) {
  serial::Format f;
  const int baudios = serial::format(puerto, f) == serial::kOk && f.baud > 0 ? f.baud : 9600;
  return 3.5 * 11.0 / baudios + 0.02;
}

// Reads a frame's three header bytes within the port's time-out.
int leer_cabecera_serie(int puerto, Trama& t) {
  t.n = std::max(0, serial::read(puerto, t.bytes.data(), 3));
  t.llegada = Reloj::now();
  return t.n;
}

void leer_resto_serie(int puerto, int resto, Trama& t) {
  t.n = 3 + std::max(0, serial::read(puerto, t.bytes.data() + 3, resto));
}

// Counts the whole answers of pending sends that have already come; what is
// no whole answer is dropped.
void escuchar_serie(int puerto, Vexa_Sin_Respuesta& p) {
  const double hueco = hueco_serie(puerto);
  while (p.hay_pendientes(Reloj::now()) && serial::in_queue_length(puerto) > 0) {
    serial::set_timeout(puerto, hueco / sys::io_time_scale());
    Trama t;
    if (leer_cabecera_serie(puerto, t) == 0) continue;
    const int resto = t.n == 3 ? resto_de(t.bytes.data(), 0, 0) : 0;
    if (resto >= 2 && 3 + resto <= static_cast<int>(t.bytes.size())) {
      serial::set_timeout(puerto, kEsperaSerie);
      leer_resto_serie(puerto, resto, t);
    }
    if (!de_pendiente(p, t, 3 + resto)) serial::discard_input(puerto, 0, hueco, kEsperaSerie);
  }
}

// The moment `segundos` of the line's time (the I/O time scale still to
// apply) after `desde`.
Reloj::time_point tras(Reloj::time_point desde, double segundos) {
  return Vexa_Tras(desde, segundos * sys::io_time_scale());
}

// Reads the rest of a serial frame whose header is in `t`, by the length
// it gives for this request (of function `funcion`) or an earlier one: the
// frame's total, or 0 when no frame that long can be.
int leer_trama_serie(int puerto, int funcion, int longitud_respuesta, Trama& t) {
  const int total = 3 + resto_de(t.bytes.data(), funcion, longitud_respuesta);
  if (total < 5 || total > static_cast<int>(t.bytes.size())) return 0;
  serial::set_timeout(puerto, kEsperaSerie);
  leer_resto_serie(puerto, total - 3, t);
  return total;
}

// One attempt, as the line has always made it; but an answer that could be
// an earlier send's whose time-out ran out is counted as that one's, and
// this send's own is listened for as long as the line has shown answers
// take: the last that comes is taken, and when nothing more comes, the
// earlier send went unanswered and what came is this one's. Each send
// waits the time-out the line has shown it needs.
int transmitir_serie(int puerto, std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta,
                     int longitud_respuesta) {
  Vexa_CalculoCRC_2(peticion, longitud);
  Vexa_Sin_Respuesta& p = linea_de("COM" + std::to_string(puerto));
  const auto esta = peticion.first(static_cast<std::size_t>(longitud));
  // Answers of earlier sends that came meanwhile teach the line.
  escuchar_serie(puerto, p);
  serial::flush_output(puerto);
  serial::flush_input(puerto);
  serial::set_timeout(puerto, kEsperaSerie);
  Vexa_Semaforo(kLuzEnvio);
  if (serial::write(puerto, peticion.data(), longitud + 2) != longitud + 2) {
    fallo(0);
    return fallo(-1);
  }
  const auto enviado = Reloj::now();
  const double espera = espera_de(p, peticion[1] == 1 ? kEsperaSerieFuncion1 : kEsperaSerie);
  serial::set_timeout(puerto, espera);
  Trama t;
  // Fewer than three bytes leave no byte count to go by.
  if (leer_cabecera_serie(puerto, t) != 3) {
    anotar_sin_respuesta(p, esta, enviado, espera);
    return cabecera_perdida(puerto);
  }
  const bool suya = comparar_funcion(t.bytes[1], peticion[1]) != -1;
  if (!suya && !p.hay_pendientes(t.llegada, t.recibido())) {
    serial::flush_input(puerto);
    return fallo(-1);
  }
  Vexa_Semaforo(kLuzRespuesta);
  int total = leer_trama_serie(puerto, peticion[1], longitud_respuesta, t);
  if (total == 0 || (suya && static_cast<std::size_t>(total) > respuesta.size())) {
    serial::flush_input(puerto);
    return fallo(-1);
  }
  if (de_pendiente(p, t, total)) {
    const auto hasta = tras(enviado, espera_de(p, espera));
    const auto peticion_esta = Vexa_Sin_Respuesta::peticion_de(esta);
    for (;;) {
      const double queda = Vexa_Segundos(hasta - Reloj::now()) / sys::io_time_scale();
      Trama g;
      serial::set_timeout(puerto, std::max(0.0, queda));
      if (queda <= 0 || leer_cabecera_serie(puerto, g) != 3) break;
      const int total_g = leer_trama_serie(puerto, peticion[1], longitud_respuesta, g);
      const auto e = total_g > 0 ? escuchada(p, peticion_esta, g, total_g) : Vexa_Sin_Respuesta::Escuchada {};
      if (e.tomar) {
        t = g;
        total = total_g;
      }
      if (e.seguir) continue;
      if (e.tomar) break;
      serial::discard_input(puerto, 0, hueco_serie(puerto), kEsperaSerie);
    }
  }
  if (comparar_funcion(t.bytes[1], peticion[1]) == -1) return fallo(-1);
  const int resultado = aceptar_rtu(peticion, t, total, respuesta, longitud_respuesta);
  if (resultado == 1) p.respuesta_propia(enviado, t.llegada);
  return resultado;
}

// --- TCP ------------------------------------------------------------------

// 0 wait on, 1 the buffer holds the whole answer, negative: its failure.
// `clave` and `extra` are the framing's own (transaction; function and
// announced answer length).
using Completa = int (*)(int clave, int extra, std::span<unsigned char> respuesta);

// Bytes taken from the connection since the request was sent.
int tomados_tcp = 0;

void quitar_del_buffer(int n) {
  n = std::min(n, TCP_Bytes_Rx);
  std::memmove(TCP_Buffer_Rx, TCP_Buffer_Rx + n, static_cast<std::size_t>(TCP_Bytes_Rx - n));
  TCP_Bytes_Rx -= n;
}

// Takes what has come on the connection into TCP_Buffer_Rx as far as it has
// room; the rest waits in the connection. A failed read goes to the status.
void recibir_tcp(int handle) {
  const int libre = kTamBufferTCP - TCP_Bytes_Rx;
  if (libre <= 0 || tcp::bytes_available(handle) <= 0) return;
  const int n = tcp::read(handle, TCP_Buffer_Rx + TCP_Bytes_Rx, libre, 0);
  if (n < 0) {
    TCP_Rx_Status = n;
    return;
  }
  TCP_Bytes_Rx += n;
  tomados_tcp += n;
  TCP_Rx_Status = 1;
}

// Modbus TCP: complete by the header's length, for this transaction only;
// a frame of another transaction is dropped whole.
int completa_mbap(int transaccion, int, std::span<unsigned char>) {
  for (;;) {
    if (TCP_Bytes_Rx < kCabeceraMBAP) return 0;
    const int longitud = leer_be(&TCP_Buffer_Rx[4]);
    // A length no frame has: the stream cannot be framed any further.
    if (longitud < 2 || longitud > kMaxLongitudMBAP) return -1;
    if (TCP_Bytes_Rx < kCabeceraMBAP + longitud) return 0;
    if (leer_be(&TCP_Buffer_Rx[0]) == transaccion && leer_be(&TCP_Buffer_Rx[2]) == 0) return 1;
    // A late answer to an earlier request.
    quitar_del_buffer(kCabeceraMBAP + longitud);
  }
}

// The sends pending on the RTU-over-TCP connection a request waits on.
Vexa_Sin_Respuesta* pendientes_tcp = nullptr;

// The length of the RTU frame at the buffer's front: by the serial line's
// rule for an answer to this request (function `funcion`, 0 for none), by
// its own function for one a pending send could own. 0 while too little is
// in to tell, -1 when it can be neither.
int longitud_rtu_tcp(int funcion, int longitud_respuesta) {
  if (TCP_Bytes_Rx < 2) return 0;
  const auto ahora = Reloj::now();
  const bool suya = funcion > 0 && comparar_funcion(TCP_Buffer_Rx[1], static_cast<unsigned char>(funcion)) != -1;
  if (!suya && (pendientes_tcp == nullptr || !pendientes_tcp->hay_pendientes(ahora))) return -1;
  if (TCP_Bytes_Rx < 3) return 0;
  if (!suya && !pendientes_tcp->hay_pendientes(ahora, std::span<const unsigned char>(TCP_Buffer_Rx, 3))) return -1;
  const int total = 3 + resto_de(TCP_Buffer_Rx, funcion, longitud_respuesta);
  return total < 5 || total > kMaxRespuestaTCP ? -1 : total;
}

// The length of the last frame completa_rtu found whole.
int total_rtu = 0;

// RTU frames over TCP: complete by their length.
int completa_rtu(int funcion, int longitud_respuesta, std::span<unsigned char>) {
  total_rtu = longitud_rtu_tcp(funcion, longitud_respuesta);
  if (total_rtu <= 0) return total_rtu;
  return TCP_Bytes_Rx >= total_rtu ? 1 : 0;
}

// The whole frame of `total` bytes at the buffer's front, taken out of it.
Trama sacar_trama(int total) {
  Trama t;
  t.n = std::min(total, TCP_Bytes_Rx);
  t.llegada = Reloj::now();
  std::copy_n(TCP_Buffer_Rx, t.n, t.bytes.begin());
  quitar_del_buffer(t.n);
  return t;
}

// Frames what has come, taking more from the connection while dropped
// frames make room for it.
int enmarcar(Completa completa, int clave, int extra, std::span<unsigned char> respuesta) {
  for (;;) {
    recibir_tcp(TCP_handle);
    const int estado = TCP_Bytes_Rx > 0 ? completa(clave, extra, respuesta) : 0;
    if (estado != 0) return estado;
    if (tomados_tcp > kMaxEntradaTCP) return -1;
    if (TCP_Bytes_Rx >= kTamBufferTCP || tcp::bytes_available(TCP_handle) <= 0) return 0;
  }
}

// Waits up to `rondas` rounds, each of them up to 0.01 s on the connection
// and over as soon as bytes come, processing TCP events only. 1 once
// complete, 0 when the rounds ran out first, else the failure code (the
// light not yet shown).
int esperar_tcp(int rondas, Completa completa, int clave, int extra, std::span<unsigned char> respuesta) {
  for (int cuenta = rondas;; --cuenta) {
    tcp::process_events();
    const int estado = enmarcar(completa, clave, extra, respuesta);
    if (estado != 0) return estado;
    if (TCP_Rx_Status < 0) return TCP_Rx_Status;
    // A close that a read noticed before the event could tell it.
    if (TCP_Rx_Status == 2 || !tcp::is_connected(TCP_handle)) {
      servidor_cerrado = true;
      return -5;
    }
    if (cuenta == 0) return 0;
    tcp::wait_for_data(TCP_handle, kRondaTCPms);
  }
}

// The same for an answer: when the rounds run out, silence, or part of an
// answer (a cut answer, not a silent server).
int esperar_respuesta_tcp(int rondas, Completa completa, int clave, int extra, std::span<unsigned char> respuesta) {
  const int estado = esperar_tcp(rondas, completa, clave, extra, respuesta);
  if (estado != 0) return estado;
  if (TCP_Bytes_Rx == 0) return -4;
  return completa == completa_rtu && TCP_Bytes_Rx >= 3 ? -2 : -1;
}

// Counts the whole answers of pending sends on the RTU-over-TCP connection
// that have already come; what is no whole answer is dropped.
void escuchar_tcp(Vexa_Sin_Respuesta& p) {
  while (p.hay_pendientes(Reloj::now()) && tomados_tcp <= kMaxEntradaTCP) {
    const int estado = esperar_tcp(0, completa_rtu, 0, 0, {});
    if (estado == 1) {
      de_pendiente(p, sacar_trama(total_rtu), total_rtu);
    } else if (estado == -1) {
      TCP_Bytes_Rx = 0;
    } else {
      return;
    }
  }
}

// Drops what came while no request waited, so that a late answer is never
// taken for this request's; those that pending sends on the connection
// (`p`) could own are counted first.
void preparar_recepcion(Vexa_Sin_Respuesta* p = nullptr) {
  tcp::process_events();
  tomados_tcp = 0;
  if (p != nullptr) escuchar_tcp(*p);
  do {
    TCP_Bytes_Rx = 0;
    recibir_tcp(TCP_handle);
  } while (TCP_Bytes_Rx > 0 && tomados_tcp <= kMaxEntradaTCP);
  TCP_Bytes_Rx = 0;
  TCP_Rx_Status = 0;
  tomados_tcp = 0;
}

int escribir_tcp(const unsigned char* datos, int n) { return tcp::write(TCP_handle, datos, n, 0) == n ? 0 : -1; }

int transmitir_mbap(std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta,
                    int longitud_respuesta) {
  std::array<unsigned char, kCabeceraMBAP + kMaxTramaSinCrc> trama {};
  const int transaccion = static_cast<int>(static_cast<std::uint32_t>(Contador_TCP) & 0xFFFF);
  Contador_TCP = static_cast<std::int32_t>(static_cast<std::uint32_t>(Contador_TCP) + 1U);
  poner_be(trama, 0, transaccion);
  poner_be(trama, 2, 0);
  poner_be(trama, 4, longitud);
  std::copy_n(peticion.begin(), longitud, trama.begin() + kCabeceraMBAP);
  Vexa_Semaforo(kLuzEnvio);
  preparar_recepcion();
  const int escrito = servidor_cerrado ? -1 : escribir_tcp(trama.data(), longitud + kCabeceraMBAP);
  pausa();
  if (servidor_cerrado) return fallo(-5);
  if (escrito != 0) return fallo(-1);
  Vexa_Semaforo(kLuzRespuesta);
  const int estado = esperar_respuesta_tcp(kRondasTCP, completa_mbap, transaccion, 0, respuesta);
  if (estado != 1) return fallo(estado);
  // The header's length is the whole answer: its byte count must fit it.
  const int total = leer_be(&TCP_Buffer_Rx[4]);
  if (static_cast<std::size_t>(total) > respuesta.size()) return fallo(-1);
  std::copy_n(TCP_Buffer_Rx + kCabeceraMBAP, total, respuesta.begin());
  const int resultado = comprobar(peticion, respuesta, total, longitud_respuesta);
  return resultado != 0 ? fallo(resultado) : exito();
}

// As on the serial line, an answer that could be an earlier send's whose
// wait ran out is counted as that one's, and this send's own is listened for
// as long as the connection has shown answers take; the last that comes is
// taken, and when nothing more comes, what came is this one's.
int transmitir_rtu_tcp(std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta,
                       int longitud_respuesta, const std::string& clave) {
  Vexa_CalculoCRC_2(peticion, longitud);
  Vexa_Sin_Respuesta& p = linea_de(clave);
  pendientes_tcp = &p;
  const auto esta = peticion.first(static_cast<std::size_t>(longitud));
  Vexa_Semaforo(kLuzEnvio);
  preparar_recepcion(&p);
  if (servidor_cerrado) return fallo(-5);
  if (escribir_tcp(peticion.data(), longitud + 2) != 0) return fallo(-1);
  const auto enviado = Reloj::now();
  const double espera = espera_de(p, kRondasTCP * kRondaTCP);
  Vexa_Semaforo(kLuzRespuesta);
  auto rondas_hasta = [](double segundos) { return std::max(0, static_cast<int>(std::ceil(segundos / kRondaTCP))); };
  const int estado = esperar_respuesta_tcp(std::max(kRondasTCP, rondas_hasta(espera)), completa_rtu, peticion[1],
                                           longitud_respuesta, respuesta);
  if (estado == -4) anotar_sin_respuesta(p, esta, enviado, espera);
  if (estado != 1) return fallo(estado);
  int total = total_rtu;
  Trama t = sacar_trama(total);
  if (de_pendiente(p, t, total)) {
    const auto hasta = tras(enviado, espera_de(p, espera));
    const auto peticion_esta = Vexa_Sin_Respuesta::peticion_de(esta);
    for (;;) {
      const double queda = Vexa_Segundos(hasta - Reloj::now()) / sys::io_time_scale();
      if (queda <= 0 || esperar_tcp(rondas_hasta(queda), completa_rtu, peticion[1], longitud_respuesta, {}) != 1) break;
      const int total_g = total_rtu;
      const Trama g = sacar_trama(total_g);
      const auto e = escuchada(p, peticion_esta, g, total_g);
      if (e.tomar) {
        t = g;
        total = total_g;
      }
      if (e.tomar && !e.seguir) break;
    }
  }
  if (comparar_funcion(t.bytes[1], peticion[1]) == -1) return fallo(-1);
  const int resultado = aceptar_rtu(peticion, t, total, respuesta, longitud_respuesta);
  if (resultado == 1) p.respuesta_propia(enviado, t.llegada);
  return resultado;
}

// --- Raw transmit ------------------------------------------------------------

constexpr int kIntentosLibre = 3;
constexpr int kRespuestaLibre = 8;
constexpr double kEsperaLibre = 5.0;

void trazar(const char* titulo, std::span<const unsigned char> bytes) {
  std::printf("%s", titulo);
  for (const unsigned char b : bytes) std::printf("%#hhX ", b);
  std::printf("\n");
}

// The first data after the request is the answer.
int completa_libre(int, int, std::span<unsigned char>) { return TCP_Bytes_Rx > 0 ? 1 : 0; }

// One attempt on the serial line: 1 with the whole answer in, 0 lost.
int intento_libre(std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int traza) {
  if (traza == 1) trazar("\nMensaje enviado: ", datos);
  Vexa_Semaforo(kLuzEnvio);
  const int n = static_cast<int>(datos.size());
  const int escritos = serial::write(Puerto, datos.data(), n);
  if (escritos != n) {
    fallo(0);
    std::printf("%d bytes a enviar %d bytes enviados\n", n, escritos);
    return 0;
  }
  serial::set_timeout(Puerto, kEsperaLibre);
  serial::flush_input(Puerto);
  if (serial::read(Puerto, respuesta.data(), 1) != 1) {
    serial::flush_output(Puerto);
    serial::flush_input(Puerto);
    fallo(0);
    return 0;
  }
  serial::set_timeout(Puerto, kEsperaLibre);
  Vexa_Semaforo(kLuzRespuesta);
  const int resto = serial::read(Puerto, respuesta.data() + 1, kRespuestaLibre - 1);
  std::printf("%s\n", serial::last_error_text().c_str());
  if (resto == kRespuestaLibre - 1) return 1;
  // A short answer: the meter gets time to settle before the next attempt.
  sys::delay(kEsperaLibre);
  return 0;
}

int libre_serie(std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int traza) {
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
    Vexa_Semaforo(kLuzReposo);
    pausa();
    std::fflush(stdout);
    return kRespuestaLibre;
  }
  std::fflush(stdout);
  return fallo(0);
}

int libre_tcp(std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int traza,
              const std::string& ip) {
  if (ip.empty()) return -3;
  Vexa_Semaforo(kLuzEnvio);
  if (traza == 1) trazar("Mensaje enviado: ", datos);
  preparar_recepcion();
  const int n = static_cast<int>(datos.size());
  const int escritos = servidor_cerrado ? -1 : tcp::write(TCP_handle, datos.data(), n, 0);
  std::printf("Bytes Escritos: %d Bytes a escribir: %d\n", escritos, escritos < 0 ? n : n - escritos);
  std::fflush(stdout);
  if (escritos != n) return fallo(-1);
  Vexa_Semaforo(kLuzRespuesta);
  const int estado = esperar_respuesta_tcp(kRondasTCPLibre, completa_libre, 0, 0, respuesta);
  if (estado != 1) return fallo(estado);
  const int total = std::min(TCP_Bytes_Rx, static_cast<int>(respuesta.size()));
  std::copy_n(TCP_Buffer_Rx, total, respuesta.begin());
  if (traza == 1) trazar("Mensaje Recibido: ", respuesta.first(static_cast<std::size_t>(total)));
  std::fflush(stdout);
  return exito();
}

}  // namespace

// --- Line management ---------------------------------------------------------

int Vexa_Abrir_Puerto(int puerto, int velocidad, int bits, int paridad, int stops, int puerto_tcp,
                      const std::string& ip) {
  if (puerto < kPuertoTCP) return serial::open(puerto, velocidad, paridad, bits, stops, kColaSerie, kColaSerie);
  if (TCP_handle > 0) tcp::disconnect(TCP_handle);
  TCP_handle = 0;
  Contador_TCP = 1;
  servidor_cerrado = false;
  TCP_Rx_Status = 0;
  TCP_Bytes_Rx = 0;
  // A new connection carries no answer to an earlier one's sends.
  linea_de(clave_tcp(puerto_tcp, ip)).nueva_linea();
  const int handle = tcp::connect(ip, puerto_tcp & 0xFFFF, Vexa_TCP_Cliente, nullptr, 0);
  if (handle < 0) return handle;
  TCP_handle = handle;
  return 0;
}

int Vexa_Cerrar_Puerto(int puerto) {
  if (puerto < kPuertoTCP) {
    serial::close(puerto);
  } else {
    tcp::disconnect(TCP_handle);
    TCP_handle = 0;
  }
  return 0;
}

int Vexa_TCP_Cliente(int handle, int event, int, void*) {
  if (event == tcp::kDisconnect) {
    TCP_Rx_Status = 2;
    servidor_cerrado = true;
    return 0;
  }
  if (event == tcp::kDataReady) recibir_tcp(handle);
  return 0;
}

// --- Transmission -------------------------------------------------------------

int Vexa_Transmitir_Modbus(int puerto, std::span<unsigned char> peticion, int longitud,
                           std::span<unsigned char> respuesta, int longitud_respuesta, int, const std::string&,
                           int puerto_tcp, const std::string& ip) {
  // One transaction for the wait hook: the wait cursor after a moment.
  const sys::WaitScope transaccion;
  Vexa_Semaforo(kLuzReposo);
  if (!cabe(peticion, longitud, respuesta, longitud_respuesta)) return -1;
  if (puerto < kPuertoTCP) return transmitir_serie(puerto, peticion, longitud, respuesta, longitud_respuesta);
  if (ip.empty()) return -3;
  if (puerto_tcp == kPuertoTCPEstandar || puerto == kPuertoModbusTCP) {
    return transmitir_mbap(peticion, longitud, respuesta, longitud_respuesta);
  }
  return transmitir_rtu_tcp(peticion, longitud, respuesta, longitud_respuesta, clave_tcp(puerto_tcp, ip));
}

int Vexa_Transmitir_Datos_Libre(int, std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int,
                                int traza, const std::string&, int, const std::string& ip) {
  const sys::WaitScope transaccion;
  Vexa_Semaforo(kLuzReposo);
  if (datos.empty()) return -1;
  if (Puerto < kPuertoTCP) {
    if (respuesta.size() < static_cast<std::size_t>(kRespuestaLibre)) return -1;
    return libre_serie(datos, respuesta, traza);
  }
  return libre_tcp(datos, respuesta, traza, ip);
}

// --- Check codes ----------------------------------------------------------

void Vexa_CalculoCRC_2(std::span<unsigned char> trama, int n) {
  if (n < 0 || static_cast<std::size_t>(n) + 2 > trama.size()) return;
  const std::uint16_t crc = Vexa_CRC16(trama.data(), n);
  trama[static_cast<std::size_t>(n)] = static_cast<unsigned char>(crc & 0xFF);
  trama[static_cast<std::size_t>(n) + 1] = static_cast<unsigned char>(crc >> 8);
}

std::uint32_t Vexa_CalculoCRC32(std::span<unsigned char> trama, int n) {
  if (n < 0 || static_cast<std::size_t>(n) + 4 > trama.size()) return 0;
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    crc ^= trama[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
  }
  for (std::size_t i = 0; i < 4; ++i)
    trama[static_cast<std::size_t>(n) + i] = static_cast<unsigned char>(crc >> (8 * i));
  return crc;
}

// --- Builders ---------------------------------------------------------------

int Vexa_Comando_Lectura(unsigned char identidad, unsigned char funcion, int registro, int cantidad,
                         std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = funcion;
  poner_be(trama, 2, registro);
  trama[4] = 0;
  trama[5] = static_cast<unsigned char>(bajo(cantidad));
  return 6;
}

int Vexa_Comando_0x1(unsigned char identidad, int primera_bobina, int cantidad, std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 1;
  poner_be(trama, 2, primera_bobina);
  poner_be(trama, 4, cantidad);
  return 6;
}

int Vexa_Comando_0x5(unsigned char identidad, int bobina, int valor, std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 5;
  poner_be(trama, 2, bobina);
  poner_be(trama, 4, valor);
  return 6;
}

int Vexa_Comando_16(unsigned char identidad, int registro, int cantidad, std::span<const unsigned char> datos,
                    std::span<unsigned char> trama, int& longitud) {
  const auto n = static_cast<std::size_t>(std::clamp(longitud, 0, static_cast<int>(datos.size())));
  trama[0] = identidad;
  trama[1] = 16;
  poner_be(trama, 2, registro);
  trama[4] = 0;
  trama[5] = static_cast<unsigned char>(bajo(cantidad));
  trama[6] = static_cast<unsigned char>(bajo(cantidad * 2));
  std::copy_n(datos.begin(), n, trama.begin() + 7);
  longitud = static_cast<int>(n) + 7;
  return longitud;
}

int Vexa_Comando_0x14(unsigned char identidad, int fichero, int registro, int longitud_registro,
                      std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 20;
  trama[2] = 7;
  trama[3] = 6;
  poner_be(trama, 4, fichero);
  poner_be(trama, 6, registro);
  poner_be(trama, 8, longitud_registro);
  return 10;
}

int Vexa_Comando_21(unsigned char identidad, int fichero, int registro, int cantidad,
                    std::span<const unsigned char> datos, std::span<unsigned char> trama) {
  const auto n = std::min(static_cast<std::size_t>(std::max(cantidad, 0)) * 2, datos.size());
  trama[0] = identidad;
  trama[1] = 21;
  trama[2] = static_cast<unsigned char>(bajo(cantidad * 2 + 7));
  trama[3] = 6;
  poner_be(trama, 4, fichero);
  poner_be(trama, 6, registro);
  poner_be(trama, 8, cantidad);
  std::copy_n(datos.begin(), n, trama.begin() + 10);
  return 10 + 2 * cantidad;
}

int Vexa_Comando_0x0E(unsigned char identidad, int password, int codigo, std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 14;
  trama[2] = kGuarda0x0E[0];
  trama[3] = kGuarda0x0E[1];
  poner_be(trama, 4, password);
  trama[6] = static_cast<unsigned char>(bajo(codigo));
  trama[7] = 0xFF;
  return 8;
}

int Vexa_Comando_0x0E_PXR(unsigned char identidad, int valor1, int valor2, std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 14;
  trama[2] = kGuarda0x0E_PXR[0];
  trama[3] = kGuarda0x0E_PXR[1];
  poner_be(trama, 4, valor1);
  poner_be(trama, 6, valor2);
  return 8;
}

int Vexa_Comando_0x0E_2(unsigned char identidad, int valor, std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 14;
  trama[2] = kGuarda0x0E_2;
  trama[3] = static_cast<unsigned char>(bajo(valor));
  trama[4] = 0xFF;
  trama[5] = 0xFF;
  return 6;
}

// --- Conveniences -------------------------------------------------------------

int Vexa_Escribir_Comando_6(int puerto, unsigned char identidad, int registro, int valor, int visualiza_errores,
                            const std::string& telefono, int puerto_tcp, const std::string& ip) {
  std::array<unsigned char, 16> peticion {};
  std::array<unsigned char, 16> respuesta {};
  peticion[0] = identidad;
  peticion[1] = 6;
  poner_be(peticion, 2, registro);
  poner_be(peticion, 4, valor);
  return Vexa_Transmitir_Modbus(puerto, peticion, 6, respuesta, 8, visualiza_errores, telefono, puerto_tcp, ip) == 1
             ? 1
             : -1;
}

int Vexa_EscribirRegistrosModbus(int puerto, unsigned char identidad, std::span<const unsigned char> datos, int,
                                 int cantidad, int primer_registro, const std::string& telefono, int puerto_tcp,
                                 const std::string& ip) {
  std::array<unsigned char, 300> peticion {};
  std::array<unsigned char, 16> respuesta {};
  int longitud = std::clamp(cantidad, 0, 123) * 2;
  if (static_cast<std::size_t>(longitud) > datos.size()) return -1;
  Vexa_Comando_16(identidad, primer_registro, cantidad, datos, peticion, longitud);
  return Vexa_Transmitir_Modbus(puerto, peticion, longitud, respuesta, 8, 1, telefono, puerto_tcp, ip) == 1 ? 1 : -1;
}

int Vexa_Leer_Dato_Flotante(int puerto, unsigned char identidad, int registro, float* valor,
                            const std::string& telefono, int puerto_tcp, const std::string& ip) {
  std::array<unsigned char, 16> peticion {};
  std::array<unsigned char, 16> respuesta {};
  Vexa_Comando_Lectura(identidad, 4, registro & 0xFFFF, 2, peticion);
  if (Vexa_Transmitir_Modbus(puerto, peticion, 6, respuesta, 4, 1, telefono, puerto_tcp, ip) != 1) return -1;
  if (valor != nullptr) *valor = Vexa_Float_De_Bytes(&respuesta[3], 0);
  return 1;
}
