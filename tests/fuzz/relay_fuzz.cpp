// Any bytes as a relay server's request line and as a relay client's answer
// text: a line is taken only when it is exactly the line its fields make,
// and an answer is framed only as whole groups the answer buffer holds. As
// the log shows them they are printable characters only, and they read back
// as the bytes they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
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
  const std::string visible = Vexa_Texto_Para_Log(texto);
  std::string leido;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    const char c = visible[i];
    if (c < 0x20 || c > 0x7E) std::abort();
    if (c != '\\') {
      leido.push_back(c);
    } else if (visible.compare(i, 2, "\\\\") == 0) {
      leido.push_back('\\');
      ++i;
    } else if (visible.compare(i, 2, "\\x") == 0 && i + 3 < visible.size()) {
      leido.push_back(static_cast<char>(std::stoi(visible.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      std::abort();
    }
  }
  if (leido != texto) std::abort();
  return 0;
}
