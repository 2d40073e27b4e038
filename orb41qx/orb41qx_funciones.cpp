// The ORB41QX device functions, over tables of what each one asks for and
// how its answer is read.
#include "orb41qx/orb41qx_funciones.h"

#include <array>
#include <bit>
#include <initializer_list>

#include "orb41qx/enlace.h"
#include "orb41qx/transporte.h"
#include "vexa/trama.h"

namespace {

// One transaction at a time, in program-wide arrays.
std::array<unsigned char, 300> peticion_qx {};
// Every transaction overwrites both arrays, so a caller must copy or decode what it needs from
// respuesta_qx before it starts the next request. The decoders below read the data from byte 3 on,
// and byte 2 holds the answer's byte count.
std::array<unsigned char, 300> respuesta_qx {};

// How a block's registers become values.
enum class Lectura {
  // The pair's 32 bits, put in order by doble_de, are reinterpreted as an IEEE float with bit_cast
  // and not converted numerically.
  kFloat,        // two registers, by the word order
  // Converted to float by value, so the bits 0x00000064 give 100.0.
  kU32,          // two registers, by the word order
  kU16,          // one register
  kS16,          // one register, signed
  // For example, a register of 1234 gives 12.34.
  kCentesimas,   // one register, unsigned, / 100
  // The register is read as int16 before dividing, so 0xFF9C is -100 and gives -1.00.
  kCentesimasS,  // one register, signed, / 100
};

// One request and its decoding. cantidad counts registers, not values, so {4, 0, 66, kFloat} asks
// for 66 registers and yields 33 floats.
struct Bloque {
  unsigned char funcion;
  int registro;
  int cantidad;  // registers
  Lectura lectura;
};

// The number of registers per value: 2 for the 32-bit readings and 1 for the rest.
constexpr int kPorValor(Lectura l) { return l == Lectura::kFloat || l == Lectura::kU32 ? 2 : 1; }
// The number of values in a block, for example 32 / 2 = 16 for {3, 100, 32, kFloat}. An odd count
// for a two-register reading leaves its last register unused.
constexpr int valores(const Bloque& b) { return b.cantidad / kPorValor(b.lectura); }

// One read; 1 with exactly the registers asked for in respuesta_qx from
// byte 3, else -1.
int leer(const Vexa_QX_Enlace& e, unsigned char funcion, int registro, int cantidad) {
  // The request frame is built into peticion_qx. It is sent below as 6 bytes, and the expected
  // reply length is 2 * cantidad data bytes.
  Vexa_Comando_Lectura(e.identidad, funcion, registro, cantidad, peticion_qx);
  // Reads of holding registers and of the harmonics go without messages;
  // the transport shows none either way.
  const int visualiza = funcion == 3 || registro == 528 ? 0 : 1;
  // A failed transport call ends the read before the byte count is checked.
  if (Vexa_Transmitir_Modbus(e.puerto, peticion_qx, 6, respuesta_qx, 2 * cantidad, visualiza, e.telefono, e.puerto_tcp,
                             e.ip) != 1) {
    return -1;
  }
  // A shorter answer would leave the last request's bytes in the array.
  return respuesta_qx[2] == 2 * cantidad ? 1 : -1;
}

// Register i of the answer is big-endian: byte 3 + 2i is high and byte 4 + 2i is low. For example,
// 0x01 0x2C gives 300.
std::uint32_t registro_de(std::size_t i) {
  return static_cast<std::uint32_t>(respuesta_qx[3 + 2 * i] << 8 | respuesta_qx[4 + 2 * i]);
}

// The 32 bits of the value in registers i, i + 1: word order 1 has the low
// half first.
std::uint32_t doble_de(std::size_t i, int orden) { return Vexa_Leer_BE32(&respuesta_qx[3 + 2 * i], orden == 1); }

// Value v of block b. For the two-register readings it starts at register 2v, so float 3 is taken
// from registers 6 and 7.
float valor_de(const Bloque& b, std::size_t v, int orden) {
  switch (b.lectura) {
    case Lectura::kFloat: return std::bit_cast<float>(doble_de(2 * v, orden));
    case Lectura::kU32: return static_cast<float>(doble_de(2 * v, orden));
    case Lectura::kU16: return static_cast<float>(registro_de(v));
    case Lectura::kS16: return static_cast<float>(static_cast<std::int16_t>(registro_de(v)));
    case Lectura::kCentesimas: return static_cast<float>(registro_de(v)) / 100.0F;
    case Lectura::kCentesimasS: return static_cast<float>(static_cast<std::int16_t>(registro_de(v))) / 100.0F;
  }
  // Reached only for a Lectura value outside the six listed cases.
  return 0.0F;
}

// Reads a block of values into datos[desde ..].
int leer_floats(const Vexa_QX_Enlace& e, const Bloque& b, std::span<float> datos, int orden, std::size_t desde = 0) {
  // The size is checked before anything is sent, so a short record returns -1 with no transaction.
  // desde lets several blocks fill one record at different offsets.
  const auto n = static_cast<std::size_t>(valores(b));
  if (datos.size() < desde + n) return -1;
  if (leer(e, b.funcion, b.registro, b.cantidad) != 1) return -1;
  for (std::size_t v = 0; v < n; ++v) datos[desde + v] = valor_de(b, v, orden);
  return 1;
}

// Integer counterpart of leer_floats. kU32 takes each register pair by word order. Every other
// reading copies the raw 16-bit register, with no sign extension and no division by 100.
template <class Entero>
int leer_enteros(const Vexa_QX_Enlace& e, const Bloque& b, std::span<Entero> datos, int orden) {
  const auto n = static_cast<std::size_t>(valores(b));
  if (datos.size() < n) return -1;
  if (leer(e, b.funcion, b.registro, b.cantidad) != 1) return -1;
  for (std::size_t v = 0; v < n; ++v) {
    // Each raw value is cast to Entero, so the kU16 and kU32 callers get the bits unchanged.
    datos[v] = static_cast<Entero>(b.lectura == Lectura::kU32 ? doble_de(2 * v, orden) : registro_de(v));
  }
  return 1;
}

// A run of input registers fetched in one request.
struct Tramo {
  int registro;
  int cantidad;
};

// Function-4 reads whose answers' bytes follow one another in `datos`.
int leer_imagen(const Vexa_QX_Enlace& e, std::initializer_list<Tramo> tramos, std::span<unsigned char> datos) {
  // The total is summed first, so a short buffer is rejected before any request. For
  // LeerConfiguracionBasica, {201, 4} and {214, 11} need 8 + 22 = 30 bytes.
  std::size_t total = 0;
  for (const Tramo& t : tramos) total += static_cast<std::size_t>(2 * t.cantidad);
  if (datos.size() < total) return -1;
  std::size_t en = 0;
  for (const Tramo& t : tramos) {
    // Each run is its own request. If a later run fails, the bytes of the earlier runs stay in
    // datos.
    if (leer(e, 4, t.registro, t.cantidad) != 1) return -1;
    const auto n = static_cast<std::size_t>(t.cantidad) * 2;
    // The bytes are copied here because the next leer overwrites respuesta_qx.
    for (std::size_t i = 0; i < n; ++i) datos[en + i] = respuesta_qx[3 + i];
    en += n;
  }
  return 1;
}

// A function-16 write of cantidad registers from the first 2 * cantidad bytes of datos. longitud
// starts as that data byte count and goes to Vexa_Comando_16 before it is used as the request
// length to send. An 8-byte answer is expected.
int escribir(const Vexa_QX_Enlace& e, int registro, int cantidad, std::span<const unsigned char> datos) {
  int longitud = 2 * cantidad;
  if (datos.size() < static_cast<std::size_t>(longitud)) return -1;
  Vexa_Comando_16(e.identidad, registro, cantidad, datos, peticion_qx, longitud);
  return Vexa_Transmitir_Modbus(e.puerto, peticion_qx, longitud, respuesta_qx, 8, 1, e.telefono, e.puerto_tcp, e.ip) ==
                 1
             ? 1
             : -1;
}

// The clear request's length comes from Vexa_Comando_0x0E, and a 10-byte answer is expected.
// codigo picks what is cleared: the callers below pass 2 and 3.
int borrar(const Vexa_QX_Enlace& e, int password, int codigo) {
  const int longitud = Vexa_Comando_0x0E(e.identidad, password, codigo, peticion_qx);
  return Vexa_Transmitir_Modbus(e.puerto, peticion_qx, longitud, respuesta_qx, 10, 1, e.telefono, e.puerto_tcp, e.ip) ==
                 1
             ? 1
             : -1;
}

// Energy slots that hold a signed 32-bit integer, shown as its value.
constexpr std::array<std::size_t, 4> kRanurasEnteras = {9, 10, 20, 21};
// The least record size, so that the highest integer slot, 21, exists.
constexpr std::size_t kMinimoEnergias = 22;

}  // namespace

// Reads one float at input register `registro`, always high word first. *valor is written only on
// success. A null valor still makes the request but keeps the result.
int Vexa_ORB41QX_Lector_Valor::operator()(int puerto, unsigned char identidad, float* valor,
                                          const std::string& telefono, int puerto_tcp, const std::string& ip) const {
  float v = 0.0F;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  // Function 4, two registers, one float, word order 0.
  if (leer_floats(e, {4, registro, 2, Lectura::kFloat}, std::span<float>(&v, 1), 0) != 1) return -1;
  if (valor != nullptr) *valor = v;
  return 1;
}

// One signed register divided by 100. leer sends no messages for register 528, so only
// Vexa_ORB41QX_Leer_THDV1 reads quietly, and 529 to 533 go with messages.
int Vexa_ORB41QX_Lector_THD::operator()(int puerto, unsigned char identidad, float* valor, const std::string& telefono,
                                        int puerto_tcp, const std::string& ip) const {
  float v = 0.0F;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  // For example, a register of 400 gives 4.00 and 0xFE70 gives -4.00.
  if (leer_floats(e, {4, registro, 1, Lectura::kCentesimasS}, std::span<float>(&v, 1), 0) != 1) return -1;
  if (valor != nullptr) *valor = v;
  return 1;
}

int Vexa_ORB41QX_LeerDatosInstantaneos(int puerto, unsigned char identidad, std::span<float> datos, int tipo,
                                       const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Input registers 0 to 65 become 33 floats in the word order `tipo`.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {4, 0, 66, Lectura::kFloat}, datos, tipo);
}

int Vexa_ORB41QX_LeerEnergias(int puerto, unsigned char identidad, std::span<float> datos, int tipo,
                              const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Checked before the read, whose own check needs only 8 floats, so that slots 9 to 21 exist.
  if (datos.size() < kMinimoEnergias) return -1;
  // Holding registers 66 to 81 become floats 0 to 7. Slots 8 and above are not written by the
  // read.
  if (leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {3, 66, 16, Lectura::kFloat}, datos, tipo) != 1) {
    return -1;
  }
  for (const std::size_t i : kRanurasEnteras) {
    // The slot's float bits are taken as an int32 and converted by value. The bits 0x00000064
    // become 100.0.
    datos[i] = static_cast<float>(std::bit_cast<std::int32_t>(datos[i]));
  }
  return 1;
}

int Vexa_ORB41QX_LeerCuentahoras(int puerto, unsigned char identidad, std::span<std::uint32_t> horas, int tipo,
                                 const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Eight holding registers from 82 become four 32-bit counters, in word order `tipo`.
  return leer_enteros({puerto, identidad, telefono, puerto_tcp, ip}, {3, 82, 8, Lectura::kU32}, horas, tipo);
}

int Vexa_ORB41QX_LeerMaximaDemanda(int puerto, unsigned char identidad, std::span<float> datos, int tipo,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Holding registers 100 to 131 become 16 floats.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {3, 100, 32, Lectura::kFloat}, datos, tipo);
}

int Vexa_ORB41QX_LeerMaxMin(int puerto, unsigned char identidad, std::span<float> datos, int tipo,
                            const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Holding registers 132 to 187 become 28 floats.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {3, 132, 56, Lectura::kFloat}, datos, tipo);
}

int Vexa_ORB41QX_Leer_Virtual(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                              int puerto_tcp, const std::string& ip) {
  constexpr int kPrimerRegistro = 26;
  // The input registers of the totals within the instantaneous map.
  constexpr std::array<int, 4> kTotales = {32, 40, 48, 56};  // P123, Q123, S123, PF
  if (datos.size() < 8) return -1;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  // One read of input registers 26 to 57 covers all four totals.
  if (leer(e, 4, kPrimerRegistro, 32) != 1) return -1;
  for (std::size_t i = 0; i < kTotales.size(); ++i) {
    // The register offset within the answer. PF at 56 is offset 30, which is answer bytes 63 to
    // 66, always decoded high word first.
    const auto registro = static_cast<std::size_t>(kTotales[i] - kPrimerRegistro);
    datos[i] = std::bit_cast<float>(doble_de(registro, 0));
  }
  // The second read of registers 66 to 73 fills datos[4..7]. If it fails, floats 0 to 3 stay
  // written.
  return leer_floats(e, {4, 66, 8, Lectura::kFloat}, datos, 0, 4);
}

int Vexa_ORB41QX_LeerCostesTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Holding registers 336 to 403 become 34 floats, high word first.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {3, 336, 68, Lectura::kFloat}, datos, 0);
}

int Vexa_ORB41QX_LeerEmisionesCO2Tarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Holding registers 404 to 471 become 34 floats, high word first.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {3, 404, 68, Lectura::kFloat}, datos, 0);
}

int Vexa_ORB41QX_LeerConfigCostesTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Holding registers 2080 to 2111, each unsigned and divided by 100, so 1550 gives 15.50.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {3, 2080, 32, Lectura::kCentesimas}, datos, 0);
}

int Vexa_ORB41QX_LeerConfigEmisionesCO2Tarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                               const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {3, 2112, 32, Lectura::kCentesimas}, datos, 0);
}

int Vexa_ORB41QX_LeerCalidad(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                             int puerto_tcp, const std::string& ip) {
  // Holding registers 512 to 526, each signed, without scaling.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {3, 512, 15, Lectura::kS16}, datos, 0);
}

int Vexa_ORB41QX_LeerConfigMaximaDemanda(int puerto, unsigned char identidad, std::span<std::uint16_t> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Holding registers 2072 to 2075, as raw unsigned values.
  return leer_enteros({puerto, identidad, telefono, puerto_tcp, ip}, {3, 2072, 4, Lectura::kU16}, datos, 0);
}

int Vexa_ORB41QX_LeerHarmonicosTHD(int puerto, unsigned char identidad, std::span<float> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Input registers 528 to 545, unsigned and unscaled, unlike the THD readers' division by 100.
  // The read goes without messages because it starts at register 528.
  return leer_floats({puerto, identidad, telefono, puerto_tcp, ip}, {4, 528, 18, Lectura::kU16}, datos, 0);
}

int Vexa_ORB41QX_LeerFFT(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                         int puerto_tcp, const std::string& ip) {
  constexpr int kBloques = 6;
  constexpr int kPorBloque = 30;
  constexpr std::size_t kPaso = 70;
  // 70 * 5 + 30 = 380, the end of the last block's values.
  constexpr std::size_t kValores = kPaso * (kBloques - 1) + kPorBloque;
  if (datos.size() < kValores) return -1;
  const Vexa_QX_Enlace e {puerto, identidad, telefono, puerto_tcp, ip};
  for (int k = 0; k < kBloques; ++k) {
    // Block k reads holding registers 546 + 30k. The last block covers 696 to 725.
    const Bloque b {3, 546 + kPorBloque * k, kPorBloque, Lectura::kU16};
    // The values land at 70k to 70k + 29. Indices 30 to 69 of each step are left untouched.
    if (leer_floats(e, b, datos, 0, static_cast<std::size_t>(k) * kPaso) != 1) return -1;
  }
  return 1;
}

int Vexa_ORB41QX_LeerModulosConectados(int puerto, unsigned char identidad, std::span<std::uint16_t> datos,
                                       const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Input registers 2048 and 2049, raw.
  return leer_enteros({puerto, identidad, telefono, puerto_tcp, ip}, {4, 2048, 2, Lectura::kU16}, datos, 0);
}

int Vexa_ORB41QX_LeerConfiguracionBasica(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_imagen({puerto, identidad, telefono, puerto_tcp, ip}, {{201, 4}, {214, 11}}, datos);
}

int Vexa_ORB41QX_LeerConfigReles(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                 const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_imagen({puerto, identidad, telefono, puerto_tcp, ip}, {{205, 8}, {225, 6}}, datos);
}

int Vexa_ORB41QX_LeerConfigModuloKT11(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Three runs give 2 + 12 + 6 = 20 bytes, in the order of the list.
  return leer_imagen({puerto, identidad, telefono, puerto_tcp, ip}, {{218, 1}, {235, 6}, {243, 3}}, datos);
}

int Vexa_ORB41QX_LeerVersionesFirmware(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                       const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_imagen({puerto, identidad, telefono, puerto_tcp, ip}, {{231, 4}}, datos);
}

int Vexa_ORB41QX_LeerIntervaloMaxDemanda(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_imagen({puerto, identidad, telefono, puerto_tcp, ip}, {{202, 1}}, datos);
}

int Vexa_ORB41QX_LeerPasswordUsuario(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                     const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return leer_imagen({puerto, identidad, telefono, puerto_tcp, ip}, {{2050, 1}}, datos);
}

int Vexa_ORB41QX_EscribirConfigIdBaudPar(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Registers 201 to 204, which match the first run that LeerConfiguracionBasica reads.
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 201, 4, datos);
}

int Vexa_ORB41QX_EscribirConfigPLCBR(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                     const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Registers 214 to 220. Together with Vexa_ORB41QX_EscribirConfigEscalas (221 to 224) they cover
  // the 214 to 224 run that LeerConfiguracionBasica reads.
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 214, 7, datos);
}

int Vexa_ORB41QX_EscribirConfigEscalas(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                       const std::string& telefono, int puerto_tcp, const std::string& ip) {
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 221, 4, datos);
}

int Vexa_ORB41QX_EscribirConfigModuloKT11(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                          const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Six registers need 12 bytes. The size is checked here because this write goes through
  // Vexa_EscribirRegistrosModbus (function 16, 6 registers from 235) and not through escribir.
  if (datos.size() < 12) return -1;
  return Vexa_EscribirRegistrosModbus(puerto, identidad, datos, 16, 6, 235, telefono, puerto_tcp, ip);
}

int Vexa_ORB41QX_EscribirFechaHora(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Registers 496 to 498, from 6 bytes.
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 496, 3, datos);
}

int Vexa_ORB41QX_EscribirModoDO1(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                 const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // Writes all of register 205, so the two bytes given replace the modes of both outputs.
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 205, 1, datos);
}

int Vexa_ORB41QX_EscribirModoDO2(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                 const std::string& telefono, int puerto_tcp, const std::string& ip) {
  // The same register as DO1, so these bytes also replace DO1's mode.
  return escribir({puerto, identidad, telefono, puerto_tcp, ip}, 205, 1, datos);
}

int Vexa_ORB41QX_Cambia_Estado_DO1(int puerto, unsigned char identidad, int valor, const std::string& telefono,
                                   int puerto_tcp, const std::string& ip) {
  // valor replaces all of register 212, so it carries the state of both outputs.
  return Vexa_Escribir_Comando_6(puerto, identidad, 212, valor, 0, telefono, puerto_tcp, ip);
}

int Vexa_ORB41QX_Cambia_Estado_DO2(int puerto, unsigned char identidad, int valor, const std::string& telefono,
                                   int puerto_tcp, const std::string& ip) {
  // The same register and write as DO1.
  return Vexa_Escribir_Comando_6(puerto, identidad, 212, valor, 0, telefono, puerto_tcp, ip);
}

int Vexa_ORB41QX_EscribirConfiguracionBasica() { return 1; }

int Vexa_ORB41QX_BorrarMaxDemanda(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                  int puerto_tcp, const std::string& ip) {
  // Clear code 2.
  return borrar({puerto, identidad, telefono, puerto_tcp, ip}, password, 2);
}

int Vexa_ORB41QX_BorrarMaxMin(int puerto, unsigned char identidad, int password, const std::string& telefono,
                              int puerto_tcp, const std::string& ip) {
  // Clear code 3.
  return borrar({puerto, identidad, telefono, puerto_tcp, ip}, password, 3);
}
