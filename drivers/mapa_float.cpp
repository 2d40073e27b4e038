/*
 * Gives each quantity of the device map its Modbus register and scale, and wraps the generic
 * Modbus calls of drivers/modbus.h in one exported function per quantity. Each exported function
 * packs its link arguments into a Vexa_Enlace and hands it, with the register, to a small set of
 * helpers. These cover single floats scaled on the way in or out, blocks of consecutive floats or
 * 32-bit counters decoded from one answer, one-byte settings and short texts. protocolo selects
 * the word order of 32-bit values, and dir_base is handed through to the generic calls. Readers
 * that decode the answer here return -1 on failure and leave their outputs as they were.
 */
#include "drivers/mapa_float.h"

#include <span>

#include "drivers/modbus.h"
#include "vexa/aparato_generico.h"
#include "vexa/utilidades.h"

namespace {

// A float of the map: its register, and the divisor a reader applies or the
// factor a writer applies (1: none).
struct Flotante {
  // The register where the float starts; each float spans this register and the next, as the block
  // reader asks for two registers per value.
  int registro;
  // Kept as double so that escribir_float multiplies in double: 1000 on the PF*, QF*, SF* and *RST
  // entries, 1 elsewhere.
  double escala;
};

// Readers: register and divisor (1: none).
constexpr Flotante kLeeTenAjuste {1, 1};
constexpr Flotante kLeeCorAjuste {5, 1};
constexpr Flotante kLeeConstEnergia {9, 1};
// The V*, P*, Q*, I*, S* and COS* readers step by two registers, one float each: 120..130,
// 132..142, 144..148, 150..154, 156..160, then 162, 164 and 166 for the three *RST values.
constexpr Flotante kLeeVFR {120, 1};
constexpr Flotante kLeeVFS {122, 1};
constexpr Flotante kLeeVFT {124, 1};
constexpr Flotante kLeeVRS {126, 1};
constexpr Flotante kLeeVST {128, 1};
constexpr Flotante kLeeVTR {130, 1};
constexpr Flotante kLeeIFR {144, 1};
constexpr Flotante kLeeIFS {146, 1};
constexpr Flotante kLeeIFT {148, 1};
// Divided by 1000 once read: a raw 2500.0 from register 132 is returned as 2.5.
constexpr Flotante kLeePFR {132, 1000};
constexpr Flotante kLeePFS {134, 1000};
constexpr Flotante kLeePFT {136, 1000};
constexpr Flotante kLeePRST {162, 1000};
constexpr Flotante kLeeQFR {138, 1000};
constexpr Flotante kLeeQFS {140, 1000};
constexpr Flotante kLeeQFT {142, 1000};
constexpr Flotante kLeeQRST {164, 1000};
constexpr Flotante kLeeSFR {150, 1000};
constexpr Flotante kLeeSFS {152, 1000};
constexpr Flotante kLeeSFT {154, 1000};
constexpr Flotante kLeeSRST {166, 1000};
// COSR, COSS and COST come back unscaled, as do COSENO at 168 and FREC at 170 after the *RST
// group.
constexpr Flotante kLeeCOSR {156, 1};
constexpr Flotante kLeeCOSS {158, 1};
constexpr Flotante kLeeCOST {160, 1};
constexpr Flotante kLeeCOSENO {168, 1};
constexpr Flotante kLeeFREC {170, 1};
// The THD readers sit inside the block read from kRegArmoThd: register 536 is float (536 - 524) /
// 2 = 6 of that block, and 546 is float 11, its last.
constexpr Flotante kLeeTHD_V1 {536, 1};
constexpr Flotante kLeeTHD_V2 {538, 1};
constexpr Flotante kLeeTHD_V3 {540, 1};
constexpr Flotante kLeeTHD_I1 {542, 1};
constexpr Flotante kLeeTHD_I2 {544, 1};
constexpr Flotante kLeeTHD_I3 {546, 1};
// Writers: register and factor (1: none).
constexpr Flotante kEscribeTenAjuste {1, 1};
constexpr Flotante kEscribeCorAjuste {5, 1};
constexpr Flotante kEscribeConstEner {9, 1};
constexpr Flotante kEscribeVFR {120, 1};
constexpr Flotante kEscribeVFS {122, 1};
constexpr Flotante kEscribeVFT {124, 1};
constexpr Flotante kEscribeVRS {126, 1};
constexpr Flotante kEscribeVST {128, 1};
constexpr Flotante kEscribeVTR {130, 1};
constexpr Flotante kEscribeIFR {144, 1};
constexpr Flotante kEscribeIFS {146, 1};
constexpr Flotante kEscribeIFT {148, 1};
// These two writers undo their readers' divisor: writing 1.5 sends 1500.0 to register 162, which
// the PRST reader turns back into 1.5.
constexpr Flotante kEscribePRST {162, 1000};
constexpr Flotante kEscribeQRST {164, 1000};
constexpr Flotante kEscribeCOSENO {168, 1};
constexpr Flotante kEscribeFREC {170, 1};

// The six-float block covers registers 1 to 12, so the single readers at 1, 5 and 9 land at
// positions 0, 2 and 4 of it.
constexpr int kRegTenCorrWh = 1;
constexpr int kRegNumeroSerie = 200;
constexpr int kRegIdentidad = 205;
constexpr int kRegTipoAparato = 206;
constexpr int kRegTipoSalida = 209;
constexpr int kRegSalidas = 210;
constexpr int kRegProtocolo = 211;
constexpr int kRegVelocidad = 212;
// Four counters of two registers each, 302 to 309, read and written as eight registers at once.
constexpr int kRegContadores = 302;
// Written with the stored code to send it, and with 0 to take it away.
constexpr int kRegCodigoAcceso = 454;
// Twelve floats from 500 cover registers 500..523, so the block read from 524 starts right after
// it.
constexpr int kRegArmoPrimario = 500;
constexpr int kRegArmoThd = 524;
// The output type with which the outputs work as alarms.
constexpr int kSalidasComoAlarmas = 2;

int leer_float(const Flotante& f, const Vexa_Enlace& e, float& valor, int dir_base, int protocolo) {
  float v = 0;
  if (Vexa_MODBUS_Leer_Float(e.puerto, e.identidad, e.velocidad, e.telefono, f.registro, v, dir_base,
                             e.visualiza_errores, protocolo, e.direccion_tcp, e.puerto_tcp) != 0) {
    return -1;
  }
  // Scaled only once read: a failure leaves the caller's value as it was.
  valor = v / static_cast<float>(f.escala);
  return 0;
}

// Returns the generic writer's own code, unlike leer_float, which maps failure to -1. The value
// comes before velocidad in this call, and the register comes after dir_base.
int escribir_float(const Flotante& f, const Vexa_Enlace& e, float valor, int dir_base, int protocolo) {
  // The factor in double, then rounded to single.
  const auto enviado = static_cast<float>(static_cast<double>(valor) * f.escala);
  // For example, 0.123 with factor 1000 is 123.0 in double and is then rounded to the float
  // nearest 123.
  return Vexa_MODBUS_Escribir_Float(e.puerto, e.identidad, enviado, e.velocidad, e.telefono, dir_base, f.registro,
                                    e.visualiza_errores, protocolo, e.direccion_tcp, e.puerto_tcp);
}

// Consecutive floats from `registro` in one request, all written or none.
int leer_floats(const Vexa_Enlace& e, int registro, std::span<float> valores, int dir_base, int protocolo) {
  Vexa_Respuesta r {};
  // Two registers per float: 6 floats ask for 12 registers, 12 floats for 24.
  const int registros = 2 * static_cast<int>(valores.size());
  // Vexa_MODBUS_Base runs first, and a nonzero result there skips the read altogether.
  if (Vexa_MODBUS_Base(e, dir_base) != 0 || Vexa_MODBUS_Leer_Registros(e, registro, registros, dir_base, r) != 0) {
    return -1;
  }
  // Float i starts at byte 3 + 4 * i, decoded in the byte order protocolo picks: float 0 at bytes
  // 3..6, float 5 at 23..26, float 11 at 47..50.
  for (std::size_t i = 0; i < valores.size(); ++i) valores[i] = Vexa_Float_De_Bytes(&r[3 + 4 * i], protocolo);
  return 0;
}

// A 32-bit value from four answer bytes, high word first unless swapped.
std::uint32_t u32_de_bytes(const unsigned char* b, int protocolo) { return Vexa_Leer_BE32(b, protocolo != 0); }

// The two registers of a 32-bit value, high word first unless swapped.
void registros_de_u32(std::uint32_t valor, int protocolo, std::span<std::uint16_t> registros) {
  // For example, 0x00012345 gives alto 0x0001 and bajo 0x2345.
  const auto alto = static_cast<std::uint16_t>(valor >> 16);
  const auto bajo = static_cast<std::uint16_t>(valor & 0xFFFF);
  // Any nonzero protocolo swaps the words: the value above becomes {0x2345, 0x0001}, and with 0 it
  // is {0x0001, 0x2345}. The span needs room for two entries, and the caller passes a two-element
  // subspan.
  registros[0] = protocolo ? bajo : alto;
  registros[1] = protocolo ? alto : bajo;
}

// The low byte of one register, sign-extended; the base kept in `dir_base`.
int leer_byte(const Vexa_Enlace& e, int registro, int& valor, int& dir_base) {
  // Returns the generic read's code unchanged, so callers test for nonzero rather than -1.
  return Vexa_MODBUS_Leer_WORD(e.puerto, e.identidad, valor, registro, e.velocidad, e.telefono, dir_base,
                               e.visualiza_errores, e.direccion_tcp, e.puerto_tcp);
}

// Sends 0, then the low byte of `valor`.
int escribir_byte(const Vexa_Enlace& e, int registro, int valor, int dir_base) {
  // Returns the generic write's code unchanged. Its callers pass unsigned char values, so the byte
  // kept is the one they gave.
  return Vexa_MODBUS_Escribir_WORD(e.puerto, e.identidad, valor, registro, e.velocidad, e.telefono, dir_base,
                                   e.visualiza_errores, e.direccion_tcp, e.puerto_tcp);
}

// `registros` registers as a text of bytes desde .. desde + 5 of the answer.
int leer_texto(const Vexa_Enlace& e, int registro, int registros, int desde, std::string& texto, int dir_base) {
  Vexa_Respuesta r {};
  // Same order as leer_floats: the base step comes first, then the read, and texto is set only
  // when both succeed.
  if (Vexa_MODBUS_Base(e, dir_base) != 0 || Vexa_MODBUS_Leer_Registros(e, registro, registros, dir_base, r) != 0) {
    return -1;
  }
  // Keeps six bytes from desde, whatever the register count. With 5 registers the data run over
  // bytes 3..12, so desde 7 keeps 7..12.
  texto = Vexa_GEN_Texto(r, desde, 6);
  return 0;
}

}  // namespace

// A single float at register 1, unscaled; it is also the register that opens the LeerTenCorrWh
// block.
int Vexa_MODBUS_LeerTenAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                              int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                              int puerto_tcp) {
  // The braced list builds a Vexa_Enlace in the field order every wrapper here uses.
  return leer_float(kLeeTenAjuste,
                    {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                    dir_base, protocolo);
}

// Register 5 is position 2 of the LeerTenCorrWh block.
int Vexa_MODBUS_LeerCorAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                              int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                              int puerto_tcp) {
  return leer_float(kLeeCorAjuste,
                    {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                    dir_base, protocolo);
}

// Register 9 is position 4 of the LeerTenCorrWh block.
int Vexa_MODBUS_LeerConstEnergia(int puerto, unsigned char identidad, float& valor, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kLeeConstEnergia,
                    {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                    dir_base, protocolo);
}

// VFR, VFS and VFT at 120, 122 and 124 are read unscaled; a failed read leaves valor as the caller
// set it.
int Vexa_MODBUS_LeerVFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeVFR, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerVFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeVFS, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerVFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeVFT, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// VRS, VST and VTR at 126, 128 and 130 are read unscaled.
int Vexa_MODBUS_LeerVRS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeVRS, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerVST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeVST, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerVTR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeVTR, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// IFR, IFS and IFT at 144, 146 and 148 are read unscaled; they follow the QF* registers, not the
// V* ones.
int Vexa_MODBUS_LeerIFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeIFR, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerIFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeIFS, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerIFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeIFT, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// PFR, PFS and PFT at 132, 134 and 136 are divided by 1000, so a raw 750.0 comes back as 0.75.
int Vexa_MODBUS_LeerPFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeePFR, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerPFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeePFS, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerPFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeePFT, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// PRST at 162 is divided by 1000; Vexa_MODBUS_EscribirPRST writes the same register with the
// factor 1000.
int Vexa_MODBUS_LeerPRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp) {
  return leer_float(kLeePRST, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// QFR, QFS and QFT at 138, 140 and 142 are divided by 1000.
int Vexa_MODBUS_LeerQFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeQFR, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerQFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeQFS, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerQFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeQFT, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// QRST at 164 is divided by 1000 and pairs with Vexa_MODBUS_EscribirQRST.
int Vexa_MODBUS_LeerQRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp) {
  return leer_float(kLeeQRST, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// SFR, SFS and SFT at 150, 152 and 154 are divided by 1000.
int Vexa_MODBUS_LeerSFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeSFR, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerSFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeSFS, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerSFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp) {
  return leer_float(kLeeSFT, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// SRST at 166 is divided by 1000, like the other two *RST values.
int Vexa_MODBUS_LeerSRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp) {
  return leer_float(kLeeSRST, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// COSR, COSS and COST at 156, 158 and 160 are read unscaled.
int Vexa_MODBUS_LeerCOSR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp) {
  return leer_float(kLeeCOSR, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerCOSS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp) {
  return leer_float(kLeeCOSS, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerCOST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp) {
  return leer_float(kLeeCOST, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// Register 168, unscaled; its writer uses the same register and factor 1.
int Vexa_MODBUS_LeerCOSENO(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp) {
  return leer_float(kLeeCOSENO, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// Register 170, unscaled, the highest of the single float readers below the THD ones.
int Vexa_MODBUS_LeerFREC(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp) {
  return leer_float(kLeeFREC, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// THD_V1, THD_V2 and THD_V3 at 536, 538 and 540 are positions 6, 7 and 8 of the
// Vexa_MODBUS_ARMO_Leer_THD_P_THD block.
int Vexa_MODBUS_LeerTHD_V1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp) {
  return leer_float(kLeeTHD_V1, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerTHD_V2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp) {
  return leer_float(kLeeTHD_V2, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerTHD_V3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp) {
  return leer_float(kLeeTHD_V3, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// THD_I1, THD_I2 and THD_I3 at 542, 544 and 546 are positions 9, 10 and 11 of that block, its last
// three.
int Vexa_MODBUS_LeerTHD_I1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp) {
  return leer_float(kLeeTHD_I1, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerTHD_I2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp) {
  return leer_float(kLeeTHD_I2, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

int Vexa_MODBUS_LeerTHD_I3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp) {
  return leer_float(kLeeTHD_I3, {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp},
                    valor, dir_base, protocolo);
}

// The writers take valor by value and return escribir_float's code as is; this one writes register
// 1 with factor 1.
int Vexa_MODBUS_EscribirTenAjuste(int puerto, unsigned char identidad, float valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  return escribir_float(kEscribeTenAjuste,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirCorAjuste(int puerto, unsigned char identidad, float valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  return escribir_float(kEscribeCorAjuste,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirConstEner(int puerto, unsigned char identidad, float valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  return escribir_float(kEscribeConstEner,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

// The VFR..VTR writers use registers 120..130 with factor 1, the same addresses as their readers.
int Vexa_MODBUS_EscribirVFR(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp) {
  return escribir_float(kEscribeVFR,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirVFS(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp) {
  return escribir_float(kEscribeVFS,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirVFT(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp) {
  return escribir_float(kEscribeVFT,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirVRS(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp) {
  return escribir_float(kEscribeVRS,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirVST(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp) {
  return escribir_float(kEscribeVST,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirVTR(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp) {
  return escribir_float(kEscribeVTR,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

// The IFR, IFS and IFT writers use 144, 146 and 148.
int Vexa_MODBUS_EscribirIFR(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp) {
  return escribir_float(kEscribeIFR,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirIFS(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp) {
  return escribir_float(kEscribeIFS,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirIFT(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp) {
  return escribir_float(kEscribeIFT,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

// Multiplied by 1000 before sending: 0.25 goes out as 250.0.
int Vexa_MODBUS_EscribirPRST(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                             int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                             int puerto_tcp) {
  return escribir_float(kEscribePRST,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

// QRST at 164 is multiplied by 1000, like PRST.
int Vexa_MODBUS_EscribirQRST(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                             int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                             int puerto_tcp) {
  return escribir_float(kEscribeQRST,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

// COSENO here and FREC below are sent unscaled to 168 and 170.
int Vexa_MODBUS_EscribirCOSENO(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                               int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                               int puerto_tcp) {
  return escribir_float(kEscribeCOSENO,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

int Vexa_MODBUS_EscribirFREC(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                             int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                             int puerto_tcp) {
  return escribir_float(kEscribeFREC,
                        {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp}, valor,
                        dir_base, protocolo);
}

// Six floats, registers 1..12, come from one answer; on failure the array keeps its old contents.
int Vexa_MODBUS_LeerTenCorrWh(int puerto, unsigned char identidad, std::array<float, 6>& valores, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                              const std::string& direccion_tcp, int puerto_tcp) {
  // Built once and used by both the base step and the read inside leer_floats.
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  // The std::array converts to the span, whose size of 6 sets the register count to 12.
  return leer_floats(e, kRegTenCorrWh, valores, dir_base, protocolo);
}

// Twelve floats from register 500, as 24 registers in one request.
int Vexa_MODBUS_ARMO_Leer_VF_PRIM(int puerto, unsigned char identidad, std::array<float, 12>& valores, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_floats(e, kRegArmoPrimario, valores, dir_base, protocolo);
}

// Twelve floats from 524, as 24 registers ending at 547; the single THD readers at 536..546 fall
// in its second half.
int Vexa_MODBUS_ARMO_Leer_THD_P_THD(int puerto, unsigned char identidad, std::array<float, 12>& valores, int velocidad,
                                    std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                    const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_floats(e, kRegArmoThd, valores, dir_base, protocolo);
}

// Eight registers from 302 hold one 32-bit counter per pair: c1 at bytes 3..6, c2 at 7..10, c3 at
// 11..14 and c4 at 15..18.
int Vexa_MODBUS_LeerContImp(int puerto, unsigned char identidad, std::uint32_t& c1, std::uint32_t& c2,
                            std::uint32_t& c3, std::uint32_t& c4, int velocidad, std::string& telefono, int dir_base,
                            int visualiza_errores, int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, dir_base) != 0 || Vexa_MODBUS_Leer_Registros(e, kRegContadores, 8, dir_base, r) != 0) {
    return -1;
  }
  // The four counters are assigned only after both calls succeed, so a failure leaves every
  // counter as it was.
  std::uint32_t* const salidas[] = {&c1, &c2, &c3, &c4};
  for (std::size_t i = 0; i < 4; ++i) *salidas[i] = u32_de_bytes(&r[3 + 4 * i], protocolo);
  return 0;
}

// Mirrors the reader: each counter becomes two registers in the order protocolo picks, and all
// eight go to 302 in one write.
int Vexa_MODBUS_EscribirContImp(int puerto, unsigned char identidad, std::uint32_t c1, std::uint32_t c2,
                                std::uint32_t c3, std::uint32_t c4, int velocidad, std::string& telefono, int dir_base,
                                int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                                int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  // The base step must succeed before anything is built or sent.
  if (Vexa_MODBUS_Base(e, dir_base) != 0) return -1;
  std::array<std::uint16_t, 8> datos {};
  const std::uint32_t valores[] = {c1, c2, c3, c4};
  // Counter i fills datos[2i] and datos[2i+1]: c3 = 0x00010002 with protocolo 0 gives datos[4] =
  // 0x0001 and datos[5] = 0x0002.
  for (std::size_t i = 0; i < 4; ++i) registros_de_u32(valores[i], protocolo, std::span(datos).subspan(2 * i, 2));
  // The write's own code is returned.
  return Vexa_MODBUS_Escribir_Registros(e, kRegContadores, datos, dir_base);
}

// One of the two functions here that take dir_base by reference, passing the caller's own variable
// through to leer_byte.
int Vexa_MODBUS_LeerProtocolo(int puerto, unsigned char identidad, int& valor, int velocidad, std::string& telefono,
                              int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_byte(e, kRegProtocolo, valor, dir_base);
}

// valor is an unsigned char, so only 0..255 reach escribir_byte.
int Vexa_MODBUS_EscribirProtocolo(int puerto, unsigned char identidad, unsigned char valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_byte(e, kRegProtocolo, valor, dir_base);
}

// The register value is handed back undecoded in codigo; the int velocidad argument belongs to the
// link, not to the result.
int Vexa_MODBUS_LeerVelocidad(int puerto, unsigned char identidad, int& codigo, int velocidad, std::string& telefono,
                              int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_byte(e, kRegVelocidad, codigo, dir_base);
}

int Vexa_MODBUS_EscribirVelocidad(int puerto, unsigned char identidad, unsigned char codigo, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_byte(e, kRegVelocidad, codigo, dir_base);
}

// Takes dir_base by reference, like LeerProtocolo.
int Vexa_MODBUS_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                              std::string& telefono, int& dir_base, int visualiza_errores,
                              const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int v = 0;
  if (leer_byte(e, kRegIdentidad, v, dir_base) != 0) return -1;
  // Masks the sign-extended value back to 0..255: a byte 0xF7 read as -9 becomes 247.
  identidad_out = static_cast<unsigned char>(v & 0xFF);
  return 0;
}

// identidad addresses the device under its present identity, and nueva is the value stored in
// register 205.
int Vexa_MODBUS_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_byte(e, kRegIdentidad, nueva, dir_base);
}

// tipo is returned as read; Vexa_MODBUS_SalidasAlarmasAsk reads the same register.
int Vexa_MODBUS_LeerTipoSalDigital(int puerto, unsigned char identidad, int& tipo, int velocidad, std::string& telefono,
                                   int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                   int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_byte(e, kRegTipoSalida, tipo, dir_base);
}

// Writing kSalidasComoAlarmas (2) here is what makes SalidasAlarmasAsk answer 1.
int Vexa_MODBUS_EscribirTipoSalDigital(int puerto, unsigned char identidad, unsigned char tipo, int velocidad,
                                       std::string& telefono, int dir_base, int visualiza_errores,
                                       const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return escribir_byte(e, kRegTipoSalida, tipo, dir_base);
}

int Vexa_MODBUS_SalidasAlarmasAsk(int puerto, unsigned char identidad, int& alarmas, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int tipo = 0;
  if (leer_byte(e, kRegTipoSalida, tipo, dir_base) != 0) return -1;
  // Any other type, including a sign-extended negative one, gives 0.
  alarmas = tipo == kSalidasComoAlarmas ? 1 : 0;
  return 0;
}

int Vexa_MODBUS_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  // The last six of the ten bytes read.
  return leer_texto(e, kRegNumeroSerie, 5, 7, texto, dir_base);
}

int Vexa_MODBUS_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_texto(e, kRegTipoAparato, 3, 3, tipo, dir_base);
}

// Bit 0 goes to a and bit 1 to b: a register byte of 2 gives a = 0 and b = 1, and 3 gives both 1.
int Vexa_MODBUS_EstadSalDigital(int puerto, unsigned char identidad, int& a, int& b, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int bits = 0;
  if (leer_byte(e, kRegSalidas, bits, dir_base) != 0) return -1;
  a = bits & 1;
  b = (bits >> 1) & 1;
  return 0;
}

// Packs the pair the way EstadSalDigital unpacks it: a = 1 and b = 0 send 2, and a = 1 and b = 1
// send 3.
int Vexa_MODBUS_ActivaReleDigMan(int puerto, unsigned char identidad, int a, int b, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  // Unsigned, so that any pair of values wraps instead of overflowing.
  const unsigned bits = 2U * static_cast<unsigned>(a) + static_cast<unsigned>(b);
  // Masked to one byte: a = 200 and b = 0 give 400, sent as 400 & 0xFF = 144.
  return escribir_byte(e, kRegSalidas, static_cast<int>(bits & 0xFF), dir_base);
}

int Vexa_MODBUS_EnviarCodAcceso(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int dir_base,
                                int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  // Stays 0 unless the stored value is read.
  unsigned codigo = 0;
  // A stored code that cannot be read, or one above 0xFFFF, fails with -1 before anything is sent:
  // 70000 is refused and 65535 is sent.
  if (Vexa_GEN_Leer_int_REG(VEXA_CLAVE_MAPA_FLOAT, VEXA_VALOR_CODIGO_ACCESO, codigo) != 0 || codigo > 0xFFFF) {
    return -1;
  }
  // The code goes to register 454, the same register QuitarCodAcceso clears.
  return Vexa_MODBUS_Escribir_2_WORD_como_1(puerto, identidad, static_cast<int>(codigo), kRegCodigoAcceso, velocidad,
                                            telefono, dir_base, visualiza_errores, direccion_tcp, puerto_tcp);
}

// Writes 0 to register 454 and needs no stored value.
int Vexa_MODBUS_QuitarCodAcceso(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int dir_base,
                                int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_MODBUS_Escribir_2_WORD_como_1(puerto, identidad, 0, kRegCodigoAcceso, velocidad, telefono, dir_base,
                                            visualiza_errores, direccion_tcp, puerto_tcp);
}
