// Generic devices of the range: registers that every device carries at one
// fixed absolute address (identity, serial number, type text), read and
// written without a register base. Results 0 or -1; an output is written
// only after a successful transaction, and a failure is reported by the
// engine when visualiza_errores is non-zero.
#pragma once

#include <span>
#include <string>

#include "vexa/trama.h"

// The identity (unit address): function 4, 1 register at 0x32E4;
// `identidad_out` = its low byte. Failures always reported.
int Vexa_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                       std::string& telefono, const std::string& direccion_tcp, int puerto_tcp);
// The serial number: function 4, 5 registers at 0x32DA; `texto` = the last 6
// of the 10 data bytes as a text, ended early by a zero byte.
int Vexa_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad, std::string& telefono,
                         int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// A new identity: function 16, 1 register at 0x32E4, data 0, `nueva`.
int Vexa_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                           std::string& telefono, const std::string& direccion_tcp, int puerto_tcp);
// Restarts the device: function 16, 1 register at 0x3930, data 0, 0. Returns
// the engine's own result: 0 on success, 1 (not -1) on failure.
int Vexa_ResetInstrumento(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                          const std::string& direccion_tcp, int puerto_tcp);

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
// One function-16 request writing `datos` (an even count, 2..246 bytes) to
// the absolute register `registro` on, no extra answer time. Returns the
// engine's result (0 or 1); 1 also, with nothing sent, for a bad count.
int Vexa_GEN_Escribir_Registros(int puerto, unsigned char identidad, int registro, std::span<const unsigned char> datos,
                                int velocidad, std::string& telefono, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp);
// Answer bytes desde .. desde + n - 1 as a text; a zero byte ends it early.
std::string Vexa_GEN_Texto(const Vexa_Respuesta& respuesta, int desde, int n);
// `registros` registers at the absolute register `registro` as a text of
// their bytes (Vexa_GEN_Texto); `texto` is written only on success.
int Vexa_GEN_Leer_Texto(int puerto, unsigned char identidad, int registro, int registros, std::string& texto,
                        int velocidad, std::string& telefono, int visualiza_errores, const std::string& direccion_tcp,
                        int puerto_tcp);
