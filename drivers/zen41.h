// The ZEN41 meter: an absolute register map (the base register is never
// read), functions 4, 16, 5 and 1, values high word first. Every function
// takes a dir_base; the few that use it say so. Results 0 or -1; an output
// is written only after a successful transaction, and a failure is
// reported by the engine when visualiza_errores is non-zero.
#pragma once

#include <string>

// The device type: function 4, 3 registers at 1400 + dir_base (the base as
// given, never read); `tipo` = the 6 data bytes as a text, ended early by a
// zero byte.
int Vexa_ZEN41_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp);
