/*
 * Keeps every text table ever put in force in a list, so the references that etiqueta hands out
 * stay valid. Lookups and the count always read the last table.
 */
#include "vexa/textos.h"

#include <list>

namespace {

// Every table ever in force, the current one last.
std::list<std::vector<std::string>>& tablas() {
  // The list starts with one empty table, so before any table is set etiqueta returns empty text
  // and the count is 0.
  static std::list<std::vector<std::string>> t(1);
  return t;
}

}  // namespace

const std::string& etiqueta(int n) {
  static const std::string vacio;
  const auto& t = tablas().back();
  if (n < 0 || n >= static_cast<int>(t.size())) return vacio;
  return t[static_cast<std::size_t>(n)];
}

int Vexa_Numero_Etiquetas() { return static_cast<int>(tablas().back().size()); }

void Vexa_Establecer_Etiquetas(std::vector<std::string> textos) { tablas().push_back(std::move(textos)); }
