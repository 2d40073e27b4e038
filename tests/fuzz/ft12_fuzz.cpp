// Any bytes as a secondary's answer on the line: the answer reader must never
// write past the caller's buffer nor take more bytes than the answer
// announces, and the confirmation check must accept only the one positive
// confirmation of the address asked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vexa/ft12.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const bool variable : {false, true}) {
    std::size_t pos = 0;
    auto leer = [&](unsigned char* destino, int n) {
      const std::size_t k = std::min(size - pos, static_cast<std::size_t>(n));
      std::copy(data + pos, data + pos + k, destino);
      pos += k;
      return static_cast<int>(k);
    };
    Vexa_Respuesta_Tipo_3 respuesta {};
    bool cabecera = false;
    const auto r = Vexa_Leer_Respuesta_Tipo_3(leer, variable, respuesta, [&] { cabecera = true; });
    if (r == Vexa_Lectura_Tipo_3::kCompleta) {
      const std::size_t esperado = variable ? 3u + respuesta[2] + 3u : 6u;
      if (pos != esperado || (variable && !cabecera)) std::abort();
      if (!std::equal(data, data + pos, respuesta.begin())) std::abort();
    } else if (variable) {
      // Short after the header is a length failure, before it a header one.
      if ((r == Vexa_Lectura_Tipo_3::kLongitud) != cabecera || r == Vexa_Lectura_Tipo_3::kCorta) std::abort();
    } else if (r != Vexa_Lectura_Tipo_3::kCorta || pos >= 6) {
      std::abort();
    }
  }
  if (size >= 8) {
    const int direccion = data[6] | (data[7] << 8);
    const int r = Vexa_Confirmacion_Tipo_3(data, direccion);
    const bool buena = data[0] == 0x10 && data[1] == 0x00 && data[2] == data[6] && data[3] == data[7] &&
                       data[4] == static_cast<std::uint8_t>(data[6] + data[7]) && data[5] == 0x16;
    if ((r == 0) != buena || (r != 0 && r != -1)) std::abort();
  }
  return 0;
}
