#include "vexa/respuesta.h"

#include <algorithm>

namespace {

// A write answer: unit, function, the request's address and its value or
// quantity, CRC.
constexpr int kRestoEscritura = 5;

}  // namespace

bool Vexa_Es_Escritura(unsigned char funcion) {
  return funcion == 0x10 || funcion == 0x0F || funcion == 0x05 || funcion == 0x06;
}

int Vexa_Resto_De_Trama(const unsigned char* cabecera) {
  if ((cabecera[1] & 0x80) != 0) return 2;
  if (Vexa_Es_Escritura(cabecera[1])) return kRestoEscritura;
  return cabecera[2] + 2;
}

Vexa_Lectura Vexa_Leer_Respuesta(const Vexa_Lector& leer, std::span<const unsigned char> peticion,
                                 Vexa_Respuesta& respuesta, int cuenta_esperada) {
  if (leer(respuesta.data(), 3) < 3) return Vexa_Lectura::kCabecera;
  return Vexa_Leer_Resto(leer, peticion, respuesta, cuenta_esperada);
}

Vexa_Lectura Vexa_Leer_Resto(const Vexa_Lector& leer, std::span<const unsigned char> peticion,
                             Vexa_Respuesta& respuesta, int cuenta_esperada) {
  const unsigned char funcion = peticion[1];
  // An exception answer (function + 0x80) or another function is a failed
  // exchange, never a success.
  if (respuesta[1] != funcion) return Vexa_Lectura::kLongitud;
  if (Vexa_Es_Escritura(funcion)) {
    if (leer(respuesta.data() + 3, kRestoEscritura) != kRestoEscritura) return Vexa_Lectura::kIncompleta;
    if (Vexa_CRC16(respuesta.data(), 3 + kRestoEscritura) != 0) return Vexa_Lectura::kCrc;
    // Only the reply to this very write says that it was carried out.
    const bool eco =
        peticion.size() >= 6 && std::equal(peticion.begin() + 2, peticion.begin() + 6, respuesta.begin() + 2);
    return eco ? Vexa_Lectura::kEscritura : Vexa_Lectura::kLongitud;
  }
  const int cuenta = respuesta[2];
  if (cuenta == 0 || cuenta > kMaxBytesRespuesta) return Vexa_Lectura::kLongitud;
  // An answer with another count belongs to another request (one answered
  // late), whatever its CRC says.
  if (cuenta_esperada >= 0 && cuenta != cuenta_esperada) return Vexa_Lectura::kLongitud;
  const int n = cuenta + 2;
  if (leer(respuesta.data() + 3, n) != n) return Vexa_Lectura::kIncompleta;
  // The CRC over address, function, count and data against the last two
  // bytes received.
  const std::uint16_t crc = Vexa_CRC16(respuesta.data(), n + 1);
  const auto bajo = static_cast<std::size_t>(n) + 1;
  if (respuesta[bajo] != (crc & 0xFF) || respuesta[bajo + 1] != (crc >> 8)) return Vexa_Lectura::kCrc;
  return Vexa_Lectura::kLectura;
}
