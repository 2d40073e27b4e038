// Any bytes as a meter's answer to a read and to a write request: the answer
// reader must never write past its buffer nor accept a frame that is not a
// whole, CRC-checked answer of the right function.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vexa/respuesta.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A read of one register, and a read that takes any count.
  const struct {
    unsigned char funcion;
    int cuenta;
  } lecturas[] = {{0x04, 2}, {0x04, -1}, {0x10, -1}};
  for (const auto [funcion, cuenta] : lecturas) {
    std::size_t pos = 0;
    auto leer = [&](unsigned char* destino, int n) {
      const std::size_t k = std::min(size - pos, static_cast<std::size_t>(n));
      std::copy(data + pos, data + pos + k, destino);
      pos += k;
      return static_cast<int>(k);
    };
    const std::array<unsigned char, 6> peticion = {1, funcion, 0x01, 0x02, 0x00, 0x01};
    Vexa_Respuesta respuesta {};
    const Vexa_Lectura r = Vexa_Leer_Respuesta(leer, peticion, respuesta, cuenta);
    if (r == Vexa_Lectura::kLectura) {
      const std::size_t n = respuesta[2];
      if (respuesta[1] != funcion || n == 0 || n > kMaxBytesRespuesta) std::abort();
      if (cuenta >= 0 && static_cast<int>(n) != cuenta) std::abort();
      if (Vexa_CRC16(respuesta.data(), static_cast<int>(n) + 3) != (respuesta[n + 3] | (respuesta[n + 4] << 8))) {
        std::abort();
      }
    }
    // A write answer is taken only when it echoes the request.
    if (r == Vexa_Lectura::kEscritura) {
      if (!std::equal(peticion.begin() + 1, peticion.end(), respuesta.begin() + 1)) std::abort();
      if (Vexa_CRC16(respuesta.data(), 8) != 0) std::abort();
    }
  }
  return 0;
}
