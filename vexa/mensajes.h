// The self-closing message window, the communication log and the two tray
// icons that show the state of the meter links.
#pragma once

#include <string>

// Logs (when logging is on), filters (when showing communication errors is
// off) and shows one message in a modal window that closes after 2 s or on
// its OK button.
void Vexa_Visualiza_mensaje_de_error(const std::string& titulo, const std::string& texto);
int valida_error_COM(int panel, int control, int event, void* data, int data1, int data2);
// Builds the window of a self-closing message: `texto` above a 75x25
// button `boton`, the window as wide as the text needs (at least 130), a
// timer that wakes its wait every `tic` seconds, centred and not yet shown.
// Returns the panel (negative on failure) and the button in `ok`.
int Vexa_Ventana_Aviso(const std::string& titulo, const std::string& texto, const std::string& boton, double tic,
                       int& ok);

// True when the text holds one of the texts 22 to 25 (an empty one never
// counts).
bool Vexa_Es_Error_Comunicacion(const std::string& texto);

// Tray icons: the traffic light, and the modem icon whose menu hangs up.
extern int icono_comunicaciones_barra_tareas;
extern int icono_modem_barra_tareas;
int Vexa_GEN_Presenta_iconos_comunicaciones();
int Vexa_GEN_Presenta_iconos_comunicaciones_solo_semaforo();
int Hace_nada_con_el_icono_de_tareas(int icono, int evento, int item);
// Switches the traffic light to one of "trffc_a.ico" .. "trffc_d.ico".
void Vexa_Semaforo(const char* imagen);
// Switches the modem icon to "phone_b.ico" or "phone_c.ico".
void Vexa_Icono_Modem(const char* imagen);
