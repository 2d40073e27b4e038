// The numbers of ORB41QX.UIR that the main program uses: the main panel,
// its controls, its menu bar and the menus and items of it.
#pragma once

inline constexpr const char* kArchivoPanelesQX = "ORB41QX.UIR";

inline constexpr int PANEL_PRINCIPAL_QX = 1;

// The main panel.
inline constexpr int PRINCIPAL_PUERTO = 2;      // COM 1..16, or 99 for TCP/IP
inline constexpr int PRINCIPAL_IDENTIDAD = 3;   // the meter's unit address
inline constexpr int PRINCIPAL_IP = 4;          // the server's address
inline constexpr int PRINCIPAL_PUERTO_TCP = 5;  // 502: Modbus TCP
inline constexpr int PRINCIPAL_SALIR = 6;
inline constexpr int PRINCIPAL_CONFIGURACION = 7;
inline constexpr int PRINCIPAL_TOMA_DATOS = 8;
inline constexpr int PRINCIPAL_MAX_DEMANDA = 9;
inline constexpr int PRINCIPAL_MAX_MIN = 10;
inline constexpr int PRINCIPAL_ENERGIAS = 11;
inline constexpr int PRINCIPAL_VERSIONES = 13;
inline constexpr int PRINCIPAL_VELOCIDAD = 14;
inline constexpr int PRINCIPAL_MODO = 15;         // 0 8N1, 1 8O1, 2 8E1, 3 8N2
inline constexpr int PRINCIPAL_INTERRUPTOR = 16;  // the communications switch
inline constexpr int PRINCIPAL_ORDEN = 17;        // word order: 0 high word first, 1 low word first

// The main panel's menu bar.
inline constexpr int BARRA_PRINCIPAL_QX = 1;
inline constexpr int MENU_IDIOMA = 2;
inline constexpr int MENU_IDIOMA_ESP = 3;
inline constexpr int MENU_IDIOMA_ENG = 4;
inline constexpr int MENU_IDIOMA_ALE = 5;
inline constexpr int MENU_IDIOMA_POR = 6;
inline constexpr int MENU_IDIOMA_ITA = 7;
inline constexpr int MENU_INFORMACION_QX = 8;
inline constexpr int MENU_INFORMACION_ACERCA = 9;

// The measurement screens and the about box (orb41qx/medidas.h names the
// value controls by position).
inline constexpr int PANEL_DEMANDA_QX = 3;
inline constexpr int PANEL_ENERGIAS_QX = 5;
inline constexpr int PANEL_ACERCA_QX = 6;
inline constexpr int PANEL_MAXMIN_QX = 7;
inline constexpr int PANEL_TOMADATOS_QX = 10;
inline constexpr int PANEL_VERSION_QX = 11;

inline constexpr int TOMADATOS_TENSION = 5;  // heading "Voltage (V)"
inline constexpr int TOMADATOS_TIMER = 6;
inline constexpr int TOMADATOS_TOTAL = 22;      // heading of the totals
inline constexpr int TOMADATOS_CORRIENTE = 23;  // heading "Current (A)"
inline constexpr int TOMADATOS_SALIR = 48;

inline constexpr int ENERGIAS_BORRAR = 2;
inline constexpr int ENERGIAS_SALIR = 3;
inline constexpr int ENERGIAS_TIMER = 4;
inline constexpr int ENERGIAS_RED = 22;        // heading of the mains counters
inline constexpr int ENERGIAS_GENERADOR = 24;  // heading of the generator's

inline constexpr int DEMANDA_ACTUAL = 19;     // heading of the present values
inline constexpr int DEMANDA_INTERVALO = 20;  // register 202, minutes
inline constexpr int DEMANDA_RESET = 21;
inline constexpr int DEMANDA_MAXIMETRO = 22;  // heading of the maxima
inline constexpr int DEMANDA_SALIR = 23;
inline constexpr int DEMANDA_TIMER = 24;

inline constexpr int MAXMIN_RESET = 2;
inline constexpr int MAXMIN_SALIR = 3;
inline constexpr int MAXMIN_TIMER = 50;

inline constexpr int VERSION_SALIR = 2;
inline constexpr int VERSION_TEXTO = 3;
inline constexpr int VERSION_NUMERO = 4;

inline constexpr int ACERCA_EMPRESA = 3;
inline constexpr int ACERCA_NOMBRE = 4;
inline constexpr int ACERCA_FABRICANTE = 5;
