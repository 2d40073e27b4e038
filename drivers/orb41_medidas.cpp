/*
 * Reads the ORB41 meter's measurements over Modbus and scales the raw register counts by
 * transformer ratios. PT is always a primary over a secondary. Currents and powers use either a CT
 * quotient (in Vexa_ORB41_Leer_Valores_Fase) or the k register, which Vexa_ORB41_Leer_CT returns.
 * The block readers settle the base with Vexa_MODBUS_Base, read whole register ranges and fill
 * arrays by index. The single-value readers all go through leer_variable, which fetches only the
 * ratios its scale needs. Every reader returns 0 on success and -1 at the first failed request,
 * and a block reader may leave the slots it filled before that failure.
 */
#include "drivers/orb41_medidas.h"

#include "drivers/modbus.h"
#include "drivers/orb41_registros.h"

namespace {

// A transformer ratio as the quotient of its two registers. A secondary of 0
// (a meter not yet set up) gives 0, so that the values read as 0 instead of
// infinite or not a number, as with a ratio register of 0.
float razon(std::int32_t primario, std::int16_t secundario) {
  // Both sides are converted to float before dividing, so this is never integer division. For
  // example, 20000 over 100 gives 200, and 1000 over 3 gives about 333.33.
  return secundario == 0 ? 0.0f : static_cast<float>(primario) / static_cast<float>(secundario);
}

// The power factor of the per-phase and total registers: the low byte as a
// signed number, the high byte ignored.
float factor_potencia(const Vexa_Respuesta& r, int k) {
  // The cast to int8_t turns bytes 0x80..0xFF into -128..-1. Low byte 0x5F gives 0.95, and 0xA6
  // (-90) gives -0.90. Here k is a register index within r, not a meter address.
  return static_cast<float>(static_cast<std::int8_t>(Vexa_Byte_Bajo(r, k))) * 0.01f;
}

// Totals of power: negative only when the top byte is 0xFF, any other value
// is unsigned.
float total(std::uint32_t v, bool& negativo) {
  // negativo is always written, so the caller can use it to sign a power factor.
  negativo = (v >> 24) == 0xFF;
  // For example, 0xFFFFFF9C has top byte 0xFF, so it reads as -100 with negativo set. 0x80000000
  // has top byte 0x80, so it reads as 2147483648 and is not negative.
  return negativo ? static_cast<float>(static_cast<std::int32_t>(v)) : static_cast<float>(v);
}

// k, from its register.
int leer_k(const Vexa_Enlace& e, int base, float& k) {
  Vexa_Respuesta r {};
  // One register, taken as signed 16 bits. k is written only when the request succeeds.
  if (Vexa_MODBUS_Leer_Registros(e, kRegK, 1, base, r) != 0) return -1;
  k = Vexa_Registro_s16(r, 0);
  return 0;
}

// PT, from its primary and its secondary.
int leer_pt(const Vexa_Enlace& e, int base, float& pt) {
  Vexa_Respuesta r {};
  // The primary is two registers read as a signed 32-bit value. It is kept in a local before r is
  // reused for the secondary. pt stays untouched if either request fails.
  if (Vexa_MODBUS_Leer_Registros(e, kRegPtPrimario, 2, base, r) != 0) return -1;
  const std::int32_t primario = Vexa_Registro_s32(r, 0);
  if (Vexa_MODBUS_Leer_Registros(e, kRegPtSecundario, 1, base, r) != 0) return -1;
  pt = razon(primario, Vexa_Registro_s16(r, 0));
  return 0;
}

// k, then PT, in three requests; nothing is set unless all succeed.
int leer_k_y_pt(const Vexa_Enlace& e, int base, float& k, float& pt) {
  // Results go into locals first, so a failure in leer_pt cannot leave k updated while pt is
  // stale.
  float k_leido = 0;
  float pt_leido = 0;
  if (leer_k(e, base, k_leido) != 0 || leer_pt(e, base, pt_leido) != 0) return -1;
  k = k_leido;
  pt = pt_leido;
  return 0;
}

// The one-variable readers.
enum class Escala {
  kTension,     // u16 x 0.01 x PT
  kCorriente,   // u16 x 0.001 x k
  kPotencia,    // s16 x PT x k x 0.1 / 1000
  kPotencia32,  // s32 x PT x k x 0.1 / 1000
  kCoseno,      // low byte x 0.01, negative when the high byte is not 0
  kCentesimas,  // u16 x 0.01
};

// Reads one value and scales it by escala. k and PT come through the public Vexa_ORB41_Leer_CT and
// Vexa_ORB41_Leer_PT, and only for the scales that use them. Each of those settles its own base,
// so a power read makes the k request, the two PT requests and the value request. On any failure,
// valor keeps its previous content.
int leer_variable(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono, int dir_base,
                  int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp, int registro,
                  Escala escala) {
  const bool con_k = escala == Escala::kCorriente || escala == Escala::kPotencia || escala == Escala::kPotencia32;
  const bool con_pt = escala == Escala::kTension || escala == Escala::kPotencia || escala == Escala::kPotencia32;
  float k = 0;
  float pt = 0;
  if (con_k && Vexa_ORB41_Leer_CT(puerto, identidad, k, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                                  puerto_tcp) != 0) {
    return -1;
  }
  if (con_pt && Vexa_ORB41_Leer_PT(puerto, identidad, pt, velocidad, telefono, dir_base, visualiza_errores,
                                   direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  // A local copy of dir_base, handed to the value reader.
  int base = dir_base;
  int v = 0;
  // Only the 32-bit totals use Vexa_MODBUS_Leer_Long. Every other scale reads through
  // Vexa_MODBUS_Leer_2_WORD_como_1 and applies its own cast below.
  if (escala == Escala::kPotencia32) {
    if (Vexa_MODBUS_Leer_Long(puerto, identidad, v, registro, velocidad, telefono, base, visualiza_errores,
                              direccion_tcp, puerto_tcp) != 0) {
      return -1;
    }
  } else if (Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, v, registro, velocidad, telefono, base,
                                            visualiza_errores, direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  // This is v converted as it is, for the scales that take the raw value without a cast.
  const auto u16 = static_cast<float>(v);
  switch (escala) {
    // For example, v 23000 with PT 1 gives 230.0. For currents, v 5000 with k 200 gives 1000.0.
    case Escala::kTension: valor = pt * u16 * 0.01f; break;
    case Escala::kCorriente: valor = k * u16 * 0.001f; break;
    // v is cut to its low 16 bits and taken as signed. 0xFB2E is -1234, which with PT 1 and k 100
    // gives -12.34.
    case Escala::kPotencia: valor = pt * k * static_cast<float>(static_cast<std::int16_t>(v)) * 0.1f / 1000.0f; break;
    case Escala::kPotencia32: valor = pt * k * static_cast<float>(v) * 0.1f / 1000.0f; break;
    case Escala::kCoseno:
      // The low byte is taken as signed, and the result is negated when v exceeds 255, that is,
      // when the high byte is not 0. So 0x015F gives -0.95 and 0x005F gives 0.95.
      valor = static_cast<float>(static_cast<std::int8_t>(v & 0xFF)) * 0.01f * (v > 255 ? -1.0f : 1.0f);
      break;
    case Escala::kCentesimas: valor = u16 * 0.01f; break;
  }
  return 0;
}

}  // namespace

// Settles this call's base, then computes PT as primary over secondary through leer_pt. pt keeps
// its value if anything fails.
int Vexa_ORB41_Leer_PT(int puerto, unsigned char identidad, float& pt, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  return Vexa_MODBUS_Base(e, base) != 0 ? -1 : leer_pt(e, base, pt);
}

// Returns the value of the k register through leer_k, not a primary over secondary quotient.
// leer_variable and Vexa_ORB41_Leer_PQSPF use it as the current multiplier.
int Vexa_ORB41_Leer_CT(int puerto, unsigned char identidad, float& ct, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  return Vexa_MODBUS_Base(e, base) != 0 ? -1 : leer_k(e, base, ct);
}

// After the base, makes six requests: primaries, secondaries, the phase-and-neutral block,
// frequency with total cosine, total apparent power, then the P and Q totals. Currents and powers
// here scale by the CT quotient rather than the k register. Slots are written as each block
// arrives, so a later failure returns -1 with earlier slots already changed.
int Vexa_ORB41_Leer_Valores_Fase(int puerto, unsigned char identidad, ORB41_Datos_Fase& datos, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  Vexa_Respuesta r {};
  // Both primaries, then both secondaries.
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, kRegPtPrimario, 4, base, r) != 0) return -1;
  const std::int32_t pt_primario = Vexa_Registro_s32(r, 0);
  // The offset of the CT primary within the four registers read from kRegPtPrimario.
  const std::int32_t ct_primario = Vexa_Registro_s32(r, ORB41_Indice(kRegCtPrimario, kRegPtPrimario));
  if (Vexa_MODBUS_Leer_Registros(e, kRegPtSecundario, 2, base, r) != 0) return -1;
  const float pt = razon(pt_primario, Vexa_Registro_s16(r, 0));
  const float ct = razon(ct_primario, Vexa_Registro_s16(r, ORB41_Indice(kRegCtSecundario, kRegPtSecundario)));
  // One scale shared by every power. For example, PT 1 and CT 200 give 0.02, so a raw 500 reads as
  // 10.0.
  const float potencia = 0.1f * pt * ct / 1000.0f;

  // The three phases and the neutral in one read. A phase's line voltage is
  // the one that starts at it, found among the next phase's registers.
  struct Registros {
    // The register addresses of one phase, matched to the slots filled in the loop below.
    int tension, tension_linea, corriente, pot_activa, pot_reactiva, pot_aparente, coseno, thd_corriente, thd_tension;
  };
  static constexpr Registros kFases[3] = {
      {kRegTensionL1, kRegTensionL12, kRegCorrienteL1, kRegPotActivaL1, kRegPotReactivaL1, kRegPotAparenteL1,
       kRegCosenoL1, kRegThdCorrienteL1, kRegThdTensionL1},
      {kRegTensionL2, kRegTensionL23, kRegCorrienteL2, kRegPotActivaL2, kRegPotReactivaL2, kRegPotAparenteL2,
       kRegCosenoL2, kRegThdCorrienteL2, kRegThdTensionL2},
      {kRegTensionL3, kRegTensionL31, kRegCorrienteL3, kRegPotActivaL3, kRegPotReactivaL3, kRegPotAparenteL3,
       kRegCosenoL3, kRegThdCorrienteL3, kRegThdTensionL3},
  };
  // Every index into r is taken relative to this register, because the block read starts here.
  constexpr int kInicio = kRegTensionL1;
  const auto u16 = [&r](int registro) {
    return static_cast<float>(Vexa_Registro_u16(r, ORB41_Indice(registro, kInicio)));
  };
  const auto s16 = [&r](int registro) {
    return static_cast<float>(Vexa_Registro_s16(r, ORB41_Indice(registro, kInicio)));
  };
  // The count runs from kRegTensionL1 through kRegCorrienteNeutro inclusive, hence the +1.
  if (Vexa_MODBUS_Leer_Registros(e, kInicio, ORB41_Indice(kRegCorrienteNeutro, kInicio) + 1, base, r) != 0) return -1;
  for (int p = 0; p < 3; ++p) {
    const Registros& f = kFases[p];
    // An index into `datos`: phase 0..2, so never negative.
    const auto slot = [p](ORB41_Slot_Fase valor) { return static_cast<std::size_t>(ORB41_Slot(p, valor)); };
    datos[slot(ORB41_SLOT_TENSION)] = u16(f.tension) * 0.01f * pt;
    datos[slot(ORB41_SLOT_TENSION_LINEA)] = u16(f.tension_linea) * 0.01f * pt;
    datos[slot(ORB41_SLOT_CORRIENTE)] = u16(f.corriente) * 0.001f * ct;
    // Active and reactive powers are signed 16 bits, apparent power is unsigned. The first two
    // signs are kept for the cosine.
    datos[slot(ORB41_SLOT_POT_ACTIVA)] = s16(f.pot_activa) * potencia;
    datos[slot(ORB41_SLOT_POT_REACTIVA)] = s16(f.pot_reactiva) * potencia;
    datos[slot(ORB41_SLOT_POT_APARENTE)] = u16(f.pot_aparente) * potencia;
    const bool p_negativa = datos[slot(ORB41_SLOT_POT_ACTIVA)] < 0.0f;
    const bool q_negativa = datos[slot(ORB41_SLOT_POT_REACTIVA)] < 0.0f;
    // The cosine is negated when P and Q have opposite signs. For example, P -10 and Q 4 turn a
    // raw 0.9 into -0.9, while P -10 and Q -4 leave 0.9.
    datos[slot(ORB41_SLOT_COSENO)] =
        factor_potencia(r, ORB41_Indice(f.coseno, kInicio)) * (p_negativa != q_negativa ? -1.0f : 1.0f);
    datos[slot(ORB41_SLOT_THD_CORRIENTE)] = u16(f.thd_corriente) * 0.01f;
    datos[slot(ORB41_SLOT_THD_TENSION)] = u16(f.thd_tension) * 0.01f;
  }
  // The neutral current uses the same CT scale as the phase currents.
  datos[ORB41_SLOT_CORRIENTE_NEUTRO] = u16(kRegCorrienteNeutro) * 0.001f * ct;

  // Two registers: the frequency in hundredths, then the total cosine. The cosine's sign is set
  // only at the end, once the totals have been read.
  if (Vexa_MODBUS_Leer_Registros(e, kRegFrecuencia, 2, base, r) != 0) return -1;
  datos[ORB41_SLOT_FRECUENCIA] = static_cast<float>(Vexa_Registro_u16(r, 0)) * 0.01f;
  datos[ORB41_SLOT_COSENO_TOTAL] = factor_potencia(r, ORB41_Indice(kRegCosenoTotal, kRegFrecuencia));

  if (Vexa_MODBUS_Leer_Registros(e, kRegPotAparenteTotal, 1, base, r) != 0) return -1;
  // The total apparent power is read unsigned and scaled like the per-phase powers.
  datos[ORB41_SLOT_POT_APARENTE_TOTAL] = static_cast<float>(Vexa_Registro_u16(r, 0)) * potencia;

  // Four registers: P total and Q total as 32-bit words, each decoded and signed by total().
  if (Vexa_MODBUS_Leer_Registros(e, kRegPotActivaTotal, 4, base, r) != 0) return -1;
  bool p_negativa = false;
  bool q_negativa = false;
  datos[ORB41_SLOT_POT_ACTIVA_TOTAL] = total(Vexa_Registro_u32(r, 0), p_negativa) * potencia;
  datos[ORB41_SLOT_POT_REACTIVA_TOTAL] =
      total(Vexa_Registro_u32(r, ORB41_Indice(kRegPotReactivaTotal, kRegPotActivaTotal)), q_negativa) * potencia;
  // Same rule as for each phase, with the signs from total(): opposite signs make the total cosine
  // negative.
  if (p_negativa != q_negativa) datos[ORB41_SLOT_COSENO_TOTAL] = -datos[ORB41_SLOT_COSENO_TOTAL];
  return 0;
}

// Forwards every argument except visualiza_errores, which is always passed as 1. This function's
// own visualiza_errores is not read.
int Vexa_ORB41_ARMO_Leer_VF_PRIM(int puerto, unsigned char identidad, ORB41_Datos_Fase& datos, int velocidad,
                                 std::string& telefono, int dir_base, int /*visualiza_errores*/, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_ORB41_Leer_Valores_Fase(puerto, identidad, datos, velocidad, telefono, dir_base, 1, protocolo,
                                      direccion_tcp, puerto_tcp);
}

// rele_a comes from the high byte of the relay register and rele_b from the low byte. A code other
// than 1 or 2 leaves that output as the caller had it, so callers should preset both.
int Vexa_ORB41_EstadoAlarmas(int puerto, unsigned char identidad, int& rele_a, int& rele_b, int velocidad,
                             std::string& telefono, int dir_base, int visualiza_errores,
                             const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, kRegReles, 1, base, r) != 0) return -1;
  // Meter code 1 is on, 2 off; any other code tells nothing.
  auto estado = [](std::uint8_t codigo, int& rele) {
    if (codigo == 1) rele = 1;
    if (codigo == 2) rele = 0;
  };
  estado(Vexa_Byte_Alto(r, 0), rele_a);
  estado(Vexa_Byte_Bajo(r, 0), rele_b);
  return 0;
}

// Reads k and PT first (three requests), then 32 registers of maxima and minima and 6 registers of
// voltage maxima and minima, filling datos 0..27 in that order.
int Vexa_ORB41_Leer_MAXMIN(int puerto, unsigned char identidad, ORB41_Datos_MaxMin& datos, int velocidad,
                           std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                           const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  float k = 0;
  float pt = 0;
  if (Vexa_MODBUS_Base(e, base) != 0 || leer_k_y_pt(e, base, k, pt) != 0) return -1;
  // corriente is k / 1000, so k 200 turns a raw 5000 into 1000.0. potencia is k x PT / 10000, so k
  // 200 and PT 1 give 0.02.
  const float corriente = k * 0.001f;
  const float potencia = k * pt * 0.1f * 0.001f;

  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Leer_Registros(e, kRegMaximosMinimos, 32, base, r) != 0) return -1;
  // Registers 0..5 are unsigned currents.
  for (int i = 0; i < 6; ++i)
    datos[static_cast<std::size_t>(i)] = static_cast<float>(Vexa_Registro_u16(r, i)) * corriente;
  // P L1, L2, L3, total and Q total: maximum and minimum as s32 each.
  for (int i = 0; i < 10; ++i) {
    // Register 6 + 2i starts the i-th s32, so the ten values cover registers 6..25.
    datos[6 + static_cast<std::size_t>(i)] = static_cast<float>(Vexa_Registro_s32(r, 6 + 2 * i)) * potencia;
  }
  // Registers 26 and 27 are unsigned, with the power scale.
  datos[16] = static_cast<float>(Vexa_Registro_u16(r, 26)) * potencia;
  datos[17] = static_cast<float>(Vexa_Registro_u16(r, 27)) * potencia;
  // Power factor: the low byte unsigned, negative when the high byte is 1.
  for (int i = 0; i < 2; ++i) {
    // Only a high byte of exactly 1 makes the value negative: 0x0162 gives -0.98 and 0x0062 gives
    // 0.98. The low byte is unsigned here, unlike in factor_potencia, so 0xA6 reads as 1.66.
    const float signo = Vexa_Byte_Alto(r, 28 + i) == 1 ? -1.0f : 1.0f;
    datos[18 + static_cast<std::size_t>(i)] = static_cast<float>(Vexa_Byte_Bajo(r, 28 + i)) * 0.01f * signo;
  }
  // Registers 30 and 31 are in hundredths, with no ratio applied.
  datos[20] = static_cast<float>(Vexa_Registro_u16(r, 30)) * 0.01f;
  datos[21] = static_cast<float>(Vexa_Registro_u16(r, 31)) * 0.01f;

  // A second request that overwrites r. Its six voltages go into datos 22..27, scaled by PT.
  if (Vexa_MODBUS_Leer_Registros(e, kRegMaximosMinimosTension, 6, base, r) != 0) return -1;
  for (int i = 0; i < 6; ++i) {
    datos[22 + static_cast<std::size_t>(i)] = static_cast<float>(Vexa_Registro_u16(r, i)) * 0.01f * pt;
  }
  return 0;
}

// Reads k and PT, then 16 registers. Registers 0..5 are unsigned currents scaled by k / 1000, and
// 6..15 are signed 16-bit powers scaled by k x PT / 10000. datos is written only after every
// request has succeeded.
int Vexa_ORB41_Leer_MAX_ACT_PUNT(int puerto, unsigned char identidad, ORB41_Datos_Max_Demanda& datos, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  float k = 0;
  float pt = 0;
  if (Vexa_MODBUS_Base(e, base) != 0 || leer_k_y_pt(e, base, k, pt) != 0) return -1;
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Leer_Registros(e, kRegMaximaDemanda, 16, base, r) != 0) return -1;
  for (int i = 0; i < 6; ++i) {
    datos[static_cast<std::size_t>(i)] = static_cast<float>(Vexa_Registro_u16(r, i)) * k * 0.001f;
  }
  for (int i = 6; i < 16; ++i) {
    datos[static_cast<std::size_t>(i)] = static_cast<float>(Vexa_Registro_s16(r, i)) * k * pt * 0.1f * 0.001f;
  }
  return 0;
}

namespace {

// Four counters of 16 registers from `registro`: low part (s32) then high
// part (s32) each, in 64 bits so that no value the two parts hold is cut.
int leer_contadores(const Vexa_Enlace& e, int registro, int dir_base, std::array<std::int64_t, 4>& valores) {
  // Each counter spans four registers: the low s32 at 4c and the high s32 at 4c + 2.
  int base = dir_base;
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, registro, 16, base, r) != 0) return -1;
  for (int c = 0; c < 4; ++c) {
    // The cast and 1000000LL keep the multiply and the sum in 64 bits. For example, low 123456 and
    // high 7 give 7123456. A negative part counts as it is, so low -5 and high 1 give 999995.
    valores[static_cast<std::size_t>(c)] =
        static_cast<std::int64_t>(Vexa_Registro_s32(r, 4 * c)) + 1000000LL * Vexa_Registro_s32(r, 4 * c + 2);
  }
  return 0;
}

}  // namespace

int Vexa_ORB41_LeerContImp(int puerto, unsigned char identidad, ORB41_Datos_Contadores& datos, int velocidad,
                           std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                           const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  std::array<std::int64_t, 4> v {};
  if (leer_contadores(e, kRegContadores, dir_base, v) != 0) return -1;
  // The counts become doubles, which stay exact while their magnitude is under 2^53.
  for (std::size_t c = 0; c < 4; ++c) datos[c] = static_cast<double>(v[c]);
  return 0;
}

int Vexa_ORB41_LeerContImpGen(int puerto, unsigned char identidad, ORB41_Datos_Contadores_Gen& datos, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                              const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  // The generator counters go straight into datos in 64 bits, without the conversion to double.
  return leer_contadores(e, kRegContadoresGen, dir_base, datos);
}

int Vexa_ORB41_LeerCuentahoras(int puerto, unsigned char identidad, ORB41_Datos_Cuentahoras& datos, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  Vexa_Respuesta r {};
  // Four registers read as two unsigned 32-bit values, the first at index 0 and the second at
  // index 2.
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, kRegCuentahoras, 4, base, r) != 0) return -1;
  datos[0] = Vexa_Registro_u32(r, 0);
  datos[1] = Vexa_Registro_u32(r, 2);
  return 0;
}

// Each reader from here through Vexa_ORB41_LeerTHD_I3 only picks a register and a scale for
// leer_variable. Reading several values this way repeats the k and PT requests for every call
// whose scale needs them.
int Vexa_ORB41_LeerVFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegTensionL1, Escala::kTension);
}

int Vexa_ORB41_LeerVFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegTensionL2, Escala::kTension);
}

int Vexa_ORB41_LeerVFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegTensionL3, Escala::kTension);
}

// Line voltages use the same scale as phase voltages: hundredths times PT.
int Vexa_ORB41_LeerVRS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegTensionL12, Escala::kTension);
}

int Vexa_ORB41_LeerVST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegTensionL23, Escala::kTension);
}

int Vexa_ORB41_LeerVTR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegTensionL31, Escala::kTension);
}

// Currents, the neutral included, scale by the k register.
int Vexa_ORB41_LeerIFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegCorrienteL1, Escala::kCorriente);
}

int Vexa_ORB41_LeerIFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegCorrienteL2, Escala::kCorriente);
}

int Vexa_ORB41_LeerIFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegCorrienteL3, Escala::kCorriente);
}

int Vexa_ORB41_LeerIN(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegCorrienteNeutro, Escala::kCorriente);
}

// Per-phase active power: the raw value is cut to signed 16 bits, then multiplied by PT x k /
// 10000.
int Vexa_ORB41_LeerPFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotActivaL1, Escala::kPotencia);
}

int Vexa_ORB41_LeerPFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotActivaL2, Escala::kPotencia);
}

int Vexa_ORB41_LeerPFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotActivaL3, Escala::kPotencia);
}

int Vexa_ORB41_LeerQFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotReactivaL1, Escala::kPotencia);
}

int Vexa_ORB41_LeerQFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotReactivaL2, Escala::kPotencia);
}

int Vexa_ORB41_LeerQFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotReactivaL3, Escala::kPotencia);
}

// Apparent powers go through the same signed 16-bit power scale as active and reactive powers.
int Vexa_ORB41_LeerSFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotAparenteL1, Escala::kPotencia);
}

int Vexa_ORB41_LeerSFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotAparenteL2, Escala::kPotencia);
}

int Vexa_ORB41_LeerSFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotAparenteL3, Escala::kPotencia);
}

// The total apparent power is also taken as signed 16 bits with the power scale.
int Vexa_ORB41_LeerSRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotAparenteTotal, Escala::kPotencia);
}

// The active and reactive totals are read as 32-bit values through kPotencia32. No top-byte rule
// like the one in total() is applied.
int Vexa_ORB41_LeerPRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotActivaTotal, Escala::kPotencia32);
}

int Vexa_ORB41_LeerQRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegPotReactivaTotal, Escala::kPotencia32);
}

// These cosines take their sign from the register's high byte, not from the signs of P and Q.
int Vexa_ORB41_LeerCOSR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegCosenoL1, Escala::kCoseno);
}

int Vexa_ORB41_LeerCOSS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegCosenoL2, Escala::kCoseno);
}

int Vexa_ORB41_LeerCOST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegCosenoL3, Escala::kCoseno);
}

int Vexa_ORB41_LeerCOSENO(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegCosenoTotal, Escala::kCoseno);
}

// The frequency and the THD readers below are plain hundredths, with no ratio applied.
int Vexa_ORB41_LeerFREC(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegFrecuencia, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_V1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegThdTensionL1, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_V2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegThdTensionL2, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_V3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegThdTensionL3, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_I1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegThdCorrienteL1, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_I2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegThdCorrienteL2, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_I3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, kRegThdCorrienteL3, Escala::kCentesimas);
}

// Fills datos 0..3 with the P total, Q total, total apparent power and total cosine. k comes from
// Vexa_ORB41_Leer_CT and PT from Vexa_ORB41_Leer_PT, each settling its own base. Each slot is
// written as soon as its read succeeds, so a later failure leaves the earlier slots updated.
int Vexa_ORB41_Leer_PQSPF(int puerto, unsigned char identidad, ORB41_Datos_PQSPF& datos, int velocidad,
                          std::string& telefono, int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                          int puerto_tcp) {
  float k = 0;
  float pt = 0;
  if (Vexa_ORB41_Leer_CT(puerto, identidad, k, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                         puerto_tcp) != 0 ||
      Vexa_ORB41_Leer_PT(puerto, identidad, pt, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                         puerto_tcp) != 0) {
    return -1;
  }
  // Same power scale as leer_variable: PT 1 and k 100 give 0.01.
  const float potencia = pt * k * 0.1f / 1000.0f;
  int v = 0;
  int base = dir_base;
  if (Vexa_MODBUS_Leer_Long(puerto, identidad, v, kRegPotActivaTotal, velocidad, telefono, base, visualiza_errores,
                            direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  datos[0] = static_cast<float>(v) * potencia;
  // base goes back to dir_base before every read, so each read starts from the caller's base
  // whatever the previous reader left in the variable.
  base = dir_base;
  if (Vexa_MODBUS_Leer_Long(puerto, identidad, v, kRegPotReactivaTotal, velocidad, telefono, base, visualiza_errores,
                            direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  datos[1] = static_cast<float>(v) * potencia;
  base = dir_base;
  if (Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, v, kRegPotAparenteTotal, velocidad, telefono, base,
                                     visualiza_errores, direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  // The low 16 bits, taken as signed, like the kPotencia scale.
  datos[2] = static_cast<float>(static_cast<std::int16_t>(v)) * potencia;
  base = dir_base;
  if (Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, v, kRegCosenoTotal, velocidad, telefono, base,
                                     visualiza_errores, direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  // The same rule as kCoseno in leer_variable: 0x015F gives -0.95 and 0x005F gives 0.95.
  datos[3] = static_cast<float>(static_cast<std::int8_t>(v & 0xFF)) * 0.01f * (v > 255 ? -1.0f : 1.0f);
  return 0;
}
