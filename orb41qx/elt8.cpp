// The ELT8 device functions, over a table of what each block reader asks
// for and how its answer is read.
#include "orb41qx/elt8.h"

#include <algorithm>
#include <array>
#include <bit>

#include "orb41qx/transporte.h"
#include "vexa/trama.h"

namespace {

// Requests: the longest is a function-16 write of 123 registers.
using Peticion = std::array<unsigned char, 300>;
using Respuesta = std::array<unsigned char, kRespuestaELT8>;
// The data of one read: at most 125 registers.
using Datos = std::array<unsigned char, 256>;

// How a block's registers become values.
enum class Codigo {
  kFloat,          // two registers, IEEE 754 single, high word first
  kS16,            // one register, signed
  kS16Centesimas,  // one register, signed, / 100
  kU16,            // one register
  kU16Centesimas,  // one register, unsigned, / 100
};

// One block read: the function code, first register, register count, the show-errors flag for the
// transport, and how the registers decode.
struct Bloque {
  unsigned char funcion;
  int registro;
  int cantidad;  // registers
  int muestra;   // the show-errors flag handed to the transport
  Codigo codigo;
};

// A float takes two registers; every other code takes one.
constexpr int registros_por_valor(Codigo c) { return c == Codigo::kFloat ? 2 : 1; }
constexpr std::size_t valores(const Bloque& b) {
  // Integer division drops an odd trailing register of a float block. For example, kInstantaneos
  // gives 60/2 = 30 floats and kCalidad gives 15 values.
  return static_cast<std::size_t>(b.cantidad / registros_por_valor(b.codigo));
}

std::uint32_t u16(const unsigned char* b) { return static_cast<std::uint32_t>(Vexa_Leer_BE(b)); }
// The 16 bits are reinterpreted as two's complement, so 0xFFFF gives -1.
int s16(const unsigned char* b) { return static_cast<std::int16_t>(u16(b)); }

// Value v of a block's data.
float a_float(Codigo c, const Datos& d, std::size_t v) {
  // Value v starts at byte v times the value's width. For example, float 3 starts at byte 12.
  const unsigned char* b = &d[v * static_cast<std::size_t>(2 * registros_por_valor(c))];
  switch (c) {
    case Codigo::kFloat: return std::bit_cast<float>(Vexa_Leer_BE32(b));
    case Codigo::kS16: return static_cast<float>(s16(b));
    // The division is done in double and then narrowed. For example, -150 gives -1.5 and 250 gives
    // 2.5.
    case Codigo::kS16Centesimas: return static_cast<float>(s16(b) / 100.0);
    case Codigo::kU16: return static_cast<float>(u16(b));
    case Codigo::kU16Centesimas: return static_cast<float>(u16(b) / 100.0);
  }
  // This is reached only for a Codigo outside the listed values.
  return 0.0F;
}

// Datos holds 256 bytes, enough for the 250 bytes of the largest read of 125 registers.
int leer(const Vexa_QX_Enlace& e, const Bloque& b, Datos& d) {
  return Vexa_ELT8_Leer_Bytes(e, b.funcion, b.registro, b.cantidad, d, b.muestra);
}

// A block of floats into datos[desde ..].
int leer_floats(const Vexa_QX_Enlace& e, const Bloque& b, std::span<float> datos, std::size_t desde = 0) {
  // The size check runs before any traffic, so a span that is too short fails without a request.
  if (datos.size() < desde + valores(b)) return -1;
  Datos d {};
  if (leer(e, b, d) != 1) return -1;
  for (std::size_t v = 0; v < valores(b); ++v) datos[desde + v] = a_float(b.codigo, d, v);
  return 1;
}

// Each register is copied as raw 16 bits and the block's code is not used. Both callers pass kU16
// blocks.
int leer_palabras(const Vexa_QX_Enlace& e, const Bloque& b, std::span<std::uint16_t> datos) {
  if (datos.size() < valores(b)) return -1;
  Datos d {};
  if (leer(e, b, d) != 1) return -1;
  for (std::size_t v = 0; v < valores(b); ++v) datos[v] = static_cast<std::uint16_t>(u16(&d[2 * v]));
  return 1;
}

// The bytes go straight into the caller's span at `desde`, with no decoding.
int leer_imagen(const Vexa_QX_Enlace& e, const Bloque& b, std::span<unsigned char> datos, std::size_t desde = 0) {
  const auto n = 2 * static_cast<std::size_t>(b.cantidad);
  if (datos.size() < desde + n) return -1;
  // The subspan is exactly 2*cantidad bytes, so the read cannot write past the room checked above.
  return Vexa_ELT8_Leer_Bytes(e, b.funcion, b.registro, b.cantidad, datos.subspan(desde, n), b.muestra);
}

int escribir(const Vexa_QX_Enlace& e, int registro, int cantidad, std::span<const unsigned char> datos) {
  // `longitud` starts as the data length. The builder then replaces it with the frame length, for
  // example 3 registers: 6 in, 13 out.
  int longitud = 2 * cantidad;
  if (datos.size() < static_cast<std::size_t>(longitud)) return -1;
  Peticion peticion {};
  Respuesta respuesta {};
  Vexa_Comando_16(e.identidad, registro, cantidad, datos, peticion, longitud);
  // A write expects an 8-byte reply and always asks the transport to show errors.
  return Vexa_Transmitir_Modbus(e.puerto, peticion, longitud, respuesta, 8, 1, e.telefono, e.puerto_tcp, e.ip) == 1
             ? 1
             : -1;
}

// Each block's fields are: function, first register, register count, show-errors flag and
// decoding.
constexpr Bloque kInstantaneos {4, 6, 60, 1, Codigo::kFloat};
constexpr Bloque kEnergias {3, 66, 44, 0, Codigo::kFloat};
constexpr Bloque kContadoresTarifas {3, 110, 68, 0, Codigo::kFloat};
constexpr Bloque kCostesTarifas {3, 336, 68, 0, Codigo::kFloat};
constexpr Bloque kConfigCostes {3, 2080, 32, 0, Codigo::kU16Centesimas};
constexpr Bloque kEmisionesCO2 {3, 404, 68, 0, Codigo::kFloat};
constexpr Bloque kConfigEmisiones {3, 2112, 32, 0, Codigo::kU16Centesimas};
constexpr Bloque kCalidad {3, 512, 15, 0, Codigo::kS16};
constexpr Bloque kMaxMin {3, 178, 108, 0, Codigo::kFloat};
constexpr Bloque kMaximaDemanda {3, 286, 44, 0, Codigo::kFloat};
constexpr Bloque kConfigMaximaDemanda {3, 2224, 4, 0, Codigo::kU16};
constexpr Bloque kHarmonicos {4, 528, 18, 0, Codigo::kU16};
constexpr Bloque kModulos {4, 2048, 2, 1, Codigo::kU16};
// Byte images: their registers go to the caller as they came.
constexpr Bloque kConfiguracionBasica {4, 2050, 22, 1, Codigo::kU16};
constexpr Bloque kPassword {4, 2050, 1, 1, Codigo::kU16};
constexpr Bloque kVersiones {4, 1888, 40, 1, Codigo::kU16};
constexpr Bloque kVirtualPotencias {4, 26, 32, 1, Codigo::kFloat};
constexpr Bloque kVirtualOtros {4, 66, 8, 1, Codigo::kFloat};
// There are 18 relay registers, 36 bytes, at 2252. The output state comes from the single register
// 1287.
constexpr Bloque kConfigReles {4, 2252, 18, 1, Codigo::kU16};
constexpr Bloque kEstadoSalidas {4, 1287, 1, 1, Codigo::kU16};

// Energies 9, 10, 20 and 21 are counts of seconds and the like.
constexpr bool es_entero(std::size_t v) { return v == 9 || v == 10 || v == 20 || v == 21; }

}  // namespace

// --- Shared transactions --------------------------------------------------------

int Vexa_ELT8_Leer_Bytes(const Vexa_QX_Enlace& e, unsigned char funcion, int registro, int cantidad,
                         std::span<unsigned char> destino, int visualiza_errores) {
  const auto n = 2 * static_cast<std::size_t>(cantidad);
  // Modbus allows 1 to 125 registers per read. The destination must hold 2 bytes per register.
  if (cantidad < 1 || cantidad > 125 || destino.size() < n) return -1;
  Peticion peticion {};
  Respuesta respuesta {};
  Vexa_Comando_Lectura(e.identidad, funcion, registro, cantidad, peticion);
  if (Vexa_Transmitir_Modbus(e.puerto, peticion, 6, respuesta, 2 * cantidad, visualiza_errores, e.telefono,
                             e.puerto_tcp, e.ip) != 1) {
    return -1;
  }
  // Another count of registers is an answer to some other question.
  if (respuesta[2] != n) return -1;
  // The data starts at byte 3 of the reply, after the unit, the function and the byte count.
  std::copy_n(respuesta.begin() + 3, n, destino.begin());
  return 1;
}

int Vexa_ELT8_Bobina(const Vexa_QX_Enlace& e, int bobina, unsigned char estado) {
  Peticion peticion {};
  Respuesta respuesta {};
  // Modbus function 5 uses 0xFF00 to switch a coil on and 0x0000 to switch it off. Any nonzero
  // `estado` means on.
  Vexa_Comando_0x5(e.identidad, bobina, estado != 0 ? 0xFF00 : 0x0000, peticion);
  return Vexa_Transmitir_Modbus(e.puerto, peticion, 6, respuesta, 8, 1, e.telefono, e.puerto_tcp, e.ip) == 1 ? 1 : -1;
}

int Vexa_ELT8_Comando(const Vexa_QX_Enlace& e, int password, int codigo) {
  Peticion peticion {};
  Respuesta respuesta {};
  // Only the password's low 16 bits are sent. The request is 8 bytes and the expected reply is 10.
  Vexa_Comando_0x0E(e.identidad, password & 0xFFFF, codigo, peticion);
  return Vexa_Transmitir_Modbus(e.puerto, peticion, 8, respuesta, 10, 1, e.telefono, e.puerto_tcp, e.ip) == 1 ? 1 : -1;
}

// --- One value ------------------------------------------------------------------

int Vexa_ELT8_Lector_Valor::operator()(int puerto, unsigned char identidad, float* valor, const std::string& telefono,
                                       int puerto_tcp, const std::string& ip) const {
  if (valor == nullptr) return -1;
  // One float is read from the two input registers at `registro`.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {4, registro, 2, 1, Codigo::kFloat},
                     std::span<float>(valor, 1));
}

int Vexa_ELT8_Lector_THD::operator()(int puerto, unsigned char identidad, float* valor, const std::string& telefono,
                                     int puerto_tcp, const std::string& ip) const {
  if (valor == nullptr) return -1;
  // One signed input register at `registro` is read in hundredths. For example, 250 reads as 2.5.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {4, registro, 1, 1, Codigo::kS16Centesimas},
                     std::span<float>(valor, 1));
}

// --- Blocks -------------------------------------------------------------------------

int Vexa_ELT8_LeerDatosInstantaneos(int puerto, unsigned char identidad, std::span<float> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kInstantaneos, datos);
}

int Vexa_ELT8_LeerEnergias_Tiempos(int puerto, unsigned char identidad, std::span<double> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // 44 registers give 22 values of 4 bytes each, and the caller needs room for all 22.
  if (datos.size() < valores(kEnergias)) return -1;
  Datos d {};
  if (leer({puerto, identidad, telefono, puerto_tcp, ip}, kEnergias, d) != 1) return -1;
  for (std::size_t v = 0; v < valores(kEnergias); ++v) {
    // For example, value 9 (bytes 36-39) is read as a signed 32-bit count. Value 8 in the same
    // place would be decoded as an IEEE float.
    datos[v] = es_entero(v) ? static_cast<double>(static_cast<std::int32_t>(Vexa_Leer_BE32(&d[4 * v])))
                            : static_cast<double>(std::bit_cast<float>(Vexa_Leer_BE32(&d[4 * v])));
  }
  return 1;
}

int Vexa_ELT8_LeerContadoresTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kContadoresTarifas, datos);
}

int Vexa_ELT8_LeerCostesTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kCostesTarifas, datos);
}

int Vexa_ELT8_LeerConfigCostesTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // This block holds 32 unsigned values in hundredths. For example, 1234 reads as 12.34.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kConfigCostes, datos);
}

int Vexa_ELT8_LeerEmisionesCO2Tarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kEmisionesCO2, datos);
}

int Vexa_ELT8_LeerConfigEmisionesCO2Tarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                            const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kConfigEmisiones, datos);
}

int Vexa_ELT8_LeerCalidad(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                          int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kCalidad, datos);
}

int Vexa_ELT8_LeerMaxMin(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                         int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kMaxMin, datos);
}

int Vexa_ELT8_LeerMaximaDemanda(int puerto, unsigned char identidad, std::span<float> datos,
                                const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kMaximaDemanda, datos);
}

int Vexa_ELT8_LeerConfigMaximaDemanda(int puerto, unsigned char identidad, std::span<std::uint16_t> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // The four registers from 2224 go to the caller as plain 16-bit words.
  return leer_palabras({puerto, identidad, telefono, puerto_tcp, ip}, kConfigMaximaDemanda, datos);
}

int Vexa_ELT8_LeerHarmonicosTHD(int puerto, unsigned char identidad, std::span<float> datos,
                                const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, kHarmonicos, datos);
}

int Vexa_ELT8_LeerModulosConectados(int puerto, unsigned char identidad, std::span<std::uint16_t> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_palabras({puerto, identidad, telefono, puerto_tcp, ip}, kModulos, datos);
}

int Vexa_ELT8_LeerConfiguracionBasica(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // The 44 raw bytes of registers 2050-2071 are returned, high byte first as they came.
  return leer_imagen({puerto, identidad, telefono, puerto_tcp, ip}, kConfiguracionBasica, datos);
}

int Vexa_ELT8_LeerPasswordUsuario(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                  const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_imagen({puerto, identidad, telefono, puerto_tcp, ip}, kPassword, datos);
}

int Vexa_ELT8_LeerVersionesFirmware(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // This returns 80 raw bytes from register 1888.
  return leer_imagen({puerto, identidad, telefono, puerto_tcp, ip}, kVersiones, datos);
}

// --- Several requests -----------------------------------------------------------------

int Vexa_ELT8_Leer_Virtual(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                           int puerto_tcp, const std::string& ip) {
  // Eight slots are needed: four totals from the first request, then four values from the second.
  if (datos.size() < 8) return -1;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  Datos d {};
  if (leer(e, kVirtualPotencias, d) != 1) return -1;
  // The totals close each group of four: registers 32, 40, 48 and 56.
  for (std::size_t k = 0; k < 4; ++k) datos[k] = a_float(Codigo::kFloat, d, 4 * k + 3);
  // The second request fills slots 4-7 with the four floats at registers 66-73.
  return leer_floats(e, kVirtualOtros, datos, 4);
}

int Vexa_ELT8_LeerFFT(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                      int puerto_tcp, const std::string& ip) {
  if (datos.size() < kTamFFT) return -1;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  for (int fila = 0; fila < kFilasFFT; ++fila) {
    // Row `fila` reads kValoresFFT registers starting kValoresFFT times `fila` after 546, decoded
    // as unsigned words.
    const Bloque b {3, 546 + kValoresFFT * fila, kValoresFFT, 0, Codigo::kU16};
    // The rows land kAnchoFilaFFT slots apart. The first failed row ends the read, and rows
    // already read stay in `datos`.
    if (leer_floats(e, b, datos, static_cast<std::size_t>(kAnchoFilaFFT) * static_cast<std::size_t>(fila)) != 1)
      return -1;
  }
  return 1;
}

int Vexa_ELT8_LeerConfigRelesELT8(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                  const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // The 38 bytes are the 36 relay bytes, with the 2-byte output state placed at byte 36.
  if (datos.size() < 38) return -1;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  if (leer_imagen(e, kConfigReles, datos) != 1) return -1;
  return leer_imagen(e, kEstadoSalidas, datos, 36);
}

// --- Writers ------------------------------------------------------------------------

int Vexa_ELT8_EscribirModoDO1(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                              const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 2252, 1, datos);
}

int Vexa_ELT8_EscribirModoDO2(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                              const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // DO2's mode register sits 9 registers after DO1's.
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 2261, 1, datos);
}

int Vexa_ELT8_EscribirConfigPLCBR(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                  const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Each writer sends `cantidad` registers, so `datos` must hold twice that many bytes. For
  // example, 3 registers need 6 bytes, and anything shorter returns -1 without traffic.
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 2051, 3, datos);
}

int Vexa_ELT8_EscribirConfigIdBaudPar(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 2054, 2, datos);
}

int Vexa_ELT8_EscribirConfigWiring(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 2058, 1, datos);
}

int Vexa_ELT8_EscribirConfigEscalas(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // The scales take 6 registers, so 12 bytes are needed from `datos`.
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 2060, 6, datos);
}

int Vexa_ELT8_EscribirConfigVarAux(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 2066, 6, datos);
}

int Vexa_ELT8_EscribirFechaHora(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // The date and time go to register 496 as 3 registers, which is 6 bytes.
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 496, 3, datos);
}

int Vexa_ELT8_EscribirConfiguracionBasica() { return 1; }

// --- Relays and clear commands ----------------------------------------------------------

int Vexa_ELT8_Cambia_Estado_DO1(int puerto, unsigned char identidad, unsigned char estado, const std::string& telefono,
                                int puerto_tcp, const std::string& ip) {
  // DO1 is coil 0 and DO2 is coil 1.
  return Vexa_ELT8_Bobina({puerto, identidad, telefono, puerto_tcp, ip}, 0, estado);
}

int Vexa_ELT8_Cambia_Estado_DO2(int puerto, unsigned char identidad, unsigned char estado, const std::string& telefono,
                                int puerto_tcp, const std::string& ip) {
  return Vexa_ELT8_Bobina({puerto, identidad, telefono, puerto_tcp, ip}, 1, estado);
}

int Vexa_ELT8_BorrarContadoresEnergia(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                      int puerto_tcp, const std::string& ip) {
  // Each clear sends its own code through the function-14 command with the password: 1, 2, 3, 5
  // and 6 here.
  return Vexa_ELT8_Comando({puerto, identidad, telefono, puerto_tcp, ip}, password, 1);
}

int Vexa_ELT8_BorrarMaxDemanda(int puerto, unsigned char identidad, int password, const std::string& telefono,
                               int puerto_tcp, const std::string& ip) {
  return Vexa_ELT8_Comando({puerto, identidad, telefono, puerto_tcp, ip}, password, 2);
}

int Vexa_ELT8_BorrarMaxMin(int puerto, unsigned char identidad, int password, const std::string& telefono,
                           int puerto_tcp, const std::string& ip) {
  return Vexa_ELT8_Comando({puerto, identidad, telefono, puerto_tcp, ip}, password, 3);
}

int Vexa_ELT8_BorrarContadoresPulsos(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                     int puerto_tcp, const std::string& ip) {
  return Vexa_ELT8_Comando({puerto, identidad, telefono, puerto_tcp, ip}, password, 5);
}

int Vexa_ELT8_BorrarCuentaHoras(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                int puerto_tcp, const std::string& ip) {
  return Vexa_ELT8_Comando({puerto, identidad, telefono, puerto_tcp, ip}, password, 6);
}
