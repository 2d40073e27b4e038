// The modem line: a Hayes modem on a COM port that dials a number and stays
// connected across requests until something hangs it up.
#pragma once

#include <string>

struct Vexa_Linea_Modem_t {
  std::string telefono_linea;  // as dialled; empty after every hang-up
  int puerto_linea = 0;
  int velocidad_linea = 0;
  int modem_conectado = 0;  // 1 from the start of a dial to the hang-up
};
extern Vexa_Linea_Modem_t Vexa_Linea_Modem;

// Longest stored number (the line's buffer held 43 characters).
constexpr std::size_t kMaxTelefonoLinea = 43;

// Dials on the open COM port: the connect speed in bit/s (0 when the modem
// names none), or -1 cancelled, -2 no modem, -3 time-out, -4 busy, -5 no
// answer, -6 no dial tone, -7 no carrier, -8 modem error.
int Vexa_Conectar_con_modem(int puerto, const std::string& telefono);
void Vexa_Colgar_Modem();
int Vexa_Estado_del_Modem();
// (Re)starts the 180 s count after which an idle line is hung up.
void Resetea_inactividad_modem();
int deshabilita_timer_inactividad_modem(int panel, int control, int event, void* data, int data1, int data2);
int cancelar_modem_conectado(int panel, int control, int event, void* data, int data1, int data2);
void retardo_de_salida();

// The modem's images: its tray icon shows whether the line is up.
inline constexpr const char* kIconoModemColgado = "phone_c.ico";    // no line: hung up, or never dialled
inline constexpr const char* kIconoModemConectado = "phone_b.ico";  // dialling, or the line is up
inline constexpr const char* kDibujoModemMarcando = "phone_a.ico";  // the picture of the dial window

// The modem's tray icon (0 = none), whose menu item 3 hangs up.
extern int icono_modem_barra_tareas;
// Installs the modem's tray icon with its menu (exit, hang up).
int Vexa_GEN_Presenta_icono_modem();
// The tray icons' callback: item 3 of a menu hangs up the modem.
int Hace_nada_con_el_icono_de_tareas(int icono, int evento, int item);
// Switches the modem icon to kIconoModemConectado or kIconoModemColgado.
void Vexa_Icono_Modem(const char* imagen);
