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
