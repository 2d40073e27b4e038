// Qt's own texts (the entry fields' context menus, Qt's standard dialogs)
// in the language of the program's text table.
#pragma once

#include <string>

// The language code of a section of the language file, by its name:
// "Español" es, "English" en, "Deutsch" de, "Português" pt, "Italiano" it;
// empty for any other name.
std::string Vexa_Codigo_Idioma(const std::string& nombre);

// Loads Qt's texts for the language chosen under the program's key (the
// built-in Russian set: Russian). Qt's texts stay English for a section of
// another name, or where Qt has no catalogue for the language. 0, or -1
// when nothing was loaded.
int Vexa_Traducir_Textos_Qt();
