// The self-closing message window, the communication log and the tray's
// traffic light that shows the state of the meter links (the modem's own
// icon is the modem line's).
#pragma once

#include <string>

// Logs (when logging is on), filters (when showing communication errors is
// off) and shows one message in a modal window that closes after 2 s or on
// its OK button.
void Vexa_Visualiza_mensaje_de_error(const std::string& titulo, const std::string& texto);
// A meter link's failure, when the caller asked for its messages: the
// message above, titled "Error - <program>" (text 21 and the program's name).
void Vexa_Visualiza_fallo_enlace(int visualiza_errores, const std::string& texto);
int valida_error_COM(int panel, int control, int event, void* data, int data1, int data2);
// A message the user must read or act on (a setting to mend, where a
// printout went): a window that waits for its OK button (text TXT_OK) or
// Enter, never logged or filtered.
void Vexa_Visualiza_aviso(const std::string& titulo, const std::string& texto);
// A program that runs unattended (the relay server) says those messages on
// standard error instead: a window that waits for OK would hold it up with
// nobody there to close it.
void Vexa_Avisos_En_Salida_De_Error(bool si);
// A program without a screen (the relay server on a machine without a
// display) shows no window: the text of a message window goes to standard
// error, as a notice's does.
void Vexa_Sin_Ventanas(bool si);
bool Vexa_Con_Ventanas();
// Builds the window of a self-closing message: `texto` above a 75x25
// button `boton`, the window as wide as the text needs (at least 130) and,
// for a text of several lines, as high, with the button below the text; a
// timer that wakes its wait every `tic` seconds, centred and not yet shown.
// A text too wide or too high for the screen is wrapped and cut to fit it.
// Returns the panel (negative on failure) and the button in `ok`.
int Vexa_Ventana_Aviso(const std::string& titulo, const std::string& texto, const std::string& boton, double tic,
                       int& ok);

// True when the text holds one of the texts 22 to 25 (an empty one never
// counts).
bool Vexa_Es_Error_Comunicacion(const std::string& texto);

// The traffic light's images, by what the light says about the meter link.
inline constexpr const char* kLuzReposo = "trffc_a.ico";     // idle: no exchange under way
inline constexpr const char* kLuzRespuesta = "trffc_b.ico";  // the answer is coming in
inline constexpr const char* kLuzEnvio = "trffc_c.ico";      // a request is going out
inline constexpr const char* kLuzFallo = "trffc_d.ico";      // a send failed (retried, or the exchange fails)

// Tray icons: the traffic light, and (but for a relay client) the modem icon
// whose menu hangs up.
extern int icono_comunicaciones_barra_tareas;
int Vexa_GEN_Presenta_iconos_comunicaciones();
int Vexa_GEN_Presenta_iconos_comunicaciones_solo_semaforo();
// Switches the traffic light to one of kLuzReposo .. kLuzFallo.
void Vexa_Semaforo(const char* imagen);
