/*
 * Builds function-4 read and function-16 write requests for meter registers and sends them through
 * Vexa_TransmitirDatos. Each typed reader and writer (low byte, 16-bit word, BCD pair, 32-bit
 * long, float) first resolves the meter's base through Vexa_MODBUS_Base when it is -1. It then
 * makes a single transaction through Vexa_MODBUS_Leer_Registros or Vexa_MODBUS_Escribir_Registros,
 * which add that base to the register number. The base itself lives in absolute register 0 and is
 * read and written there with base 0. Vexa_Enlace bundles the connection parameters for one call,
 * and readers assign their output only after the reply's byte count matches the request.
 */
#include "drivers/modbus.h"

#include <array>

#include "vexa/transmision.h"

namespace {

// Reads are limited to 32 registers, 64 data bytes; a count outside 1 to 32 returns -1 before
// anything is sent.
constexpr int kMaxRegistrosLectura = 32;
// Writes carry at most 8 registers, and the write buffer is sized from this limit.
constexpr int kMaxRegistrosEscritura = 8;

// (v div 10) x 16 + (v mod 10), division toward zero, low 8 bits.
unsigned char bcd(int v) { return static_cast<unsigned char>(((v / 10) * 16 + (v % 10)) & 0xFF); }

// Register 0 with base 0 always lands at absolute 0, whatever base the meter has. The value is cut
// to 16 bits, so 70000 is sent as 4464.
int escribir_absoluto_0(const Vexa_Enlace& e, int valor) {
  return Vexa_MODBUS_Escribir_Registros(e, 0, std::array<std::uint16_t, 1> {static_cast<std::uint16_t>(valor)}, 0);
}

}  // namespace

// Only -1 triggers a lookup; any other value, 0 included, is used as given. A failed lookup leaves
// dir_base at -1, so the next call tries again.
int Vexa_MODBUS_Base(const Vexa_Enlace& e, int& dir_base) {
  if (dir_base != -1) return 0;
  return Vexa_MODBUS_Leer_Dir_Base(e.puerto, e.identidad, dir_base, e.velocidad, e.telefono, e.visualiza_errores,
                                   e.direccion_tcp, e.puerto_tcp);
}

// The frame is identity, function 4, two address bytes filled by Vexa_MODBUS_Convierte_direccion,
// a zero count high byte, the count n and two zero bytes.
int Vexa_MODBUS_Leer_Registros(const Vexa_Enlace& e, int registro, int n, int dir_base, Vexa_Respuesta& respuesta) {
  if (n < 1 || n > kMaxRegistrosLectura) return -1;
  std::array<unsigned char, 8> peticion = {e.identidad, 0x04, 0, 0, 0, static_cast<unsigned char>(n), 0, 0};
  Vexa_MODBUS_Convierte_direccion(registro, dir_base, peticion);
  // Only the first six bytes are given as the request length.
  if (Vexa_TransmitirDatos(e.puerto, peticion, 6, respuesta, e.velocidad, e.telefono, e.visualiza_errores, 0,
                           e.direccion_tcp, e.puerto_tcp) != 0) {
    return -1;
  }
  // Exactly the registers asked for: an answer with more or fewer is another
  // request's, and nothing of it is decoded.
  return respuesta[2] == 2 * n ? 0 : -1;
}

// The reply is not examined; success is only the transmit result. Example: a float at register 120
// gives n = 2, byte count 4, and a request length of 11.
int Vexa_MODBUS_Escribir_Registros(const Vexa_Enlace& e, int registro, std::span<const std::uint16_t> valores,
                                   int dir_base) {
  const auto n = static_cast<int>(valores.size());
  if (n < 1 || n > kMaxRegistrosEscritura) return -1;
  // 7 header bytes, 2 × 8 data bytes and 2 more, 25 bytes in all; only the first 7 + 2n are sent.
  std::array<unsigned char, 7 + 2 * kMaxRegistrosEscritura + 2> peticion {};
  peticion[0] = e.identidad;
  peticion[1] = 0x10;
  Vexa_MODBUS_Convierte_direccion(registro, dir_base, peticion);
  peticion[4] = 0;
  peticion[5] = static_cast<unsigned char>(n);
  peticion[6] = static_cast<unsigned char>(2 * n);
  for (std::size_t i = 0; i < valores.size(); ++i) Vexa_Poner_BE(peticion, 7 + 2 * i, valores[i]);
  Vexa_Respuesta respuesta {};
  return Vexa_TransmitirDatos(e.puerto, peticion, 7 + 2 * n, respuesta, e.velocidad, e.telefono, e.visualiza_errores, 0,
                              e.direccion_tcp, e.puerto_tcp) == 0
             ? 0
             : -1;
}

// Example: register 122 with base 1000 gives 1122, which Vexa_Poner_BE places in bytes 2 and 3.
// Buffers shorter than 4 bytes are left untouched.
void Vexa_MODBUS_Convierte_direccion(int registro, int dir_base, std::span<unsigned char> peticion) {
  if (peticion.size() < 4) return;
  // Unsigned, so that any sum wraps instead of overflowing.
  const unsigned direccion = static_cast<unsigned>(registro) + static_cast<unsigned>(dir_base);
  Vexa_Poner_BE(peticion, 2, static_cast<int>(direccion));
}

// Reads absolute register 0 with base 0 as an unsigned value from 0 to 65535; dir_base is assigned
// only after a matching reply.
int Vexa_MODBUS_Leer_Dir_Base(int puerto, unsigned char identidad, int& dir_base, int velocidad, std::string& telefono,
                              int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Leer_Registros(e, 0, 1, 0, r) != 0) return -1;
  dir_base = Vexa_Registro_u16(r, 0);
  return 0;
}

int Vexa_MODBUS_Escribir_Dir_Base(int puerto, unsigned char identidad, int valor, int velocidad, std::string& telefono,
                                  int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_absoluto_0(e, valor);
}

// Only the low byte is kept, sign-extended: 0x7F gives 127 and 0xFF gives -1. Because dir_base is
// a reference, a base looked up here stays in the caller's variable.
int Vexa_MODBUS_Leer_WORD(int puerto, unsigned char identidad, int& valor, int registro, int velocidad,
                          std::string& telefono, int& dir_base, int visualiza_errores, const std::string& direccion_tcp,
                          int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, dir_base) != 0 || Vexa_MODBUS_Leer_Registros(e, registro, 1, dir_base, r) != 0) return -1;
  valor = static_cast<std::int8_t>(Vexa_Byte_Bajo(r, 0));
  return 0;
}

// dir_base is passed by value, so a -1 is looked up again on every call and the result is not
// returned.
int Vexa_MODBUS_Escribir_WORD(int puerto, unsigned char identidad, int valor, int registro, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores,
                              const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  if (Vexa_MODBUS_Base(e, dir_base) != 0) return -1;
  const std::array<std::uint16_t, 1> datos = {Vexa_Bajo(valor)};
  return Vexa_MODBUS_Escribir_Registros(e, registro, datos, dir_base);
}

// Reads one register as unsigned 16 bits, with no sign extension: 0xFFFF gives 65535.
int Vexa_MODBUS_Leer_2_WORD_como_1(int puerto, unsigned char identidad, int& valor, int registro, int velocidad,
                                   std::string& telefono, int& dir_base, int visualiza_errores,
                                   const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, dir_base) != 0 || Vexa_MODBUS_Leer_Registros(e, registro, 1, dir_base, r) != 0) return -1;
  valor = Vexa_Registro_u16(r, 0);
  return 0;
}

// Only the low 16 bits of valor are sent, so 65537 becomes 1.
int Vexa_MODBUS_Escribir_2_WORD_como_1(int puerto, unsigned char identidad, int valor, int registro, int velocidad,
                                       std::string& telefono, int dir_base, int visualiza_errores,
                                       const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  if (Vexa_MODBUS_Base(e, dir_base) != 0) return -1;
  const std::array<std::uint16_t, 1> datos = {static_cast<std::uint16_t>(valor)};
  return Vexa_MODBUS_Escribir_Registros(e, registro, datos, dir_base);
}

int Vexa_MODBUS_Escribir_Hora_o_fecha_en_1_WORD_como_BCD(int puerto, unsigned char identidad, int registro, int alto,
                                                         int bajo, int velocidad, std::string& telefono, int dir_base,
                                                         int visualiza_errores, const std::string& direccion_tcp,
                                                         int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  if (Vexa_MODBUS_Base(e, dir_base) != 0) return -1;
  // alto goes in the high byte: alto 12 and bajo 34 send 0x1234.
  const std::array<std::uint16_t, 1> datos = {static_cast<std::uint16_t>((bcd(alto) << 8) | bcd(bajo))};
  return Vexa_MODBUS_Escribir_Registros(e, registro, datos, dir_base);
}

int Vexa_MODBUS_Leer_Long(int puerto, unsigned char identidad, int& valor, int registro, int velocidad,
                          std::string& telefono, int& dir_base, int visualiza_errores, const std::string& direccion_tcp,
                          int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  // Two registers are decoded through Vexa_Registro_s32; unlike the float path, there is no
  // protocolo word swap here.
  if (Vexa_MODBUS_Base(e, dir_base) != 0 || Vexa_MODBUS_Leer_Registros(e, registro, 2, dir_base, r) != 0) return -1;
  valor = Vexa_Registro_s32(r, 0);
  return 0;
}

int Vexa_MODBUS_Escribir_Long(int puerto, unsigned char identidad, int valor, int registro, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores,
                              const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  if (Vexa_MODBUS_Base(e, dir_base) != 0) return -1;
  const auto v = static_cast<std::uint32_t>(valor);
  // High word first: 0x12345678 goes out as 0x1234 then 0x5678, and -1 as 0xFFFF twice.
  const std::array<std::uint16_t, 2> datos = {static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v)};
  return Vexa_MODBUS_Escribir_Registros(e, registro, datos, dir_base);
}

// The parameter order differs from Vexa_MODBUS_Escribir_Float: here registro comes before valor
// and dir_base, so callers must match each signature.
int Vexa_MODBUS_Leer_Float(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int registro,
                           float& valor, int dir_base, int visualiza_errores, int protocolo,
                           const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, dir_base) != 0 || Vexa_MODBUS_Leer_Registros(e, registro, 2, dir_base, r) != 0) return -1;
  // Byte 3 is the first data byte after identity, function and count; protocolo selects the word
  // order inside Vexa_Float_De_Bytes.
  valor = Vexa_Float_De_Bytes(&r[3], protocolo);
  return 0;
}

int Vexa_MODBUS_Escribir_Float(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                               int dir_base, int registro, int visualiza_errores, int protocolo,
                               const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  if (Vexa_MODBUS_Base(e, dir_base) != 0) return -1;
  unsigned char b[4];
  Vexa_Bytes_De_Float(valor, protocolo, b);
  // Any word swap has already happened in Vexa_Bytes_De_Float; here the bytes are only paired in
  // order, b[0]b[1] then b[2]b[3].
  const std::array<std::uint16_t, 2> datos = {static_cast<std::uint16_t>((b[0] << 8) | b[1]),
                                              static_cast<std::uint16_t>((b[2] << 8) | b[3])};
  return Vexa_MODBUS_Escribir_Registros(e, registro, datos, dir_base);
}
