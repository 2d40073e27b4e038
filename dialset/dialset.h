// DIALSET, the modem setup wizard: start-up, the page handlers and the two
// AT-command writers. The pages (paneles.h) fill the wizard state; the last
// OK runs one writer, then the program ends. Cancel on any page ends it at
// once.
#pragma once

#include <string>

// --- Wizard state ------------------------------------------------------------
extern int numero_modem;       // index in the modem class ("0000" = 0); -1: none chosen
extern int puerto;             // COM port 1..4; 0 until chosen
extern int volumen;            // -1 leave as it is, 1 low, 2 medium, 3 high
extern int modo_altavoz;       // -1 leave as it is, 0 off, 1 on until carrier, 2 always on
extern int modo;               // 1 calling modem ("Transmit"), 2 answering modem ("Recieve")
extern int conexion;           // 1 PC, 2 terminals (page CUARTA only)
extern int velocidad;          // the terminals' line: 300 .. 19200 baud
extern int paridad;            // 0 none, 1 odd, 2 even
extern int bits_de_datos;      // 5..8
extern int bits_de_stop;       // 1 or 2
extern int sistema_operativo;  // platform identifier: 2 = NT family
extern int panel_actual;       // the page on screen; 0 when there is none

// Variants of the answering modem's sequence, fixed when the program is
// built (0); tests set them.
extern int VORM_ANTIGUO;
extern int VORM_TIPO3;

// Back to the initial values (every run starts from them).
void DIALSET_Estado_Inicial();

// Where the INI files live: the program's directory unless set (tests give
// the writers a directory of their own).
extern std::string DIALSET_Directorio_INI;

// The builders the chain calls, by page; a test may put in one that fails.
struct DIALSET_Constructores_t {
  int (*modem)(int);
  int (*primera)(int);
  int (*segunda)(int);
  int (*tercera)(int);
  int (*cuarta)(int);
  int (*quinta)(int);
};
extern DIALSET_Constructores_t DIALSET_Constructores;

// The program's entry: 0 when the wizard ends, -1 when the run time cannot be
// initialised (no message) or a page cannot be built (after a message).
int DIALSET_main(int argc, char** argv);

// The modem class key of the platform identifier, with its final backslash.
std::string DIALSET_Clave_Modems(int sistema);
// Fills MODEM_MODEM of `panel` with the "Model" of "0000", "0001" ... up to
// the first that cannot be read; returns the count.
int DIALSET_Listar_Modems(int panel);

// Handlers of the pages' buttons (commit only).
int validar_modem(int panel, int control, int event, void* data, int data1, int data2);
int validar_puerto(int panel, int control, int event, void* data, int data1, int data2);
int validar_altavoz(int panel, int control, int event, void* data, int data1, int data2);
int validar_modo(int panel, int control, int event, void* data, int data1, int data2);
int validar_conexion(int panel, int control, int event, void* data, int data1, int data2);
int validar_velocidad(int panel, int control, int event, void* data, int data1, int data2);
// Cancel on every page, and the end after a writer: closes COM `puerto` and
// ends the event loop.
int salir(int panel, int control, int event, void* data, int data1, int data2);

// --- Writers -------------------------------------------------------------------
// The calling modem (COM `puerto` at 9600 8N1, "txdlset.ini") and the
// answering modem (the terminals' format, "rxdlset.ini"). Each leaves the
// port open, whatever the outcome; salir closes it.
void Graba_solo_volumen();
void Graba_receptor_terminales();
