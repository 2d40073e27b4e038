// Modbus RTU frames as the meters send them: the answer buffer, the CRC and
// the byte order of the values two registers carry.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// The answer buffer of every caller.
using Vexa_Respuesta = std::array<unsigned char, 256>;
// Most data bytes an answer may announce: 5 + 251 fill the buffer.
constexpr int kMaxBytesRespuesta = 251;
// The longest request without its CRC: an RTU frame holds 256 bytes.
inline constexpr int kVexa_Max_Trama_Sin_Crc = 254;

// The bytes of a 16-bit field, high byte first as Modbus carries it.
constexpr unsigned char Vexa_Alto(int valor) { return static_cast<unsigned char>((valor >> 8) & 0xFF); }
constexpr unsigned char Vexa_Bajo(int valor) { return static_cast<unsigned char>(valor & 0xFF); }
inline void Vexa_Poner_BE(std::span<unsigned char> trama, std::size_t i, int valor) {
  trama[i] = Vexa_Alto(valor);
  trama[i + 1] = Vexa_Bajo(valor);
}
constexpr int Vexa_Leer_BE(const unsigned char* b) { return (b[0] << 8) | b[1]; }
// The 32 bits two registers carry, from their four bytes as they came: the
// first register is the high half, or the low half when `baja_primero` (the
// word order a meter may be set to).
constexpr std::uint32_t Vexa_Leer_BE32(const unsigned char* b, bool baja_primero = false) {
  const auto primero = static_cast<std::uint32_t>(Vexa_Leer_BE(b));
  const auto segundo = static_cast<std::uint32_t>(Vexa_Leer_BE(b + 2));
  return baja_primero ? segundo << 16 | primero : primero << 16 | segundo;
}

// CRC-16 of buf[0 .. n-1], stored at buf[n] (low byte) and buf[n+1].
void Vexa_CalculoCRC(std::span<unsigned char> buf, int n);
void Vexa_CalculoCRC_Tipo_3(std::span<unsigned char> buf, int n);
std::uint16_t Vexa_CRC16(const unsigned char* datos, int n);

// Swaps the two 16-bit halves of a 4-byte value in place.
void Vexa_CambioModbusJbus(unsigned char v[4]);
// A float from its four bytes as the meter sends them (high first, or with
// the words swapped when `protocolo` is set), and back.
float Vexa_Float_De_Bytes(const unsigned char* b, int protocolo);
void Vexa_Bytes_De_Float(float valor, int protocolo, unsigned char* b);
