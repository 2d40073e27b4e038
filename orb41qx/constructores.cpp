// ORB41QX's check codes and the request frames of every function the device
// layers use.
#include <algorithm>

#include "orb41qx/transporte.h"
#include "vexa/trama.h"

namespace {

// Unit, function and two 16-bit fields: six bytes.
int dos_campos(unsigned char identidad, unsigned char funcion, int a, int b, std::span<unsigned char> trama) {
  // Both fields go out high byte first, at bytes 2-3 and 4-5.
  trama[0] = identidad;
  trama[1] = funcion;
  Vexa_Poner_BE(trama, 2, a);
  Vexa_Poner_BE(trama, 4, b);
  return 6;
}

}  // namespace

// --- Check codes ----------------------------------------------------------

void Vexa_CalculoCRC_2(std::span<unsigned char> trama, int n) { Vexa_CalculoCRC(trama, n); }

std::uint32_t Vexa_CalculoCRC32(std::span<unsigned char> trama, int n) {
  // The four check bytes go right after the n covered bytes, so the buffer needs n+4 bytes. A
  // negative n or a buffer that is too short returns 0 and writes nothing.
  if (n < 0 || static_cast<std::size_t>(n) + 4 > trama.size()) return 0;
  std::uint32_t crc = 0xFFFFFFFFU;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    crc ^= trama[i];
    // This is the reflected CRC-32 step with polynomial 0xEDB88320, applied one bit at a time and
    // least significant bit first.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
  }
  // The register as it stands after the last byte is stored low byte first at n..n+3, with no
  // final complement, and is also returned.
  for (std::size_t i = 0; i < 4; ++i)
    trama[static_cast<std::size_t>(n) + i] = static_cast<unsigned char>(crc >> (8 * i));
  return crc;
}

// --- Builders ---------------------------------------------------------------

int Vexa_Comando_Lectura(unsigned char identidad, unsigned char funcion, int registro, int cantidad,
                         std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = funcion;
  Vexa_Poner_BE(trama, 2, registro);
  // The count's high byte is always 0 and only its low byte is sent. A count of 300 would go out
  // as 44.
  trama[4] = 0;
  trama[5] = Vexa_Bajo(cantidad);
  return 6;
}

int Vexa_Comando_0x1(unsigned char identidad, int primera_bobina, int cantidad, std::span<unsigned char> trama) {
  return dos_campos(identidad, 1, primera_bobina, cantidad, trama);
}

int Vexa_Comando_0x5(unsigned char identidad, int bobina, int valor, std::span<unsigned char> trama) {
  return dos_campos(identidad, 5, bobina, valor, trama);
}

int Vexa_Comando_16(unsigned char identidad, int registro, int cantidad, std::span<const unsigned char> datos,
                    std::span<unsigned char> trama, int& longitud) {
  // At most datos.size() bytes are copied, and a negative length copies none. On return,
  // `longitud` holds the whole frame length: 7 header bytes plus the data.
  const auto n = static_cast<std::size_t>(std::clamp(longitud, 0, static_cast<int>(datos.size())));
  trama[0] = identidad;
  trama[1] = 16;
  Vexa_Poner_BE(trama, 2, registro);
  trama[4] = 0;
  trama[5] = Vexa_Bajo(cantidad);
  // The byte count is twice the register count, cut to 8 bits. For example, 3 registers give 6.
  trama[6] = Vexa_Bajo(cantidad * 2);
  std::copy_n(datos.begin(), n, trama.begin() + 7);
  longitud = static_cast<int>(n) + 7;
  return longitud;
}

int Vexa_Comando_0x14(unsigned char identidad, int fichero, int registro, int longitud_registro,
                      std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 20;
  // Byte 2 is the request's byte count (7) and byte 3 is the reference type 6 that Modbus
  // file-record requests use.
  trama[2] = 7;
  trama[3] = 6;
  Vexa_Poner_BE(trama, 4, fichero);
  Vexa_Poner_BE(trama, 6, registro);
  Vexa_Poner_BE(trama, 8, longitud_registro);
  return 10;
}

int Vexa_Comando_21(unsigned char identidad, int fichero, int registro, int cantidad,
                    std::span<const unsigned char> datos, std::span<unsigned char> trama) {
  // The copy is limited to the data that exists. The byte count and the returned length still
  // follow `cantidad`. For example, 3 registers give byte 2 = 13 and a 16-byte frame.
  const auto n = std::min(static_cast<std::size_t>(std::max(cantidad, 0)) * 2, datos.size());
  trama[0] = identidad;
  trama[1] = 21;
  trama[2] = Vexa_Bajo(cantidad * 2 + 7);
  trama[3] = 6;
  Vexa_Poner_BE(trama, 4, fichero);
  Vexa_Poner_BE(trama, 6, registro);
  Vexa_Poner_BE(trama, 8, cantidad);
  std::copy_n(datos.begin(), n, trama.begin() + 10);
  return 10 + 2 * cantidad;
}

int Vexa_Comando_0x0E(unsigned char identidad, int password, int codigo, std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 14;
  // The two guard bytes come from kGuarda0x0E. The password follows high byte first, then the low
  // byte of the code and a closing 0xFF.
  trama[2] = kGuarda0x0E[0];
  trama[3] = kGuarda0x0E[1];
  Vexa_Poner_BE(trama, 4, password);
  trama[6] = Vexa_Bajo(codigo);
  trama[7] = 0xFF;
  return 8;
}

int Vexa_Comando_0x0E_PXR(unsigned char identidad, int valor1, int valor2, std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 14;
  trama[2] = kGuarda0x0E_PXR[0];
  trama[3] = kGuarda0x0E_PXR[1];
  Vexa_Poner_BE(trama, 4, valor1);
  Vexa_Poner_BE(trama, 6, valor2);
  return 8;
}

int Vexa_Comando_0x0E_2(unsigned char identidad, int valor, std::span<unsigned char> trama) {
  trama[0] = identidad;
  trama[1] = 14;
  trama[2] = kGuarda0x0E_2;
  // Only the low byte of `valor` is sent, and two 0xFF bytes pad the frame to 6.
  trama[3] = Vexa_Bajo(valor);
  trama[4] = 0xFF;
  trama[5] = 0xFF;
  return 6;
}
