// Any bytes as the counter's page answers: a page alone, and up to eight
// pages joined as the bus reader joins them. Splitting them into records
// must stay within the text, take every whole record from the end, and pass
// only records whose check digits hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexa/cz2000.h"

namespace {

void comprobar(const std::string& texto) {
  const auto registros = CZ_Separar_Registros(texto);
  if (registros.size() != texto.size() / 32) std::abort();
  std::size_t p = texto.size();
  for (const CZ_Registro& r : registros) {
    std::string cuerpo = texto.substr(p - 32, 28);
    CZ_CalculoCRC(cuerpo);
    if (r.crc_bueno != (cuerpo.compare(28, 4, texto, p - 4, 4) == 0)) std::abort();
    if (r.lectura < -99999999 || r.lectura > 999999999 || r.contador < -9999999 || r.contador > 99999999) {
      std::abort();
    }
    p -= 32;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  comprobar(bytes);
  // Pages end at each EOT of the input, eight at most.
  std::string almacen;
  std::size_t inicio = 0;
  for (int pagina = 0; pagina < 8 && inicio <= bytes.size(); ++pagina) {
    const std::size_t fin = std::min(bytes.find('\x04', inicio), bytes.size());
    CZ_Anadir_Pagina(almacen, bytes.substr(inicio, fin - inicio));
    inicio = fin + 1;
  }
  if (almacen.size() > 12999 || almacen.find('\0') != std::string::npos) std::abort();
  comprobar(almacen);
  return 0;
}
