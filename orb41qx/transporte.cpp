// ORB41QX's Modbus master: the program's line, the transmit routine that
// chooses the framing, and the conveniences over it. One attempt per
// request; the light shows each step, and every failure ends with trffc_d,
// a pause and trffc_a.
#include "orb41qx/transporte.h"

#include <algorithm>
#include <array>

#include "orb41qx/enlace.h"
#include "orb41qx/transporte_interno.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "vexa/lector_rtu.h"
#include "vexa/linea_rtu.h"
#include "vexa/mensajes.h"
#include "vexa/respuesta.h"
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

// Size of the serial port's input queue and of its output queue.
constexpr int kColaSerie = 4096;
// 3 header bytes, at most 257 more, 2 check bytes.
constexpr int kMaxRespuestaSerie = 3 + 257 + 2;

}  // namespace

void Vexa_QX_Pausa() { sys::delay(kPausaSemaforo); }

// Every failure path passes through here: the failure light is held for 0.15 s, then rest. The
// code comes back unchanged, so a caller can return this call's result directly.
int Vexa_QX_Fallo(int codigo) {
  Vexa_Semaforo(kLuzFallo);
  Vexa_QX_Pausa();
  Vexa_Semaforo(kLuzReposo);
  return codigo;
}

// On success the light last set is held for 0.15 s before it returns to rest.
int Vexa_QX_Exito() {
  Vexa_QX_Pausa();
  Vexa_Semaforo(kLuzReposo);
  return 1;
}

// Checked before the line is touched. The request must be 6 bytes up to the frame limit, with room
// behind it for two CRC bytes. A command-function request needs an announced answer of at least 5
// bytes. The largest expected answer, never taken below 5 (an exception's size), must fit both 262
// bytes and the caller's array.
bool Vexa_QX_Cabe(std::span<const unsigned char> peticion, int longitud, std::span<unsigned char> respuesta,
                  int longitud_respuesta) {
  // An RTU frame holds at most 256 bytes with its CRC.
  if (longitud < 6 || longitud > kVexa_Max_Trama_Sin_Crc || static_cast<std::size_t>(longitud) + 2 > peticion.size()) {
    return false;
  }
  if ((peticion[1] == kVexa_Funcion_Comando && longitud_respuesta < 5) || longitud_respuesta < 0) return false;
  // The largest answer the request may get, with its check bytes (an
  // exception's, when the request does not tell).
  const int esperada = std::max(5, Vexa_Longitud_Esperada(peticion.first(static_cast<std::size_t>(longitud))));
  return esperada <= kMaxRespuestaSerie && static_cast<std::size_t>(esperada) <= respuesta.size();
}

// The n answer bytes are copied into a full frame buffer, so the length and matching routines see
// two trailing bytes where a CRC would be. For example, a 3-byte answer passes only if its header
// gives 5. The result is -1 for a short, overlong, mislengthed or unmatched answer, -3 for an
// exception (function top bit set), else 0.
int Vexa_QX_Comprobar(std::span<const unsigned char> peticion, std::span<const unsigned char> respuesta, int n) {
  if (n < 3 || n + 2 > kVexa_Max_Trama_Rtu) return -1;
  // The frame as an RTU line would carry it (its CRC is not looked at).
  std::array<unsigned char, kVexa_Max_Trama_Rtu> trama {};
  std::copy_n(respuesta.begin(), n, trama.begin());
  if (Vexa_Longitud_Respuesta(trama.data()) != n + 2) return -1;
  if (!Vexa_Podria_Responder(peticion, std::span<const unsigned char>(trama.data(), static_cast<std::size_t>(n) + 2),
                             false)) {
    return -1;
  }
  return (trama[1] & 0x80) != 0 ? -3 : 0;
}

// --- Line management ---------------------------------------------------------

int Vexa_Abrir_Puerto(int puerto, int velocidad, int bits, int paridad, int stops, int puerto_tcp,
                      const std::string& ip) {
  // Below 99 this opens a COM port; note that serial::open takes parity before data bits.
  if (puerto < kPuertoTCP) return serial::open(puerto, velocidad, paridad, bits, stops, kColaSerie, kColaSerie);
  // An open connection is dropped first, and the counter and receive state restart, so nothing
  // from the old connection is counted for the new one.
  if (TCP_handle > 0) tcp::disconnect(TCP_handle);
  TCP_handle = 0;
  Contador_TCP = 1;
  Vexa_QX_Recepcion_TCP().servidor_cerrado = false;
  TCP_Rx_Status = 0;
  TCP_Bytes_Rx = 0;
  // The line's record stays: a converter hands the meter's late answers to
  // whichever connection is open.
  const int handle = tcp::connect(ip, puerto_tcp & 0xFFFF, Vexa_TCP_Cliente, nullptr, 0);
  // On failure the library's negative code is returned and TCP_handle stays 0.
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
  // A server close sets status 2 and the closed flag; data-ready events go to the receiver, and
  // all other events are ignored.
  if (event == tcp::kDisconnect) {
    TCP_Rx_Status = 2;
    Vexa_QX_Recepcion_TCP().servidor_cerrado = true;
    return 0;
  }
  if (event == tcp::kDataReady) Vexa_QX_Recibir_TCP(handle);
  return 0;
}

// --- Transmission -------------------------------------------------------------

int Vexa_Transmitir_Modbus(int puerto, std::span<unsigned char> peticion, int longitud,
                           std::span<unsigned char> respuesta, int longitud_respuesta, int, const std::string&,
                           int puerto_tcp, const std::string& ip) {
  // One transaction for the wait hook: the wait cursor after a moment.
  const sys::WaitScope transaccion;
  // The light starts each transaction at rest.
  Vexa_Semaforo(kLuzReposo);
  if (!Vexa_QX_Cabe(peticion, longitud, respuesta, longitud_respuesta)) return -1;
  if (puerto < kPuertoTCP) return Vexa_QX_Transmitir_Serie(puerto, peticion, longitud, respuesta);
  if (ip.empty()) return -3;
  // A TCP port of 502, or port code 100, selects the MBAP header; any other TCP port uses RTU
  // frames kept by the line record for that host and port. For example, code 99 with port 4001
  // uses RTU over TCP, and code 100 with port 4001 uses MBAP.
  if (puerto_tcp == kPuertoTCPEstandar || puerto == kPuertoModbusTCP) {
    return Vexa_QX_Transmitir_MBAP(peticion, longitud, respuesta);
  }
  return Vexa_QX_Transmitir_RTU_TCP(peticion, longitud, respuesta, Vexa_Linea_Rtu::de_tcp(ip, puerto_tcp));
}

// The port argument is not read; the global Puerto chooses serial or TCP.
int Vexa_Transmitir_Datos_Libre(int, std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int,
                                int traza, const std::string&, int, const std::string& ip) {
  const sys::WaitScope transaccion;
  Vexa_Semaforo(kLuzReposo);
  if (datos.empty()) return -1;
  if (Puerto < kPuertoTCP) return Vexa_QX_Libre_Serie(datos, respuesta, traza);
  return Vexa_QX_Libre_TCP(datos, respuesta, traza, ip);
}

// --- Conveniences -------------------------------------------------------------

int Vexa_Escribir_Comando_6(int puerto, unsigned char identidad, int registro, int valor, int visualiza_errores,
                            const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // The function-6 frame is unit, 6, then register and value big-endian: 6 bytes. The echoed
  // answer is expected as 8 bytes, and every result other than 1 becomes -1.
  std::array<unsigned char, 16> peticion {};
  std::array<unsigned char, 16> respuesta {};
  peticion[0] = identidad;
  peticion[1] = 6;
  Vexa_Poner_BE(peticion, 2, registro);
  Vexa_Poner_BE(peticion, 4, valor);
  return Vexa_Transmitir_Modbus(puerto, peticion, 6, respuesta, 8, visualiza_errores, telefono, puerto_tcp, ip) == 1
             ? 1
             : -1;
}

int Vexa_EscribirRegistrosModbus(int puerto, unsigned char identidad, std::span<const unsigned char> datos, int,
                                 int cantidad, int primer_registro, const std::string& telefono, int puerto_tcp,
                                 const std::string& ip) {
  std::array<unsigned char, 300> peticion {};
  std::array<unsigned char, 16> respuesta {};
  // The count is clamped to 0..123, the function-16 limit; for example 6 registers give 12 data
  // bytes. The call fails with -1, before anything is sent, when the data span holds fewer bytes.
  int longitud = std::clamp(cantidad, 0, 123) * 2;
  if (static_cast<std::size_t>(longitud) > datos.size()) return -1;
  Vexa_Comando_16(identidad, primer_registro, cantidad, datos, peticion, longitud);
  return Vexa_Transmitir_Modbus(puerto, peticion, longitud, respuesta, 8, 1, telefono, puerto_tcp, ip) == 1 ? 1 : -1;
}

int Vexa_Leer_Dato_Flotante(int puerto, unsigned char identidad, int registro, float* valor,
                            const std::string& telefono, int puerto_tcp, const std::string& ip) {
  std::array<unsigned char, 16> peticion {};
  std::array<unsigned char, 16> respuesta {};
  // Function 4 reading two registers: the float's four bytes follow the unit, function and
  // byte-count bytes, so they start at respuesta[3].
  Vexa_Comando_Lectura(identidad, 4, registro & 0xFFFF, 2, peticion);
  if (Vexa_Transmitir_Modbus(puerto, peticion, 6, respuesta, 4, 1, telefono, puerto_tcp, ip) != 1) return -1;
  // With a null valor, only success is reported.
  if (valor != nullptr) *valor = Vexa_Float_De_Bytes(&respuesta[3], 0);
  return 1;
}
