/*
 * Reads a meter's measurements, settings and relay states, and writes its settings, relays and
 * reset commands. It uses register reads and writes (Vexa_GEN_*) and coil requests built here and
 * sent through Vexa_TransmitirDatos. Each public Vexa_ZEN41_* function packs its link parameters
 * into a Vexa_Enlace and hands it to a local helper: leer_bloque turns one block read into many
 * 32-bit values divided by per-register divisors, leer_simple reads one such value,
 * cambiar_byte_1000 changes one byte of a setting by reading and rewriting it, and escribir_bobina
 * and leer_bobinas handle coils. Settings are packed big-endian, with floats first truncated by
 * entero32. Most functions ignore dir_base; those taking it by reference set the caller's to 0,
 * while LeerTipoAparato and LeerNumeroSerie apply it.
 */
#include "drivers/zen41.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "drivers/modbus.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "platform/utf8.h"
#include "vexa/aparato_generico.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"
#include "vexa/trama.h"
#include "vexa/transmision.h"

namespace {

// Start of the three registers whose six data bytes Vexa_ZEN41_LeerTipoAparato turns into the type
// text; this name lives only in this file's anonymous namespace.
constexpr int kRegTipoAparato = 1400;

// One pair of a block: its register and its divisor (1: unscaled).
struct Par {
  // Absolute register address; leer_bloque subtracts the block's start from it to find the value's
  // offset, in registers, within the answer.
  int registro;
  // Applied as a float division after the signed 32-bit value is converted, so a raw 2305 with
  // divisor 10 becomes 230.5.
  float divisor;
};

// Reads `registros` registers at `inicio` and stores each pair, scaled, into
// its output; nothing is written on failure.
int leer_bloque(const Vexa_Enlace& e, int inicio, int registros, std::span<const Par> pares,
                std::span<float* const> salidas) {
  Vexa_Respuesta r {};
  if (Vexa_GEN_Leer_Registros(e.puerto, e.identidad, inicio, registros, r, e.velocidad, e.telefono, e.visualiza_errores,
                              e.direccion_tcp, e.puerto_tcp) != 0) {
    return -1;
  }
  // Each pair's value is the signed 32-bit value at its offset from `inicio`, so the pair must lie
  // wholly inside the block (registro - inicio + 1 < registros), and `salidas` must be at least as
  // long as `pares`, the i-th pair going to the i-th output. Example: the pair {78, 1000} in a
  // block of 40 registers from 40 reads offset 38, the block's last two registers.
  for (std::size_t i = 0; i < pares.size(); ++i) {
    *salidas[i] = static_cast<float>(Vexa_Registro_s32(r, pares[i].registro - inicio)) / pares[i].divisor;
  }
  return 0;
}

// Points at each element of `valores` in order so a caller's result array can serve as
// leer_bloque's outputs; the pointers are valid only while `valores` lives, which holds because
// each caller passes them straight to leer_bloque.
template <std::size_t N>
std::array<float*, N> punteros(std::array<float, N>& valores) {
  std::array<float*, N> p {};
  for (std::size_t i = 0; i < N; ++i) p[i] = &valores[i];
  return p;
}

// Reads one signed 32-bit value through Vexa_ZEN41_Leer_LONG (two registers at s.registro, base 0)
// and divides it by s.divisor: a raw 2305 for kVFR gives 230.5.
int leer_simple(const Par& s, int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  float v = 0;
  // Divided only after a successful read: a failure leaves `valor` as it was.
  if (Vexa_ZEN41_Leer_LONG(puerto, identidad, velocidad, telefono, s.registro, v, 0, visualiza_errores, direccion_tcp,
                           puerto_tcp) != 0) {
    return -1;
  }
  valor = v / s.divisor;
  return 0;
}

// The single readers' registers and divisors.
constexpr Par kVFR {0, 10};
// Phase values repeat every 10 registers (L1's at 0, L2's at 10, L3's at 20) with the same divisor
// per quantity. Except kTEMP and kMaximo_Variable_Max_demanda, each register and divisor here also
// appears in kBloque0 or kBloque40, so a single read and a block read of one register give the
// same value.
constexpr Par kVFS {10, 10};
constexpr Par kVFT {20, 10};
constexpr Par kVRS {42, 10};
constexpr Par kVST {44, 10};
constexpr Par kVTR {46, 10};
constexpr Par kIFR {2, 1000};
constexpr Par kIFS {12, 1000};
constexpr Par kIFT {22, 1000};
constexpr Par kIN {72, 1000};
constexpr Par kPFR {4, 1000};
constexpr Par kPFS {14, 1000};
constexpr Par kPFT {24, 1000};
constexpr Par kPRST {30, 1000};
constexpr Par kQFR {6, 1000};
constexpr Par kQFS {16, 1000};
constexpr Par kQFT {26, 1000};
constexpr Par kQRST {32, 1000};
constexpr Par kSRST {66, 1000};
constexpr Par kSFR {74, 1000};
constexpr Par kSFS {76, 1000};
constexpr Par kSFT {78, 1000};
constexpr Par kCOSR {8, 100};
constexpr Par kCOSS {18, 100};
constexpr Par kCOST {28, 100};
constexpr Par kCOSENO {36, 100};
constexpr Par kFREC {40, 10};
constexpr Par kTHD_V1 {48, 10};
constexpr Par kTHD_V2 {50, 10};
constexpr Par kTHD_V3 {52, 10};
constexpr Par kTHD_I1 {54, 10};
constexpr Par kTHD_I2 {56, 10};
constexpr Par kTHD_I3 {58, 10};
// Register 80 lies just past the 40-register block from 40, so no block read here returns it.
constexpr Par kTEMP {80, 10};
// The same register and divisor as the first value leer_demanda returns from 68; the pair below
// likewise matches its first value from 164.
constexpr Par kValor_Variable_Max_demanda {68, 1000};
constexpr Par kMaximo_Variable_Max_demanda {164, 1000};

// Blocks 0 x 40 and 40 x 40, in output order.
constexpr Par kBloque0[] = {{0, 10},    {10, 10},   {20, 10},   {2, 1000},  {12, 1000}, {22, 1000}, {4, 1000},
                            {14, 1000}, {24, 1000}, {6, 1000},  {16, 1000}, {26, 1000}, {8, 100},   {18, 100},
                            {28, 100},  {30, 1000}, {32, 1000}, {34, 1000}, {36, 100},  {38, 100}};
// Seventeen pairs over registers 40 to 79: ten 2 apart from 40 to 58, then seven from 66 to 78;
// registers 60 to 65 are read with the block but not returned.
constexpr Par kBloque40[] = {{40, 10},   {42, 10},   {44, 10},   {46, 10},   {48, 10},   {50, 10},
                             {52, 10},   {54, 10},   {56, 10},   {58, 10},   {66, 1000}, {68, 1000},
                             {70, 1000}, {72, 1000}, {74, 1000}, {76, 1000}, {78, 1000}};
// The instantaneous registers of the maxima and minima, in output order.
constexpr Par kMaxMin[] = {{0, 10},    {10, 10},   {20, 10},   {42, 10},   {44, 10},   {46, 10},
                           {4, 1000},  {14, 1000}, {24, 1000}, {2, 1000},  {12, 1000}, {22, 1000},
                           {6, 1000},  {16, 1000}, {26, 1000}, {8, 100},   {18, 100},  {28, 100},
                           {30, 1000}, {32, 1000}, {66, 1000}, {72, 1000}, {36, 100},  {40, 10}};

// Returns fifteen 32-bit values from consecutive pairs starting at `inicio`; only the first is
// divided by `divisor`, the other fourteen keep their raw value. Example: inicio 686 reads
// registers 686 to 715, and valores[1] is the raw value at 688.
int leer_fft(const Vexa_Enlace& e, int inicio, float divisor, std::array<float, 15>& valores) {
  std::array<Par, 15> pares {};
  for (std::size_t i = 0; i < pares.size(); ++i) {
    pares[i] = {inicio + 2 * static_cast<int>(i), i == 0 ? divisor : 1.0F};
  }
  // Thirty registers cover the fifteen pairs exactly; the last pair sits at offset 28 and ends on
  // the block's final register.
  return leer_bloque(e, inicio, 30, pares, punteros(valores));
}

// Reads 18 registers from `inicio` and returns the values at offsets 0, 14 and 16, each over 1000.
// From 68 these are registers 68, 82 and 84; the last pair ends on register 85, the block's final
// one.
int leer_demanda(const Vexa_Enlace& e, int inicio, float& a, float& b, float& c) {
  const Par pares[] = {{inicio, 1000}, {inicio + 14, 1000}, {inicio + 16, 1000}};
  const std::array<float*, 3> salidas = {&a, &b, &c};
  return leer_bloque(e, inicio, 18, pares, salidas);
}

// The maxima or minima, `desplazamiento` above their registers: one block of
// 38 registers for the values below register 40, one of 34 for the rest.
int leer_extremos(const Vexa_Enlace& e, int desplazamiento, std::array<float, 24>& valores) {
  // Pass one takes the 18 kMaxMin entries below register 40, pass two the six at 40 and above;
  // each entry keeps its index in `valores` whichever pass reads it. If the second request fails,
  // the first pass's values have already been stored, so `valores` is left partly updated.
  for (const bool bajos : {true, false}) {
    std::array<Par, 24> pares {};
    std::array<float*, 24> salidas {};
    std::size_t n = 0;
    // kMaxMin is indexed directly by i, so it must have at least valores.size() (24) entries.
    for (std::size_t i = 0; i < valores.size(); ++i) {
      if ((kMaxMin[i].registro < 40) != bajos) continue;
      pares[n] = {kMaxMin[i].registro + desplazamiento, kMaxMin[i].divisor};
      salidas[n++] = &valores[i];
    }
    // Example with desplazamiento 96: pass one reads 38 registers from 96, whose highest entry,
    // 36, becomes registers 132-133; pass two reads 34 from 136, whose highest entry, 72, becomes
    // 168 at offset 32.
    const int inicio = desplazamiento + (bajos ? 0 : 40);
    // first(n) passes only the pairs this pass picked, so leer_bloque never touches the zeroed
    // slots past n.
    if (leer_bloque(e, inicio, bajos ? 38 : 34, std::span(pares).first(n), std::span(salidas).first(n)) != 0) {
      return -1;
    }
  }
  return 0;
}

// Holds the unit address in register 1000's low byte and the baud-rate code in register 1001's
// high byte; these are answer bytes 4 and 5 of a three-register read.
constexpr int kRegIdentidadVelocidad = 1000;
// Offset by the caller's dir_base and wrapped to 16 bits in Vexa_ZEN41_LeerNumeroSerie.
constexpr int kRegNumeroSerie = 10000;
// Six registers: a 32-bit value, two 16-bit values, then a signed byte in the high half of the
// fifth register.
constexpr int kRegTenCorr = 1100;
// Each alarm has six registers with one layout: two 32-bit values, a 16-bit value and a signed
// byte in the high half of the sixth; registro_alarma picks the block.
constexpr int kRegAlarma1 = 1150;
constexpr int kRegAlarma2 = 1200;
// Two 16-bit settings, read and written together.
constexpr int kRegMaxDemanda = 1250;

// A float truncated toward zero into 32 bits; values beyond the range stop
// at its ends rather than being undefined.
std::int32_t entero32(float v) {
  // Working in double keeps the limits exact: 2147483647 cannot be held exactly by a float but can
  // by a double, so the comparisons below are exact.
  const double t = std::trunc(static_cast<double>(v));
  // Written as !(t >= min) so NaN, which fails every comparison, also ends here and becomes the
  // minimum. Examples: -2.7 truncates to -2, and 3e9 stops at 2147483647.
  if (!(t >= std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  if (t > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(t);
}

// Stores `v` in d[0..3] most significant byte first, so 0x12345678 becomes 12 34 56 78; `d` must
// hold at least four bytes.
void poner32(std::span<unsigned char> d, std::uint32_t v) {
  d[0] = static_cast<unsigned char>(v >> 24);
  d[1] = static_cast<unsigned char>(v >> 16);
  d[2] = static_cast<unsigned char>(v >> 8);
  d[3] = static_cast<unsigned char>(v);
}

// Reads without the caller's dir_base and returns the transport's raw status; every caller treats
// any nonzero value as failure.
int leer(const Vexa_Enlace& e, int registro, int registros, Vexa_Respuesta& r) {
  return Vexa_GEN_Leer_Registros(e.puerto, e.identidad, registro, registros, r, e.velocidad, e.telefono,
                                 e.visualiza_errores, e.direccion_tcp, e.puerto_tcp);
}
// Write counterpart of leer; any nonzero transport status is folded into -1.
int escribir(const Vexa_Enlace& e, int registro, std::span<const unsigned char> datos) {
  return Vexa_GEN_Escribir_Registros(e.puerto, e.identidad, registro, datos, e.velocidad, e.telefono,
                                     e.visualiza_errores, e.direccion_tcp, e.puerto_tcp) != 0
             ? -1
             : 0;
}

// Reads 1000 x 3 and writes the six bytes back with answer byte `byte`
// replaced; the caller's base is 0 before each request.
int cambiar_byte_1000(const Vexa_Enlace& e, int& dir_base, std::size_t byte, unsigned char valor) {
  Vexa_Respuesta r {};
  dir_base = 0;
  // Reading first means the other bytes of registers 1000 to 1002 are written back exactly as the
  // meter sent them, so only the chosen setting changes. On a failed read nothing is written.
  if (leer(e, kRegIdentidadVelocidad, 3, r) != 0) return -1;
  // Answer bytes 3 onward are the registers' data, two bytes per register, high byte first: byte 4
  // is register 1000's low byte (the unit address), byte 5 register 1001's high byte (the
  // baud-rate code).
  r[byte] = valor;
  dir_base = 0;
  // subspan(3, 6) is the six data bytes of the three registers just read.
  return escribir(e, kRegIdentidadVelocidad, std::span(r).subspan(3, 6));
}

// Any `alarma` other than 1, such as 0 or 3, selects alarm 2's block at 1200.
int registro_alarma(int alarma) { return alarma == 1 ? kRegAlarma1 : kRegAlarma2; }

// Relay coils start here; Vexa_ZEN41_ActivaReleDigMan2 uses the next coil, 1.
constexpr int kBobinaRele1 = 0;
// Vexa_ZEN41_Reset writes this coil with the off value, unlike the reset coils below, which are
// written on.
constexpr int kBobinaReset = 2000;
constexpr int kBobinaResetMaxDemanda = 2101;
constexpr int kBobinaResetMaxMin = 2102;
constexpr int kBobinaResetMaxMaxDemanda = 2104;
// Start of a 96-coil read whose first byte's bits 4 and 5 (coils 10004 and 10005) are counted as
// relays.
constexpr int kBobinaReles = 10000;
// Passed to plat::sys::delay after the reset coil is written, whether or not that write succeeded.
constexpr double kPausaReset = 5.0;

// Function 5: one coil on (0xFF, 0) or off (0, 0).
int escribir_bobina(const Vexa_Enlace& e, int bobina, bool on) {
  // Request: unit address, function 5, coil address high byte then low byte, then 0xFF 0x00 for on
  // or 0x00 0x00 for off; coil 10000 gives address bytes 0x27 0x10. Only the first six bytes are
  // given as the request length; the last two stay zero.
  std::array<unsigned char, 8> peticion = {e.identidad,
                                           0x05,
                                           static_cast<unsigned char>(bobina >> 8),
                                           static_cast<unsigned char>(bobina & 0xFF),
                                           static_cast<unsigned char>(on ? 0xFF : 0),
                                           0,
                                           0,
                                           0};
  Vexa_Respuesta r {};
  // Any nonzero status becomes -1; the answer's contents are not examined.
  return Vexa_TransmitirDatos(e.puerto, peticion, 6, r, e.velocidad, e.telefono, e.visualiza_errores, 0,
                              e.direccion_tcp, e.puerto_tcp) != 0
             ? -1
             : 0;
}

// Function 1: the first data byte of `n` coils from `bobina`.
int leer_bobinas(const Vexa_Enlace& e, int bobina, int n, unsigned char& primero) {
  // Function 1 request: address, function, start coil and coil count, each 16-bit value high byte
  // first; n = 96 gives count bytes 0x00 0x60.
  std::array<unsigned char, 8> peticion = {e.identidad,
                                           0x01,
                                           static_cast<unsigned char>(bobina >> 8),
                                           static_cast<unsigned char>(bobina & 0xFF),
                                           static_cast<unsigned char>(n >> 8),
                                           static_cast<unsigned char>(n & 0xFF),
                                           0,
                                           0};
  Vexa_Respuesta r {};
  if (Vexa_TransmitirDatos(e.puerto, peticion, 6, r, e.velocidad, e.telefono, e.visualiza_errores, 0, e.direccion_tcp,
                           e.puerto_tcp) != 0) {
    return -1;
  }
  // Answer byte 2 is the data byte count, which must equal the coils rounded up to whole bytes: 2
  // coils need 1 byte, 96 coils need 12. Any other count fails and `primero` is left unchanged.
  if (r[2] != (n + 7) / 8) return -1;
  // Only the first data byte is returned: bit 0 is coil `bobina`, bit 7 coil `bobina` + 7.
  primero = r[3];
  return 0;
}

}  // namespace

// Unlike the other readers, this one goes through Vexa_MODBUS_Leer_Registros with the caller's
// dir_base; the six data bytes of the three registers at 1400 become `tipo`, which is unchanged on
// failure.
int Vexa_ZEN41_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Leer_Registros(e, kRegTipoAparato, 3, dir_base, r) != 0) return -1;
  tipo = Vexa_GEN_Texto(r, 3, 6);
  return 0;
}

// Reads two registers at `registro` as one signed 32-bit value, unscaled, ignoring dir_base;
// `valor` is set only on success. Magnitudes above 16777216 may lose their lowest digits in the
// float.
int Vexa_ZEN41_Leer_LONG(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int registro,
                         float& valor, int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp,
                         int puerto_tcp) {
  Vexa_Respuesta r {};
  if (Vexa_GEN_Leer_Registros(puerto, identidad, registro, 2, r, velocidad, telefono, visualiza_errores, direccion_tcp,
                              puerto_tcp) != 0) {
    return -1;
  }
  valor = static_cast<float>(Vexa_Registro_s32(r, 0));
  return 0;
}

// Each single reader here is leer_simple with its Par; all ignore dir_base and leave `valor` as it
// was on failure.
int Vexa_ZEN41_LeerVFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kVFR, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerVFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kVFS, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerVFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kVFT, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerVRS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kVRS, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerVST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kVST, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerVTR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kVTR, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

// Register 2 over 1000: a raw 12345 gives 12.345.
int Vexa_ZEN41_LeerIFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kIFR, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerIFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kIFS, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerIFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kIFT, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

// Register 72 over 1000, the same pair as kBloque40's fourteenth entry.
int Vexa_ZEN41_LeerIN(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kIN, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

// Register 4 over 1000; the value is read signed, so a negative raw value stays negative after
// scaling.
int Vexa_ZEN41_LeerPFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kPFR, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerPFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kPFS, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerPFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kPFT, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

// Register 30 over 1000, also the sixteenth value of the block from 0.
int Vexa_ZEN41_LeerPRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kPRST, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerQFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kQFR, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerQFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kQFS, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerQFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kQFT, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerQRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kQRST, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

// Register 66 over 1000, the same pair as kBloque40's eleventh entry.
int Vexa_ZEN41_LeerSRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kSRST, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerSFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kSFR, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerSFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kSFS, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

int Vexa_ZEN41_LeerSFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kSFT, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp);
}

// Register 8 over 100; the other two phases follow at 18 and 28.
int Vexa_ZEN41_LeerCOSR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kCOSR, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerCOSS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kCOSS, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerCOST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kCOST, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

// Register 36 over 100: a raw 95 gives 0.95; also kBloque0's nineteenth value.
int Vexa_ZEN41_LeerCOSENO(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kCOSENO, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

// Register 40 over 10: a raw 500 gives 50.0; the first value of the block from 40.
int Vexa_ZEN41_LeerFREC(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kFREC, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerTHD_V1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kTHD_V1, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerTHD_V2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kTHD_V2, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerTHD_V3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kTHD_V3, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerTHD_I1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kTHD_I1, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerTHD_I2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kTHD_I2, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

int Vexa_ZEN41_LeerTHD_I3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kTHD_I3, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

// Register 80 over 10; no block read here reaches it.
int Vexa_ZEN41_LeerTEMP(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kTEMP, puerto, identidad, valor, velocidad, telefono, visualiza_errores, direccion_tcp,
                     puerto_tcp);
}

// Register 68 over 1000, the same value leer_demanda returns first from 68.
int Vexa_ZEN41_Leer_Valor_Variable_Max_demanda(int puerto, unsigned char identidad, float& valor, int velocidad,
                                               std::string& telefono, int /*dir_base*/, int visualiza_errores,
                                               const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kValor_Variable_Max_demanda, puerto, identidad, valor, velocidad, telefono, visualiza_errores,
                     direccion_tcp, puerto_tcp);
}

// Register 164 over 1000, equal to the `a` that Vexa_ZEN41_Leer_Maximo_3_corrientes_max_demanda
// returns.
int Vexa_ZEN41_Leer_Maximo_Variable_Max_demanda(int puerto, unsigned char identidad, float& valor, int velocidad,
                                                std::string& telefono, int /*dir_base*/, int visualiza_errores,
                                                const std::string& direccion_tcp, int puerto_tcp) {
  return leer_simple(kMaximo_Variable_Max_demanda, puerto, identidad, valor, velocidad, telefono, visualiza_errores,
                     direccion_tcp, puerto_tcp);
}

// One 40-register read from 0; valores[i] comes from kBloque0[i], so the first three are registers
// 0, 10 and 20 over 10, and valores[3] is register 2 over 1000. Nothing is written on failure.
int Vexa_ZEN41_LeerVF_IF_PF_QF_COSF_P_Q_COS(int puerto, unsigned char identidad, std::array<float, 20>& valores,
                                            int velocidad, std::string& telefono, int /*dir_base*/,
                                            int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_bloque(e, 0, 40, kBloque0, punteros(valores));
}

// One 40-register read from 40 into kBloque40's 17 entries in order: valores[0] is register 40
// over 10, valores[16] register 78 over 1000.
int Vexa_ZEN41_LeerF_VL_THD(int puerto, unsigned char identidad, std::array<float, 17>& valores, int velocidad,
                            std::string& telefono, int /*dir_base*/, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_bloque(e, 40, 40, kBloque40, punteros(valores));
}

// Ten registers from 60, unscaled and unsigned: c1 is registers 60-61, c3 62-63, c4 64-65 and c2
// 68-69, so c2 is the last pair read, not the second; 66-67 are read but not returned. The
// counters are assigned only after a successful read.
int Vexa_ZEN41_LeerContImp(int puerto, unsigned char identidad, std::uint32_t& c1, std::uint32_t& c2, std::uint32_t& c3,
                           std::uint32_t& c4, int velocidad, std::string& telefono, int /*dir_base*/,
                           int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  Vexa_Respuesta r {};
  if (Vexa_GEN_Leer_Registros(puerto, identidad, 60, 10, r, velocidad, telefono, visualiza_errores, direccion_tcp,
                              puerto_tcp) != 0) {
    return -1;
  }
  c1 = Vexa_Registro_u32(r, 0);
  c2 = Vexa_Registro_u32(r, 8);
  c3 = Vexa_Registro_u32(r, 2);
  c4 = Vexa_Registro_u32(r, 4);
  return 0;
}

// Registers 68, 82 and 84, each over 1000 (see leer_demanda).
int Vexa_ZEN41_Leer_Valor_3_corrientes_max_demanda(int puerto, unsigned char identidad, float& a, float& b, float& c,
                                                   int velocidad, std::string& telefono, int /*dir_base*/,
                                                   int visualiza_errores, const std::string& direccion_tcp,
                                                   int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_demanda(e, 68, a, b, c);
}

// The same layout shifted to 164: registers 164, 178 and 180.
int Vexa_ZEN41_Leer_Maximo_3_corrientes_max_demanda(int puerto, unsigned char identidad, float& a, float& b, float& c,
                                                    int velocidad, std::string& telefono, int /*dir_base*/,
                                                    int visualiza_errores, const std::string& direccion_tcp,
                                                    int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_demanda(e, 164, a, b, c);
}

// The voltage readers start at 686, 716 and 746, 30 registers apart, scaling the first value by
// 10; the current readers at 500, 530 and 560 scale it by 1000.
int Vexa_ZEN41_Leer_FFT_VFR(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int /*dir_base*/, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_fft(e, 686, 10, valores);
}

int Vexa_ZEN41_Leer_FFT_VFS(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int /*dir_base*/, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_fft(e, 716, 10, valores);
}

int Vexa_ZEN41_Leer_FFT_VFT(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int /*dir_base*/, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_fft(e, 746, 10, valores);
}

int Vexa_ZEN41_Leer_FFT_IFR(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int /*dir_base*/, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_fft(e, 500, 1000, valores);
}

int Vexa_ZEN41_Leer_FFT_IFS(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int /*dir_base*/, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_fft(e, 530, 1000, valores);
}

int Vexa_ZEN41_Leer_FFT_IFT(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int /*dir_base*/, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_fft(e, 560, 1000, valores);
}

// Maxima come from offset 96 and minima from offset 192, two requests each. If the maxima fail,
// the minima are not requested and stay as they were; a failure in either array's second request
// leaves that array partly updated.
int Vexa_ZEN41_Leer_MAXMIN(int puerto, unsigned char identidad, std::array<float, 24>& maximos,
                           std::array<float, 24>& minimos, int velocidad, std::string& telefono, int /*dir_base*/,
                           int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  if (leer_extremos(e, 96, maximos) != 0) return -1;
  return leer_extremos(e, 192, minimos);
}

// Sets the caller's dir_base to 0 before reading, whether or not the read succeeds, then returns
// register 1000's low byte.
int Vexa_ZEN41_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                             std::string& telefono, int& dir_base, int visualiza_errores,
                             const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  dir_base = 0;
  if (leer(e, kRegIdentidadVelocidad, 3, r) != 0) return -1;
  identidad_out = Vexa_Byte_Bajo(r, 0);
  return 0;
}

// Changes answer byte 4, register 1000's low byte, leaving the rest of registers 1000 to 1002 as
// read.
int Vexa_ZEN41_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                                 std::string& telefono, int& dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return cambiar_byte_1000(e, dir_base, 4, nueva);
}

// The code is register 1001's high byte read as a signed byte, so 0xFF gives -1 rather than 255.
int Vexa_ZEN41_LeerVelocidad(int puerto, unsigned char identidad, int& codigo, int velocidad, std::string& telefono,
                             int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  dir_base = 0;
  if (leer(e, kRegIdentidadVelocidad, 3, r) != 0) return -1;
  codigo = static_cast<std::int8_t>(Vexa_Byte_Alto(r, 1));
  return 0;
}

// Writes `codigo` into byte 5, register 1001's high byte, by the same read-then-write path as the
// unit address.
int Vexa_ZEN41_EscribirVelocidad(int puerto, unsigned char identidad, unsigned char codigo, int velocidad,
                                 std::string& telefono, int& dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return cambiar_byte_1000(e, dir_base, 5, codigo);
}

// Reads two registers at (10000 + dir_base) wrapped to 16 bits: dir_base 0 reads 10000, dir_base
// 60000 reads 70000 & 0xFFFF = 4464.
int Vexa_ZEN41_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (leer(e, (kRegNumeroSerie + dir_base) & 0xFFFF, 2, r) != 0) return -1;
  std::array<char, 32> buf {};
  // Every unsigned 32-bit value is exact as a double; it is printed right-aligned in ten
  // characters with no decimals, so 12345 becomes five spaces then 12345.
  std::snprintf(buf.data(), buf.size(), "%10.0f", static_cast<double>(Vexa_Registro_u32(r, 0)));
  texto = buf.data();
  return 0;
}

// `a` is registers 1100-1101 as a signed 32-bit value, `b` and `c` the signed 16-bit registers
// 1102 and 1103, and `d` register 1104's high byte as a signed byte; register 1105 is read but
// unused.
int Vexa_ZEN41_LeerTenCorr(int puerto, unsigned char identidad, float& a, float& b, float& c, int& d, int velocidad,
                           std::string& telefono, int /*dir_base*/, int visualiza_errores,
                           const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (leer(e, kRegTenCorr, 6, r) != 0) return -1;
  a = static_cast<float>(Vexa_Registro_s32(r, 0));
  b = static_cast<float>(Vexa_Registro_s16(r, 2));
  c = static_cast<float>(Vexa_Registro_s16(r, 3));
  d = static_cast<std::int8_t>(Vexa_Byte_Alto(r, 4));
  return 0;
}

// Reads the six registers first so the last two (the one `d` sits in and the one after) are
// written back unchanged; the `d` argument is not used. `a` fills registers 1100-1101 and `b`, `c`
// the byte positions of 1102 and 1103, each truncated by entero32 first; a failed read writes
// nothing.
int Vexa_ZEN41_EscribirTenCorr(int puerto, unsigned char identidad, float a, float b, float c, int /*d*/, int velocidad,
                               std::string& telefono, int /*dir_base*/, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (leer(e, kRegTenCorr, 6, r) != 0) return -1;
  const std::span<unsigned char> datos = std::span(r).subspan(3, 12);
  poner32(datos.subspan(0, 4), static_cast<std::uint32_t>(entero32(a)));
  Vexa_Poner_BE(datos, 4, entero32(b));
  Vexa_Poner_BE(datos, 6, entero32(c));
  return escribir(e, kRegTenCorr, datos);
}

// `a` and `b` are the signed 32-bit values of the block's registers 0-1 and 2-3, `c` the signed
// 16-bit register 4 and `d` register 5's high byte as a signed byte.
int Vexa_ZEN41_Leer_Configuracion_alarma(int puerto, unsigned char identidad, int alarma, float& a, float& b, int& c,
                                         int& d, int velocidad, std::string& telefono, int /*dir_base*/,
                                         int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (leer(e, registro_alarma(alarma), 6, r) != 0) return -1;
  a = static_cast<float>(Vexa_Registro_s32(r, 0));
  b = static_cast<float>(Vexa_Registro_s32(r, 2));
  c = Vexa_Registro_s16(r, 4);
  d = static_cast<std::int8_t>(Vexa_Byte_Alto(r, 5));
  return 0;
}

// Builds all six registers from the arguments without reading first: bytes 0-3 and 4-7 hold `a`
// and `b` after entero32, bytes 8-9 hold `c`, byte 10 holds `d` (the high byte the reader returns
// as d), and byte 11 stays zero.
int Vexa_ZEN41_Escribir_Configuracion_alarma(int puerto, unsigned char identidad, int alarma, float a, float b,
                                             std::uint16_t c, unsigned char d, int velocidad, std::string& telefono,
                                             int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp,
                                             int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  std::array<unsigned char, 12> datos {};
  poner32(std::span(datos).subspan(0, 4), static_cast<std::uint32_t>(entero32(a)));
  poner32(std::span(datos).subspan(4, 4), static_cast<std::uint32_t>(entero32(b)));
  Vexa_Poner_BE(datos, 8, c);
  datos[10] = d;
  return escribir(e, registro_alarma(alarma), datos);
}

// Two signed 16-bit registers at 1250, assigned only after a successful read.
int Vexa_ZEN41_Leer_Config_Max_demanda(int puerto, unsigned char identidad, int& a, int& b, int velocidad,
                                       std::string& telefono, int /*dir_base*/, int visualiza_errores,
                                       const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (leer(e, kRegMaxDemanda, 2, r) != 0) return -1;
  a = Vexa_Registro_s16(r, 0);
  b = Vexa_Registro_s16(r, 1);
  return 0;
}

// Writes both registers in one request, `a` at 1250 and `b` at 1251.
int Vexa_ZEN41_Escribir_Config_Max_demanda(int puerto, unsigned char identidad, std::uint16_t a, std::uint16_t b,
                                           int velocidad, std::string& telefono, int /*dir_base*/,
                                           int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  std::array<unsigned char, 4> datos {};
  Vexa_Poner_BE(datos, 0, a);
  Vexa_Poner_BE(datos, 2, b);
  return escribir(e, kRegMaxDemanda, datos);
}

// Any `estado` other than 1 switches coil 0 off.
int Vexa_ZEN41_ActivaReleDigMan1(int puerto, unsigned char identidad, int estado, int velocidad, std::string& telefono,
                                 int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp,
                                 int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_bobina(e, kBobinaRele1, estado == 1);
}

int Vexa_ZEN41_ActivaReleDigMan2(int puerto, unsigned char identidad, int estado, int velocidad, std::string& telefono,
                                 int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp,
                                 int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_bobina(e, kBobinaRele1 + 1, estado == 1);
}

// Bit 0 of the first coil byte is coil 0 and bit 1 is coil 1, the two relays the ActivaReleDigMan
// functions write; each output is 0 or 1.
int Vexa_ZEN41_Leer_estado_salida_digital(int puerto, unsigned char identidad, int& a, int& b, int velocidad,
                                          std::string& telefono, int /*dir_base*/, int visualiza_errores,
                                          const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  unsigned char bits = 0;
  if (leer_bobinas(e, kBobinaRele1, 2, bits) != 0) return -1;
  a = bits & 0x01;
  b = (bits >> 1) & 0x01;
  return 0;
}

// Counts how many of coils 10004 and 10005 are set, giving 0, 1 or 2; dir_base is set to 0 first,
// even if the read fails.
int Vexa_ZEN41_LeerNumero_Reles(int puerto, unsigned char identidad, int& numero, int velocidad, std::string& telefono,
                                int& dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  dir_base = 0;
  unsigned char bits = 0;
  if (leer_bobinas(e, kBobinaReles, 96, bits) != 0) return -1;
  numero = ((bits >> 4) & 0x01) + ((bits >> 5) & 0x01);
  return 0;
}

// The coil is written with the off value; the pause runs even on failure, and the write's status
// is returned only afterwards.
int Vexa_ZEN41_Reset(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int& dir_base,
                     int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  dir_base = 0;
  const int resultado = escribir_bobina(e, kBobinaReset, false);
  plat::sys::delay(kPausaReset);
  return resultado;
}

// Coil 2102 written on; dir_base is ignored.
int Vexa_ZEN41_Reset_Max_Min(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                             int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp,
                             int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_bobina(e, kBobinaResetMaxMin, true);
}

// Coil 2101 written on, after setting the caller's dir_base to 0.
int Vexa_ZEN41_Reset_Maxima_Demanda(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                                    int& dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                    int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  dir_base = 0;
  return escribir_bobina(e, kBobinaResetMaxDemanda, true);
}

// Coil 2104 written on; dir_base is ignored.
int Vexa_ZEN41_Reset_Maximo_de_Maxima_Demanda(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                                              int /*dir_base*/, int visualiza_errores, const std::string& direccion_tcp,
                                              int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_bobina(e, kBobinaResetMaxMaxDemanda, true);
}

// Only `panel` and `control` are used. Each entry becomes one list item whose data is its code, so
// a selection maps to the code rather than the item's position; codes do not follow list order (L2
// voltage is 6, L12 is 22).
void Vexa_ZEN41_Etiquetas_Lista_Variables(int, unsigned char, int, const std::string&, int panel, int control, int, int,
                                          const std::string&, int) {
  // Text number (0: none), suffix or format, and code, in list order.
  static constexpr struct {
    int texto;
    const char* resto;
    // Every code in the list is distinct, so each item can be told apart by its code alone.
    int codigo;
  } kVariables[] = {
      {TXT_TENSION, " L1", 1},
      {TXT_TENSION, " L2", 6},
      {TXT_TENSION, " L3", 11},
      {TXT_TENSION, " L12", 22},
      {TXT_TENSION, " L23", 23},
      {TXT_TENSION, " L31", 24},
      {TXT_CORRIENTE, " L1", 2},
      {TXT_CORRIENTE, " L2", 7},
      {TXT_CORRIENTE, " L3", 12},
      {TXT_CORRIENTE_NEUTRO, "", 37},
      {TXT_POTENCIA_ACTIVA, " L1", 3},
      {TXT_POTENCIA_ACTIVA, " L2", 8},
      {TXT_POTENCIA_ACTIVA, " L3", 13},
      {TXT_POTENCIA_ACTIVA_TOTAL, "", 16},
      {TXT_POTENCIA_REACTIVA, " L1", 4},
      {TXT_POTENCIA_REACTIVA, " L2", 9},
      {TXT_POTENCIA_REACTIVA, " L3", 14},
      {TXT_POTENCIA_REACTIVA_TOTAL, "", 18},
      {TXT_POTENCIA_APARENTE_TOTAL, "", 34},
      {TXT_COSENO, " L1", 5},
      {TXT_COSENO, " L2", 10},
      {TXT_COSENO, " L3", 15},
      {TXT_COSENO_TOTAL, "", 20},
      {TXT_FRECUENCIA, "", 21},
      {-TXT_TENSION, " L1", 25},
      {-TXT_TENSION, " L2", 26},
      {-TXT_TENSION, " L3", 27},
      {-TXT_CORRIENTE, " L1", 28},
      {-TXT_CORRIENTE, " L2", 29},
      {-TXT_CORRIENTE, " L3", 30},
      {0, "kWh", 31},
      {0, "kvarLh", 32},
      {0, "kvarCh", 33},
      {0, "kVAh", 44},
      {0, "kWh-", 45},
      {0, "kvarLh-", 46},
      {0, "kvarCh-", 47},
      {0, "kVAh-", 48},
  };
  // Each label passes through plat::cut_utf8 with this limit before insertion.
  constexpr std::size_t kMaxRotulo = 63;
  for (const auto& v : kVariables) {
    // A negative text number is a distortion item: "THD <text> <phase>".
    const std::string texto = v.texto > 0   ? etiqueta(v.texto) + v.resto
                              : v.texto < 0 ? "THD " + etiqueta(-v.texto) + v.resto
                                            : std::string(v.resto);
    // Items are inserted in kVariables order, each with position -1. Example: {-TXT_CORRIENTE, "
    // L2", 29} gives "THD " + the current text + " L2" with code 29, and {0, "kWh", 31} gives just
    // "kWh".
    plat::ui::insert_list_item(panel, control, -1, plat::cut_utf8(texto, kMaxRotulo), v.codigo);
  }
}
