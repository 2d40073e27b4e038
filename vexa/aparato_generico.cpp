/*
 * Talks to an instrument over Modbus through Vexa_TransmitirDatos: Vexa_GEN_Leer_Registros and
 * Vexa_GEN_Escribir_Registros build read input registers (0x04) and write multiple registers
 * (0x10) requests, and the other functions read or write fixed registers through them. Answers
 * keep the Modbus layout, address, function, byte count, then data from byte 3, which
 * Vexa_GEN_Texto turns into text. Reads give -1 on failure, writes 1, except the identity write,
 * which maps to -1.
 */
#include "vexa/aparato_generico.h"

#include <algorithm>
#include <array>

#include "vexa/transmision.h"

namespace {

constexpr int kRegTipoAparato = 0x32E5;
constexpr int kRegNumeroSerie = 0x32DA;
constexpr int kRegIdentidad = 0x32E4;
constexpr int kRegReset = 0x3930;
// Most data bytes one write request carries (123 registers).
constexpr std::size_t kMaxBytesEscritura = 246;
// Most registers one read answer can carry (Modbus's own limit).
constexpr int kMaxRegistrosLectura = 125;

}  // namespace

int Vexa_GEN_Leer_Registros(int puerto, unsigned char identidad, int registro, int registros, Vexa_Respuesta& respuesta,
                            int velocidad, std::string& telefono, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  // Counts outside 1 to 125 fail before anything is sent.
  if (registros < 1 || registros > kMaxRegistrosLectura) return -1;
  // Only the first six bytes are passed on: address, function, start register high and low, then
  // the count, whose high byte is 0 since 125 fits in one byte.
  std::array<unsigned char, 8> peticion = {identidad,
                                           0x04,
                                           static_cast<unsigned char>((registro >> 8) & 0xFF),
                                           static_cast<unsigned char>(registro & 0xFF),
                                           0,
                                           static_cast<unsigned char>(registros),
                                           0,
                                           0};
  if (Vexa_TransmitirDatos(puerto, peticion, 6, respuesta, velocidad, telefono, visualiza_errores, 0, direccion_tcp,
                           puerto_tcp) != 0) {
    return -1;
  }
  // The answer's byte count must be two per register, e.g. 6 for 3 registers; any other count
  // fails the read even after a good transmission.
  return respuesta[2] == 2 * registros ? 0 : -1;
}

int Vexa_GEN_Escribir_Registros(int puerto, unsigned char identidad, int registro, std::span<const unsigned char> datos,
                                int velocidad, std::string& telefono, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp) {
  // Data must be whole registers (an even number of bytes) and from 2 to 246 bytes, else 1 without
  // sending.
  if (datos.empty() || datos.size() % 2 != 0 || datos.size() > kMaxBytesEscritura) return 1;
  // Room for the 7-byte header, the largest data and two more bytes.
  std::array<unsigned char, 7 + kMaxBytesEscritura + 2> peticion {};
  peticion[0] = identidad;
  peticion[1] = 0x10;
  peticion[2] = static_cast<unsigned char>((registro >> 8) & 0xFF);
  peticion[3] = static_cast<unsigned char>(registro & 0xFF);
  peticion[4] = 0;
  // Register count is half the byte count, e.g. 4 bytes give 2 registers and byte count 4; 246
  // bytes give 123.
  peticion[5] = static_cast<unsigned char>(datos.size() / 2);
  peticion[6] = static_cast<unsigned char>(datos.size());
  std::copy(datos.begin(), datos.end(), peticion.begin() + 7);
  Vexa_Respuesta r {};
  return Vexa_TransmitirDatos(puerto, peticion, 7 + static_cast<int>(datos.size()), r, velocidad, telefono,
                              visualiza_errores, 0, direccion_tcp, puerto_tcp) != 0
             ? 1
             : 0;
}

// Copies from index desde up to n bytes, stopping early at a zero byte or the end of the answer,
// so a short or padded field gives a shorter string.
std::string Vexa_GEN_Texto(const Vexa_Respuesta& respuesta, int desde, int n) {
  std::string texto;
  for (int i = desde; i < desde + n && i < static_cast<int>(respuesta.size()); ++i) {
    const unsigned char c = respuesta[static_cast<std::size_t>(i)];
    if (c == 0) break;
    texto += static_cast<char>(c);
  }
  return texto;
}

int Vexa_GEN_Leer_Texto(int puerto, unsigned char identidad, int registro, int registros, std::string& texto,
                        int velocidad, std::string& telefono, int visualiza_errores, const std::string& direccion_tcp,
                        int puerto_tcp) {
  Vexa_Respuesta r {};
  if (Vexa_GEN_Leer_Registros(puerto, identidad, registro, registros, r, velocidad, telefono, visualiza_errores,
                              direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  // Data starts at byte 3 after address, function and count; 3 registers give at most 6 characters
  // from bytes 3 to 8.
  texto = Vexa_GEN_Texto(r, 3, 2 * registros);
  return 0;
}

int Vexa_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad, std::string& telefono,
                         int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_GEN_Leer_Texto(puerto, identidad, kRegTipoAparato, 3, tipo, velocidad, telefono, visualiza_errores,
                             direccion_tcp, puerto_tcp);
}

int Vexa_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                       std::string& telefono, const std::string& direccion_tcp, int puerto_tcp) {
  Vexa_Respuesta r {};
  // Error display is fixed on here, whatever the caller's other reads use.
  if (Vexa_GEN_Leer_Registros(puerto, identidad, kRegIdentidad, 1, r, velocidad, telefono, 1, direccion_tcp,
                              puerto_tcp) != 0) {
    return -1;
  }
  // The single register's data are bytes 3 and 4; the identity is its low byte.
  identidad_out = r[4];
  return 0;
}

int Vexa_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad, std::string& telefono,
                         int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  Vexa_Respuesta r {};
  if (Vexa_GEN_Leer_Registros(puerto, identidad, kRegNumeroSerie, 5, r, velocidad, telefono, visualiza_errores,
                              direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  // The first four of the ten bytes are not part of the number.
  texto = Vexa_GEN_Texto(r, 7, 6);
  return 0;
}

int Vexa_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                           std::string& telefono, const std::string& direccion_tcp, int puerto_tcp) {
  // One register: high byte 0, low byte the new identity.
  const std::array<unsigned char, 2> datos = {0, nueva};
  return Vexa_GEN_Escribir_Registros(puerto, identidad, kRegIdentidad, datos, velocidad, telefono, 1, direccion_tcp,
                                     puerto_tcp) != 0
             ? -1
             : 0;
}

int Vexa_ResetInstrumento(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                          const std::string& direccion_tcp, int puerto_tcp) {
  // Writes 0 to the reset register and passes on the write's 0 or 1 unchanged, not -1.
  const std::array<unsigned char, 2> datos = {0, 0};
  return Vexa_GEN_Escribir_Registros(puerto, identidad, kRegReset, datos, velocidad, telefono, 1, direccion_tcp,
                                     puerto_tcp);
}
