// Generic devices of the range: registers that every device carries at one
// fixed absolute address (identity, serial number, type text), read and
// written without a register base. Results 0 or -1; an output is written
// only after a successful transaction, and a failure is reported by the
// engine when visualiza_errores is non-zero.
#pragma once

#include <string>

#include "vexa/trama.h"

// The device type: function 4, 3 registers at 0x32E5; `tipo` = the 6 data
// bytes as a text, ended early by a zero byte.
int Vexa_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad, std::string& telefono,
                         int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);

// --- Building blocks of the device families ---------------------------------

// One function-4 request for `registros` (1..125) registers at the absolute
// register `registro`, no extra answer time; -1 also when the answer does
// not carry exactly those registers.
int Vexa_GEN_Leer_Registros(int puerto, unsigned char identidad, int registro, int registros, Vexa_Respuesta& respuesta,
                            int velocidad, std::string& telefono, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp);
// Answer bytes desde .. desde + n - 1 as a text; a zero byte ends it early.
std::string Vexa_GEN_Texto(const Vexa_Respuesta& respuesta, int desde, int n);
// `registros` registers at the absolute register `registro` as a text of
// their bytes (Vexa_GEN_Texto); `texto` is written only on success.
int Vexa_GEN_Leer_Texto(int puerto, unsigned char identidad, int registro, int registros, std::string& texto,
                        int velocidad, std::string& telefono, int visualiza_errores, const std::string& direccion_tcp,
                        int puerto_tcp);
