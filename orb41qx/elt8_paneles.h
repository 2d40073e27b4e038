// The ELT8 device layer's own screens: a caption setter per panel of
// ELT8.uir, the ELT8 main panel's communications routine and the ELT8 about
// box. Nothing in ORB41QX opens these panels yet.
#pragma once

#include <string>

inline constexpr const char* kArchivoPanelesELT8 = "ELT8.uir";

// Panels of ELT8.uir (the about panel's number is fixed; the rest are ours).
inline constexpr int PANEL_ELT8_PRINCIPAL = 1;
inline constexpr int PANEL_ELT8_CALIDAD = 2;
inline constexpr int PANEL_ELT8_CONFIGURACION = 3;
inline constexpr int PANEL_ELT8_CONFIG_RELES = 4;
inline constexpr int PANEL_ELT8_DEMANDA = 5;
inline constexpr int PANEL_ELT8_ENERGIAS = 6;
inline constexpr int PANEL_ELT8_ENERGIAS_TARIFAS = 7;
inline constexpr int PANEL_ELT8_ENERGIA_COSTES = 8;
inline constexpr int PANEL_ELT8_ENERGIAS_CO2 = 9;
inline constexpr int PANEL_ELT8_HARMONICOS = 10;
inline constexpr int PANEL_ELT8_HARMGRAPH = 11;
inline constexpr int PANEL_ELT8_MAXMIN = 12;
inline constexpr int PANEL_ELT8_MODULOS = 13;
inline constexpr int PANEL_ELT8_TOMADATOS = 14;
inline constexpr int PANEL_ELT8_VERSION = 15;
inline constexpr int PANEL_ELT8_KT1 = 16;
inline constexpr int PANEL_ELT8_KT5 = 17;
inline constexpr int PANEL_ELT8_KT6 = 18;
inline constexpr int PANEL_ELT8_KT7 = 19;
inline constexpr int PANEL_ELT8_KT9 = 20;
inline constexpr int PANEL_ELT8_KT11 = 21;
inline constexpr int PANEL_ELT8_KT12 = 22;
inline constexpr int PANEL_ELT8_ACERCA = 23;
inline constexpr int PANEL_ELT8_KT13 = 24;

// The ELT8 main panel.
inline constexpr int ELT8_PRINCIPAL_PUERTO = 2;      // COM 1..16, or 99 for TCP/IP
inline constexpr int ELT8_PRINCIPAL_IDENTIDAD = 3;   // the meter's unit address
inline constexpr int ELT8_PRINCIPAL_IP = 4;          // the server's address, at most 15 characters
inline constexpr int ELT8_PRINCIPAL_PUERTO_TCP = 5;  // 502: Modbus TCP
inline constexpr int ELT8_PRINCIPAL_VELOCIDAD = 16;
inline constexpr int ELT8_PRINCIPAL_MODO = 17;         // 0 8N1, 1 8O1, 2 8E1, 3 8N2
inline constexpr int ELT8_PRINCIPAL_INTERRUPTOR = 18;  // the communications switch
inline constexpr int ELT8_MENU_IDIOMA = 2;
inline constexpr int ELT8_MENU_INFORMACION = 8;

// The about panel.
inline constexpr int ELT8_ACERCA_EMPRESA = 3;
inline constexpr int ELT8_ACERCA_NOMBRE = 4;
inline constexpr int ELT8_ACERCA_FABRICANTE = 5;
inline constexpr const char* kEmpresaELT8 = "VEXA Metering Systems";
inline constexpr const char* kFabricanteELT8 = "VEXA 2026";

// The text table the setters take their captions from (the program passes
// etiqueta).
using ELT8_Tabla_Textos = const std::string& (*)(int numero);

void ELT8_Poner_Etiquetas_PRINCIPAL(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_CALIDAD(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_CONFIGURACION(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_Config_RELES(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_DEMANDA(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_ENERGIAS(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_Energias_TARIFAS(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_Energia_COSTES(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_Energias_CO2(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_HARMONICOS(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_Harmonicos_HARMGRAPH(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_MAXMIN(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_MODULOS(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_TOMADATOS(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_VERSION(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_KT1(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_KT5(int panel, ELT8_Tabla_Textos textos);
// Rings 4 and 3 get the five input functions, items 0-4 replaced in place.
void ELT8_Poner_Etiquetas_KT6(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_KT7(int panel, ELT8_Tabla_Textos textos);
// Ring 4 gets the first and third input functions, values 0 and 2.
void ELT8_Poner_Etiquetas_KT9(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_KT11(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_KT12(int panel, ELT8_Tabla_Textos textos);
void ELT8_Poner_Etiquetas_KT13(int panel, ELT8_Tabla_Textos textos);

// The ELT8 main panel's switch (control 18) applied to the line, as the
// ORB41QX main panel's routine does on these control numbers; no word order.
void ELT8_Comunicaciones_On_Off(int panel);

// Panel 23 as a modal popup inside `panel`: the program's name and the
// maker's lines. The menu bar is not used. The result of installing it.
int ELT8_Visualiza_Pantalla_AcercaDe(int menu_bar, int panel);
// Removes the topmost popup and discards the about panel; the result of the
// removal.
int ELT8_Terminar_Visualizar_AcercaDe();

// Handlers bound by ELT8.uir.
int ELT8_Seleccionar_Puerto(int panel, int control, int event, void* data, int data1, int data2);
int ELT8_Terminar_Help(int panel, int event, void* data, int data1, int data2);
void ELT8_Registrar_Manejadores();
