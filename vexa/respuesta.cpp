#include "vexa/respuesta.h"

namespace {

bool es_escritura(unsigned char funcion) { return funcion == 0x10 || funcion == 0x05 || funcion == 0x06; }

}  // namespace

Vexa_Lectura Vexa_Leer_Respuesta(const std::function<int(unsigned char*, int)>& leer, unsigned char funcion,
                                 Vexa_Respuesta& respuesta, int cuenta_esperada) {
  if (leer(respuesta.data(), 3) < 3) return Vexa_Lectura::kCabecera;
  // An exception answer (function + 0x80) or another function is a failed
  // exchange, never a success.
  if (respuesta[1] != funcion) return Vexa_Lectura::kLongitud;
  if (es_escritura(funcion)) return Vexa_Lectura::kEscritura;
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
