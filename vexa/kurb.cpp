/*
 * Implements the KURB register map on top of the generic register engine. Each public function
 * picks a register address and a payload, then runs one transaction through leer, escribir,
 * leer_float, leer_bloque, Vexa_GEN_Leer_Texto or Vexa_Escribir_Float, and decodes the answer.
 * Answers are read as identity, function, byte count, then data from r[3], so the first data byte
 * is the high byte of the first register. The float readers share one table of
 * register-and-divisor pairs, and the two block readers share divisor tables whose length fixes
 * the request size. No state is kept between calls, and the readers built on leer fill their
 * outputs only after the transaction succeeds.
 */
#include "vexa/kurb.h"

#include <span>

#include "vexa/aparato_generico.h"
#include "vexa/transmision.h"

namespace {

// Passed to Vexa_GEN_Leer_Texto with a count of 3 registers, that is 6 data bytes of text.
constexpr int kRegTipoAparato = 0x3432;

// The identity is read here but written at kRegEscrIdentidad; both sides keep the value in the
// high byte of the register.
constexpr int kRegIdentidad = 0x3433;
constexpr int kRegEscrIdentidad = 0x04C0;
constexpr int kRegNumeroSerie = 0x3431;
constexpr int kRegContadores = 0x3030;
constexpr int kRegEscrContadores = 0x02D0;
constexpr int kRegHora = 0x0201;
// Block start addresses: leer_bloque asks for twice as many registers as its scale table has
// entries.
constexpr int kRegBloquePotencias = 0x3032;
constexpr int kRegBloqueFases = 0x3931;
// The readers take only the low byte of this register, r[4], for the input bits.
constexpr int kRegEntradas = 0x00C7;
constexpr int kRegTipoSalida = 0x3934;
constexpr int kRegRele = 0x3936;

// A float reader's register and scale (1: none).
struct Flotante {
  int registro;
  // Divisor applied after decoding: leer_float returns raw / escala, so a raw 5000 at kFREC
  // becomes 50, and 1 leaves the value unchanged.
  float escala;
};
constexpr Flotante kVFR {0x00EE, 1};
constexpr Flotante kVFS {0x00F2, 1};
constexpr Flotante kVFT {0x00F6, 1};
constexpr Flotante kIFR {0x0132, 1};
constexpr Flotante kIFS {0x0136, 1};
constexpr Flotante kIFT {0x013A, 1};
constexpr Flotante kPFR {0x010E, 1000};
constexpr Flotante kPFS {0x0112, 1000};
constexpr Flotante kPFT {0x0116, 1000};
constexpr Flotante kPRST {0x00DE, 1000};
constexpr Flotante kQFR {0x011A, 1000};
constexpr Flotante kQFS {0x011E, 1000};
constexpr Flotante kQFT {0x0122, 1000};
constexpr Flotante kQRST {0x00E2, 1000};
constexpr Flotante kSFR {0x0126, 1000};
constexpr Flotante kSFS {0x012A, 1000};
constexpr Flotante kSFT {0x012E, 1000};
constexpr Flotante kSRST {0x00E6, 1000};
constexpr Flotante kCOSENO {0x00EA, 1000};
constexpr Flotante kFREC {0x00FA, 100};
// These three are read at addresses in the 0x3xxx range, but their writers go to 0x00B8, 0x0072
// and 0x0076 instead.
constexpr Flotante kConstEnergia {0x3731, 1};
constexpr Flotante kTenAjuste {0x3531, 1};
constexpr Flotante kCorAjuste {0x3532, 1};

// The scales of the block readers' floats, in order.
constexpr float kEscalasPotencias[8] = {1000, 1000, 1000, 1000, 1, 1, 1, 100};
// Each array's length sets the request size in leer_bloque (8 floats ask for 16 registers, 12 ask
// for 24), and each block reader passes an output array of matching size.
constexpr float kEscalasFases[12] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1, 1, 1};

// Passes a fixed 1 in the argument after telefono, so every reader built on this helper makes the
// same choice there. Returns the engine's result unchanged, so callers test for non-zero rather
// than for -1.
int leer(int puerto, unsigned char identidad, int registro, int registros, Vexa_Respuesta& r, int velocidad,
         std::string& telefono, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_GEN_Leer_Registros(puerto, identidad, registro, registros, r, velocidad, telefono, 1, direccion_tcp,
                                 puerto_tcp);
}

// Collapses any non-zero engine result to -1, so the writers built on it return only 0 or -1.
// datos carries the raw bytes, two per register, e.g. 16 bytes for the 8 counter registers.
int escribir(int puerto, unsigned char identidad, int registro, std::span<const unsigned char> datos, int velocidad,
             std::string& telefono, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_GEN_Escribir_Registros(puerto, identidad, registro, datos, velocidad, telefono, 1, direccion_tcp,
                                     puerto_tcp) != 0
             ? -1
             : 0;
}

// One float, scaled after a successful read; the answer must carry its four
// bytes.
int leer_float(const Flotante& f, int puerto, unsigned char identidad, float& valor, int velocidad,
               std::string& telefono, int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  Vexa_Respuesta r {};
  // On failure valor keeps whatever the caller had in it.
  if (leer(puerto, identidad, f.registro, 2, r, velocidad, telefono, direccion_tcp, puerto_tcp) != 0) return -1;
  // protocolo chooses how Vexa_Float_De_Bytes takes the four bytes from r[3]. The result is
  // divided, not multiplied, e.g. a decoded 12500 at kPFR (escala 1000) gives 12.5.
  valor = Vexa_Float_De_Bytes(&r[3], protocolo) / f.escala;
  return 0;
}

// A block of floats in one request; `protocolo` also asks the engine for
// the longer wait.
int leer_bloque(int puerto, unsigned char identidad, int registro, std::span<const float> escalas,
                std::span<float> valores, int velocidad, std::string& telefono, int protocolo,
                const std::string& direccion_tcp, int puerto_tcp) {
  // Two registers per float: 8 scales ask for 16 registers (32 data bytes) and 12 ask for 24 (48
  // bytes). The cast keeps the count to one byte.
  const auto registros = static_cast<unsigned char>(2 * escalas.size());
  // Hand-built request: identity, function 4, register high and low byte, then a zero high byte
  // and the count. For example, 0x3032 with 8 floats gives id, 04, 30, 32, 00, 10.
  std::array<unsigned char, 8> peticion = {identidad,
                                           0x04,
                                           static_cast<unsigned char>(registro >> 8),
                                           static_cast<unsigned char>(registro & 0xFF),
                                           0,
                                           registros,
                                           0,
                                           0};
  Vexa_Respuesta r {};
  // Only 6 bytes are given as the request length, so the two trailing zeros are not counted in it.
  // The answer is rejected unless its byte count r[2] equals two bytes per register requested, so
  // a short answer never reaches the loop and valores stays untouched.
  if (Vexa_TransmitirDatos(puerto, peticion, 6, r, velocidad, telefono, 1, protocolo, direccion_tcp, puerto_tcp) != 0 ||
      r[2] != 2 * registros) {
    return -1;
  }
  // valores must hold at least escalas.size() entries. Float i starts at r[3 + 4*i], so the last
  // of 8 floats reads r[31]..r[34].
  for (std::size_t i = 0; i < escalas.size(); ++i) {
    valores[i] = Vexa_Float_De_Bytes(&r[3 + 4 * i], protocolo) / escalas[i];
  }
  return 0;
}

// Packs the tens into the high nibble and the units into the low one: 45 gives 4*16+5 = 0x45. Past
// 99 the tens overflow the nibble, and 160 gives 256, which the mask turns into 0.
unsigned char bcd(int v) { return static_cast<unsigned char>(((v / 10) * 16 + v % 10) & 0xFF); }

// Most significant byte first, so 0x01020304 becomes 01 02 03 04. d needs at least four bytes.
void poner32(std::span<unsigned char> d, std::uint32_t v) {
  d[0] = static_cast<unsigned char>(v >> 24);
  d[1] = static_cast<unsigned char>(v >> 16);
  d[2] = static_cast<unsigned char>(v >> 8);
  d[3] = static_cast<unsigned char>(v);
}

}  // namespace

// The only function here that passes visualiza_errores through to the engine; its result comes
// back from Vexa_GEN_Leer_Texto unchanged.
int Vexa_KURB_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                              std::string& telefono, int visualiza_errores, const std::string& direccion_tcp,
                              int puerto_tcp) {
  return Vexa_GEN_Leer_Texto(puerto, identidad, kRegTipoAparato, 3, tipo, velocidad, telefono, visualiza_errores,
                             direccion_tcp, puerto_tcp);
}

// Every float reader has this shape: a fixed Flotante handed to leer_float, so a new reading needs
// only a new constant and a wrapper.
int Vexa_KURB_LeerVFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kVFR, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerVFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kVFS, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerVFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kVFT, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerIFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kIFR, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerIFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kIFS, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerIFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kIFT, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerPFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kPFR, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerPFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kPFS, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerPFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kPFT, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerPRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kPRST, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerQFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kQFR, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerQFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kQFS, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerQFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kQFT, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerQRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kQRST, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerSFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kSFR, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerSFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kSFS, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerSFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kSFT, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerSRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kSRST, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerCOSENO(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kCOSENO, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerFREC(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kFREC, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerConstEnergia(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                               int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kConstEnergia, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerTenAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                            int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kTenAjuste, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerCorAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                            int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_float(kCorAjuste, puerto, identidad, valor, velocidad, telefono, protocolo, direccion_tcp, puerto_tcp);
}

// The write address goes as two separate bytes, 0x00 and 0x72, not as the kTenAjuste read address,
// and no divisor is applied to valor before the write.
int Vexa_KURB_EscribirTenAjuste(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_Escribir_Float(puerto, identidad, velocidad, telefono, 0x00, 0x72, valor, protocolo, direccion_tcp,
                             puerto_tcp);
}

int Vexa_KURB_EscribirCorAjuste(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_Escribir_Float(puerto, identidad, velocidad, telefono, 0x00, 0x76, valor, protocolo, direccion_tcp,
                             puerto_tcp);
}

// The energy constant is written at 0x00B8, although it is read at kConstEnergia (0x3731).
int Vexa_KURB_EscribirConstEner(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_Escribir_Float(puerto, identidad, velocidad, telefono, 0x00, 0xB8, valor, protocolo, direccion_tcp,
                             puerto_tcp);
}

int Vexa_KURB_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                            std::string& telefono, const std::string& direccion_tcp, int puerto_tcp) {
  Vexa_Respuesta r {};
  if (leer(puerto, identidad, kRegIdentidad, 1, r, velocidad, telefono, direccion_tcp, puerto_tcp) != 0) return -1;
  // One register gives two data bytes. r[3] is the first of them, the high byte, which is also
  // where Vexa_KURB_EscribirIdentidad puts the new value.
  identidad_out = r[3];
  return 0;
}

int Vexa_KURB_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                                std::string& telefono, const std::string& direccion_tcp, int puerto_tcp) {
  // nueva goes in the high byte and 0 in the low byte, matching the byte the read takes.
  const std::array<unsigned char, 2> datos = {nueva, 0};
  return escribir(puerto, identidad, kRegEscrIdentidad, datos, velocidad, telefono, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                              std::string& telefono, const std::string& direccion_tcp, int puerto_tcp) {
  Vexa_Respuesta r {};
  if (leer(puerto, identidad, kRegNumeroSerie, 5, r, velocidad, telefono, direccion_tcp, puerto_tcp) != 0) return -1;
  // Five registers give ten data bytes, r[3]..r[12]. Starting at r[7] with length 6 keeps the last
  // six, r[7]..r[12].
  texto = Vexa_GEN_Texto(r, 7, 6);
  return 0;
}

int Vexa_KURB_LeerContImp(int puerto, unsigned char identidad, std::uint32_t& c1, std::uint32_t& c2, std::uint32_t& c3,
                          std::uint32_t& c4, int velocidad, std::string& telefono, const std::string& direccion_tcp,
                          int puerto_tcp) {
  Vexa_Respuesta r {};
  if (leer(puerto, identidad, kRegContadores, 8, r, velocidad, telefono, direccion_tcp, puerto_tcp) != 0) return -1;
  // The pointers let one loop fill the four outputs in order; none of them is written unless the
  // read succeeded.
  std::uint32_t* const salidas[] = {&c1, &c2, &c3, &c4};
  for (std::size_t i = 0; i < 4; ++i) {
    // Counter i occupies r[3+4i]..r[6+4i], so c1 comes from r[3]..r[6] and c4 from r[15]..r[18].
    const std::size_t b = 3 + 4 * i;
    *salidas[i] = Vexa_Leer_BE32(&r[b]);
  }
  return 0;
}

int Vexa_KURB_EscribirContImp(int puerto, unsigned char identidad, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3,
                              std::uint32_t c4, int velocidad, std::string& telefono, const std::string& direccion_tcp,
                              int puerto_tcp) {
  std::array<unsigned char, 16> datos {};
  const std::uint32_t valores[] = {c1, c2, c3, c4};
  // Each counter gets its own 4-byte slice at offsets 0, 4, 8 and 12, most significant byte first,
  // in the same c1..c4 order the read uses.
  for (std::size_t i = 0; i < 4; ++i) poner32(std::span(datos).subspan(4 * i, 4), valores[i]);
  return escribir(puerto, identidad, kRegEscrContadores, datos, velocidad, telefono, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_Escribir_Hora(int puerto, unsigned char identidad, int dato_1, int dato_2, int velocidad,
                            std::string& telefono, const std::string& direccion_tcp, int puerto_tcp) {
  // Two registers: zeros first, then dato_2 and dato_1 as BCD. For example, dato_1 = 30 and dato_2
  // = 14 send 00 00 14 30 in hex, and nothing checks the range.
  const std::array<unsigned char, 4> datos = {0, 0, bcd(dato_2), bcd(dato_1)};
  return escribir(puerto, identidad, kRegHora, datos, velocidad, telefono, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_Leer_POT_COS_VF_F(int puerto, unsigned char identidad, std::array<float, 8>& valores, int velocidad,
                                std::string& telefono, int protocolo, const std::string& direccion_tcp,
                                int puerto_tcp) {
  // kEscalasPotencias has 8 entries, matching the 8-element valores, so 16 registers are requested
  // at 0x3032 and the last value is divided by 100.
  return leer_bloque(puerto, identidad, kRegBloquePotencias, kEscalasPotencias, valores, velocidad, telefono, protocolo,
                     direccion_tcp, puerto_tcp);
}

int Vexa_KURB_Leer_PF_QF_SF_IF(int puerto, unsigned char identidad, std::array<float, 12>& valores, int velocidad,
                               std::string& telefono, int protocolo, const std::string& direccion_tcp, int puerto_tcp) {
  // 12 scales and 12 outputs give 24 registers at 0x3931; the first nine values are divided by
  // 1000 and the last three are left as decoded.
  return leer_bloque(puerto, identidad, kRegBloqueFases, kEscalasFases, valores, velocidad, telefono, protocolo,
                     direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerEntradasDigitales(int puerto, unsigned char identidad, int& e1, int& e2, int& e3, int& e4, int& e5,
                                    int velocidad, std::string& telefono, const std::string& direccion_tcp,
                                    int puerto_tcp) {
  Vexa_Respuesta r {};
  if (leer(puerto, identidad, kRegEntradas, 1, r, velocidad, telefono, direccion_tcp, puerto_tcp) != 0) return -1;
  // r[4] is the second data byte, the low byte of the register; r[3] is ignored.
  const unsigned char bits = r[4];
  // e1..e4 take bits 3 down to 0 and e5 takes bit 7, so a low byte of 0x89 gives e1 = 1, e2 = 0,
  // e3 = 0, e4 = 1, e5 = 1.
  e1 = (bits >> 3) & 1;
  e2 = (bits >> 2) & 1;
  e3 = (bits >> 1) & 1;
  e4 = bits & 1;
  e5 = (bits >> 7) & 1;
  return 0;
}

int Vexa_KURB_EscribirTipoSalDigital(int puerto, unsigned char identidad, unsigned char tipo, int velocidad,
                                     std::string& telefono, const std::string& direccion_tcp, int puerto_tcp) {
  // tipo goes in the low byte, the one Vexa_KURB_LeerTipoSalDigital reads back.
  const std::array<unsigned char, 2> datos = {0, tipo};
  return escribir(puerto, identidad, kRegTipoSalida, datos, velocidad, telefono, direccion_tcp, puerto_tcp);
}

int Vexa_KURB_LeerTipoSalDigital(int puerto, unsigned char identidad, int& tipo, int velocidad, std::string& telefono,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  Vexa_Respuesta r {};
  if (leer(puerto, identidad, kRegTipoSalida, 1, r, velocidad, telefono, direccion_tcp, puerto_tcp) != 0) return -1;
  // The cast through int8_t sign-extends, so 0xFF reads back as -1 and 0x7F as 127.
  tipo = static_cast<std::int8_t>(r[4]);
  return 0;
}

int Vexa_KURB_ActivaReleDigMan(int puerto, unsigned char identidad, int estado, int velocidad, std::string& telefono,
                               const std::string& direccion_tcp, int puerto_tcp) {
  // Any non-zero estado, -1 or 2 alike, sends 00 FF; only 0 sends 00 00.
  const std::array<unsigned char, 2> datos = {0, static_cast<unsigned char>(estado != 0 ? 0xFF : 0)};
  return escribir(puerto, identidad, kRegRele, datos, velocidad, telefono, direccion_tcp, puerto_tcp);
}
