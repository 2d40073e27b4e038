// Any bytes as a relay server's request line and as a relay client's answer
// text: a line is taken only when it is exactly the line its fields make,
// and an answer is framed only as whole groups the answer buffer holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexa/relay_formato.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view texto(reinterpret_cast<const char*>(data), size);
  Vexa_Linea_Relay linea;
  if (Vexa_Analizar_Linea_TCPIP(texto, linea)) {
    if (linea.puerto < 1 || linea.puerto > 16 || linea.peticion.empty() ||
        linea.peticion.size() > static_cast<std::size_t>(kMaxPeticionRelay)) {
      std::abort();
    }
    if (Vexa_Peticion_TCPIP(linea.puerto, linea.velocidad, linea.telefono, linea.peticion) != texto) std::abort();
  }
  std::size_t longitud = 0;
  if (Vexa_Enmarcar_Respuesta_TCPIP(texto, longitud) == Vexa_Trama_Relay::kCompleta) {
    if (longitud > size || longitud % 3 != 0 || longitud > 3 * static_cast<std::size_t>(kMaxRespuestaRelay)) {
      std::abort();
    }
    const auto& bytes = texto_a_mensaje(texto.substr(0, longitud));
    if (bytes.size() * 3 != longitud || static_cast<std::size_t>(bytes[2]) + 5 != bytes.size()) std::abort();
  } else if (longitud != 0) {
    std::abort();
  }
  return 0;
}
