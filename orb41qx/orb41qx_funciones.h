// The ORB41QX meter's device functions: one call per reading or setting,
// each a request through Vexa_Transmitir_Modbus and the answer decoded
// into the caller's record. Result 1, or -1 when a transaction fails (also
// when the record is too small for what the function fills, before anything
// is sent). A function of several requests stops at the first failure and
// leaves what the earlier ones filled.
//
// Link arguments, at the end of every call: telephone (carried, never
// read), TCP port, host. Word order (`tipo`): 1 low word first, any other
// value high word first; functions without it read high word first.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// One float in two input registers (word order high first).
struct Vexa_ORB41QX_Lector_Valor {
  int registro;
  int operator()(int puerto, unsigned char identidad, float* valor, const std::string& telefono, int puerto_tcp,
                 const std::string& ip) const;
};
// One signed register / 100 (a THD in %).
struct Vexa_ORB41QX_Lector_THD {
  int registro;
  int operator()(int puerto, unsigned char identidad, float* valor, const std::string& telefono, int puerto_tcp,
                 const std::string& ip) const;
};

inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_V1 {6};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_V2 {8};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_V3 {10};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_V12 {12};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_V23 {14};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_V31 {16};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_IL1 {18};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_IL2 {20};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_IL3 {22};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_IFN {24};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_P1 {26};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_P2 {28};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_P3 {30};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_P123 {32};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_Q1 {34};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_Q2 {36};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_Q3 {38};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_Q123 {40};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_S1 {42};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_S2 {44};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_S3 {46};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_S123 {48};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_PF1 {50};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_PF2 {52};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_PF3 {54};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_PF {56};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_FR {58};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_VFMEDIA {60};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_VLMEDIA {62};
inline constexpr Vexa_ORB41QX_Lector_Valor Vexa_ORB41QX_Leer_IMEDIA {64};
inline constexpr Vexa_ORB41QX_Lector_THD Vexa_ORB41QX_Leer_THDV1 {528};
inline constexpr Vexa_ORB41QX_Lector_THD Vexa_ORB41QX_Leer_THDV2 {529};
inline constexpr Vexa_ORB41QX_Lector_THD Vexa_ORB41QX_Leer_THDV3 {530};
inline constexpr Vexa_ORB41QX_Lector_THD Vexa_ORB41QX_Leer_THDIL1 {531};
inline constexpr Vexa_ORB41QX_Lector_THD Vexa_ORB41QX_Leer_THDIL2 {532};
inline constexpr Vexa_ORB41QX_Lector_THD Vexa_ORB41QX_Leer_THDIL3 {533};

// Block readers. The record sizes are the least each function fills.
int Vexa_ORB41QX_LeerDatosInstantaneos(int puerto, unsigned char identidad, std::span<float> datos, int tipo,
                                       const std::string& telefono, int puerto_tcp, const std::string& ip);  // 33
// Eight energies at the start of a record of at least 22 floats, whose
// slots 9, 10, 20 and 21 (a signed 32-bit integer each, as the caller put
// them) are turned into their values as floats; callers zero it first.
int Vexa_ORB41QX_LeerEnergias(int puerto, unsigned char identidad, std::span<float> datos, int tipo,
                              const std::string& telefono, int puerto_tcp, const std::string& ip);
int Vexa_ORB41QX_LeerCuentahoras(int puerto, unsigned char identidad, std::span<std::uint32_t> horas, int tipo,
                                 const std::string& telefono, int puerto_tcp, const std::string& ip);  // 4
int Vexa_ORB41QX_LeerMaximaDemanda(int puerto, unsigned char identidad, std::span<float> datos, int tipo,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 16
int Vexa_ORB41QX_LeerMaxMin(int puerto, unsigned char identidad, std::span<float> datos, int tipo,
                            const std::string& telefono, int puerto_tcp, const std::string& ip);  // 28
// 0-3: P123, Q123, S123 and PF of the instantaneous block; 4-7 the four
// floats at input registers 66-73.
int Vexa_ORB41QX_Leer_Virtual(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                              int puerto_tcp, const std::string& ip);
int Vexa_ORB41QX_LeerCostesTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 34
int Vexa_ORB41QX_LeerEmisionesCO2Tarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip);  // 34
int Vexa_ORB41QX_LeerConfigCostesTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip);  // 32
int Vexa_ORB41QX_LeerConfigEmisionesCO2Tarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                               const std::string& telefono, int puerto_tcp,
                                               const std::string& ip);  // 32
int Vexa_ORB41QX_LeerCalidad(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                             int puerto_tcp, const std::string& ip);  // 15
int Vexa_ORB41QX_LeerConfigMaximaDemanda(int puerto, unsigned char identidad, std::span<std::uint16_t> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip);  // 4
int Vexa_ORB41QX_LeerHarmonicosTHD(int puerto, unsigned char identidad, std::span<float> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 18
// Six blocks of 30 values: value i of block k at index 70k + i (380 in all).
int Vexa_ORB41QX_LeerFFT(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                         int puerto_tcp, const std::string& ip);
int Vexa_ORB41QX_LeerModulosConectados(int puerto, unsigned char identidad, std::span<std::uint16_t> datos,
                                       const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2

// Byte images: the registers' bytes as they came, high byte first.
int Vexa_ORB41QX_LeerConfiguracionBasica(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip);  // 30
int Vexa_ORB41QX_LeerConfigReles(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                 const std::string& telefono, int puerto_tcp, const std::string& ip);  // 28
int Vexa_ORB41QX_LeerConfigModuloKT11(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip);  // 20
int Vexa_ORB41QX_LeerVersionesFirmware(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                       const std::string& telefono, int puerto_tcp, const std::string& ip);  // 8
int Vexa_ORB41QX_LeerIntervaloMaxDemanda(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2
int Vexa_ORB41QX_LeerPasswordUsuario(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                     const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2

// Writers, from the registers' bytes in wire order.
int Vexa_ORB41QX_EscribirConfigIdBaudPar(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp, const std::string& ip);  // 8
int Vexa_ORB41QX_EscribirConfigPLCBR(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                     const std::string& telefono, int puerto_tcp, const std::string& ip);  // 14
int Vexa_ORB41QX_EscribirConfigEscalas(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                       const std::string& telefono, int puerto_tcp, const std::string& ip);  // 8
int Vexa_ORB41QX_EscribirConfigModuloKT11(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                          const std::string& telefono, int puerto_tcp, const std::string& ip);  // 12
int Vexa_ORB41QX_EscribirFechaHora(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 6
// Both outputs' modes live in register 205.
int Vexa_ORB41QX_EscribirModoDO1(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                 const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2
int Vexa_ORB41QX_EscribirModoDO2(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                 const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2
// The output states, register 212, by function 6.
int Vexa_ORB41QX_Cambia_Estado_DO1(int puerto, unsigned char identidad, int valor, const std::string& telefono,
                                   int puerto_tcp, const std::string& ip);
int Vexa_ORB41QX_Cambia_Estado_DO2(int puerto, unsigned char identidad, int valor, const std::string& telefono,
                                   int puerto_tcp, const std::string& ip);
// Sends nothing and returns 1: the basic configuration is written by the
// three writers above.
int Vexa_ORB41QX_EscribirConfiguracionBasica();

// Clear commands (function 14 with the meter's password): maximum demand,
// maxima and minima.
int Vexa_ORB41QX_BorrarMaxDemanda(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                  int puerto_tcp, const std::string& ip);
int Vexa_ORB41QX_BorrarMaxMin(int puerto, unsigned char identidad, int password, const std::string& telefono,
                              int puerto_tcp, const std::string& ip);
