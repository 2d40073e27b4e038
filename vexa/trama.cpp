/*
 * Computes the Modbus CRC-16 through a lookup table built at compile time and appends it to a
 * frame low byte first. Also converts floats to and from the four bytes that two registers carry,
 * swapping the words when protocolo is set.
 */
#include "vexa/trama.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// The CRC's remainder for each value of its low byte: one look per byte
// instead of eight shifts, since every frame in and out is summed.
constexpr std::array<std::uint16_t, 256> kTablaCrc = [] {
  std::array<std::uint16_t, 256> t {};
  for (unsigned i = 0; i < t.size(); ++i) {
    auto crc = static_cast<std::uint16_t>(i);
    // A right shift per bit with the reflected polynomial 0xA001 gives the remainder for one byte
    // value.
    for (int b = 0; b < 8; ++b) crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    t[i] = crc;
  }
  return t;
}();

}  // namespace

std::uint16_t Vexa_CRC16(const unsigned char* datos, int n) {
  // The Modbus CRC starts from 0xFFFF.
  std::uint16_t crc = 0xFFFF;
  // The table index is the low byte of the running CRC XOR the data byte.
  for (int i = 0; i < n; ++i) crc = static_cast<std::uint16_t>((crc >> 8) ^ kTablaCrc[(crc ^ datos[i]) & 0xFF]);
  return crc;
}

void Vexa_CalculoCRC(std::span<unsigned char> buf, int n) {
  // Nothing is written unless both CRC bytes fit: n = 6 needs a buffer of at least 8.
  if (n < 0 || static_cast<std::size_t>(n) + 2 > buf.size()) return;
  const std::uint16_t crc = Vexa_CRC16(buf.data(), n);
  buf[static_cast<std::size_t>(n)] = static_cast<unsigned char>(crc & 0xFF);
  buf[static_cast<std::size_t>(n) + 1] = static_cast<unsigned char>(crc >> 8);
}

void Vexa_CalculoCRC_Tipo_3(std::span<unsigned char> buf, int n) { Vexa_CalculoCRC(buf, n); }

void Vexa_CambioModbusJbus(unsigned char v[4]) {
  std::swap(v[0], v[2]);
  std::swap(v[1], v[3]);
}

float Vexa_Float_De_Bytes(const unsigned char* bytes, int protocolo) {
  const std::uint32_t bits = Vexa_Leer_BE32(bytes, protocolo != 0);
  float valor = 0;
  // The bits are copied rather than converted, so the float keeps the exact bit pattern.
  std::memcpy(&valor, &bits, sizeof valor);
  return valor;
}

void Vexa_Bytes_De_Float(float valor, int protocolo, unsigned char* b) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &valor, sizeof bits);
  b[0] = static_cast<unsigned char>(bits >> 24);
  b[1] = static_cast<unsigned char>(bits >> 16);
  b[2] = static_cast<unsigned char>(bits >> 8);
  b[3] = static_cast<unsigned char>(bits);
  // The swap turns the high-first layout into b[2] b[3] b[0] b[1], which Vexa_Float_De_Bytes reads
  // back with the low word first.
  if (protocolo) Vexa_CambioModbusJbus(b);
}
