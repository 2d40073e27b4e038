// The numbers of ORB41.uir: its panels, their controls, its menu bar and the
// menus and items of it, by the constant names the file gives them (a panel
// PANEL_ and its constant). tests/orb41/uir_test.cpp holds this header and the
// file to each other: a number changed or added in one and not in the other
// fails there.
#pragma once

inline constexpr int PANEL_INFORMACION = 1;  // the about panel
inline constexpr int PANEL_PRINCIPAL = 2;    // the main window

// The about panel.
inline constexpr int INFORMACION_NOMBRE = 6;  // the program's name and version
inline constexpr int INFORMACION_LOGO_FABRICANTE = 7;
inline constexpr int INFORMACION_LOGO_DISTRIBUIDOR = 8;
inline constexpr int INFORMACION_EMPRESA = 9;
inline constexpr int INFORMACION_ACEPTAR = 10;

// The main window: its buttons, the status lines in their frame, the logos.
inline constexpr int PRINCIPAL_SALIR = 2;
inline constexpr int PRINCIPAL_CONFIGURACION = 3;
inline constexpr int PRINCIPAL_TOMA_DE_DATOS = 4;
inline constexpr int PRINCIPAL_SALIDAS_DIGITALES = 5;
inline constexpr int PRINCIPAL_MAXIMOS_Y_MINIMOS = 6;
inline constexpr int PRINCIPAL_THD = 7;
inline constexpr int PRINCIPAL_MAXIMA_DEMANDA = 8;
inline constexpr int PRINCIPAL_ID = 9;
inline constexpr int PRINCIPAL_TELEFONO = 10;
inline constexpr int PRINCIPAL_COM = 11;
inline constexpr int PRINCIPAL_VELOCIDAD = 12;
inline constexpr int PRINCIPAL_LOGO_FABRICANTE = 13;
inline constexpr int PRINCIPAL_LOGO_DISTRIBUIDOR = 14;
inline constexpr int PRINCIPAL_MARCO = 15;

// The main window's menu bar. The port items run in order from COM 1 to
// COM 16, then TCP/IP; the speed items from 1200 to 19200 baud.
inline constexpr int BARRA_DE_MENU = 1;
inline constexpr int MENU_PUERTO = 2;
inline constexpr int MENU_PUERTO_COM1 = 3;
inline constexpr int MENU_PUERTO_COM2 = 4;
inline constexpr int MENU_PUERTO_COM3 = 5;
inline constexpr int MENU_PUERTO_COM4 = 6;
inline constexpr int MENU_PUERTO_COM5 = 7;
inline constexpr int MENU_PUERTO_COM6 = 8;
inline constexpr int MENU_PUERTO_COM7 = 9;
inline constexpr int MENU_PUERTO_COM8 = 10;
inline constexpr int MENU_PUERTO_COM9 = 11;
inline constexpr int MENU_PUERTO_COM10 = 12;
inline constexpr int MENU_PUERTO_COM11 = 13;
inline constexpr int MENU_PUERTO_COM12 = 14;
inline constexpr int MENU_PUERTO_COM13 = 15;
inline constexpr int MENU_PUERTO_COM14 = 16;
inline constexpr int MENU_PUERTO_COM15 = 17;
inline constexpr int MENU_PUERTO_COM16 = 18;
inline constexpr int MENU_PUERTO_TCPIP = 19;
inline constexpr int MENU_VELOCIDAD = 20;
inline constexpr int MENU_VELOCIDAD_1200 = 21;
inline constexpr int MENU_VELOCIDAD_2400 = 22;
inline constexpr int MENU_VELOCIDAD_4800 = 23;
inline constexpr int MENU_VELOCIDAD_9600 = 24;
inline constexpr int MENU_VELOCIDAD_19200 = 25;
inline constexpr int MENU_MODEM = 26;
inline constexpr int MENU_MODEM_HABILITADO = 27;
inline constexpr int MENU_MODEM_TELEFONO = 28;
inline constexpr int MENU_MODEM_COLGAR = 29;
inline constexpr int MENU_IDENTIDAD = 30;
inline constexpr int MENU_IDENTIDAD_VALOR = 31;
inline constexpr int MENU_INFORMACION = 32;
inline constexpr int MENU_INFORMACION_IDIOMA = 33;
inline constexpr int MENU_INFORMACION_ACERCA_DE = 34;
