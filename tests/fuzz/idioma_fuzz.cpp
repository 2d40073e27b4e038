// Any bytes as the language file, with the stored choice taken from the
// first byte: counting and listing the languages and building the text
// table must neither crash nor read out of bounds. No display is opened, so
// a dialog or message the loader would show fails at once instead of waiting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "vexa/idioma.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace {

int g_eleccion = -1;  // the choice last stored

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A settings store of its own, away from the user's.
  static std::string dir = "/tmp/idioma_fuzz.XXXXXX";
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  NOMBRE_PROGRAMA = "ORB41 fuzz";
  VEXA_Idioma_RUSO = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // Mostly a valid choice, now and then one that brings up the dialog.
  const int eleccion = data[0] % 4;
  if (eleccion != g_eleccion) {
    plat::registry::write_string("SOFTWARE\\" + NOMBRE_PROGRAMA + "\\Language", "Language", std::to_string(eleccion));
    g_eleccion = eleccion;
  }
  {
    std::ofstream f(Vexa_Ruta_Fichero_Idiomas(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  int numero = 0;
  Vexa_NumeroDeIdiomas(numero);
  std::vector<std::string> nombres;
  Vexa_ObtenerIdiomas(nombres);
  if (numero < 0 || nombres.size() > static_cast<std::size_t>(VEXA_MAX_IDIOMAS) ||
      nombres.size() > static_cast<std::size_t>(numero)) {
    std::abort();
  }
  for (const auto& n : nombres) {
    if (n.size() > static_cast<std::size_t>(VEXA_MAX_NOMBRE_IDIOMA)) std::abort();
  }

  if (Vexa_AsignarIdioma()) {
    if (eleccion < 1 || eleccion > numero) std::abort();
    const int textos = Vexa_Numero_Etiquetas();
    std::size_t total = 0;
    for (int i = -1; i <= textos; ++i) total += etiqueta(i).size();
    if (!etiqueta(textos).empty() || !etiqueta(-1).empty()) std::abort();
    (void)total;
  }
  return 0;
}
