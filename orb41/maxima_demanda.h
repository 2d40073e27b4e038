// The maximum-demand screen's panel, its controls and its handlers.
#pragma once

extern int ORB41_MAXDEM_RESET, ORB41_MAXDEM_SALIR, ORB41_MAXDEM_INTERVALO, ORB41_MAXDEM_TIMER;
extern int ORB41_MAXDEM_COM, ORB41_MAXDEM_VELOCIDAD, ORB41_MAXDEM_ID, ORB41_MAXDEM_TELEFONO;
extern int ORB41_MAXDEM_TEXTMSG_14, ORB41_MAXDEM_TEXTMSG_18, ORB41_MAXDEM_TEXTMSG_19, ORB41_MAXDEM_TEXTMSG_20,
    ORB41_MAXDEM_TEXTMSG_21, ORB41_MAXDEM_TEXTMSG_22;
extern int ORB41_MAXDEM_TXT_ACT_1, ORB41_MAXDEM_TXT_MAX_1, ORB41_MAXDEM_TXT_ACT_2, ORB41_MAXDEM_TXT_MAX_2;
extern int ORB41_MAXDEM_P_ACT, ORB41_MAXDEM_P_ANT, ORB41_MAXDEM_P_MAX, ORB41_MAXDEM_P_MAX_N;
extern int ORB41_MAXDEM_Q_ACT, ORB41_MAXDEM_Q_ANT, ORB41_MAXDEM_Q_MAX, ORB41_MAXDEM_Q_MAX_N;
extern int ORB41_MAXDEM_S_ACT, ORB41_MAXDEM_S_MAX;
extern int ORB41_MAXDEM_L1_ACT, ORB41_MAXDEM_L1_MAX, ORB41_MAXDEM_L2_ACT, ORB41_MAXDEM_L2_MAX, ORB41_MAXDEM_L3_ACT,
    ORB41_MAXDEM_L3_MAX;

// The panel under `padre` (0: top level), or the first failure's negative
// code with nothing left behind.
int Vexa_ORB41_MAXDEM_Carga_pantalla(int padre);
void ORB41_Etiquetas_panel_Maxima_Demanda();
// One read cycle: 0, or -1 when the meter could not be read.
int Vexa_ORB41_MAX_DEM_Funcion_Leer_Datos();
int Vexa_ORB41_MAX_DEM_timer(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_MAX_DEM_resetear(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_MAX_DEM_cambia_intervalo(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_MAX_DEM_salir(int panel, int control, int event, void* data, int data1, int data2);
