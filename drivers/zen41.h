// The ZEN41 meter: an absolute register map (the base register is never
// read), functions 4, 16, 5 and 1, values high word first. Every function
// takes a dir_base; the few that use it say so. Results 0 or -1; an output
// is written only after a successful transaction, and a failure is
// reported by the engine when visualiza_errores is non-zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The device type: function 4, 3 registers at 1400 + dir_base (the base as
// given, never read); `tipo` = the 6 data bytes as a text, ended early by a
// zero byte.
int Vexa_ZEN41_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp);

// --- Measured values --------------------------------------------------------
// Signed 32-bit pairs, high word first, divided by the divisor of their
// register. These functions take dir_base and never read it.

// The pair at the absolute register `registro` as a float, unscaled.
int Vexa_ZEN41_Leer_LONG(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int registro,
                         float& valor, int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                         int puerto_tcp);

// One pair each, scaled (register / divisor): VFR VFS VFT 0 10 20 / 10; VRS
// VST VTR 42 44 46 / 10; IFR IFS IFT 2 12 22, IN 72, PFR PFS PFT 4 14 24, PRST
// 30, QFR QFS QFT 6 16 26, QRST 32, SRST 66, SFR SFS SFT 74 76 78 / 1000; COSR
// COSS COST 8 18 28, COSENO 36 / 100; FREC 40, THD_V1..3 48 50 52, THD_I1..3
// 54 56 58, TEMP 80 / 10; the demand variable 68 and its maximum 164 / 1000.
int Vexa_ZEN41_LeerVFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerVFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerVFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerVRS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerVST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerVTR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerIFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerIFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerIFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerIN(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerPFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerPFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerPFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerPRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerQFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerQFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerQFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerQRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerSRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerSFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerSFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerSFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerCOSR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerCOSS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerCOST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerCOSENO(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerFREC(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerTHD_V1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerTHD_V2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerTHD_V3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerTHD_I1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerTHD_I2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerTHD_I3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                          int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_LeerTEMP(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_Leer_Valor_Variable_Max_demanda(int puerto, unsigned char identidad, float& valor, int velocidad,
                                               std::string& telefono, int dir_base, int visualiza_errores,
                                               const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_Leer_Maximo_Variable_Max_demanda(int puerto, unsigned char identidad, float& valor, int velocidad,
                                                std::string& telefono, int dir_base, int visualiza_errores,
                                                const std::string& direccion_tcp, int puerto_tcp);

// Block reads, each output a pair with its divisor, written only on success.
// 0 x 40: VFR VFS VFT, IFR IFS IFT, PFR PFS PFT, QFR QFS QFT, COSR COSS COST,
// then the pairs at 30, 32, 34 (/ 1000), 36 and 38 (/ 100).
int Vexa_ZEN41_LeerVF_IF_PF_QF_COSF_P_Q_COS(int puerto, unsigned char identidad, std::array<float, 20>& valores,
                                            int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                                            const std::string& direccion_tcp, int puerto_tcp);
// 40 x 40: the pairs at 40 to 58 (/ 10), then 66 to 78 (/ 1000).
int Vexa_ZEN41_LeerF_VL_THD(int puerto, unsigned char identidad, std::array<float, 17>& valores, int velocidad,
                            std::string& telefono, int dir_base, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp);
// 60 x 10: the counters at 60, 68, 62 and 64, unscaled.
int Vexa_ZEN41_LeerContImp(int puerto, unsigned char identidad, std::uint32_t& c1, std::uint32_t& c2, std::uint32_t& c3,
                           std::uint32_t& c4, int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                           const std::string& direccion_tcp, int puerto_tcp);
// 68 x 18 and 164 x 18: the three demand values (and their maxima) at the
// block's first, eighth and ninth pair, / 1000.
int Vexa_ZEN41_Leer_Valor_3_corrientes_max_demanda(int puerto, unsigned char identidad, float& a, float& b, float& c,
                                                   int velocidad, std::string& telefono, int dir_base,
                                                   int visualiza_errores, const std::string& direccion_tcp,
                                                   int puerto_tcp);
int Vexa_ZEN41_Leer_Maximo_3_corrientes_max_demanda(int puerto, unsigned char identidad, float& a, float& b, float& c,
                                                    int velocidad, std::string& telefono, int dir_base,
                                                    int visualiza_errores, const std::string& direccion_tcp,
                                                    int puerto_tcp);
// Harmonic spectra, 15 pairs: voltages at 686, 716, 746 (the first / 10),
// currents at 500, 530, 560 (the first / 1000); the others unscaled.
int Vexa_ZEN41_Leer_FFT_VFR(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int dir_base, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_Leer_FFT_VFS(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int dir_base, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_Leer_FFT_VFT(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int dir_base, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_Leer_FFT_IFR(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int dir_base, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_Leer_FFT_IFS(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int dir_base, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_Leer_FFT_IFT(int puerto, unsigned char identidad, std::array<float, 15>& valores, int velocidad,
                            std::string& telefono, int dir_base, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp);

// The maxima (registers + 96) and minima (+ 192), each in the order VFR VFS
// VFT, VRS VST VTR, PFR PFS PFT, IFR IFS IFT, QFR QFS QFT, COSR COSS COST,
// PRST QRST SRST, IN, COSENO, FREC. Four block reads, maxima first; the first
// failure ends it, the earlier blocks' outputs written.
int Vexa_ZEN41_Leer_MAXMIN(int puerto, unsigned char identidad, std::array<float, 24>& maximos,
                           std::array<float, 24>& minimos, int velocidad, std::string& telefono, int dir_base,
                           int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);

// --- Identity, settings and texts ---------------------------------------------
// The four taking dir_base by reference store 0 into it before each request,
// whatever the outcome; the others take it by value and never read it but
// for the serial number, which adds it to its register.

// The low byte of 1000 (function 4, 1000 x 3).
int Vexa_ZEN41_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                             std::string& telefono, int& dir_base, int visualiza_errores,
                             const std::string& direccion_tcp, int puerto_tcp);
// Reads 1000 x 3 and writes the six bytes back with the low byte of 1000
// replaced by `nueva`; nothing is written when the read fails.
int Vexa_ZEN41_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                                 std::string& telefono, int& dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp);
// The speed code: the high byte of 1001, sign-extended.
int Vexa_ZEN41_LeerVelocidad(int puerto, unsigned char identidad, int& codigo, int velocidad, std::string& telefono,
                             int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// As EscribirIdentidad, replacing the high byte of 1001 with `codigo`.
int Vexa_ZEN41_EscribirVelocidad(int puerto, unsigned char identidad, unsigned char codigo, int velocidad,
                                 std::string& telefono, int& dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp);
// The unsigned pair at 10000 + dir_base, as a whole number right-aligned in
// a field of 10.
int Vexa_ZEN41_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp);
// Transformer settings, 1100 x 6: `a` the signed pair at 1100, `b` and `c`
// the signed registers 1102 and 1103, `d` the high byte of 1104,
// sign-extended.
int Vexa_ZEN41_LeerTenCorr(int puerto, unsigned char identidad, float& a, float& b, float& c, int& d, int velocidad,
                           std::string& telefono, int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                           int puerto_tcp);
// Reads 1100 x 6, then writes `a` (32 bits), `b` and `c` (16 bits each, all
// truncated toward zero) with 1104 and 1105 as read. `d` is not read.
int Vexa_ZEN41_EscribirTenCorr(int puerto, unsigned char identidad, float a, float b, float c, int d, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp);
// Alarm 1 at 1150, any other `alarma` at 1200, 6 registers: two signed
// pairs, a signed register, and the high byte of the last, sign-extended.
int Vexa_ZEN41_Leer_Configuracion_alarma(int puerto, unsigned char identidad, int alarma, float& a, float& b, int& c,
                                         int& d, int velocidad, std::string& telefono, int dir_base,
                                         int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Writes the same six registers: `a`, `b` truncated to 32 bits, `c`, then
// `d` and 0.
int Vexa_ZEN41_Escribir_Configuracion_alarma(int puerto, unsigned char identidad, int alarma, float a, float b,
                                             std::uint16_t c, unsigned char d, int velocidad, std::string& telefono,
                                             int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                             int puerto_tcp);
// Demand configuration: the signed registers 1250 and 1251.
int Vexa_ZEN41_Leer_Config_Max_demanda(int puerto, unsigned char identidad, int& a, int& b, int velocidad,
                                       std::string& telefono, int dir_base, int visualiza_errores,
                                       const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_Escribir_Config_Max_demanda(int puerto, unsigned char identidad, std::uint16_t a, std::uint16_t b,
                                           int velocidad, std::string& telefono, int dir_base, int visualiza_errores,
                                           const std::string& direccion_tcp, int puerto_tcp);

// --- Coils and commands -------------------------------------------------------
// Function 5 sends 0xFF, 0 (on) or 0, 0 (off); function 1 reads coils.

// Relay 1 (coil 0) and relay 2 (coil 1): on when `estado` is 1, else off.
int Vexa_ZEN41_ActivaReleDigMan1(int puerto, unsigned char identidad, int estado, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_ActivaReleDigMan2(int puerto, unsigned char identidad, int estado, int velocidad, std::string& telefono,
                                 int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Coils 0 and 1: `a` bit 0 and `b` bit 1 of the first data byte.
int Vexa_ZEN41_Leer_estado_salida_digital(int puerto, unsigned char identidad, int& a, int& b, int velocidad,
                                          std::string& telefono, int dir_base, int visualiza_errores,
                                          const std::string& direccion_tcp, int puerto_tcp);
// 96 coils from 10000: bits 4 and 5 of the first data byte, added (0 to 2).
int Vexa_ZEN41_LeerNumero_Reles(int puerto, unsigned char identidad, int& numero, int velocidad, std::string& telefono,
                                int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Coil 2000 off, then a pause of 5.0 s whatever the result, while the meter
// restarts.
int Vexa_ZEN41_Reset(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int& dir_base,
                     int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Coils 2102, 2101 and 2104 on.
int Vexa_ZEN41_Reset_Max_Min(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int dir_base,
                             int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ZEN41_Reset_Maxima_Demanda(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                                    int& dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                    int puerto_tcp);
int Vexa_ZEN41_Reset_Maximo_de_Maxima_Demanda(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                                              int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                              int puerto_tcp);

// Appends the meter's 38 variables to the list control `control` of
// `panel`, each a text of at most 63 bytes and its code; no meter traffic.
void Vexa_ZEN41_Etiquetas_Lista_Variables(int puerto, unsigned char identidad, int velocidad,
                                          const std::string& telefono, int panel, int control, int dir_base,
                                          int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
