/*
 * Chooses a language code for Qt's own texts and asks the platform UI to load Qt's translations
 * for it.
 */
#include "vexa/textos_qt.h"

#include <vector>

#include "platform/ui/ui.h"
#include "vexa/idioma.h"
#include "vexa/programa.h"

std::string Vexa_Codigo_Idioma(const std::string& nombre) {
  static const struct {
    const char* nombre;
    const char* codigo;
  } kIdiomas[] = {
      {"Español", "es"}, {"English", "en"}, {"Deutsch", "de"}, {"Português", "pt"}, {"Italiano", "it"},
  };
  for (const auto& i : kIdiomas) {
    if (nombre == i.nombre) return i.codigo;
  }
  return {};
}

int Vexa_Traducir_Textos_Qt() {
  std::string codigo;
  // The Russian build flag wins over the registry choice.
  if (VEXA_Idioma_RUSO == 1) {
    codigo = "ru";
  } else {
    int idioma = 0;
    std::vector<std::string> nombres;
    Vexa_Leer_Idioma_Registro(idioma);
    Vexa_ObtenerIdiomas(nombres);
    // The stored choice is 1-based, so choice 2 reads nombres[1]. A choice of 0, one out of range,
    // or an unknown name leaves the code empty, and it then falls back to "en".
    if (idioma >= 1 && idioma <= static_cast<int>(nombres.size())) {
      codigo = Vexa_Codigo_Idioma(nombres[static_cast<std::size_t>(idioma - 1)]);
    }
  }
  if (codigo.empty()) codigo = "en";
  return plat::ui::load_qt_translations(codigo) == plat::ui::kOk ? 0 : -1;
}
