// The THD screen's panel, its controls and its handlers.
#pragma once

// Plain int globals with external linkage, one per control id; exactly one source file must define
// each of them, as toma_de_datos.cpp does for its own ids.
extern int ORB41_ARMO_SALIR, ORB41_ARMO_COM, ORB41_ARMO_VELOCIDAD, ORB41_ARMO_ID, ORB41_ARMO_TELEFONO, ORB41_ARMO_TIMER;
extern int ORB41_ARMO_V_1, ORB41_ARMO_V_2, ORB41_ARMO_V_3, ORB41_ARMO_I_1, ORB41_ARMO_I_2, ORB41_ARMO_I_3;
extern int ORB41_ARMO_P_V_1, ORB41_ARMO_P_V_2, ORB41_ARMO_P_V_3, ORB41_ARMO_P_I_1, ORB41_ARMO_P_I_2, ORB41_ARMO_P_I_3;
extern int ORB41_ARMO_P_VTHD_1, ORB41_ARMO_P_VTHD_2, ORB41_ARMO_P_VTHD_3;
extern int ORB41_ARMO_P_ITHD_1, ORB41_ARMO_P_ITHD_2, ORB41_ARMO_P_ITHD_3;

int Vexa_ORB41_ARMONICOS_Crear_pantalla(int padre);
void Vexa_ORB41_ARMONICOS_Etiquetas();
int Vexa_ORB41_ARMONICOS_Funcion_Leer_Datos();
// Same six-argument form as the control callbacks that toma_de_datos.cpp hands to its
// constructor's callback method.
int Vexa_ORB41_ARMONICOS_timer_muestreo(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_ARMONICOS_salir(int panel, int control, int event, void* data, int data1, int data2);
