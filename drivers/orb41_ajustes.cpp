/*
 * Reads and writes the settings of an ORB41 meter over the Modbus layer: voltage and current
 * ratios, the energy constant, identity, serial number, device type, speed, password, interval,
 * command codes, digital outputs, alarms, pulse counters, Ethernet data, display settings and the
 * frequency adjustment. Each public function either forwards its arguments to one of the layer's
 * typed reads or writes, or builds a Vexa_Enlace and goes through the local helpers. Those helpers
 * first resolve the base with Vexa_MODBUS_Base and then send one multi-register frame, so a failed
 * base read means nothing is sent. A dir_base taken by value only serves that call, while the
 * readers taking it by reference store a base they had to read. Float settings go through
 * entero_de before any frame is built, so a value with no integer form is refused with -1.
 */
#include "drivers/orb41_ajustes.h"

#include <cmath>
#include <cstdint>

#include "drivers/modbus.h"
#include "drivers/orb41_medidas.h"
#include "drivers/orb41_registros.h"
#include "platform/ui/ui.h"
#include "platform/utf8.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"

namespace {

// The signed 32-bit integer a float truncates to; false when it has none,
// so that no writer sends a value the caller did not give.
bool entero_de(float valor, std::int32_t& entero) {
  // NaN and the infinities have no integer part, so they are refused before any frame is sent.
  if (!std::isfinite(valor)) return false;
  // The truncation is toward zero and done in double, so the range test below is exact: 12.9 gives
  // 12 and -12.9 gives -12.
  const double t = std::trunc(static_cast<double>(valor));
  // The limits are inclusive. 2147483648.0f, the float nearest INT32_MAX, is above the upper limit
  // and is refused rather than wrapped to a negative number.
  if (t < -2147483648.0 || t > 2147483647.0) return false;
  entero = static_cast<std::int32_t>(t);
  return true;
}

// Packs two bytes into one register value and masks off higher bits. palabra(3, 2) is 0x0302, and
// palabra(0x1, 0x203) gives 0x0103 because only the low byte of each argument is kept.
std::uint16_t palabra(unsigned alto, unsigned bajo) {
  return static_cast<std::uint16_t>(((alto & 0xFF) << 8) | (bajo & 0xFF));
}

// One frame of its own: the base rule, then `registros` at `registro`.
int escribir(const Vexa_Enlace& e, int registro, std::span<const std::uint16_t> registros, int dir_base) {
  // The base is resolved into a copy, so a -1 in the caller's argument only causes a base read for
  // this one frame.
  int base = dir_base;
  // If the base read fails, the write is never sent.
  if (Vexa_MODBUS_Base(e, base) != 0) return -1;
  return Vexa_MODBUS_Escribir_Registros(e, registro, registros, base);
}

// Only the low 16 bits go out, so 70000 is sent as 4464 (70000 - 65536).
int escribir_uno(const Vexa_Enlace& e, int registro, unsigned valor, int dir_base) {
  const std::array<std::uint16_t, 1> datos = {static_cast<std::uint16_t>(valor & 0xFFFF)};
  return escribir(e, registro, datos, dir_base);
}

// Splits the value into two registers with the high word first, the same order Vexa_Registro_u32
// reads back. 0x0A0B0C0D goes as {0x0A0B, 0x0C0D}.
int escribir_32(const Vexa_Enlace& e, int registro, std::uint32_t valor, int dir_base) {
  const std::array<std::uint16_t, 2> datos = {static_cast<std::uint16_t>(valor >> 16),
                                              static_cast<std::uint16_t>(valor & 0xFFFF)};
  return escribir(e, registro, datos, dir_base);
}

// The read counterpart of escribir. `r` is filled only by a read that succeeds, and on failure the
// caller gets -1 before looking at it.
int leer(const Vexa_Enlace& e, int registro, int n, int dir_base, Vexa_Respuesta& r) {
  int base = dir_base;
  if (Vexa_MODBUS_Base(e, base) != 0) return -1;
  return Vexa_MODBUS_Leer_Registros(e, registro, n, base, r);
}

// A float setting through the layer's 32-bit write.
int escribir_long(int puerto, unsigned char identidad, float valor, int registro, int velocidad, std::string& telefono,
                  int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  // The fraction is dropped before the 32-bit write, so 230.7 goes to the meter as 230.
  std::int32_t v = 0;
  if (!entero_de(valor, v)) return -1;
  return Vexa_MODBUS_Escribir_Long(puerto, identidad, v, registro, velocidad, telefono, dir_base, visualiza_errores,
                                   direccion_tcp, puerto_tcp);
}

// A float setting through the layer's one-register write: the low 16 bits.
int escribir_palabra(int puerto, unsigned char identidad, float valor, int registro, int velocidad,
                     std::string& telefono, int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                     int puerto_tcp) {
  // After truncation the layer sends only the low 16 bits, so 70000.9 becomes 70000 and is sent as
  // 4464.
  std::int32_t v = 0;
  if (!entero_de(valor, v)) return -1;
  return Vexa_MODBUS_Escribir_2_WORD_como_1(puerto, identidad, v, registro, velocidad, telefono, dir_base,
                                            visualiza_errores, direccion_tcp, puerto_tcp);
}

// Two transactions: the 32-bit value, then the multiplier register. `base` is passed by reference
// to Leer_Long, so a -1 is resolved there once and the same base is reused for the second read.
int leer_valor_alarma(int puerto, unsigned char identidad, float& valor, int& mult, int registro_valor,
                      int registro_mult, int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                      const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  int v = 0;
  if (Vexa_MODBUS_Leer_Long(puerto, identidad, v, registro_valor, velocidad, telefono, base, visualiza_errores,
                            direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  // `valor` is stored as soon as the first answer arrives. If the multiplier read then fails, the
  // caller gets -1 with `valor` already updated and `mult` unchanged.
  valor = static_cast<float>(v);
  Vexa_Respuesta r {};
  // After a successful Leer_Long, `base` is no longer -1, so it can go straight into the address
  // sum here.
  if (Vexa_MODBUS_Leer_Registros(e, registro_mult, 1, base, r) != 0) return -1;
  // The multiplier is the low byte as signed 8 bits, so 0xFE reads as -2.
  mult = static_cast<std::int8_t>(Vexa_Byte_Bajo(r, 0));
  return 0;
}

// Sends the value first and the multiplier second. A failed value write stops before the
// multiplier, but a failed multiplier write leaves the new value already in the meter. With a
// dir_base of -1, each of the two layer writes reads the base on its own.
int escribe_valor_alarma(int puerto, unsigned char identidad, std::int32_t valor, int mult, int registro_valor,
                         int registro_mult, int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                         const std::string& direccion_tcp, int puerto_tcp) {
  if (Vexa_MODBUS_Escribir_Long(puerto, identidad, valor, registro_valor, velocidad, telefono, dir_base,
                                visualiza_errores, direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  // The layer sends the low 16 bits of `mult`, so -2 goes as 0xFFFE. The reader above recovers -2
  // from the low byte 0xFE.
  return Vexa_MODBUS_Escribir_2_WORD_como_1(puerto, identidad, mult, registro_mult, velocidad, telefono, dir_base,
                                            visualiza_errores, direccion_tcp, puerto_tcp);
}

// The high byte is the variable, signed. The level is taken only when the low byte is 1 or 2; any
// other value leaves `nivel` as it was, and the function still returns 0.
int leer_var_levl(const Vexa_Enlace& e, int registro, int& variable, int& nivel, int dir_base) {
  Vexa_Respuesta r {};
  if (leer(e, registro, 1, dir_base, r) != 0) return -1;
  variable = static_cast<std::int8_t>(Vexa_Byte_Alto(r, 0));
  const int n = Vexa_Byte_Bajo(r, 0);
  if (n == 1 || n == 2) nivel = n;
  return 0;
}

// Four counters from `registro` on, 8 addresses apart.
int escribir_contadores(const Vexa_Enlace& e, int registro, const std::array<std::int64_t, 4>& valores, int dir_base) {
  // All four frames are built before the base read, so one counter out of range returns -1 with
  // nothing sent to the meter.
  std::array<std::array<std::uint16_t, 4>, 4> tramas {};
  for (std::size_t n = 0; n < 4; ++n) {
    // Integer division splits each counter into millions and remainder, both carrying the
    // counter's sign. 1234567890 gives 1234 and 567890; -1234567 gives -1 and -234567.
    const std::int64_t alto = valores[n] / 1000000;  // toward zero
    const std::int64_t bajo = valores[n] - 1000000 * alto;
    // A counter the two-part format cannot hold is not cut to one it can.
    if (alto < INT32_MIN || alto > INT32_MAX) return -1;
    // The remainder is within -999999..999999, so it fits in 32 bits. The unsigned cast keeps its
    // two's-complement bits: 567890 becomes 0x0008AA52, and -234567 becomes 0xFFFC6BB9.
    const auto b = static_cast<std::uint32_t>(static_cast<std::int32_t>(bajo));
    const auto a = static_cast<std::uint32_t>(static_cast<std::int32_t>(alto));
    // Each frame is four registers: the remainder high word first, then the millions. For
    // 1234567890 that is {0x0008, 0xAA52, 0x0000, 0x04D2}.
    tramas[n] = {static_cast<std::uint16_t>(b >> 16), static_cast<std::uint16_t>(b & 0xFFFF),
                 static_cast<std::uint16_t>(a >> 16), static_cast<std::uint16_t>(a & 0xFFFF)};
  }
  // The base is read once and shared by the four writes. If that read fails, none of the writes is
  // sent.
  int base = dir_base;
  if (Vexa_MODBUS_Base(e, base) != 0) return -1;
  // Every write is sent: one that fails does not keep the others from the
  // meter, and the caller learns of any failure.
  int resultado = 0;
  for (std::size_t n = 0; n < 4; ++n) {
    // Counter n starts at registro + 8n, that is registro, registro + 8, registro + 16 and
    // registro + 24.
    if (Vexa_MODBUS_Escribir_Registros(e, registro + 8 * static_cast<int>(n), tramas[n], base) != 0) resultado = -1;
  }
  return resultado;
}

// Relay state to meter code: 1 on, 2 off.
int codigo_rele(int estado) { return estado == 1 ? 1 : 2; }

}  // namespace

// One 10-register read from kRegPtPrimario covers the three 32-bit primary values, which are
// located in it through ORB41_Indice. A second 2-register read gets the secondaries. The reserved
// output and `protocolo` are not used.
int Vexa_ORB41_LeerTenCorrWh(int puerto, unsigned char identidad, float& v_primario, float& a_primario,
                             float& constante, float& v_secundario, float& a_secundario, float& /*reservado*/,
                             int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                             int /*protocolo*/, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  Vexa_Respuesta r {};
  // The || stops at a failed base read, so no register read is sent with an unresolved base.
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, kRegPtPrimario, 10, base, r) != 0) return -1;
  v_primario = static_cast<float>(Vexa_Registro_s32(r, 0));
  // ORB41_Indice gives the register index k inside the block read from kRegPtPrimario, which
  // Vexa_Registro_s32 turns into byte 3 + 2k of the answer.
  a_primario = static_cast<float>(Vexa_Registro_s32(r, ORB41_Indice(kRegCtPrimario, kRegPtPrimario)));
  constante = static_cast<float>(Vexa_Registro_s32(r, ORB41_Indice(kRegConstanteEnergia, kRegPtPrimario)));
  // `r` is reused for the second answer. The primary values have already been copied out, so if
  // this read fails they stay updated while -1 is returned.
  if (Vexa_MODBUS_Leer_Registros(e, kRegPtSecundario, 2, base, r) != 0) return -1;
  // Signed, as the ratio readers take them, so that the settings shown are
  // the ones the measurements are scaled with.
  v_secundario = Vexa_Registro_s16(r, 0);
  a_secundario = Vexa_Registro_s16(r, ORB41_Indice(kRegCtSecundario, kRegPtSecundario));
  return 0;
}

int Vexa_ORB41_LeerTenCorr(int, unsigned char, float&, float&, float&, float&, float&, float&, int, std::string&, int,
                           int, int, const std::string&, int) {
  return 0;
}

// The primary voltage goes through the layer's two-register write after truncation to an integer.
int Vexa_ORB41_EscribirTenAjuste(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, int /*protocolo*/,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  return escribir_long(puerto, identidad, valor, kRegPtPrimario, velocidad, telefono, dir_base, visualiza_errores,
                       direccion_tcp, puerto_tcp);
}

// The secondary fits one register: the truncated value's low 16 bits are written.
int Vexa_ORB41_EscribirTenAjusteSec(int puerto, unsigned char identidad, float valor, int velocidad,
                                    std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                                    const std::string& direccion_tcp, int puerto_tcp) {
  return escribir_palabra(puerto, identidad, valor, kRegPtSecundario, velocidad, telefono, dir_base, visualiza_errores,
                          direccion_tcp, puerto_tcp);
}

// The primary current is written as two registers, the same way as the primary voltage.
int Vexa_ORB41_EscribirCorAjuste(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, int /*protocolo*/,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  return escribir_long(puerto, identidad, valor, kRegCtPrimario, velocidad, telefono, dir_base, visualiza_errores,
                       direccion_tcp, puerto_tcp);
}

// The secondary current goes as one register, the low 16 bits of the truncated value.
int Vexa_ORB41_EscribirCorAjusteSec(int puerto, unsigned char identidad, float valor, int velocidad,
                                    std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                                    const std::string& direccion_tcp, int puerto_tcp) {
  return escribir_palabra(puerto, identidad, valor, kRegCtSecundario, velocidad, telefono, dir_base, visualiza_errores,
                          direccion_tcp, puerto_tcp);
}

// `base` is a local copy passed by reference, so a base read by Leer_Long stays inside this call.
// The 32 bits are taken as a signed int before conversion to float.
int Vexa_ORB41_LeerConstEnergia(int puerto, unsigned char identidad, float& constante, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                                const std::string& direccion_tcp, int puerto_tcp) {
  int base = dir_base;
  int v = 0;
  if (Vexa_MODBUS_Leer_Long(puerto, identidad, v, kRegConstanteEnergia, velocidad, telefono, base, visualiza_errores,
                            direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  constante = static_cast<float>(v);
  return 0;
}

// The energy constant is truncated to an integer and written as two registers, high word first.
int Vexa_ORB41_EscribirConstEner(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, int /*protocolo*/,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  return escribir_long(puerto, identidad, valor, kRegConstanteEnergia, velocidad, telefono, dir_base, visualiza_errores,
                       direccion_tcp, puerto_tcp);
}

// The identity is the register's low byte; the high byte is ignored.
int Vexa_ORB41_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                             std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                             const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (leer(e, kRegIdentidad, 1, dir_base, r) != 0) return -1;
  identidad_out = Vexa_Byte_Bajo(r, 0);
  return 0;
}

// The new identity goes in the low byte with 0 as the high byte, matching what the reader takes
// back.
int Vexa_ORB41_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegIdentidad, palabra(0, nueva), dir_base);
}

// The two registers are read as a signed 32-bit number and written out in decimal. Registers
// 0x0001 and 0xE240 give "123456".
int Vexa_ORB41_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (leer(e, kRegNumeroSerie, 2, dir_base, r) != 0) return -1;
  texto = std::to_string(Vexa_Registro_s32(r, 0));
  return 0;
}

// The four data bytes of the two registers, answer bytes 3 to 6, are copied as characters up to
// the first zero byte.
int Vexa_ORB41_LeerTipoAparato(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (leer(e, kRegTipoAparato, 2, dir_base, r) != 0) return -1;
  // The text is cleared only after a successful read, so a shorter name keeps no characters from
  // the old one, and a failed read leaves the old text intact.
  texto.clear();
  for (std::size_t i = 3; i < 7 && r[i] != 0; ++i) texto += static_cast<char>(r[i]);
  return 0;
}

// dir_base is taken by reference here, so a -1 held by the caller is replaced with the base the
// layer reads.
int Vexa_ORB41_LeerVelocidad(int puerto, unsigned char identidad, int& codigo, int velocidad, std::string& telefono,
                             int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, codigo, kRegVelocidad, velocidad, telefono, dir_base,
                                        visualiza_errores, direccion_tcp, puerto_tcp);
}

// The speed code goes in the low byte with a zero high byte.
int Vexa_ORB41_EscribirVelocidad(int puerto, unsigned char identidad, unsigned char codigo, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegVelocidad, palabra(0, codigo), dir_base);
}

// The password comes back as the register's unsigned 16-bit value, so it is in 0..65535.
int Vexa_ORB41_LeerPassword(int puerto, unsigned char identidad, int& password, int velocidad, std::string& telefono,
                            int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, password, kRegPassword, velocidad, telefono, dir_base,
                                        visualiza_errores, direccion_tcp, puerto_tcp);
}

// Only the low 16 bits of `password` reach the meter. 65536 would be sent as 0.
int Vexa_ORB41_EscribirPassword(int puerto, unsigned char identidad, int password, int velocidad, std::string& telefono,
                                int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegPassword, static_cast<unsigned>(password), dir_base);
}

int Vexa_ORB41_LeerIntervalo(int puerto, unsigned char identidad, int& intervalo, int velocidad, std::string& telefono,
                             int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  // Like every reader, the output changes only with a reading.
  if (leer(e, kRegIntervalo, 1, dir_base, r) != 0) return -1;
  // The interval is the low byte as signed 8 bits, so 0x80 reads as -128.
  intervalo = static_cast<std::int8_t>(Vexa_Byte_Bajo(r, 0));
  return 0;
}

// The interval goes out in the low byte with 0 in the high byte.
int Vexa_ORB41_EscribirIntervalo(int puerto, unsigned char identidad, unsigned char intervalo, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegIntervalo, palabra(0, intervalo), dir_base);
}

// One write of the command register, with the clear-max-min code in the low byte.
int Vexa_ORB41_Reset_Max_Min(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int dir_base,
                             int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegOrden, palabra(0, kOrdenBorrarMaximosMinimos), dir_base);
}

// The same command register is written through the layer's one-register write, which sends the low
// 16 bits of the code.
int Vexa_ORB41_Reset_Maxima_Demanda(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                                    int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                    int puerto_tcp) {
  return Vexa_MODBUS_Escribir_2_WORD_como_1(puerto, identidad, kOrdenBorrarMaximaDemanda, kRegOrden, velocidad,
                                            telefono, dir_base, visualiza_errores, direccion_tcp, puerto_tcp);
}

// The output type is the low byte as signed 8 bits.
int Vexa_ORB41_LeerTipoSalDigital(int puerto, unsigned char identidad, int& tipo, int velocidad, std::string& telefono,
                                  int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                  int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (leer(e, kRegTipoSalida, 1, dir_base, r) != 0) return -1;
  tipo = static_cast<std::int8_t>(Vexa_Byte_Bajo(r, 0));
  return 0;
}

// The output type goes in the low byte with a zero high byte.
int Vexa_ORB41_EscribirTipoSalDigital(int puerto, unsigned char identidad, unsigned char tipo, int velocidad,
                                      std::string& telefono, int dir_base, int visualiza_errores,
                                      const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegTipoSalida, palabra(0, tipo), dir_base);
}

// Forwards all its arguments to Vexa_ORB41_EstadoAlarmas, so its relay states come from that
// function.
int Vexa_ORB41_EstadSalDigital(int puerto, unsigned char identidad, int& rele_a, int& rele_b, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_ORB41_EstadoAlarmas(puerto, identidad, rele_a, rele_b, velocidad, telefono, dir_base, visualiza_errores,
                                  direccion_tcp, puerto_tcp);
}

// Relay b goes in the high byte and relay a in the low byte, with 1 mapped to 1 and 0 mapped to 2.
// For a = 1 and b = 0 the register gets palabra(2, 1), which is 0x0201.
int Vexa_ORB41_ActivaReleDigMan(int puerto, unsigned char identidad, int a, int b, int velocidad, std::string& telefono,
                                int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  // A state that is neither off nor on would switch a relay by guess.
  if ((a != 0 && a != 1) || (b != 0 && b != 1)) return -1;
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegReles,
                      palabra(static_cast<unsigned>(codigo_rele(b)), static_cast<unsigned>(codigo_rele(a))), dir_base);
}

// Reads the alarm 1 value and multiplier, reusing one resolved base for both.
int Vexa_ORB41_LeerValAlarma1(int puerto, unsigned char identidad, float& valor, int& mult, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                              const std::string& direccion_tcp, int puerto_tcp) {
  return leer_valor_alarma(puerto, identidad, valor, mult, kRegValorAlarma1, kRegMultAlarma1, velocidad, telefono,
                           dir_base, visualiza_errores, direccion_tcp, puerto_tcp);
}

// Reads the alarm 2 value and multiplier in the same way.
int Vexa_ORB41_LeerValAlarma2(int puerto, unsigned char identidad, float& valor, int& mult, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                              const std::string& direccion_tcp, int puerto_tcp) {
  return leer_valor_alarma(puerto, identidad, valor, mult, kRegValorAlarma2, kRegMultAlarma2, velocidad, telefono,
                           dir_base, visualiza_errores, direccion_tcp, puerto_tcp);
}

// `v` is exactly std::int32_t, so this call picks the integer overload rather than this float one.
// A value with no integer form returns -1 before anything is sent.
int Vexa_ORB41_EscribeValAlarma1(int puerto, unsigned char identidad, float valor, int mult, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  std::int32_t v = 0;
  if (!entero_de(valor, v)) return -1;
  return Vexa_ORB41_EscribeValAlarma1(puerto, identidad, v, mult, velocidad, telefono, dir_base, visualiza_errores,
                                      protocolo, direccion_tcp, puerto_tcp);
}

// The integer overload writes the value first, then the multiplier. `protocolo` has no effect.
int Vexa_ORB41_EscribeValAlarma1(int puerto, unsigned char identidad, std::int32_t valor, int mult, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  return escribe_valor_alarma(puerto, identidad, valor, mult, kRegValorAlarma1, kRegMultAlarma1, velocidad, telefono,
                              dir_base, visualiza_errores, direccion_tcp, puerto_tcp);
}

// Alarm 2's float overload converts in the same way and hands the exact std::int32_t to the
// integer overload.
int Vexa_ORB41_EscribeValAlarma2(int puerto, unsigned char identidad, float valor, int mult, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  std::int32_t v = 0;
  if (!entero_de(valor, v)) return -1;
  return Vexa_ORB41_EscribeValAlarma2(puerto, identidad, v, mult, velocidad, telefono, dir_base, visualiza_errores,
                                      protocolo, direccion_tcp, puerto_tcp);
}

// Sends alarm 2's value and multiplier to their own registers, value first.
int Vexa_ORB41_EscribeValAlarma2(int puerto, unsigned char identidad, std::int32_t valor, int mult, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  return escribe_valor_alarma(puerto, identidad, valor, mult, kRegValorAlarma2, kRegMultAlarma2, velocidad, telefono,
                              dir_base, visualiza_errores, direccion_tcp, puerto_tcp);
}

// Alarm 1's variable and level come from one register, and `nivel` is left unchanged unless the
// byte is 1 or 2.
int Vexa_ORB41_LeerVarLevlAlarma1(int puerto, unsigned char identidad, int& variable, int& nivel, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_var_levl(e, kRegAlarma1, variable, nivel, dir_base);
}

int Vexa_ORB41_LeerVarLevlAlarma2(int puerto, unsigned char identidad, int& variable, int& nivel, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_var_levl(e, kRegAlarma2, variable, nivel, dir_base);
}

// The variable goes in the high byte and the level in the low byte, as sent. The reader only
// accepts a level of 1 or 2 back.
int Vexa_ORB41_EscribirVarLevlAlarma1(int puerto, unsigned char identidad, unsigned char variable, unsigned char nivel,
                                      int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                                      const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegAlarma1, palabra(variable, nivel), dir_base);
}

int Vexa_ORB41_EscribirVarLevlAlarma2(int puerto, unsigned char identidad, unsigned char variable, unsigned char nivel,
                                      int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                                      const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegAlarma2, palabra(variable, nivel), dir_base);
}

// The four counters are written from kRegContadores, each split into millions and remainder.
int Vexa_ORB41_EscribirContImp(int puerto, unsigned char identidad, std::int64_t c1, std::int64_t c2, std::int64_t c3,
                               std::int64_t c4, int velocidad, std::string& telefono, int dir_base,
                               int visualiza_errores, int /*protocolo*/, const std::string& direccion_tcp,
                               int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_contadores(e, kRegContadores, {c1, c2, c3, c4}, dir_base);
}

// Same layout as the counters above, starting from kRegContadoresGen.
int Vexa_ORB41_EscribirContImpGen(int puerto, unsigned char identidad, std::int64_t c1, std::int64_t c2,
                                  std::int64_t c3, std::int64_t c4, int velocidad, std::string& telefono, int dir_base,
                                  int visualiza_errores, int /*protocolo*/, const std::string& direccion_tcp,
                                  int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_contadores(e, kRegContadoresGen, {c1, c2, c3, c4}, dir_base);
}

// Six registers from kRegIpGateway give three 32-bit values at register indices 0, 2 and 4. A
// second read adds the TCP port.
int Vexa_ORB41_LeerEthernet(int puerto, unsigned char identidad, ORB41_Datos_Ethernet& datos, int velocidad,
                            std::string& telefono, int dir_base, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, kRegIpGateway, 6, base, r) != 0) return -1;
  // datos[0] holds the pair at kRegIpGateway, and datos[1] and datos[2] hold the two pairs after
  // it. These are stored before the port read, so a failure there returns -1 with the first three
  // already updated.
  for (int i = 0; i < 3; ++i) datos[static_cast<std::size_t>(i)] = Vexa_Registro_u32(r, 2 * i);
  if (Vexa_MODBUS_Leer_Registros(e, kRegPuertoTcp, 1, base, r) != 0) return -1;
  // The port is an unsigned 16-bit register, so it fits in 0..65535.
  datos[3] = Vexa_Registro_u16(r, 0);
  return 0;
}

// The address goes as two registers, high word first, so 0xC0A8010A is sent as {0xC0A8, 0x010A}.
int Vexa_ORB41_EscribirIPGateway(int puerto, unsigned char identidad, std::uint32_t valor, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_32(e, kRegIpGateway, valor, dir_base);
}

// The mask is written the same way: two registers, high word first.
int Vexa_ORB41_EscribirIPMascara(int puerto, unsigned char identidad, std::uint32_t valor, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_32(e, kRegIpMascara, valor, dir_base);
}

// The meter's own address is written the same way, as two registers with the high word first.
int Vexa_ORB41_EscribirIPPropia(int puerto, unsigned char identidad, std::uint32_t valor, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_32(e, kRegIpPropia, valor, dir_base);
}

// Only the low 16 bits of the port are sent, so 502 goes as 0x01F6.
int Vexa_ORB41_EscribirPuertoTcp(int puerto, unsigned char identidad, int puerto_medidor, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegPuertoTcp, static_cast<unsigned>(puerto_medidor), dir_base);
}

// Contrast is read as an unsigned 16-bit value, and a base that had to be read is stored into the
// caller's dir_base.
int Vexa_ORB41_LeerContraste(int puerto, unsigned char identidad, int& valor, int velocidad, std::string& telefono,
                             int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, valor, kRegContraste, velocidad, telefono, dir_base,
                                        visualiza_errores, direccion_tcp, puerto_tcp);
}

// Backlight follows the same rule as contrast: unsigned 16 bits, with the base stored back by
// reference.
int Vexa_ORB41_LeerBacklight(int puerto, unsigned char identidad, int& valor, int velocidad, std::string& telefono,
                             int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, valor, kRegBacklight, velocidad, telefono, dir_base,
                                        visualiza_errores, direccion_tcp, puerto_tcp);
}

// The generator state is read as one unsigned register, with the base stored back into the
// caller's dir_base.
int Vexa_ORB41_LeerEstadoGenerador(int puerto, unsigned char identidad, int& valor, int velocidad,
                                   std::string& telefono, int& dir_base, int visualiza_errores,
                                   const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, valor, kRegEstadoGenerador, velocidad, telefono, dir_base,
                                        visualiza_errores, direccion_tcp, puerto_tcp);
}

// Contrast goes to the meter as the low 16 bits of `valor`.
int Vexa_ORB41_EscribirContraste(int puerto, unsigned char identidad, int valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                 int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegContraste, static_cast<unsigned>(valor), dir_base);
}

// Backlight is sent as the low 16 bits of `valor`, in one frame of its own.
int Vexa_ORB41_EscribirBacklight(int puerto, unsigned char identidad, int valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                 int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_uno(e, kRegBacklight, static_cast<unsigned>(valor), dir_base);
}

// `protocolo` reaches the layer, where a non-zero value makes the first register the low word. The
// register comes after velocidad and telefono in the reader's argument order.
int Vexa_ORB41_LeerFrecAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                              int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                              int puerto_tcp) {
  return Vexa_MODBUS_Leer_Float(puerto, identidad, velocidad, telefono, kRegFrecAjuste, valor, dir_base,
                                visualiza_errores, protocolo, direccion_tcp, puerto_tcp);
}

// The writer takes dir_base before the register, the reverse of the reader's order.
int Vexa_ORB41_EscribirFrecAjuste(int puerto, unsigned char identidad, float valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_MODBUS_Escribir_Float(puerto, identidad, valor, velocidad, telefono, dir_base, kRegFrecAjuste,
                                    visualiza_errores, protocolo, direccion_tcp, puerto_tcp);
}

// Fills a list control with the alarm variables and sends nothing to the meter; the link arguments
// are ignored.
void Vexa_ORB41_Etiquetas_Lista_Variables(int, unsigned char, int, const std::string&, int panel, int control, int, int,
                                          const std::string&, int) {
  // Text number and suffix of each variable, in code order.
  static constexpr struct {
    int texto;
    const char* sufijo;
  } kVariables[] = {
      {TXT_TENSION, " L12"},
      {TXT_TENSION, " L23"},
      {TXT_TENSION, " L31"},
      {TXT_CORRIENTE, " L1"},
      {TXT_CORRIENTE, " L2"},
      {TXT_CORRIENTE, " L3"},
      {TXT_POTENCIA_ACTIVA, " L1"},
      {TXT_POTENCIA_ACTIVA, " L2"},
      {TXT_POTENCIA_ACTIVA, " L3"},
      {TXT_POTENCIA_ACTIVA_TOTAL, ""},
      {TXT_POTENCIA_REACTIVA_TOTAL, ""},
      {TXT_COSENO_TOTAL, ""},
      {TXT_FRECUENCIA, ""},
  };
  // Each label is cut by plat::cut_utf8 to at most this length.
  constexpr std::size_t kMaxRotulo = 63;
  // The first entry gets ORB41_ALARMA_V12 and each later one the next code, so the frequency entry
  // gets ORB41_ALARMA_V12 + 12. Reordering the table would change which code each label carries.
  int codigo = ORB41_ALARMA_V12;
  for (const auto& v : kVariables) {
    // The label is the translated text plus the phase suffix, and the post-increment gives the
    // next row the next code.
    plat::ui::insert_list_item(panel, control, -1, plat::cut_utf8(etiqueta(v.texto) + v.sufijo, kMaxRotulo), codigo++);
  }
}
