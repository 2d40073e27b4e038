// The KURB device family: every register absolute (no register base), read
// with function 4 and written with function 16 at addresses of their own.
// Results 0 or -1; an output is written only after a successful
// transaction, and a failure is reported by the engine when
// visualiza_errores is non-zero.
#pragma once

#include <string>

// The device type: function 4, 3 registers at 0x3432; `tipo` = the 6 data
// bytes as a text, ended early by a zero byte.
int Vexa_KURB_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                              std::string& telefono, int visualiza_errores, const std::string& direccion_tcp,
                              int puerto_tcp);
