// The ELT8 meter's device functions: one call per transaction set, each with
// request and answer arrays of its own, on the line that a communications
// switch holds open. Every 32-bit value travels high word first.
//
// Link arguments, at the end of every call: telephone (carried, never read),
// TCP port, host. Result 1, or -1 when a transaction fails; also -1 when the
// caller's array is smaller than what the function fills, or the data to
// write are fewer than it sends, before anything is sent. A reader takes
// only an answer that holds exactly the registers it asked for. A function of
// several requests stops at the first failure and leaves what the earlier
// ones filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "orb41qx/enlace.h"

// One float of the instantaneous block (two input registers).
struct Vexa_ELT8_Lector_Valor {
  int registro;
  int operator()(int puerto, unsigned char identidad, float* valor, const std::string& telefono, int puerto_tcp,
                 const std::string& ip) const;
};
// One signed input register / 100: a THD in %.
struct Vexa_ELT8_Lector_THD {
  int registro;
  int operator()(int puerto, unsigned char identidad, float* valor, const std::string& telefono, int puerto_tcp,
                 const std::string& ip) const;
};

inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_V1 {6};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_V2 {8};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_V3 {10};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_V12 {12};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_V23 {14};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_V31 {16};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_IL1 {18};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_IL2 {20};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_IL3 {22};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_IFN {24};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_P1 {26};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_P2 {28};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_P3 {30};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_P123 {32};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_Q1 {34};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_Q2 {36};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_Q3 {38};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_Q123 {40};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_S1 {42};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_S2 {44};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_S3 {46};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_S123 {48};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_PF1 {50};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_PF2 {52};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_PF3 {54};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_PF {56};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_FR {58};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_VFMEDIA {60};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_VLMEDIA {62};
inline constexpr Vexa_ELT8_Lector_Valor Vexa_ELT8_Leer_IMEDIA {64};
inline constexpr Vexa_ELT8_Lector_THD Vexa_ELT8_Leer_THDV1 {528};
inline constexpr Vexa_ELT8_Lector_THD Vexa_ELT8_Leer_THDV2 {529};
inline constexpr Vexa_ELT8_Lector_THD Vexa_ELT8_Leer_THDV3 {530};
inline constexpr Vexa_ELT8_Lector_THD Vexa_ELT8_Leer_THDIL1 {531};
inline constexpr Vexa_ELT8_Lector_THD Vexa_ELT8_Leer_THDIL2 {532};
inline constexpr Vexa_ELT8_Lector_THD Vexa_ELT8_Leer_THDIL3 {533};

// Block readers; the comment gives the values each fills.
// Input registers 6-65: V1 .. IMEDIA in the order of the one-value readers.
int Vexa_ELT8_LeerDatosInstantaneos(int puerto, unsigned char identidad, std::span<float> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip);  // 30
// Value k from holding registers 66 + 2k: floats, but 9, 10, 20 and 21 are
// signed 32-bit counts.
int Vexa_ELT8_LeerEnergias_Tiempos(int puerto, unsigned char identidad, std::span<double> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 22
int Vexa_ELT8_LeerContadoresTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip);  // 34
int Vexa_ELT8_LeerCostesTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                const std::string& telefono, int puerto_tcp, const std::string& ip);  // 34
// Unsigned registers / 100.
int Vexa_ELT8_LeerConfigCostesTarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip);  // 32
int Vexa_ELT8_LeerEmisionesCO2Tarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip);  // 34
int Vexa_ELT8_LeerConfigEmisionesCO2Tarifas(int puerto, unsigned char identidad, std::span<float> datos,
                                            const std::string& telefono, int puerto_tcp,
                                            const std::string& ip);  // 32
// Signed registers.
int Vexa_ELT8_LeerCalidad(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                          int puerto_tcp, const std::string& ip);  // 15
int Vexa_ELT8_LeerMaxMin(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                         int puerto_tcp, const std::string& ip);  // 54
int Vexa_ELT8_LeerMaximaDemanda(int puerto, unsigned char identidad, std::span<float> datos,
                                const std::string& telefono, int puerto_tcp, const std::string& ip);  // 22
int Vexa_ELT8_LeerConfigMaximaDemanda(int puerto, unsigned char identidad, std::span<std::uint16_t> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip);  // 4
// Unsigned registers, unscaled.
int Vexa_ELT8_LeerHarmonicosTHD(int puerto, unsigned char identidad, std::span<float> datos,
                                const std::string& telefono, int puerto_tcp, const std::string& ip);  // 18
int Vexa_ELT8_LeerModulosConectados(int puerto, unsigned char identidad, std::span<std::uint16_t> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2
// Byte images: the registers' bytes as they came, high byte first.
int Vexa_ELT8_LeerConfiguracionBasica(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                      const std::string& telefono, int puerto_tcp, const std::string& ip);  // 44
int Vexa_ELT8_LeerPasswordUsuario(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                  const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2
int Vexa_ELT8_LeerVersionesFirmware(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip);  // 80

// Readers of several requests.
// 0-3 P123, Q123, S123 and PF of input registers 26-57; 4-7 the floats of
// input registers 66-73.
int Vexa_ELT8_Leer_Virtual(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                           int puerto_tcp, const std::string& ip);  // 8
// Six rows of 62 unsigned values from holding register 546 + 62r: value i
// of row r at index 70r + i; indexes 62-69 of a row are never written.
inline constexpr int kFilasFFT = 6;
inline constexpr int kValoresFFT = 62;
inline constexpr int kAnchoFilaFFT = 70;
inline constexpr std::size_t kTamFFT = static_cast<std::size_t>(kFilasFFT) * static_cast<std::size_t>(kAnchoFilaFFT);
int Vexa_ELT8_LeerFFT(int puerto, unsigned char identidad, std::span<float> datos, const std::string& telefono,
                      int puerto_tcp, const std::string& ip);  // 6 x 70
// Bytes 0-35: input registers 2252-2269 (both relays' configuration);
// 36-37: register 1287 (the output states).
int Vexa_ELT8_LeerConfigRelesELT8(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                  const std::string& telefono, int puerto_tcp, const std::string& ip);  // 38

// Writers (function 16) from the registers' bytes in wire order; the
// comment gives the bytes each sends.
int Vexa_ELT8_EscribirModoDO1(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                              const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2, at 2252
int Vexa_ELT8_EscribirModoDO2(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                              const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2, at 2261
int Vexa_ELT8_EscribirConfigPLCBR(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                  const std::string& telefono, int puerto_tcp, const std::string& ip);  // 6, at 2051
int Vexa_ELT8_EscribirConfigIdBaudPar(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                      const std::string& telefono, int puerto_tcp,
                                      const std::string& ip);  // 4, at 2054
int Vexa_ELT8_EscribirConfigWiring(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2, at 2058
int Vexa_ELT8_EscribirConfigEscalas(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                    const std::string& telefono, int puerto_tcp, const std::string& ip);  // 12, at 2060
int Vexa_ELT8_EscribirConfigVarAux(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 12, at 2066
int Vexa_ELT8_EscribirFechaHora(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                const std::string& telefono, int puerto_tcp, const std::string& ip);  // 6, at 496
// Sends nothing and returns 1: the basic configuration is written in its
// groups by the writers above.
int Vexa_ELT8_EscribirConfiguracionBasica();

// The meter's relay outputs, coils 0 and 1: on for any non-zero state.
int Vexa_ELT8_Cambia_Estado_DO1(int puerto, unsigned char identidad, unsigned char estado, const std::string& telefono,
                                int puerto_tcp, const std::string& ip);
int Vexa_ELT8_Cambia_Estado_DO2(int puerto, unsigned char identidad, unsigned char estado, const std::string& telefono,
                                int puerto_tcp, const std::string& ip);

// Clear commands (function 14) with the meter's password, of which the low
// 16 bits are sent.
int Vexa_ELT8_BorrarContadoresEnergia(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                      int puerto_tcp, const std::string& ip);
int Vexa_ELT8_BorrarMaxDemanda(int puerto, unsigned char identidad, int password, const std::string& telefono,
                               int puerto_tcp, const std::string& ip);
int Vexa_ELT8_BorrarMaxMin(int puerto, unsigned char identidad, int password, const std::string& telefono,
                           int puerto_tcp, const std::string& ip);
int Vexa_ELT8_BorrarContadoresPulsos(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                     int puerto_tcp, const std::string& ip);
int Vexa_ELT8_BorrarCuentaHoras(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                int puerto_tcp, const std::string& ip);

// --- Shared with the expansion modules (elt8_modulos) ------------------------

// The answer array of every transaction: more than the transport ever writes.
inline constexpr std::size_t kRespuestaELT8 = 300;
// One read into `destino` (2 x cantidad bytes, the registers' bytes as they
// came): 1, or -1 with `destino` untouched.
int Vexa_ELT8_Leer_Bytes(const Vexa_QX_Enlace& enlace, unsigned char funcion, int registro, int cantidad,
                         std::span<unsigned char> destino, int visualiza_errores = 1);
// A coil switched on (0xFF00) for a non-zero state, else off.
int Vexa_ELT8_Bobina(const Vexa_QX_Enlace& enlace, int bobina, unsigned char estado);
// Function 14 with the password's low 16 bits and a command code.
int Vexa_ELT8_Comando(const Vexa_QX_Enlace& enlace, int password, int codigo);
