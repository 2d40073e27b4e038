// The meter's settings: the basic configuration screen (panel 2) and the two
// screens it opens, relay outputs (panel 9) and KT11 Ethernet module
// (panel 4). Each reads once, writes what the user accepts and gives back
// the panel that opened it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orb41qx/pantallas_qx.h"

// Panels of ORB41QX.UIR and the controls the handlers use.
inline constexpr int PANEL_CONFIGURACION_QX = 2;
inline constexpr int CONFIG_REG220 = 3;
inline constexpr int CONFIG_REG217 = 4;
inline constexpr int CONFIG_REG204 = 5;
inline constexpr int CONFIG_REG203 = 6;
inline constexpr int CONFIG_REG216 = 9;
inline constexpr int CONFIG_ESCALA2 = 10;  // registers 223-224
inline constexpr int CONFIG_REG215 = 11;
inline constexpr int CONFIG_ESCALA1 = 12;  // registers 221-222
inline constexpr int CONFIG_REG214 = 14;
inline constexpr int CONFIG_INTERVALO = 19;  // register 202, the demand interval
inline constexpr int CONFIG_ORDEN = 21;      // register 201, the word order
inline constexpr int CONFIG_ACEPTAR = 2;
inline constexpr int CONFIG_SALIR = 7;
inline constexpr int CONFIG_RELES = 8;
inline constexpr int CONFIG_ETHERNET = 13;

inline constexpr int PANEL_RELES_QX = 9;
inline constexpr int RELES_MODO = 3;       // register 205
inline constexpr int RELES_REG229 = 4;     // registers 229-230
inline constexpr int RELES_VARIABLE2 = 7;  // register 209
inline constexpr int RELES_VARIABLE1 = 8;  // register 206
inline constexpr int RELES_REG210 = 9;
inline constexpr int RELES_CONSIGNA2 = 10;  // registers 227-228
inline constexpr int RELES_REG211 = 11;
inline constexpr int RELES_UNIDAD1 = 13;
inline constexpr int RELES_REG207 = 14;
inline constexpr int RELES_CONSIGNA1 = 15;  // registers 225-226
inline constexpr int RELES_REG208 = 16;
inline constexpr int RELES_UNIDAD2 = 21;
inline constexpr int RELES_ACEPTAR = 2;
inline constexpr int RELES_SALIR = 5;
inline constexpr int RELES_ESTADO1 = 17;  // dimmed: the output states are not set from here
inline constexpr int RELES_ESTADO2 = 18;

inline constexpr int PANEL_ETHERNET_QX = 4;
inline constexpr int ETHERNET_REG218 = 3;
inline constexpr int ETHERNET_GRUPO1 = 4;      // registers 239-240, octets in 4..7
inline constexpr int ETHERNET_GRUPO2 = 8;      // registers 237-238, octets in 8..11
inline constexpr int ETHERNET_GRUPO3 = 12;     // registers 235-236, octets in 12..15
inline constexpr int ETHERNET_MAC_BYTE0 = 16;  // the six MAC bytes in 16..21, shown only
inline constexpr int ETHERNET_MAC = 22;        // the MAC as twelve hexadecimal digits
inline constexpr int ETHERNET_TIMER = 24;
inline constexpr int ETHERNET_ACEPTAR = 2;
inline constexpr int ETHERNET_SALIR = 25;

// Registers 201-204 and 214-224 as they came, each high byte first; the
// relay screen keeps registers 205-212 and 225-230 in its first 28 bytes.
inline constexpr std::size_t kBytesConfiguracionQX = 30;
extern std::array<unsigned char, kBytesConfiguracionQX> Imagen_Configuracion_QX;
// The scale of each output's setpoint, set with its variable; 100 from the
// start, the scale of every variable the meter knows.
extern std::array<float, 2> Escala_Salida_QX;
// The configuration panel while it is loaded (0: none).
extern int panel_configuracion_qx;

// Registers in a byte image: 16 bits high byte first; 32 bits in two
// registers, high word first unless `tipo` (taken as 16 bits) is 1.
std::uint16_t ORB41QX_Registro16(std::span<const unsigned char> imagen, std::size_t byte);
void ORB41QX_Poner_Registro16(std::span<unsigned char> imagen, std::size_t byte, unsigned valor);
std::uint32_t ORB41QX_Registro32(std::span<const unsigned char> imagen, std::size_t byte, int tipo);
void ORB41QX_Poner_Registro32(std::span<unsigned char> imagen, std::size_t byte, std::uint32_t valor, int tipo);

// Basic configuration.
int ORB41QX_Validar_Configuracion(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Terminar_Configuracion(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41QX_VisualizarConfiguracionBasica(int panel, std::span<const unsigned char> imagen);
// The title and captions of the screen, in the language of `textos`.
void ORB41QX_Poner_Etiquetas_CONFIGURACION(int panel, ORB41QX_Tabla_Textos textos);

// Relay outputs.
int ORB41QX_Configurar_Reles(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Validar_Config_Reles(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Terminar_Config_Reles(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_ConfigRelesCambiaVarUnidades_DO1(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_ConfigRelesCambiaVarUnidades_DO2(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_ConfigRelesCambiaModo_DO1(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Config_Cambia_Estado_DO1(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Config_Cambia_Estado_DO2(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41QX_ConfigVerConfigReles(int panel, std::span<const unsigned char> imagen);
void ORB41QX_Poner_Etiquetas_Config_RELES(int panel, ORB41QX_Tabla_Textos textos);
// What a setpoint typed as `valor` is stored as with scale `escala`: the
// single-precision product, rounded when it lies within 0.001 of a whole
// number (what was typed, not its float error), else truncated toward zero;
// held to 32 bits.
std::int32_t ORB41QX_Consigna_Registro(float valor, float escala);

// KT11 Ethernet module.
int ORB41QX_Configurar_Ethernet(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Ethernet_Timer(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Ethernet_Validar(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Ethernet_Terminar(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41QX_VisualizarConfigEthernet(int panel, std::span<const unsigned char> imagen);
void ORB41QX_Poner_Etiquetas_KT11(int panel, ORB41QX_Tabla_Textos textos);
void ORB41QX_Poner_Etiquetas_MODULOS(int panel, ORB41QX_Tabla_Textos textos);
// Stores the panel the Ethernet screen gives back on exit.
int* SetPanelModulo(int panel);

// Binds the handler names of panels 2, 4 and 9.
void ORB41QX_Registrar_Manejadores_Configuracion();
