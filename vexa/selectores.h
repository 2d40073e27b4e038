// Small windows that ask the user for one value and keep the caller waiting
// until it is given: a whole number within bounds, a meter identity, a link
// port; and a message that closes itself after a given time.
#pragma once

#include <string>

// Port code of a TCP/IP link; COM ports are 1 to 16.
inline constexpr int VEXA_PUERTO_TCPIP = 99;

// Whole-number picker, a modal popup inside `padre` (0 = top level) whose
// close item cancels. 0 with the accepted value stored through `valor`; -1
// with 0 stored when cancelled. A value outside [minimo, maximo] is refused
// by putting the focus back on the field; with non-negative bounds this is
// the unsigned comparison, so a negative entry is always refused.
int Vexa_Seleccionar_Numero_Int_Generico(int inicial, int* valor, const std::string& titulo, int minimo, int maximo,
                                         int padre);
// Identity picker, 0 to 255, no cancel. 0 with the identity stored through
// `identidad`; -1 when an identity picker was already open: that one comes
// to the front and nothing is stored.
int Vexa_Seleccionar_Identidad(unsigned char inicial, unsigned char* identidad);
// Port picker: COM 1 to COM 16 (codes 1..16) or TCP/IP (99), no cancel.
// 0 with the code stored; -1 when one was already open, as above.
int Vexa_Seleccionar_Puerto(int* puerto);

// The window of a picker or dialog: without minimise and maximise items,
// with the close item shown (1) or hidden (0), or as the platform has it
// (-1). Returns the panel or the failure's code, leaving nothing behind.
int Vexa_Ventana_Dialogo(int padre, const std::string& titulo, int arriba, int izquierda, int alto, int ancho,
                         int cerrar);

// A message window that closes itself after `segundos`; with `cuenta_atras`
// non-zero its button shows the seconds left. 0 when the time ran out, -1
// when the user pressed the button.
int Vexa_GEN_Visualiza_mensaje_de_AUTODESTRUCCION(const std::string& titulo, const std::string& texto,
                                                  const std::string& boton, double segundos, int cuenta_atras);

// Handlers of the pickers' buttons and fields; each acts on a commit only.
int Aceptar_Numero_Int_Generico(int panel, int control, int event, void* data, int data1, int data2);
int Cancelar_Numero_Int_Generico(int panel, int control, int event, void* data, int data1, int data2);
int Aceptar_Identidad(int panel, int control, int event, void* data, int data1, int data2);
int Aceptar_Puerto(int panel, int control, int event, void* data, int data1, int data2);
