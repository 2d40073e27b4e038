// The ORB41 meter's settings, alarms, outputs, relays, counters (writing),
// Ethernet interface and commands, and the list of its alarm variables.
//
// Addresses are the meter's byte addresses (see drivers/orb41_medidas.h),
// sent plus the register base; every function follows the convention of
// drivers/modbus.h. dir_base is taken by value (a base read for -1 serves
// that call only) except by the readers that take it by reference, which
// store a base they read into the caller's variable. `protocolo` is taken
// and not used, except by the two functions of the frequency setting.
//
// Floats given to a writer go out truncated toward zero; one that has no
// signed 32-bit form (not a number, or out of range) is refused with -1 and
// nothing is sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Digital-output type (low byte of 210).
enum ORB41_Tipo_Salida : int {
  ORB41_SALIDA_PULSOS = 1,
  ORB41_SALIDA_DIGITAL = 2,
  ORB41_SALIDA_ALARMAS = 3,
};

// Alarm variable (high byte of 212 and 214).
enum ORB41_Variable_Alarma : int {
  ORB41_ALARMA_V12 = 1,
  ORB41_ALARMA_V23 = 2,
  ORB41_ALARMA_V31 = 3,
  ORB41_ALARMA_I1 = 4,
  ORB41_ALARMA_I2 = 5,
  ORB41_ALARMA_I3 = 6,
  ORB41_ALARMA_P1 = 7,
  ORB41_ALARMA_P2 = 8,
  ORB41_ALARMA_P3 = 9,
  ORB41_ALARMA_P_TOTAL = 10,
  ORB41_ALARMA_Q_TOTAL = 11,
  ORB41_ALARMA_COSENO = 12,
  ORB41_ALARMA_FRECUENCIA = 13,
};

// Gateway, mask and own IP address (first octet in bits 31..24), then the
// meter's TCP port.
using ORB41_Datos_Ethernet = std::array<std::uint32_t, 4>;

// Transformer primaries (s32 at 300, 304), energy constant (s32 at 316) and
// secondaries (s16 at 226, 228), all as floats; `reservado` is never written.
int Vexa_ORB41_LeerTenCorrWh(int puerto, unsigned char identidad, float& v_primario, float& a_primario,
                             float& constante, float& v_secundario, float& a_secundario, float& reservado,
                             int velocidad, std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                             const std::string& direccion_tcp, int puerto_tcp);
// Does nothing and returns 0.
int Vexa_ORB41_LeerTenCorr(int puerto, unsigned char identidad, float& v_primario, float& a_primario, float& constante,
                           float& v_secundario, float& a_secundario, float& reservado, int velocidad,
                           std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                           const std::string& direccion_tcp, int puerto_tcp);
// Voltage primary (s32 at 300), voltage secondary (16 bits at 226), current
// primary (304), current secondary (228).
int Vexa_ORB41_EscribirTenAjuste(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                                 int puerto_tcp);
int Vexa_ORB41_EscribirTenAjusteSec(int puerto, unsigned char identidad, float valor, int velocidad,
                                    std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                    const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirCorAjuste(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                                 int puerto_tcp);
int Vexa_ORB41_EscribirCorAjusteSec(int puerto, unsigned char identidad, float valor, int velocidad,
                                    std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                    const std::string& direccion_tcp, int puerto_tcp);
// Energy constant, s32 at 316.
int Vexa_ORB41_LeerConstEnergia(int puerto, unsigned char identidad, float& constante, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirConstEner(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                                 int puerto_tcp);

// Identity: low byte of 206. The write goes to the present identity.
int Vexa_ORB41_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                             std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                             const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp);
// Serial number (s32 at 352) as signed decimal text, at most 11 characters.
int Vexa_ORB41_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp);
// Device type: the 4 bytes of 356 in wire order, up to the first zero byte.
int Vexa_ORB41_LeerTipoAparato(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp);

// Speed code (208): 1 = 1200, 2 = 2400, 3 = 4800, 4 = 9600, 5 = 19200 baud.
int Vexa_ORB41_LeerVelocidad(int puerto, unsigned char identidad, int& codigo, int velocidad, std::string& telefono,
                             int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirVelocidad(int puerto, unsigned char identidad, unsigned char codigo, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp);
// The meter's own front-panel password (u16 at 224).
int Vexa_ORB41_LeerPassword(int puerto, unsigned char identidad, int& password, int velocidad, std::string& telefono,
                            int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirPassword(int puerto, unsigned char identidad, int password, int velocidad, std::string& telefono,
                                int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Demand interval in minutes (low byte of 204, signed).
int Vexa_ORB41_LeerIntervalo(int puerto, unsigned char identidad, int& intervalo, int velocidad, std::string& telefono,
                             int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirIntervalo(int puerto, unsigned char identidad, unsigned char intervalo, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp);
// Commands of register 218: 2 clears the maxima and minima, 1 the maximum
// demand.
int Vexa_ORB41_Reset_Max_Min(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int dir_base,
                             int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_Reset_Maxima_Demanda(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                                    int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                    int puerto_tcp);

// Digital-output type (ORB41_Tipo_Salida, low byte of 210, signed).
int Vexa_ORB41_LeerTipoSalDigital(int puerto, unsigned char identidad, int& tipo, int velocidad, std::string& telefono,
                                  int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                  int puerto_tcp);
int Vexa_ORB41_EscribirTipoSalDigital(int puerto, unsigned char identidad, unsigned char tipo, int velocidad,
                                      std::string& telefono, int dir_base, int visualiza_errores,
                                      const std::string& direccion_tcp, int puerto_tcp);
// Relays as Vexa_ORB41_EstadoAlarmas: RL 0 (high byte of 216), RL 1 (low).
int Vexa_ORB41_EstadSalDigital(int puerto, unsigned char identidad, int& rele_a, int& rele_b, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp);
// Switches RL 1 to `a` and RL 0 to `b` (1 on, 0 off): 216 = [code of b,
// code of a], code 1 on, 2 off. Another state is refused with -1, nothing
// sent.
int Vexa_ORB41_ActivaReleDigMan(int puerto, unsigned char identidad, int a, int b, int velocidad, std::string& telefono,
                                int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);

// Alarm 1 (value 308, multiplier 220) and alarm 2 (312, 222): the value is
// the threshold x 100, read and written as the integer it is; the multiplier
// 0 none, 1 K, 2 M. The readers store the value before reading the
// multiplier; the writers write the multiplier only after the value.
int Vexa_ORB41_LeerValAlarma1(int puerto, unsigned char identidad, float& valor, int& mult, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                              const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerValAlarma2(int puerto, unsigned char identidad, float& valor, int& mult, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                              const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribeValAlarma1(int puerto, unsigned char identidad, float valor, int mult, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribeValAlarma2(int puerto, unsigned char identidad, float valor, int mult, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp);
// The same with the value as the whole count the meter holds: a float
// carries every count only up to 2^24.
int Vexa_ORB41_EscribeValAlarma1(int puerto, unsigned char identidad, std::int32_t valor, int mult, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribeValAlarma2(int puerto, unsigned char identidad, std::int32_t valor, int mult, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp);
// Alarm programming (212, 214): variable (ORB41_Variable_Alarma) in the high
// byte, level in the low byte, 1 by maximum, 2 by minimum; another level
// leaves `nivel` as it was.
int Vexa_ORB41_LeerVarLevlAlarma1(int puerto, unsigned char identidad, int& variable, int& nivel, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerVarLevlAlarma2(int puerto, unsigned char identidad, int& variable, int& nivel, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirVarLevlAlarma1(int puerto, unsigned char identidad, unsigned char variable, unsigned char nivel,
                                      int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                                      const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirVarLevlAlarma2(int puerto, unsigned char identidad, unsigned char variable, unsigned char nivel,
                                      int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                                      const std::string& direccion_tcp, int puerto_tcp);

// The four energy counters (320, 328, 336, 344) or generator counters (380,
// 388, 396, 404), each as [value mod 1,000,000][value div 1,000,000], two
// s32, division toward zero. All four writes are sent, also after a failed
// one; the result is -1 when any failed. A value whose div part does not fit
// 32 bits is refused before anything is sent.
int Vexa_ORB41_EscribirContImp(int puerto, unsigned char identidad, std::int64_t c1, std::int64_t c2, std::int64_t c3,
                               std::int64_t c4, int velocidad, std::string& telefono, int dir_base,
                               int visualiza_errores, int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirContImpGen(int puerto, unsigned char identidad, std::int64_t c1, std::int64_t c2,
                                  std::int64_t c3, std::int64_t c4, int velocidad, std::string& telefono, int dir_base,
                                  int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                                  int puerto_tcp);

// Ethernet: 360 x 6 (gateway, mask, own IP), then the port (232).
int Vexa_ORB41_LeerEthernet(int puerto, unsigned char identidad, ORB41_Datos_Ethernet& datos, int velocidad,
                            std::string& telefono, int dir_base, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirIPGateway(int puerto, unsigned char identidad, std::uint32_t valor, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirIPMascara(int puerto, unsigned char identidad, std::uint32_t valor, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirIPPropia(int puerto, unsigned char identidad, std::uint32_t valor, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp);
// The meter's TCP port (232): low 16 bits of `puerto_medidor`.
int Vexa_ORB41_EscribirPuertoTcp(int puerto, unsigned char identidad, int puerto_medidor, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp);

// Display contrast (236), backlight (230) and generator state (234), each
// u16.
int Vexa_ORB41_LeerContraste(int puerto, unsigned char identidad, int& valor, int velocidad, std::string& telefono,
                             int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerBacklight(int puerto, unsigned char identidad, int& valor, int velocidad, std::string& telefono,
                             int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_LeerEstadoGenerador(int puerto, unsigned char identidad, int& valor, int velocidad,
                                   std::string& telefono, int& dir_base, int visualiza_errores,
                                   const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirContraste(int puerto, unsigned char identidad, int valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_EscribirBacklight(int puerto, unsigned char identidad, int valor, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);

// The frequency setting: a float at 87, word order by `protocolo`.
int Vexa_ORB41_LeerFrecAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                              int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                              int puerto_tcp);
int Vexa_ORB41_EscribirFrecAjuste(int puerto, unsigned char identidad, float valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp);

// Appends the 13 alarm variables to a list control, each with its code as
// its value, texts from the text table in force (each item at most 63
// bytes); no meter traffic, the link arguments are not read.
void Vexa_ORB41_Etiquetas_Lista_Variables(int puerto, unsigned char identidad, int velocidad,
                                          const std::string& telefono, int panel, int control, int dir_base,
                                          int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
