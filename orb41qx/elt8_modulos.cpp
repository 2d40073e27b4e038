// The ELT8's expansion modules: one core per module kind, the slot choosing
// the registers.
#include "orb41qx/elt8_modulos.h"

#include <algorithm>
#include <array>

#include "orb41qx/elt8.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"

namespace {

// Slot r owns bits 4(r-1) to 4(r-1)+3, so slot 3 reads bits 8 to 11.
constexpr int kRegistroEntradas = 1286;  // module input states, 4 bits per slot
// Slot r owns bits 2r and 2r+1, so slot 1 has bits 2 and 3 and slot 4 has bits 8 and 9.
constexpr int kRegistroSalidas = 1287;   // output states, 2 bits per slot from bit 2
// Pause given to plat::sys::delay between the two writes a KT6 module needs.
constexpr double kPausaKT6 = 1.0;

// What one request of a reader does with its answer.
enum class Uso {
  kImagen,    // the registers' bytes from `desde` on
  kEntradas,  // `bits` input states of the slot, one byte each from `desde`
  kSalidas,   // the slot's two output states into `desde`, `desde` + 1
  kAlto,      // the register's high byte into `desde`
};

// One request of a module reader. It reads `cantidad` registers with `funcion` from base + (slot -
// 1) * paso, so a paso of 0 reads the same shared register for every slot. Its answer is placed at
// byte `desde` of the result as `uso` says.
struct Paso {
  unsigned char funcion;
  int base;
  int paso;  // registers per slot
  int cantidad;
  std::size_t desde;
  Uso uso;
  int bits = 0;
};

// Only the first n_pasos steps run. `tamano` is the result size the caller's array must reach, and
// it is checked before anything is sent.
struct Lectura {
  std::size_t tamano;  // result bytes
  std::array<Paso, 3> pasos;
  int n_pasos;
};

// Each plan's steps fill bytes 0 to tamano-1 with no gap. For KT5 in slot 2, 16 registers from
// 2160 fill bytes 0-31, and 2 registers from 1290 fill bytes 32-35, giving 36. For KT6_DI, 2 input
// bits fill bytes 0-1, 4 registers from 1320 + 8(r-1) fill bytes 2-9, and one holding register
// (function 3) fills bytes 10-11.
Lectura lectura_de(Vexa_ELT8_Lectura_Modulo m) {
  using M = Vexa_ELT8_Lectura_Modulo;
  switch (m) {
    case M::kKT2: return {4, {{{4, 1296, 2, 2, 0, Uso::kImagen}}}, 1};
    case M::kKT3: return {4, {{{4, 1304, 2, 2, 0, Uso::kImagen}}}, 1};
    case M::kKT4: return {6, {{{4, 2248, 1, 1, 0, Uso::kImagen}, {4, 1312, 2, 2, 2, Uso::kImagen}}}, 2};
    case M::kKT5: return {36, {{{4, 2144, 16, 16, 0, Uso::kImagen}, {4, 1288, 2, 2, 32, Uso::kImagen}}}, 2};
    case M::kKT6_DI:
      return {12,
              {{{4, kRegistroEntradas, 0, 1, 0, Uso::kEntradas, 2},
                {4, 1320, 8, 4, 2, Uso::kImagen},
                {3, 2236, 2, 1, 10, Uso::kImagen}}},
              3};
    case M::kKT6_DO:
      return {38, {{{4, 2270, 18, 18, 0, Uso::kImagen}, {4, kRegistroSalidas, 0, 1, 36, Uso::kSalidas}}}, 2};
    case M::kKT7:
      return {24,
              {{{4, kRegistroEntradas, 0, 1, 0, Uso::kEntradas, 4},
                {4, 1320, 8, 8, 4, Uso::kImagen},
                {3, 2236, 2, 2, 20, Uso::kImagen}}},
              3};
    case M::kKT9: return {2, {{{4, kRegistroEntradas, 0, 1, 0, Uso::kEntradas, 1}, {3, 2236, 2, 1, 1, Uso::kAlto}}}, 2};
  }
  // A value outside the enum gets no steps and size 0, so a valid slot then returns 1 with nothing
  // sent.
  return {0, {}, 0};
}

// Returned as bool, so a byte stored from it holds 0 or 1.
bool bit(std::uint32_t valor, int n) { return ((valor >> n) & 1U) != 0; }

// Reads into a local buffer so that a failed read leaves `datos` untouched. Every plan reads at
// most 18 registers (36 bytes), well inside the 256-byte buffer. Bytes are placed only after the
// read succeeds.
int ejecutar(const Vexa_QX_Enlace& e, const Paso& p, int ranura, std::span<unsigned char> datos) {
  std::array<unsigned char, 256> leido {};
  const int registro = p.base + (ranura - 1) * p.paso;
  const auto n = 2 * static_cast<std::size_t>(p.cantidad);
  if (Vexa_ELT8_Leer_Bytes(e, p.funcion, registro, p.cantidad, std::span(leido).first(n)) != 1) return -1;
  // The first register, high byte first. Only the single-register steps (kEntradas, kSalidas) use
  // it.
  const auto valor = static_cast<std::uint32_t>(leido[0] << 8 | leido[1]);
  switch (p.uso) {
    case Uso::kImagen: std::copy_n(leido.begin(), n, datos.begin() + static_cast<std::ptrdiff_t>(p.desde)); break;
    case Uso::kEntradas:
      // Slot 2 with 4 bits copies bits 4 to 7 of register 1286 into datos[desde] to
      // datos[desde+3], each 0 or 1.
      for (int i = 0; i < p.bits; ++i) datos[p.desde + static_cast<std::size_t>(i)] = bit(valor, 4 * (ranura - 1) + i);
      break;
    case Uso::kSalidas:
      // Slot 1 takes bits 2 and 3, matching the layout of kRegistroSalidas.
      datos[p.desde] = bit(valor, 2 * ranura);
      datos[p.desde + 1] = bit(valor, 2 * ranura + 1);
      break;
    // Used by KT9: byte 1 of its result is the high byte of register 2236 + 2(r-1).
    case Uso::kAlto: datos[p.desde] = leido[0]; break;
  }
  return 1;
}

// Modules sit in slots 1 to 4.
bool ranura_valida(int ranura) { return ranura >= 1 && ranura <= 4; }

// Function 16 sends exactly the first 2 * cantidad bytes. Every caller checks that `datos` holds
// that many bytes before calling.
int escribir(const Vexa_QX_Enlace& e, int registro, int cantidad, std::span<const unsigned char> datos) {
  return Vexa_EscribirRegistrosModbus(e.puerto, e.identidad, datos.first(2 * static_cast<std::size_t>(cantidad)), 16,
                                      cantidad, registro, e.telefono, e.puerto_tcp, e.ip);
}

// A module configuration from datos[desde ..]; the caller checked the size.
struct Bloque {
  // Register for slot r is base + (r-1) * paso, the same rule as Paso.
  int base;
  int paso;
  int cantidad;
  std::size_t desde;
};

// KT6 in slot 2 writes 18 registers at 2288 from datos[2] onward, so `datos` needs 38 bytes.
int escribir_bloque(const Vexa_QX_Enlace& e, const Bloque& b, int ranura, std::span<const unsigned char> datos) {
  return escribir(e, b.base + (ranura - 1) * b.paso, b.cantidad, datos.subspan(b.desde));
}

// Always reads input registers (function 4) into datos[desde, desde + 2*cantidad). It refuses with
// -1 before sending if that range does not fit.
int leer_fijo(const Vexa_QX_Enlace& e, int registro, int cantidad, std::span<unsigned char> datos,
              std::size_t desde = 0) {
  const auto n = 2 * static_cast<std::size_t>(cantidad);
  if (datos.size() < desde + n) return -1;
  return Vexa_ELT8_Leer_Bytes(e, 4, registro, cantidad, datos.subspan(desde, n));
}

int escribir_fijo(const Vexa_QX_Enlace& e, int registro, int cantidad, std::span<const unsigned char> datos) {
  if (datos.size() < 2 * static_cast<std::size_t>(cantidad)) return -1;
  return escribir(e, registro, cantidad, datos);
}

}  // namespace

// Checks the slot and size before any request. Steps then run in plan order and stop at the first
// failure, which leaves the bytes of earlier steps in `datos`.
int Vexa_ELT8_Lector_Modulo::operator()(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                        const std::string& telefono, int puerto_tcp, const std::string& ip) const {
  const Lectura l = lectura_de(modulo);
  if (!ranura_valida(ranura) || datos.size() < l.tamano) return -1;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  for (int i = 0; i < l.n_pasos; ++i) {
    if (ejecutar(e, l.pasos[static_cast<std::size_t>(i)], ranura, datos) != 1) return -1;
  }
  return 1;
}

int Vexa_ELT8_Escritor_Modulo::operator()(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                          const std::string& telefono, int puerto_tcp, const std::string& ip) const {
  using M = Vexa_ELT8_Escritura_Modulo;
  // One register at 2236 + 2(r-1), taken from bytes 0-1. KT6 sends this before its outputs, and
  // KT9 sends only this.
  constexpr Bloque kEntrada {2236, 2, 1, 0};
  Bloque b {};
  switch (modulo) {
    case M::kKT4: b = {2248, 1, 1, 0}; break;
    case M::kKT5: b = {2144, 16, 16, 0}; break;
    case M::kKT6: b = {2270, 18, 18, 2}; break;
    case M::kKT7: b = {2236, 2, 2, 0}; break;
    case M::kKT8: b = {2270, 18, 18, 0}; break;
    case M::kKT9: b = kEntrada; break;
  }
  // For KT6 this means 2 + 36 = 38 bytes; for KT5, 32 bytes.
  if (!ranura_valida(ranura) || datos.size() < b.desde + 2 * static_cast<std::size_t>(b.cantidad)) return -1;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  if (modulo != M::kKT6) return escribir_bloque(e, b, ranura, datos);
  // The module takes its input configuration before its outputs'.
  const int entrada = escribir_bloque(e, kEntrada, ranura, datos);
  // Pause between the input and output writes of a KT6.
  plat::sys::delay(kPausaKT6);
  const int salidas = escribir_bloque(e, b, ranura, datos);
  // The output write is sent even when the input write failed. The result is 1 only when both
  // writes succeed.
  return entrada == 1 && salidas == 1 ? 1 : -1;
}

int Vexa_ELT8_Rele_Modulo::operator()(int puerto, unsigned char identidad, unsigned char estado,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip) const {
  // Switches coil `bobina`: any non-zero state turns it on.
  return Vexa_ELT8_Bobina({puerto, identidad, telefono, puerto_tcp, ip}, bobina, estado);
}

// Needs 10 bytes: registers 496-499 fill bytes 0-7, then register 2053 fills bytes 8-9. If the
// first read fails, the second is not sent.
int Vexa_ELT8_LeerConfigModuloKT1(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                  const std::string& telefono, int puerto_tcp, const std::string& ip) {
  if (datos.size() < 10) return -1;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  if (leer_fijo(e, 496, 4, datos) != 1) return -1;
  return leer_fijo(e, 2053, 1, datos, 8);
}

int Vexa_ELT8_LeerConfigModuloKT10(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // One register, bytes 0-1.
  return leer_fijo({puerto, identidad, telefono, puerto_tcp, ip}, 2355, 1, datos);
}

int Vexa_ELT8_LeerConfigModuloKT11(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Reads 13 registers (26 bytes). The KT11 writer sends only the first 10 of them, from 20 bytes.
  return leer_fijo({puerto, identidad, telefono, puerto_tcp, ip}, 2342, 13, datos);
}

int Vexa_ELT8_EscribirConfigModuloKT11(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                       const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir_fijo({puerto, identidad, telefono, puerto_tcp, ip}, 2342, 10, datos);
}

int Vexa_ELT8_LeerConfigModuloKT12(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Reads registers 2355-2439 (170 bytes). The two writers cover 2355-2388 and 2392-2439.
  return leer_fijo({puerto, identidad, telefono, puerto_tcp, ip}, 2355, 85, datos);
}

int Vexa_ELT8_EscribirConfigModuloKT12_1(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir_fijo({puerto, identidad, telefono, puerto_tcp, ip}, 2355, 34, datos);
}

int Vexa_ELT8_EscribirConfigModuloKT12_2(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir_fijo({puerto, identidad, telefono, puerto_tcp, ip}, 2392, 48, datos);
}

int Vexa_ELT8_LeerConfigModuloKT13(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // 260 bytes: registers 2440-2459 fill bytes 0-39, then 2460-2569 fill bytes 40-259. The two
  // writers send 2440-2511 and 2512-2569.
  if (datos.size() < 260) return -1;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  if (leer_fijo(e, 2440, 20, datos) != 1) return -1;
  return leer_fijo(e, 2460, 110, datos, 40);
}

int Vexa_ELT8_EscribirConfigModuloKT13_1(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir_fijo({puerto, identidad, telefono, puerto_tcp, ip}, 2440, 72, datos);
}

int Vexa_ELT8_EscribirConfigModuloKT13_2(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir_fijo({puerto, identidad, telefono, puerto_tcp, ip}, 2512, 58, datos);
}

// Reads one record of `longitud` registers from file `fichero` with function 0x14. A transport
// result other than 1 is returned as it came.
int Vexa_ELT8_LecturaHistoricosKT1(int puerto, unsigned char identidad, std::span<unsigned char> datos, int fichero,
                                   int registro, int longitud, const std::string& telefono, int puerto_tcp,
                                   const std::string& ip) {
  if (longitud < 1 || longitud > kMaxRegistroKT1 || datos.size() < 2 * static_cast<std::size_t>(longitud)) return -1;
  std::array<unsigned char, 300> peticion {};
  std::array<unsigned char, kRespuestaELT8> respuesta {};
  Vexa_Comando_0x14(identidad, fichero, registro, longitud, peticion);
  const int rc = Vexa_Transmitir_Modbus(puerto, peticion, 10, respuesta, 2 * longitud, 1, telefono, puerto_tcp, ip);
  if (rc != 1) return rc;
  // Data length, sub-response length and reference type of this record.
  if (respuesta[2] != 2 * longitud + 2 || respuesta[3] != 2 * longitud + 1 || respuesta[4] != 6) return -1;
  std::copy_n(respuesta.begin() + 5, 2 * longitud, datos.begin());
  return 1;
}

int Vexa_ELT8_KT1BorrarRegistros(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                 int puerto_tcp, const std::string& ip) {
  // Command code 7 through the shared function 14 sender.
  return Vexa_ELT8_Comando({puerto, identidad, telefono, puerto_tcp, ip}, password, 7);
}
