// The digital-outputs and alarm-relays screen that the main window opens:
// the meter's output type, its two relays switched by hand, and the alarm of
// each relay. The screen's entry is in orb41/pantallas.h.
#pragma once

#include <cstdint>
#include <optional>

// The panel's controls.
extern int ORB41_DIGITAL_SALIR, ORB41_DIGITAL_TIPO_SALIDA, ORB41_DIGITAL_CHECKBOX_2, ORB41_DIGITAL_CHECKBOX_1;
extern int ORB41_DIGITAL_DECORATION, ORB41_DIGITAL_PROGRAMACION, ORB41_DIGITAL_DECORATION_2;
extern int ORB41_DIGITAL_SELECCION_RELE, ORB41_DIGITAL_VALOR_ALARMA, ORB41_DIGITAL_SELEC_MULT, ORB41_DIGITAL_TEXTMSG_2;
extern int ORB41_DIGITAL_VARIABLE, ORB41_DIGITAL_MAXIMO_MINIMO, ORB41_DIGITAL_VALIDAR;
extern int ORB41_DIGITAL_COM, ORB41_DIGITAL_ID, ORB41_DIGITAL_VELOCIDAD, ORB41_DIGITAL_TELEFONO;

// The open screen's panel; 0 while none is open.
extern int panel_salidas_digitales;
// The output type a failed or refused type write puts back: the one last
// read from or written to the meter, or shown when the user last pressed the
// mouse on the ring. Kept from one opening to the next.
extern int tipo_salida_anterior;

// The panel with every control, centred; its handle, or the platform's
// negative code of the first call that failed (nothing of it left then).
int Vexa_ORB41_DIGITAL_Crear_pantalla(int padre);
// Header lines, title and the items of the type, variable and level rings
// of panel_salidas_digitales.
void Vexa_ORB41_DIGITAL_Etiquetas();

// The count the meter holds for an alarm value shown as `valor`: the
// shortest decimal that reads back as the same number, cut after its
// hundredths (0.53 -> 53, 0.015 -> 1). Nothing for a value without a signed
// 32-bit count (not a number, or out of range).
std::optional<std::int32_t> ORB41_DIGITAL_Cuenta_De_Valor(double valor);
// The unit shown beside the alarm value for an alarm variable 1..13;
// nothing for any other code.
std::optional<const char*> ORB41_DIGITAL_Unidad(int variable);

// Callbacks (panel, control, event, data, data1, data2) -> 0.
int Vexa_ORB41_DIGITAL_activa_rele_digital_manualmente(int panel, int control, int event, void* data, int data1,
                                                       int data2);
int Vexa_ORB41_DIGITAL_cambia_tipo_salida_digital(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_DIGITAL_seleccion_rele_de_alarma(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_DIGITAL_validar(int panel, int control, int event, void* data, int data1, int data2);
// Removes the panel it is given from the popups and discards it. No control
// has it: the screen ends through its entry's wait.
int Vexa_ORB41_DIGITAL_salir(int panel, int control, int event, void* data, int data1, int data2);
