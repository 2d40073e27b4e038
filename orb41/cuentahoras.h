// The hour-counter screen that the configuration screen opens: the meter's
// two hour counters, read again every 2 s, over the configuration screen
// until its exit.
#pragma once

// The panel's controls.
extern int ORB41_HORA_SALIR, ORB41_HORA_TEXTMAIN, ORB41_HORA_TEXTGEN, ORB41_HORA_TIMER;
extern int ORB41_HORA_TEXT_IMP, ORB41_HORA_HORA_IMP, ORB41_HORA_MIN_IMP, ORB41_HORA_SEG_IMP;
extern int ORB41_HORA_TEXT_EXP, ORB41_HORA_HORA_EXP, ORB41_HORA_MIN_EXP, ORB41_HORA_SEG_EXP;
extern int ORB41_HORA_TEXT_GIMP, ORB41_HORA_HORA_GIMP, ORB41_HORA_MIN_GIMP, ORB41_HORA_SEG_GIMP;
extern int ORB41_HORA_TEXT_GEXP, ORB41_HORA_HORA_GEXP, ORB41_HORA_MIN_GEXP, ORB41_HORA_SEG_GEXP;
extern int ORB41_HORA_COM, ORB41_HORA_ID, ORB41_HORA_VELOCIDAD, ORB41_HORA_TELEFONO;

// The open screen's panel; 0 while none is open.
extern int panel_cuentahoras;

// The panel with every control, scaled and centred, its timer stopped; its
// handle, or the platform's negative code of the first call that failed
// (nothing of it left then).
int Vexa_ORB41_HORA_Carga_pantalla(int padre);
// Header lines, title and exit caption of panel_cuentahoras; 0.
int Vexa_ORB41_HORA_Etiquetas();

// Callbacks (panel, control, event, data, data1, data2) -> 0.
int Vexa_ORB41_HORA_timer(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_HORA_salir(int panel, int control, int event, void* data, int data1, int data2);
