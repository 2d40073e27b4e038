// The generic float-register meter: measured values and settings as IEEE 754
// floats in two registers, every register relative to the meter's base
// (absolute register 0), read with function 4 and written with function 16.
// The float read and write themselves are the register layer's
// (Vexa_MODBUS_Leer_Float, Vexa_MODBUS_Escribir_Float, drivers/modbus.h).
//
// Follows the register layer's convention: results 0 or -1, a dir_base of -1
// read first (into the caller's variable only where it is taken by
// reference), an output written only after a successful transaction that
// carried every byte it decodes. `protocolo` non-zero swaps the two words of
// each float and each 32-bit counter.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// --- Floats by register -------------------------------------------------------
// Readers (register, scale): TenAjuste 1, CorAjuste 5, ConstEnergia 9; VFR
// VFS VFT 120 122 124, VRS VST VTR 126 128 130; IFR IFS IFT 144 146 148; PFR
// PFS PFT 132 134 136, PRST 162, QFR QFS QFT 138 140 142, QRST 164, SFR SFS
// SFT 150 152 154, SRST 166, all / 1000; COSR COSS COST 156 158 160, COSENO
// 168, FREC 170; THD_V1..3 536 538 540, THD_I1..3 542 544 546.
int Vexa_MODBUS_LeerTenAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                              int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                              int puerto_tcp);
int Vexa_MODBUS_LeerCorAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                              int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                              int puerto_tcp);
int Vexa_MODBUS_LeerConstEnergia(int puerto, unsigned char identidad, float& valor, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                 const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_LeerVFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerVFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerVFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerVRS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerVST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerVTR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerIFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerIFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerIFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerPFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerPFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerPFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerPRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp);
int Vexa_MODBUS_LeerQFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerQFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerQFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerQRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp);
int Vexa_MODBUS_LeerSFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerSFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerSFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                        int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                        int puerto_tcp);
int Vexa_MODBUS_LeerSRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp);
int Vexa_MODBUS_LeerCOSR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp);
int Vexa_MODBUS_LeerCOSS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp);
int Vexa_MODBUS_LeerCOST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp);
int Vexa_MODBUS_LeerCOSENO(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp);
int Vexa_MODBUS_LeerFREC(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                         int puerto_tcp);
int Vexa_MODBUS_LeerTHD_V1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp);
int Vexa_MODBUS_LeerTHD_V2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp);
int Vexa_MODBUS_LeerTHD_V3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp);
int Vexa_MODBUS_LeerTHD_I1(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp);
int Vexa_MODBUS_LeerTHD_I2(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp);
int Vexa_MODBUS_LeerTHD_I3(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                           int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                           int puerto_tcp);

// Writers (register): TenAjuste 1, CorAjuste 5, ConstEner 9; VFR VFS VFT 120
// 122 124, VRS VST VTR 126 128 130; IFR IFS IFT 144 146 148; PRST 162 and
// QRST 164, both sent x 1000; COSENO 168, FREC 170. A dir_base of -1 is read
// first for each call.
int Vexa_MODBUS_EscribirTenAjuste(int puerto, unsigned char identidad, float valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_EscribirCorAjuste(int puerto, unsigned char identidad, float valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_EscribirConstEner(int puerto, unsigned char identidad, float valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_EscribirVFR(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp);
int Vexa_MODBUS_EscribirVFS(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp);
int Vexa_MODBUS_EscribirVFT(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp);
int Vexa_MODBUS_EscribirVRS(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp);
int Vexa_MODBUS_EscribirVST(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp);
int Vexa_MODBUS_EscribirVTR(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp);
int Vexa_MODBUS_EscribirIFR(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp);
int Vexa_MODBUS_EscribirIFS(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp);
int Vexa_MODBUS_EscribirIFT(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                            int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                            int puerto_tcp);
int Vexa_MODBUS_EscribirPRST(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                             int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                             int puerto_tcp);
int Vexa_MODBUS_EscribirQRST(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                             int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                             int puerto_tcp);
int Vexa_MODBUS_EscribirCOSENO(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                               int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                               int puerto_tcp);
int Vexa_MODBUS_EscribirFREC(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                             int dir_base, int visualiza_errores, int protocolo, const std::string& direccion_tcp,
                             int puerto_tcp);

// --- Blocks and counters ------------------------------------------------------
// One request each: the six floats at 1, 3, ... 11 (1 x 12); the twelve at
// 500, 502, ... 522 (500 x 24); the twelve at 524, 526, ... 546 (524 x 24).
int Vexa_MODBUS_LeerTenCorrWh(int puerto, unsigned char identidad, std::array<float, 6>& valores, int velocidad,
                              std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                              const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_ARMO_Leer_VF_PRIM(int puerto, unsigned char identidad, std::array<float, 12>& valores, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                  const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_ARMO_Leer_THD_P_THD(int puerto, unsigned char identidad, std::array<float, 12>& valores, int velocidad,
                                    std::string& telefono, int dir_base, int visualiza_errores, int protocolo,
                                    const std::string& direccion_tcp, int puerto_tcp);
// The four 32-bit energy counters at 302, 304, 306, 308 (8 registers).
int Vexa_MODBUS_LeerContImp(int puerto, unsigned char identidad, std::uint32_t& c1, std::uint32_t& c2,
                            std::uint32_t& c3, std::uint32_t& c4, int velocidad, std::string& telefono, int dir_base,
                            int visualiza_errores, int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_EscribirContImp(int puerto, unsigned char identidad, std::uint32_t c1, std::uint32_t c2,
                                std::uint32_t c3, std::uint32_t c4, int velocidad, std::string& telefono, int dir_base,
                                int visualiza_errores, int protocolo, const std::string& direccion_tcp, int puerto_tcp);

// --- Byte registers, texts, outputs -------------------------------------------
// The low byte of one register: protocol 211, speed code 212, output type
// 209 (read sign-extended), identity 205 (read unsigned); written as 0, the
// byte. LeerProtocolo and LeerIdentidad take dir_base by reference and keep
// a base they read there.
int Vexa_MODBUS_LeerProtocolo(int puerto, unsigned char identidad, int& valor, int velocidad, std::string& telefono,
                              int& dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_EscribirProtocolo(int puerto, unsigned char identidad, unsigned char valor, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_LeerVelocidad(int puerto, unsigned char identidad, int& codigo, int velocidad, std::string& telefono,
                              int dir_base, int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_EscribirVelocidad(int puerto, unsigned char identidad, unsigned char codigo, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                              std::string& telefono, int& dir_base, int visualiza_errores,
                              const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_LeerTipoSalDigital(int puerto, unsigned char identidad, int& tipo, int velocidad, std::string& telefono,
                                   int dir_base, int visualiza_errores, const std::string& direccion_tcp,
                                   int puerto_tcp);
int Vexa_MODBUS_EscribirTipoSalDigital(int puerto, unsigned char identidad, unsigned char tipo, int velocidad,
                                       std::string& telefono, int dir_base, int visualiza_errores,
                                       const std::string& direccion_tcp, int puerto_tcp);
// 1 when the output type (209) is 2, the outputs working as alarms; else 0.
int Vexa_MODBUS_SalidasAlarmasAsk(int puerto, unsigned char identidad, int& alarmas, int velocidad,
                                  std::string& telefono, int dir_base, int visualiza_errores,
                                  const std::string& direccion_tcp, int puerto_tcp);
// The serial number: 200 x 5, the last 6 of the 10 bytes as a text. The
// device type: 206 x 3, its 6 bytes. A zero byte ends either early.
int Vexa_MODBUS_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp);
// The digital outputs at 210, in opposite bit orders: the reader gives bit 0
// in `a` and bit 1 in `b`; the writer takes bit 1 first (sends 0, 2a + b).
int Vexa_MODBUS_EstadSalDigital(int puerto, unsigned char identidad, int& a, int& b, int velocidad,
                                std::string& telefono, int dir_base, int visualiza_errores,
                                const std::string& direccion_tcp, int puerto_tcp);
int Vexa_MODBUS_ActivaReleDigMan(int puerto, unsigned char identidad, int a, int b, int velocidad,
                                 std::string& telefono, int dir_base, int visualiza_errores,
                                 const std::string& direccion_tcp, int puerto_tcp);

// --- Access code --------------------------------------------------------------
// The code the meter asks for before it takes settings, from the setting
// AccessCode (a DWORD, 0..65535) under SOFTWARE\<program>\FloatMap, written
// into register 454. No code is built in: unset or out of range, -1 and
// nothing is sent. The code is never shown nor logged.
inline constexpr const char* VEXA_CLAVE_MAPA_FLOAT = "FloatMap";
inline constexpr const char* VEXA_VALOR_CODIGO_ACCESO = "AccessCode";
int Vexa_MODBUS_EnviarCodAcceso(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int dir_base,
                                int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
// Writes 0 into 454.
int Vexa_MODBUS_QuitarCodAcceso(int puerto, unsigned char identidad, int velocidad, std::string& telefono, int dir_base,
                                int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp);
