// The ORB41 meter's measurements: its register map as the readers use it and
// the functions that read the measured quantities and scale them into
// engineering units (V, A, kW, kvar, kVA, %, Hz) with the transformer ratios
// they read in the same call.
//
// The ORB41 counts its addresses in bytes, two per register: a read of N
// registers at map address A returns the registers found alone at A, A + 2,
// ..., A + 2(N - 1). Every map address goes out plus the register base
// (see drivers/modbus.h). All functions follow the convention of the
// register layer; dir_base is taken by value (a base read for -1 serves that
// call only) and `protocolo` is taken and not used.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The phase values: nine slots for each phase, L1 from 0, L2 from 9 and L3
// from 18, in the order of ORB41_Slot_Fase (see ORB41_Slot); then the neutral
// current and the totals. Slots 33-39 are never written.
using ORB41_Datos_Fase = std::array<float, 40>;
enum ORB41_Slot_Fase : int {
  // A phase's values, from its first slot.
  ORB41_SLOT_TENSION = 0,        // phase voltage (V)
  ORB41_SLOT_TENSION_LINEA = 1,  // line voltage (V): L1-L2, L2-L3, L3-L1
  ORB41_SLOT_CORRIENTE = 2,      // A
  ORB41_SLOT_POT_ACTIVA = 3,     // kW
  ORB41_SLOT_POT_REACTIVA = 4,   // kvar
  ORB41_SLOT_POT_APARENTE = 5,   // kVA
  ORB41_SLOT_COSENO = 6,         // power factor
  ORB41_SLOT_THD_CORRIENTE = 7,  // %
  ORB41_SLOT_THD_TENSION = 8,    // %
  ORB41_SLOTS_POR_FASE = 9,
  // After the phases.
  ORB41_SLOT_CORRIENTE_NEUTRO = 27,    // A
  ORB41_SLOT_FRECUENCIA = 28,          // Hz
  ORB41_SLOT_COSENO_TOTAL = 29,        // total power factor
  ORB41_SLOT_POT_APARENTE_TOTAL = 30,  // kVA
  ORB41_SLOT_POT_ACTIVA_TOTAL = 31,    // kW
  ORB41_SLOT_POT_REACTIVA_TOTAL = 32,  // kvar
};
// The slot of a phase's value: `fase` 0 for L1, 1 for L2, 2 for L3; `valor`
// one of ORB41_SLOT_TENSION to ORB41_SLOT_THD_TENSION.
constexpr int ORB41_Slot(int fase, ORB41_Slot_Fase valor) { return ORB41_SLOTS_POR_FASE * fase + valor; }
// Maximum then minimum of: current L1, L2, L3 (A), active power L1, L2, L3,
// total (kW), total reactive power (kvar), total apparent power (kVA), total
// power factor, frequency (Hz), phase voltage L1, L2, L3 (V).
using ORB41_Datos_MaxMin = std::array<float, 28>;
// Current L1, L2, L3 present and maximum (A); active power present,
// previous, maximum, maximum negative (kW); the same of reactive power
// (kvar); apparent power present and maximum (kVA).
using ORB41_Datos_Max_Demanda = std::array<float, 16>;
// Energy imported, exported, inductive, capacitive (Wh, varh).
using ORB41_Datos_Contadores = std::array<double, 4>;
// The generator's counters in the same order; 64 bits, so that every value
// the meter's two-part format holds comes through whole.
using ORB41_Datos_Contadores_Gen = std::array<std::int64_t, 4>;
// Import and export hour counters: hours << 16 | minutes << 8 | seconds.
using ORB41_Datos_Cuentahoras = std::array<std::uint32_t, 2>;
// Total active power (kW), total reactive power (kvar), total apparent
// power (kVA), total power factor.
using ORB41_Datos_PQSPF = std::array<float, 4>;

// PT = voltage-transformer primary (300) / secondary (226).
int Vexa_ORB41_Leer_PT(int puerto, unsigned char identidad, float& pt, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// The current ratio register (202).
int Vexa_ORB41_Leer_CT(int puerto, unsigned char identidad, float& ct, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);

// Six requests: the ratios (300 x 4, 226 x 2), the phases (2 x 28), 60 x 2,
// 66 x 1 and the totals (180 x 4).
int Vexa_ORB41_Leer_Valores_Fase(int puerto, unsigned char identidad, ORB41_Datos_Fase& datos, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp);
// The phase reader with failures always reported.
int Vexa_ORB41_ARMO_Leer_VF_PRIM(int puerto, unsigned char identidad, ORB41_Datos_Fase& datos, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp);
// Relay RL 0 (high byte of 216) and RL 1 (low byte): 1 on, 0 off; a meter
// code other than 1 (on) and 2 (off) leaves that output as it was.
int Vexa_ORB41_EstadoAlarmas(int puerto, unsigned char identidad, int& rele_a, int& rele_b, int velocidad,
                             std::string& telefono, int dir_base, int visualiza_errores,
                             const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_Leer_MAXMIN(int puerto, unsigned char identidad, ORB41_Datos_MaxMin& datos, int velocidad,
                           std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                           const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_Leer_MAX_ACT_PUNT(int puerto, unsigned char identidad, ORB41_Datos_Max_Demanda& datos, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp);
// Each counter = low part + 1,000,000 x high part (two s32 each).
int Vexa_ORB41_LeerContImp(int puerto, unsigned char identidad, ORB41_Datos_Contadores& datos, int velocidad,
                           std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                           const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerContImpGen(int puerto, unsigned char identidad, ORB41_Datos_Contadores_Gen& datos, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                              const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerCuentahoras(int puerto, unsigned char identidad, ORB41_Datos_Cuentahoras& datos, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp);

// One-variable readers: each reads the ratios it needs (k, then PT), each
// step with the dir_base given, then its register; *valor changes only on
// success.
// Phase voltage L1, L2, L3 (V).
int Vexa_ORB41_LeerVFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerVFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerVFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Line voltage L1-L2, L2-L3, L3-L1 (V).
int Vexa_ORB41_LeerVRS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerVST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerVTR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Current L1, L2, L3, neutral (A).
int Vexa_ORB41_LeerIFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerIFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerIFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerIN(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Active power L1, L2, L3 (kW), reactive power (kvar), apparent power L1,
// L2, L3 and total (kVA).
int Vexa_ORB41_LeerPFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerPFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerPFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerQFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerQFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerQFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerSFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerSFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerSFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerSRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Total active power (kW) and reactive power (kvar), plain signed 32-bit.
int Vexa_ORB41_LeerPRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerQRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Power factor L1, L2, L3, total: negative when the register's high byte is
// not 0; no ratio is read.
int Vexa_ORB41_LeerCOSR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerCOSS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerCOST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerCOSENO(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Frequency (Hz), voltage THD and current THD (%); no ratio is read.
int Vexa_ORB41_LeerFREC(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerTHD_V1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerTHD_V2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerTHD_V3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerTHD_I1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerTHD_I2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerTHD_I3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);

// The four totals, the ratios read once first.
int Vexa_ORB41_Leer_PQSPF(int puerto, unsigned char identidad, ORB41_Datos_PQSPF& datos, int velocidad,
                          std::string& telefono, int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                          int puerto_tcp);
