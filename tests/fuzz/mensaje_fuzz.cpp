// Any bytes as a message to ORB41's answer server: the layout is taken only
// with fields of their sizes at their places, and the lookups stay in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orb41/mensaje_servidor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view mensaje(reinterpret_cast<const char*>(data), size);
  std::string campo1;
  std::string campo2;
  if (ORB41_Campos_Mensaje(mensaje, campo1, campo2)) {
    const std::size_t coma = mensaje.find(',');
    if (campo1.size() > 19 || campo2.size() > 14 || mensaje.substr(7, campo1.size()) != campo1 ||
        coma != 7 + campo1.size() || mensaje.substr(coma + 11, campo2.size()) != campo2 ||
        coma + 12 + campo2.size() != size) {
      std::abort();
    }
  } else if (!campo1.empty() || !campo2.empty()) {
    std::abort();
  }
  const int tipo = ORB41_Tipo_Aparato_Por_Nombre(mensaje);
  if (tipo < 0 || tipo > 30) std::abort();
  const std::int64_t n = ORB41_Numero_Mensaje(mensaje);
  if (n > 999999999999999 || n < -999999999999999) std::abort();
  return 0;
}
