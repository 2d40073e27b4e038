// The ORB41 program: its main window, which holds the link settings and the
// meter identity for the whole run, and opens the screens.
#pragma once

#include <string>

// Main-window state, for the whole run.
struct ORB41_Principal_t {
  int puerto = 1;               // 1..16: COM port; 99: TCP/IP
  unsigned char identidad = 1;  // the meter's unit address
  int velocidad = 9600;
  int modem_habilitado = 0;
  std::string telefono;       // up to 18 characters; empty: direct line
  std::string direccion_tcp;  // up to 199 characters; empty: serial line
  int puerto_tcp = 0;
  int panel_principal = 0;
  int panel_informacion = 0;
  int barra_de_menu = 0;
};
extern ORB41_Principal_t principal;

// Fixed when the program is built.
constexpr int edicion = 1;   // 1: the maker's edition, 2: a distributor's
constexpr int variante = 3;  // configuration variant (3: Ethernet model)

constexpr std::size_t kMaxTelefono = 18;
constexpr const char* kArchivoPaneles = "ORB41.uir";

// The program's entry (argument count and arguments go to the platform).
int ORB41_main(int argc, char** argv);
// Binds the handler names of ORB41.uir to their functions.
void ORB41_Registrar_Manejadores();

void actualiza_pantalla_principal();
void actualiza_barra_de_menu();
void rellena_pantalla_de_informacion();
// Asks for the host and TCP port of a TCP/IP link, as the port menu does;
// false when cancelled.
bool pedir_enlace_tcp(int panel);
// The menus of a TCP/IP link: no baud rate, no modem.
void aplicar_estado_tcp();

// Handlers bound by the panel file.
int salida_general(int panel, int control, int event, void* data, int data1, int data2);
int visualiza_pantalla_de_configuracion(int panel, int control, int event, void* data, int data1, int data2);
int visualiza_pantalla_de_toma_de_datos(int panel, int control, int event, void* data, int data1, int data2);
int visualiza_pantalla_de_salidas_digitales(int panel, int control, int event, void* data, int data1, int data2);
int visualiza_pantalla_de_maximos_y_minimos(int panel, int control, int event, void* data, int data1, int data2);
int visualiza_pantalla_de_MAX_DEM(int panel, int control, int event, void* data, int data1, int data2);
int visualiza_pantalla_de_THD(int panel, int control, int event, void* data, int data1, int data2);
int desactivar_mensaje_presentacion(int panel, int control, int event, void* data, int data1, int data2);
void seleccion_de_puerto(int menu_bar, int item, void* data, int panel);
void cambiar_velocidad(int menu_bar, int item, void* data, int panel);
void habilitar_deshabilitar_modem(int menu_bar, int item, void* data, int panel);
void numero_de_telefono(int menu_bar, int item, void* data, int panel);
void colgar_modem(int menu_bar, int item, void* data, int panel);
void cambiar_identidad(int menu_bar, int item, void* data, int panel);
void cambia_idioma(int menu_bar, int item, void* data, int panel);
void visualiza_pantalla_de_informacion(int menu_bar, int item, void* data, int panel);
