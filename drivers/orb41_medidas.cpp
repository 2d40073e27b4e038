#include "drivers/orb41_medidas.h"

#include "drivers/modbus.h"

namespace {

// A transformer ratio as the quotient of its two registers. A secondary of 0
// (a meter not yet set up) gives 0, so that the values read as 0 instead of
// infinite or not a number, as with a ratio register of 0.
float razon(std::int32_t primario, std::int16_t secundario) {
  return secundario == 0 ? 0.0f : static_cast<float>(primario) / static_cast<float>(secundario);
}

// The power factor of the per-phase and total registers: the low byte as a
// signed number, the high byte ignored.
float factor_potencia(const Vexa_Respuesta& r, int k) {
  return static_cast<float>(static_cast<std::int8_t>(Vexa_Byte_Bajo(r, k))) * 0.01f;
}

// Totals of power: negative only when the top byte is 0xFF, any other value
// is unsigned.
float total(std::uint32_t v, bool& negativo) {
  negativo = (v >> 24) == 0xFF;
  return negativo ? static_cast<float>(static_cast<std::int32_t>(v)) : static_cast<float>(v);
}

// k, from 202.
int leer_k(const Vexa_Enlace& e, int base, float& k) {
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Leer_Registros(e, 202, 1, base, r) != 0) return -1;
  k = Vexa_Registro_s16(r, 0);
  return 0;
}

// PT, from its primary at 300 and its secondary at 226.
int leer_pt(const Vexa_Enlace& e, int base, float& pt) {
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Leer_Registros(e, 300, 2, base, r) != 0) return -1;
  const std::int32_t primario = Vexa_Registro_s32(r, 0);
  if (Vexa_MODBUS_Leer_Registros(e, 226, 1, base, r) != 0) return -1;
  pt = razon(primario, Vexa_Registro_s16(r, 0));
  return 0;
}

// k, then PT, in three requests; nothing is set unless all succeed.
int leer_k_y_pt(const Vexa_Enlace& e, int base, float& k, float& pt) {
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
  int base = dir_base;
  int v = 0;
  if (escala == Escala::kPotencia32) {
    if (Vexa_MODBUS_Leer_Long(puerto, identidad, v, registro, velocidad, telefono, base, visualiza_errores,
                              direccion_tcp, puerto_tcp) != 0) {
      return -1;
    }
  } else if (Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, v, registro, velocidad, telefono, base,
                                            visualiza_errores, direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  const auto u16 = static_cast<float>(v);
  switch (escala) {
    case Escala::kTension: valor = pt * u16 * 0.01f; break;
    case Escala::kCorriente: valor = k * u16 * 0.001f; break;
    case Escala::kPotencia: valor = pt * k * static_cast<float>(static_cast<std::int16_t>(v)) * 0.1f / 1000.0f; break;
    case Escala::kPotencia32: valor = pt * k * static_cast<float>(v) * 0.1f / 1000.0f; break;
    case Escala::kCoseno:
      valor = static_cast<float>(static_cast<std::int8_t>(v & 0xFF)) * 0.01f * (v > 255 ? -1.0f : 1.0f);
      break;
    case Escala::kCentesimas: valor = u16 * 0.01f; break;
  }
  return 0;
}

}  // namespace

int Vexa_ORB41_Leer_PT(int puerto, unsigned char identidad, float& pt, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  return Vexa_MODBUS_Base(e, base) != 0 ? -1 : leer_pt(e, base, pt);
}

int Vexa_ORB41_Leer_CT(int puerto, unsigned char identidad, float& ct, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  return Vexa_MODBUS_Base(e, base) != 0 ? -1 : leer_k(e, base, ct);
}

int Vexa_ORB41_Leer_Valores_Fase(int puerto, unsigned char identidad, ORB41_Datos_Fase& datos, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, 300, 4, base, r) != 0) return -1;
  const std::int32_t pt_primario = Vexa_Registro_s32(r, 0);
  const std::int32_t ct_primario = Vexa_Registro_s32(r, 2);
  if (Vexa_MODBUS_Leer_Registros(e, 226, 2, base, r) != 0) return -1;
  const float pt = razon(pt_primario, Vexa_Registro_s16(r, 0));
  const float ct = razon(ct_primario, Vexa_Registro_s16(r, 1));
  const float potencia = 0.1f * pt * ct / 1000.0f;

  // Three blocks of nine registers: phase voltage, line voltage, current,
  // current THD, voltage THD, P, power factor, Q, S. The line voltage in the
  // block of phase p is the one between p-1 and p, so each phase shows the
  // next block's.
  if (Vexa_MODBUS_Leer_Registros(e, 2, 28, base, r) != 0) return -1;
  for (int p = 0; p < 3; ++p) {
    const int o = 9 * p;
    const auto s = static_cast<std::size_t>(9 * p);
    datos[s + 0] = static_cast<float>(Vexa_Registro_u16(r, o)) * 0.01f * pt;
    datos[s + 1] = static_cast<float>(Vexa_Registro_u16(r, 9 * ((p + 1) % 3) + 1)) * 0.01f * pt;
    datos[s + 2] = static_cast<float>(Vexa_Registro_u16(r, o + 2)) * 0.001f * ct;
    datos[s + 3] = static_cast<float>(Vexa_Registro_s16(r, o + 5)) * potencia;
    datos[s + 4] = static_cast<float>(Vexa_Registro_s16(r, o + 7)) * potencia;
    datos[s + 5] = static_cast<float>(Vexa_Registro_u16(r, o + 8)) * potencia;
    const bool p_negativa = datos[s + 3] < 0.0f;
    const bool q_negativa = datos[s + 4] < 0.0f;
    datos[s + 6] = factor_potencia(r, o + 6) * (p_negativa != q_negativa ? -1.0f : 1.0f);
    datos[s + 7] = static_cast<float>(Vexa_Registro_u16(r, o + 3)) * 0.01f;
    datos[s + 8] = static_cast<float>(Vexa_Registro_u16(r, o + 4)) * 0.01f;
  }
  datos[27] = static_cast<float>(Vexa_Registro_u16(r, 27)) * 0.001f * ct;

  if (Vexa_MODBUS_Leer_Registros(e, 60, 2, base, r) != 0) return -1;
  datos[28] = static_cast<float>(Vexa_Registro_u16(r, 0)) * 0.01f;
  datos[29] = factor_potencia(r, 1);

  if (Vexa_MODBUS_Leer_Registros(e, 66, 1, base, r) != 0) return -1;
  datos[30] = static_cast<float>(Vexa_Registro_u16(r, 0)) * potencia;

  if (Vexa_MODBUS_Leer_Registros(e, 180, 4, base, r) != 0) return -1;
  bool p_negativa = false;
  bool q_negativa = false;
  datos[31] = total(Vexa_Registro_u32(r, 0), p_negativa) * potencia;
  datos[32] = total(Vexa_Registro_u32(r, 2), q_negativa) * potencia;
  if (p_negativa != q_negativa) datos[29] = -datos[29];
  return 0;
}

int Vexa_ORB41_ARMO_Leer_VF_PRIM(int puerto, unsigned char identidad, ORB41_Datos_Fase& datos, int velocidad,
                                 std::string& telefono, int dir_base, int /*visualiza_errores*/, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_ORB41_Leer_Valores_Fase(puerto, identidad, datos, velocidad, telefono, dir_base, 1, protocolo,
                                      direccion_tcp, puerto_tcp);
}

int Vexa_ORB41_EstadoAlarmas(int puerto, unsigned char identidad, int& rele_a, int& rele_b, int velocidad,
                             std::string& telefono, int dir_base, int visualiza_errores,
                             const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, 216, 1, base, r) != 0) return -1;
  // Meter code 1 is on, 2 off; any other code tells nothing.
  auto estado = [](std::uint8_t codigo, int& rele) {
    if (codigo == 1) rele = 1;
    if (codigo == 2) rele = 0;
  };
  estado(Vexa_Byte_Alto(r, 0), rele_a);
  estado(Vexa_Byte_Bajo(r, 0), rele_b);
  return 0;
}

int Vexa_ORB41_Leer_MAXMIN(int puerto, unsigned char identidad, ORB41_Datos_MaxMin& datos, int velocidad,
                           std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                           const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  float k = 0;
  float pt = 0;
  if (Vexa_MODBUS_Base(e, base) != 0 || leer_k_y_pt(e, base, k, pt) != 0) return -1;
  const float corriente = k * 0.001f;
  const float potencia = k * pt * 0.1f * 0.001f;

  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Leer_Registros(e, 100, 32, base, r) != 0) return -1;
  for (int i = 0; i < 6; ++i)
    datos[static_cast<std::size_t>(i)] = static_cast<float>(Vexa_Registro_u16(r, i)) * corriente;
  // P L1, L2, L3, total and Q total: maximum and minimum as s32 each.
  for (int i = 0; i < 10; ++i) {
    datos[static_cast<std::size_t>(6 + i)] = static_cast<float>(Vexa_Registro_s32(r, 6 + 2 * i)) * potencia;
  }
  datos[16] = static_cast<float>(Vexa_Registro_u16(r, 26)) * potencia;
  datos[17] = static_cast<float>(Vexa_Registro_u16(r, 27)) * potencia;
  // Power factor: the low byte unsigned, negative when the high byte is 1.
  for (int i = 0; i < 2; ++i) {
    const float signo = Vexa_Byte_Alto(r, 28 + i) == 1 ? -1.0f : 1.0f;
    datos[static_cast<std::size_t>(18 + i)] = static_cast<float>(Vexa_Byte_Bajo(r, 28 + i)) * 0.01f * signo;
  }
  datos[20] = static_cast<float>(Vexa_Registro_u16(r, 30)) * 0.01f;
  datos[21] = static_cast<float>(Vexa_Registro_u16(r, 31)) * 0.01f;

  if (Vexa_MODBUS_Leer_Registros(e, 164, 6, base, r) != 0) return -1;
  for (int i = 0; i < 6; ++i) {
    datos[static_cast<std::size_t>(22 + i)] = static_cast<float>(Vexa_Registro_u16(r, i)) * 0.01f * pt;
  }
  return 0;
}

int Vexa_ORB41_Leer_MAX_ACT_PUNT(int puerto, unsigned char identidad, ORB41_Datos_Max_Demanda& datos, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                                 const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  float k = 0;
  float pt = 0;
  if (Vexa_MODBUS_Base(e, base) != 0 || leer_k_y_pt(e, base, k, pt) != 0) return -1;
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Leer_Registros(e, 68, 16, base, r) != 0) return -1;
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
  int base = dir_base;
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, registro, 16, base, r) != 0) return -1;
  for (int c = 0; c < 4; ++c) {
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
  if (leer_contadores(e, 320, dir_base, v) != 0) return -1;
  for (std::size_t c = 0; c < 4; ++c) datos[c] = static_cast<double>(v[c]);
  return 0;
}

int Vexa_ORB41_LeerContImpGen(int puerto, unsigned char identidad, ORB41_Datos_Contadores_Gen& datos, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores, int /*protocolo*/,
                              const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  return leer_contadores(e, 380, dir_base, datos);
}

int Vexa_ORB41_LeerCuentahoras(int puerto, unsigned char identidad, ORB41_Datos_Cuentahoras& datos, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  int base = dir_base;
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Base(e, base) != 0 || Vexa_MODBUS_Leer_Registros(e, 412, 4, base, r) != 0) return -1;
  datos[0] = Vexa_Registro_u32(r, 0);
  datos[1] = Vexa_Registro_u32(r, 2);
  return 0;
}

int Vexa_ORB41_LeerVFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 2, Escala::kTension);
}

int Vexa_ORB41_LeerVFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 20, Escala::kTension);
}

int Vexa_ORB41_LeerVFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 38, Escala::kTension);
}

int Vexa_ORB41_LeerVRS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 22, Escala::kTension);
}

int Vexa_ORB41_LeerVST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 40, Escala::kTension);
}

int Vexa_ORB41_LeerVTR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 4, Escala::kTension);
}

int Vexa_ORB41_LeerIFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 6, Escala::kCorriente);
}

int Vexa_ORB41_LeerIFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 24, Escala::kCorriente);
}

int Vexa_ORB41_LeerIFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 42, Escala::kCorriente);
}

int Vexa_ORB41_LeerIN(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 56, Escala::kCorriente);
}

int Vexa_ORB41_LeerPFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 12, Escala::kPotencia);
}

int Vexa_ORB41_LeerPFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 30, Escala::kPotencia);
}

int Vexa_ORB41_LeerPFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 48, Escala::kPotencia);
}

int Vexa_ORB41_LeerQFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 16, Escala::kPotencia);
}

int Vexa_ORB41_LeerQFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 34, Escala::kPotencia);
}

int Vexa_ORB41_LeerQFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 52, Escala::kPotencia);
}

int Vexa_ORB41_LeerSFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 18, Escala::kPotencia);
}

int Vexa_ORB41_LeerSFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 36, Escala::kPotencia);
}

int Vexa_ORB41_LeerSFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 54, Escala::kPotencia);
}

int Vexa_ORB41_LeerSRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 66, Escala::kPotencia);
}

int Vexa_ORB41_LeerPRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 180, Escala::kPotencia32);
}

int Vexa_ORB41_LeerQRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 184, Escala::kPotencia32);
}

int Vexa_ORB41_LeerCOSR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 14, Escala::kCoseno);
}

int Vexa_ORB41_LeerCOSS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 32, Escala::kCoseno);
}

int Vexa_ORB41_LeerCOST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 50, Escala::kCoseno);
}

int Vexa_ORB41_LeerCOSENO(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 62, Escala::kCoseno);
}

int Vexa_ORB41_LeerFREC(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 60, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_V1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 10, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_V2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 28, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_V3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 46, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_I1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 8, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_I2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 26, Escala::kCentesimas);
}

int Vexa_ORB41_LeerTHD_I3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return leer_variable(puerto, identidad, valor, velocidad, telefono, dir_base, visualiza_errores, direccion_tcp,
                       puerto_tcp, 44, Escala::kCentesimas);
}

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
  const float potencia = pt * k * 0.1f / 1000.0f;
  int v = 0;
  int base = dir_base;
  if (Vexa_MODBUS_Leer_Long(puerto, identidad, v, 180, velocidad, telefono, base, visualiza_errores, direccion_tcp,
                            puerto_tcp) != 0) {
    return -1;
  }
  datos[0] = static_cast<float>(v) * potencia;
  base = dir_base;
  if (Vexa_MODBUS_Leer_Long(puerto, identidad, v, 184, velocidad, telefono, base, visualiza_errores, direccion_tcp,
                            puerto_tcp) != 0) {
    return -1;
  }
  datos[1] = static_cast<float>(v) * potencia;
  base = dir_base;
  if (Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, v, 66, velocidad, telefono, base, visualiza_errores,
                                     direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  datos[2] = static_cast<float>(static_cast<std::int16_t>(v)) * potencia;
  base = dir_base;
  if (Vexa_MODBUS_Leer_2_WORD_como_1(puerto, identidad, v, 62, velocidad, telefono, base, visualiza_errores,
                                     direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  datos[3] = static_cast<float>(static_cast<std::int8_t>(v & 0xFF)) * 0.01f * (v > 255 ? -1.0f : 1.0f);
  return 0;
}
