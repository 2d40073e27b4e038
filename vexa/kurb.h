// The KURB device family: every register absolute (no register base), read
// with function 4 and written with function 16 at addresses of their own.
// Results 0 or -1; an output is written only after a successful
// transaction, and a failure is reported by the engine when
// visualiza_errores is non-zero.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The device type: function 4, 3 registers at 0x3432; `tipo` = the 6 data
// bytes as a text, ended early by a zero byte.
int Vexa_KURB_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                              std::string& telefono, int visualiza_errores, const std::string& direccion_tcp,
                              int puerto_tcp);

// --- Identity, serial number, counters ---------------------------------------
// These always ask the engine to report a failure.

// The identity: the HIGH byte of 0x3433. Written at 0x04C0 as `nueva`, 0.
int Vexa_KURB_LeerIdentidad(int puerto, unsigned char identidad, unsigned char& identidad_out, int velocidad,
                            std::string& telefono, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_EscribirIdentidad(int puerto, unsigned char identidad, unsigned char nueva, int velocidad,
                                std::string& telefono, const std::string& direccion_tcp, int puerto_tcp);
// 5 registers at 0x3431: the last 6 of the 10 bytes as a text.
int Vexa_KURB_LeerNumeroSerie(int puerto, unsigned char identidad, std::string& texto, int velocidad,
                              std::string& telefono, const std::string& direccion_tcp, int puerto_tcp);
// The four 32-bit counters, high word first: read at 0x3030, written at
// 0x02D0 (8 registers).
int Vexa_KURB_LeerContImp(int puerto, unsigned char identidad, std::uint32_t& c1, std::uint32_t& c2, std::uint32_t& c3,
                          std::uint32_t& c4, int velocidad, std::string& telefono, const std::string& direccion_tcp,
                          int puerto_tcp);
int Vexa_KURB_EscribirContImp(int puerto, unsigned char identidad, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3,
                              std::uint32_t c4, int velocidad, std::string& telefono, const std::string& direccion_tcp,
                              int puerto_tcp);
// 0x0201: 0, 0, BCD(dato_2), BCD(dato_1), unchecked (values beyond 99 go as
// the arithmetic gives them).
int Vexa_KURB_Escribir_Hora(int puerto, unsigned char identidad, int dato_1, int dato_2, int velocidad,
                            std::string& telefono, const std::string& direccion_tcp, int puerto_tcp);

// --- Floats -------------------------------------------------------------------
// Two registers each, high word first unless `protocolo` is non-zero (then
// the words are swapped). Readers (register / scale): VFR VFS VFT 0xEE 0xF2
// 0xF6; IFR IFS IFT 0x132 0x136 0x13A; PFR PFS PFT 0x10E 0x112 0x116, PRST
// 0xDE, QFR QFS QFT 0x11A 0x11E 0x122, QRST 0xE2, SFR SFS SFT 0x126 0x12A
// 0x12E, SRST 0xE6, COSENO 0xEA / 1000; FREC 0xFA / 100; the energy constant
// 0x3731, the transformer settings 0x3531 and 0x3532. Writers: the settings
// at 0x72 and 0x76, the constant at 0xB8.
int Vexa_KURB_LeerVFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerVFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerVFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerIFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerIFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerIFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerPFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerPFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerPFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerPRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerQFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerQFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerQFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerQRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerSFR(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerSFS(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerSFT(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                      int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerSRST(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerCOSENO(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                         int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerFREC(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                       int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerConstEnergia(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                               int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerTenAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                            int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerCorAjuste(int puerto, unsigned char identidad, float& valor, int velocidad, std::string& telefono,
                            int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_EscribirTenAjuste(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_EscribirCorAjuste(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_EscribirConstEner(int puerto, unsigned char identidad, float valor, int velocidad, std::string& telefono,
                                int protocolo, const std::string& direccion_tcp, int puerto_tcp);
// Blocks, one request each, `protocolo` also lengthening the wait: 0x3032 x
// 16 gives total active, reactive and apparent power, power factor (/ 1000),
// voltages R, S, T, frequency (/ 100); 0x3931 x 24 gives active, reactive,
// apparent power of R, S, T (/ 1000), then the currents of R, S, T.
int Vexa_KURB_Leer_POT_COS_VF_F(int puerto, unsigned char identidad, std::array<float, 8>& valores, int velocidad,
                                std::string& telefono, int protocolo, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_Leer_PF_QF_SF_IF(int puerto, unsigned char identidad, std::array<float, 12>& valores, int velocidad,
                               std::string& telefono, int protocolo, const std::string& direccion_tcp, int puerto_tcp);

// --- Inputs and outputs -------------------------------------------------------
// Bits 3, 2, 1, 0 and 7 of the low byte of 0x00C7, each 0 or 1.
int Vexa_KURB_LeerEntradasDigitales(int puerto, unsigned char identidad, int& e1, int& e2, int& e3, int& e4, int& e5,
                                    int velocidad, std::string& telefono, const std::string& direccion_tcp,
                                    int puerto_tcp);
// The output type at 0x3934: written as 0, `tipo`; read as its low byte,
// sign-extended.
int Vexa_KURB_EscribirTipoSalDigital(int puerto, unsigned char identidad, unsigned char tipo, int velocidad,
                                     std::string& telefono, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_KURB_LeerTipoSalDigital(int puerto, unsigned char identidad, int& tipo, int velocidad, std::string& telefono,
                                 const std::string& direccion_tcp, int puerto_tcp);
// The relay at 0x3936: 0, 0xFF for any non-zero `estado`, else 0, 0.
int Vexa_KURB_ActivaReleDigMan(int puerto, unsigned char identidad, int estado, int velocidad, std::string& telefono,
                               const std::string& direccion_tcp, int puerto_tcp);
