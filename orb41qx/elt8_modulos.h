// The ELT8's expansion modules, KT1 to KT13, in slots X1 to X4: their values,
// states and configuration in the meter's own register map, the relay
// outputs of a module, and the records of the data-logging module KT1.
//
// A per-slot function exists once per slot (`_X1` .. `_X4`); slot s reaches
// its registers at an area's base + (s - 1) x the area's stride. Values and
// configurations come back as the registers' bytes, high byte first; input
// and output states as one byte each, 1 set, 0 clear. Results and link
// arguments as in elt8.h: 1, or -1 when a transaction fails (or the caller's
// array is too small, before anything is sent); a reader of several
// requests leaves what the earlier ones wrote, state bytes included. Nothing
// checks which module the slot holds.
#pragma once

#include <span>
#include <string>

// --- Per-slot readers ----------------------------------------------------------

enum class Vexa_ELT8_Lectura_Modulo {
  kKT2,     // bytes 0-3: input registers 1296 + 2(s-1)
  kKT3,     // bytes 0-3: 1304 + 2(s-1)
  kKT4,     // 0-1: configuration 2248 + (s-1); 2-5: status 1312 + 2(s-1)
  kKT5,     // 0-31: configuration 2144 + 16(s-1); 32-35: status 1288 + 2(s-1)
  kKT6_DI,  // 0-1: inputs 1-2; 2-9: input values 1320 + 8(s-1); 10-11: holding 2236 + 2(s-1)
  kKT6_DO,  // 0-35: output configuration 2270 + 18(s-1); 36-37: outputs 1-2 (bits 2s, 2s+1 of 1287)
  kKT7,     // 0-3: inputs 1-4; 4-19: input values 1320 + 8(s-1); 20-23: holding 2236 + 2(s-1)
  // 0: the input; 1: the high byte of holding register 2236 + 2(s-1). Which
  // byte holds the input's configuration is still to be confirmed against
  // the meter (the KT6 and KT7 readers return the whole register).
  kKT9,
};

// Input i of slot s is bit 4(s-1) + i of input register 1286.
struct Vexa_ELT8_Lector_Modulo {
  Vexa_ELT8_Lectura_Modulo modulo;
  int ranura;
  int operator()(int puerto, unsigned char identidad, std::span<unsigned char> datos, const std::string& telefono,
                 int puerto_tcp, const std::string& ip) const;
};

inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerModuloKT2_X1 {Vexa_ELT8_Lectura_Modulo::kKT2, 1};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerModuloKT2_X2 {Vexa_ELT8_Lectura_Modulo::kKT2, 2};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerModuloKT2_X3 {Vexa_ELT8_Lectura_Modulo::kKT2, 3};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerModuloKT2_X4 {Vexa_ELT8_Lectura_Modulo::kKT2, 4};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT3_X1 {Vexa_ELT8_Lectura_Modulo::kKT3, 1};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT3_X2 {Vexa_ELT8_Lectura_Modulo::kKT3, 2};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT3_X3 {Vexa_ELT8_Lectura_Modulo::kKT3, 3};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT3_X4 {Vexa_ELT8_Lectura_Modulo::kKT3, 4};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT4_X1 {Vexa_ELT8_Lectura_Modulo::kKT4, 1};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT4_X2 {Vexa_ELT8_Lectura_Modulo::kKT4, 2};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT4_X3 {Vexa_ELT8_Lectura_Modulo::kKT4, 3};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT4_X4 {Vexa_ELT8_Lectura_Modulo::kKT4, 4};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT5_X1 {Vexa_ELT8_Lectura_Modulo::kKT5, 1};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT5_X2 {Vexa_ELT8_Lectura_Modulo::kKT5, 2};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT5_X3 {Vexa_ELT8_Lectura_Modulo::kKT5, 3};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT5_X4 {Vexa_ELT8_Lectura_Modulo::kKT5, 4};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT6_DI_X1 {Vexa_ELT8_Lectura_Modulo::kKT6_DI, 1};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT6_DI_X2 {Vexa_ELT8_Lectura_Modulo::kKT6_DI, 2};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT6_DI_X3 {Vexa_ELT8_Lectura_Modulo::kKT6_DI, 3};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT6_DI_X4 {Vexa_ELT8_Lectura_Modulo::kKT6_DI, 4};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT6_DO_X1 {Vexa_ELT8_Lectura_Modulo::kKT6_DO, 1};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT6_DO_X2 {Vexa_ELT8_Lectura_Modulo::kKT6_DO, 2};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT6_DO_X3 {Vexa_ELT8_Lectura_Modulo::kKT6_DO, 3};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT6_DO_X4 {Vexa_ELT8_Lectura_Modulo::kKT6_DO, 4};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT7_X1 {Vexa_ELT8_Lectura_Modulo::kKT7, 1};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT7_X2 {Vexa_ELT8_Lectura_Modulo::kKT7, 2};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT7_X3 {Vexa_ELT8_Lectura_Modulo::kKT7, 3};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT7_X4 {Vexa_ELT8_Lectura_Modulo::kKT7, 4};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT9_X1 {Vexa_ELT8_Lectura_Modulo::kKT9, 1};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT9_X2 {Vexa_ELT8_Lectura_Modulo::kKT9, 2};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT9_X3 {Vexa_ELT8_Lectura_Modulo::kKT9, 3};
inline constexpr Vexa_ELT8_Lector_Modulo Vexa_ELT8_LeerConfigModuloKT9_X4 {Vexa_ELT8_Lectura_Modulo::kKT9, 4};

// --- Per-slot writers (function 16, data in wire order) ----------------------------

enum class Vexa_ELT8_Escritura_Modulo {
  kKT4,  // bytes 0-1 to 2248 + (s-1)
  kKT5,  // 0-31 to 2144 + 16(s-1)
  // 0-1 to 2236 + 2(s-1); a pause of 1.0 s whatever happened; 2-37 to
  // 2270 + 18(s-1). -1 when either write failed.
  kKT6,
  kKT7,  // 0-3 to 2236 + 2(s-1)
  kKT8,  // 0-35 to 2270 + 18(s-1)
  kKT9,  // 0-1 to 2236 + 2(s-1)
};

struct Vexa_ELT8_Escritor_Modulo {
  Vexa_ELT8_Escritura_Modulo modulo;
  int ranura;
  int operator()(int puerto, unsigned char identidad, std::span<const unsigned char> datos, const std::string& telefono,
                 int puerto_tcp, const std::string& ip) const;
};

inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT4_X1 {Vexa_ELT8_Escritura_Modulo::kKT4, 1};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT4_X2 {Vexa_ELT8_Escritura_Modulo::kKT4, 2};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT4_X3 {Vexa_ELT8_Escritura_Modulo::kKT4, 3};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT4_X4 {Vexa_ELT8_Escritura_Modulo::kKT4, 4};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT5_X1 {Vexa_ELT8_Escritura_Modulo::kKT5, 1};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT5_X2 {Vexa_ELT8_Escritura_Modulo::kKT5, 2};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT5_X3 {Vexa_ELT8_Escritura_Modulo::kKT5, 3};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT5_X4 {Vexa_ELT8_Escritura_Modulo::kKT5, 4};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT6_X1 {Vexa_ELT8_Escritura_Modulo::kKT6, 1};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT6_X2 {Vexa_ELT8_Escritura_Modulo::kKT6, 2};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT6_X3 {Vexa_ELT8_Escritura_Modulo::kKT6, 3};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT6_X4 {Vexa_ELT8_Escritura_Modulo::kKT6, 4};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT7_X1 {Vexa_ELT8_Escritura_Modulo::kKT7, 1};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT7_X2 {Vexa_ELT8_Escritura_Modulo::kKT7, 2};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT7_X3 {Vexa_ELT8_Escritura_Modulo::kKT7, 3};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT7_X4 {Vexa_ELT8_Escritura_Modulo::kKT7, 4};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT8_X1 {Vexa_ELT8_Escritura_Modulo::kKT8, 1};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT8_X2 {Vexa_ELT8_Escritura_Modulo::kKT8, 2};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT8_X3 {Vexa_ELT8_Escritura_Modulo::kKT8, 3};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT8_X4 {Vexa_ELT8_Escritura_Modulo::kKT8, 4};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT9_X1 {Vexa_ELT8_Escritura_Modulo::kKT9, 1};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT9_X2 {Vexa_ELT8_Escritura_Modulo::kKT9, 2};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT9_X3 {Vexa_ELT8_Escritura_Modulo::kKT9, 3};
inline constexpr Vexa_ELT8_Escritor_Modulo Vexa_ELT8_EscribirConfigModuloKT9_X4 {Vexa_ELT8_Escritura_Modulo::kKT9, 4};

// --- Module relay outputs: coil 2s (output 1) and 2s + 1 (output 2) -------------

struct Vexa_ELT8_Rele_Modulo {
  int bobina;
  // On for any non-zero state.
  int operator()(int puerto, unsigned char identidad, unsigned char estado, const std::string& telefono, int puerto_tcp,
                 const std::string& ip) const;
};

inline constexpr Vexa_ELT8_Rele_Modulo Vexa_ELT8_Cambia_Estado_DO1_X1 {2};
inline constexpr Vexa_ELT8_Rele_Modulo Vexa_ELT8_Cambia_Estado_DO2_X1 {3};
inline constexpr Vexa_ELT8_Rele_Modulo Vexa_ELT8_Cambia_Estado_DO1_X2 {4};
inline constexpr Vexa_ELT8_Rele_Modulo Vexa_ELT8_Cambia_Estado_DO2_X2 {5};
inline constexpr Vexa_ELT8_Rele_Modulo Vexa_ELT8_Cambia_Estado_DO1_X3 {6};
inline constexpr Vexa_ELT8_Rele_Modulo Vexa_ELT8_Cambia_Estado_DO2_X3 {7};
inline constexpr Vexa_ELT8_Rele_Modulo Vexa_ELT8_Cambia_Estado_DO1_X4 {8};
inline constexpr Vexa_ELT8_Rele_Modulo Vexa_ELT8_Cambia_Estado_DO2_X4 {9};

// --- Modules without slots ----------------------------------------------------------

// 0-7: input registers 496-499; 8-9: register 2053.
int Vexa_ELT8_LeerConfigModuloKT1(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                  const std::string& telefono, int puerto_tcp, const std::string& ip);  // 10
int Vexa_ELT8_LeerConfigModuloKT10(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 2, 2355
int Vexa_ELT8_LeerConfigModuloKT11(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 26, 2342
int Vexa_ELT8_EscribirConfigModuloKT11(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                       const std::string& telefono, int puerto_tcp,
                                       const std::string& ip);  // 20, to 2342
int Vexa_ELT8_LeerConfigModuloKT12(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 170, 2355
int Vexa_ELT8_EscribirConfigModuloKT12_1(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp,
                                         const std::string& ip);  // 68, to 2355
int Vexa_ELT8_EscribirConfigModuloKT12_2(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp,
                                         const std::string& ip);  // 96, to 2392
// 0-39: input registers 2440-2459; 40-259: 2460-2569.
int Vexa_ELT8_LeerConfigModuloKT13(int puerto, unsigned char identidad, std::span<unsigned char> datos,
                                   const std::string& telefono, int puerto_tcp, const std::string& ip);  // 260
int Vexa_ELT8_EscribirConfigModuloKT13_1(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp,
                                         const std::string& ip);  // 144, to 2440
int Vexa_ELT8_EscribirConfigModuloKT13_2(int puerto, unsigned char identidad, std::span<const unsigned char> datos,
                                         const std::string& telefono, int puerto_tcp,
                                         const std::string& ip);  // 116, to 2512

// A record of the data-logging module (function 20, one sub-request of
// reference type 6): 2 x longitud bytes into `datos`. 1, or the transport's
// own code when it failed; -1 before anything is sent for a length outside
// 1-124 (no answer fits a frame) or a result array too small, and -1 for an
// answer whose lengths and reference type are not those of this record.
inline constexpr int kMaxRegistroKT1 = 124;
int Vexa_ELT8_LecturaHistoricosKT1(int puerto, unsigned char identidad, std::span<unsigned char> datos, int fichero,
                                   int registro, int longitud, const std::string& telefono, int puerto_tcp,
                                   const std::string& ip);
// Clears the module's records: function 14, command code 7.
int Vexa_ELT8_KT1BorrarRegistros(int puerto, unsigned char identidad, int password, const std::string& telefono,
                                 int puerto_tcp, const std::string& ip);
