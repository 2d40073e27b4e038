#include "vexa/respuesta.h"

#include <algorithm>

#include "vexa/trama.h"

namespace {

constexpr int kExcepcion = 5;
constexpr int kEco = 8;
// The maker's command: its eight bytes echoed, and the CRC.
constexpr int kComando = 10;

int cantidad(std::span<const unsigned char> p) { return p.size() >= 6 ? Vexa_Leer_BE(&p[4]) : -1; }

// The bytes an answer echoes from its request: address and value or
// quantity of a write; the guard bytes and arguments of a command.
std::span<const unsigned char> eco(std::span<const unsigned char> peticion) {
  if (Vexa_Es_Escritura(peticion[1])) return peticion.size() >= 6 ? peticion.subspan(2, 4) : peticion.subspan(2);
  if (peticion[1] == kVexa_Funcion_Comando) return peticion.subspan(2, std::min<std::size_t>(peticion.size(), 8) - 2);
  return {};
}

// Functions whose answer carries a byte count: the reads and the file records.
bool con_cuenta(unsigned char funcion) {
  return (funcion >= 0x01 && funcion <= 0x04) || funcion == 0x14 || funcion == 0x15;
}

}  // namespace

bool Vexa_Es_Escritura(unsigned char funcion) {
  return funcion == 0x10 || funcion == 0x0F || funcion == 0x05 || funcion == 0x06;
}

bool Vexa_Con_Eco(unsigned char funcion) { return Vexa_Es_Escritura(funcion) || funcion == kVexa_Funcion_Comando; }

bool Vexa_Unidad_Fija(std::span<const unsigned char> peticion) {
  return peticion[0] != 0 && !Vexa_Es_Escritura(peticion[1]);
}

int Vexa_Cuenta_Esperada(std::span<const unsigned char> peticion) {
  if (peticion.size() < 2) return -1;
  const int q = cantidad(peticion);
  switch (peticion[1]) {
    case 0x01:
    case 0x02: return q < 0 ? -1 : (q + 7) / 8;
    case 0x03:
    case 0x04: return q < 0 ? -1 : 2 * q;
    // A file record read: sub-answer length, reference type and the record.
    case 0x14: return peticion.size() >= 10 ? 2 * (Vexa_Leer_BE(&peticion[8])) + 2 : -1;
    // A file record write is answered with its own byte count.
    case 0x15: return peticion.size() >= 3 ? peticion[2] : -1;
    default: return -1;
  }
}

int Vexa_Longitud_Respuesta(const unsigned char* cabecera) {
  const unsigned char funcion = cabecera[1] & 0x7F;
  // Only the functions of this system's meters: any other byte is no frame's
  // start, so junk is told from a frame begun.
  if (!con_cuenta(funcion) && !Vexa_Con_Eco(funcion)) return -1;
  if ((cabecera[1] & 0x80) != 0) return kExcepcion;
  if (Vexa_Es_Escritura(funcion)) return kEco;
  return funcion == kVexa_Funcion_Comando ? kComando : 5 + cabecera[2];
}

int Vexa_Longitud_Esperada(std::span<const unsigned char> peticion) {
  if (peticion.size() < 2) return -1;
  if (Vexa_Es_Escritura(peticion[1])) return kEco;
  if (peticion[1] == kVexa_Funcion_Comando) return kComando;
  const int cuenta = Vexa_Cuenta_Esperada(peticion);
  return cuenta < 0 ? -1 : 5 + cuenta;
}

bool Vexa_Trama_Entera(std::span<const unsigned char> trama) {
  return trama.size() >= 5 && static_cast<int>(trama.size()) == Vexa_Longitud_Respuesta(trama.data()) &&
         Vexa_CRC16(trama.data(), static_cast<int>(trama.size())) == 0;
}

bool Vexa_Podria_Responder(std::span<const unsigned char> peticion, std::span<const unsigned char> trama,
                           bool de_la_unidad) {
  if (peticion.size() < 2 || trama.size() < 5) return false;
  const unsigned char funcion = peticion[1];
  if ((trama[1] & 0x7F) != funcion) return false;
  if (de_la_unidad && Vexa_Unidad_Fija(peticion) && trama[0] != peticion[0]) return false;
  // An exception tells nothing more of the request it answers.
  if ((trama[1] & 0x80) != 0) return true;
  if (Vexa_Con_Eco(funcion)) {
    const auto e = eco(peticion);
    return trama.size() >= 2 + e.size() && std::equal(e.begin(), e.end(), trama.begin() + 2);
  }
  const int cuenta = Vexa_Cuenta_Esperada(peticion);
  return cuenta < 0 || trama[2] == cuenta;
}

bool Vexa_Respuesta_Comun(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  if (a.size() < 2 || b.size() < 2 || a[1] != b[1]) return false;
  // An answer from a's unit is a's, not the own answer of a request to another unit.
  if (Vexa_Unidad_Fija(a) && b[0] != 0 && a[0] != b[0]) return false;
  if (Vexa_Con_Eco(a[1])) {
    const auto ea = eco(a);
    const auto eb = eco(b);
    return std::equal(ea.begin(), ea.end(), eb.begin(), eb.end());
  }
  return Vexa_Cuenta_Esperada(a) == Vexa_Cuenta_Esperada(b);
}
