// The Modbus register layer between the meter functions and the transmit
// engine: the meter's register base, the address of a register, one register
// as a byte, a 16-bit value or two BCD bytes, two registers as one 32-bit
// value or one float; and the convention every meter function follows.
//
// Convention: arguments (puerto, identidad, own values or outputs,
// velocidad, telefono, dir_base, visualiza_errores, [protocolo],
// direccion_tcp, puerto_tcp); reads use function 4, writes function 16;
// results 0 or -1; the engine's retries are the only ones; an output is
// written only from an answer that carried every byte it needs, so after a
// failure it keeps what it held. A dir_base of -1 makes the function read the
// base (absolute register 0) first; by reference the base read is stored
// into the caller's variable, by value it serves that call only. Any other
// base goes into the address sum as it is: address = (registro + dir_base)
// mod 65536, high byte first.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "vexa/trama.h"

// Base of the meter: absolute register 0, 0..65535 (never -1 once read).
int Vexa_MODBUS_Leer_Dir_Base(int puerto, unsigned char identidad, int& dir_base, int velocidad, std::string& telefono,
                              int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Writes the low 16 bits of `valor` into absolute register 0.
int Vexa_MODBUS_Escribir_Dir_Base(int puerto, unsigned char identidad, int valor, int velocidad, std::string& telefono,
                                  int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Bytes 2 and 3 of `peticion` = (registro + dir_base) mod 65536, high first.
void Vexa_MODBUS_Convierte_direccion(int registro, int dir_base, std::span<unsigned char> peticion);

// The low byte of the register, sign-extended.
int Vexa_MODBUS_Leer_WORD(int puerto, unsigned char identidad, int& valor, int registro, int velocidad,
                          std::string& telefono, int& dir_base, int visualiza_errores, const std::string& direccion_tcp,
                          int puerto_tcp);
// Sends 0, then the low byte of `valor`.
int Vexa_MODBUS_Escribir_WORD(int puerto, unsigned char identidad, int valor, int registro, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores,
                              const std::string& direccion_tcp, int puerto_tcp);
// The register as an unsigned 16-bit number.
int Vexa_MODBUS_Leer_2_WORD_como_1(int puerto, unsigned char identidad, int& valor, int registro, int velocidad,
                                   std::string& telefono, int& dir_base, int visualiza_errores,
                                   const std::string& direccion_tcp, int puerto_tcp);
// The low 16 bits of `valor`, high byte first.
int Vexa_MODBUS_Escribir_2_WORD_como_1(int puerto, unsigned char identidad, int valor, int registro, int velocidad,
                                       std::string& telefono, int dir_base, int visualiza_errores,
                                       const std::string& direccion_tcp, int puerto_tcp);
// BCD(alto) as the high byte and BCD(bajo) as the low byte; values outside
// 0..99 go out as the arithmetic gives them.
int Vexa_MODBUS_Escribir_Hora_o_fecha_en_1_WORD_como_BCD(int puerto, unsigned char identidad, int registro, int alto,
                                                         int bajo, int velocidad, std::string& telefono, int dir_base,
                                                         int visualiza_errores, const std::string& direccion_tcp,
                                                         int puerto_tcp);
// Two registers, first one high: the 32 bits as they came (the caller
// decides whether they are signed).
int Vexa_MODBUS_Leer_Long(int puerto, unsigned char identidad, int& valor, int registro, int velocidad,
                          std::string& telefono, int& dir_base, int visualiza_errores, const std::string& direccion_tcp,
                          int puerto_tcp);
int Vexa_MODBUS_Escribir_Long(int puerto, unsigned char identidad, int valor, int registro, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores,
                              const std::string& direccion_tcp, int puerto_tcp);

// One IEEE 754 float in two registers; with `protocolo` non-zero the first
// register holds the low word. Note the argument orders: the reader takes
// velocidad and telefono before the register, the writer its register after
// dir_base.
int Vexa_MODBUS_Leer_Float(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int registro,
                           float& valor, int dir_base, int visualiza_errores, int protocolo,
                           const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_Escribir_Float(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                               int dir_base, int registro, int visualiza_errores, int protocolo,
                               const std::string& direccion_tcp, int puerto_tcp);

// --- Building blocks of the meter functions ---------------------------------

// The link of one call: the five arguments every transaction carries, and
// whether failures are reported.
struct Vexa_Enlace {
  int puerto;
  unsigned char identidad;
  int velocidad;
  std::string& telefono;
  int visualiza_errores;
  const std::string& direccion_tcp;
  int puerto_tcp;
};

// The base rule: reads the base into `dir_base` when it holds -1.
int Vexa_MODBUS_Base(const Vexa_Enlace& enlace, int& dir_base);
// Reads `n` registers (1..32) from `registro` + `dir_base` (already
// resolved); -1 also when the answer carries fewer than 2n data bytes.
int Vexa_MODBUS_Leer_Registros(const Vexa_Enlace& enlace, int registro, int n, int dir_base, Vexa_Respuesta& respuesta);
// Writes the registers `valores` (1..8) from `registro` + `dir_base`.
int Vexa_MODBUS_Escribir_Registros(const Vexa_Enlace& enlace, int registro, std::span<const std::uint16_t> valores,
                                   int dir_base);

// Register k of a read answer.
inline std::uint16_t Vexa_Registro_u16(const Vexa_Respuesta& r, int k) {
  const auto i = 3 + 2 * static_cast<std::size_t>(k);
  return static_cast<std::uint16_t>(Vexa_Leer_BE(&r[i]));
}
inline std::int16_t Vexa_Registro_s16(const Vexa_Respuesta& r, int k) {
  return static_cast<std::int16_t>(Vexa_Registro_u16(r, k));
}
// Registers k (high word) and k + 1.
inline std::uint32_t Vexa_Registro_u32(const Vexa_Respuesta& r, int k) {
  return Vexa_Leer_BE32(&r[3 + 2 * static_cast<std::size_t>(k)]);
}
inline std::int32_t Vexa_Registro_s32(const Vexa_Respuesta& r, int k) {
  return static_cast<std::int32_t>(Vexa_Registro_u32(r, k));
}
inline std::uint8_t Vexa_Byte_Alto(const Vexa_Respuesta& r, int k) { return r[3 + 2 * static_cast<std::size_t>(k)]; }
inline std::uint8_t Vexa_Byte_Bajo(const Vexa_Respuesta& r, int k) { return r[4 + 2 * static_cast<std::size_t>(k)]; }
