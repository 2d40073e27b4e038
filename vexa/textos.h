// The text table: captions, menu texts and messages by number, in the
// language chosen at start-up.
#pragma once

#include <string>
#include <vector>

// Text `n` of the table in force; an empty text for a number the table does
// not hold, never a failure.
const std::string& etiqueta(int n);
// Number of entries of the table in force.
int Vexa_Numero_Etiquetas();
// Puts a new table in force. Tables put in force earlier stay alive, so a
// text taken from one stays valid for the run.
void Vexa_Establecer_Etiquetas(std::vector<std::string> textos);
