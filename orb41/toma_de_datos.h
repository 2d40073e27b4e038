// The data-capture screen's panel, its controls and its handlers.
#pragma once

// Values: phase voltages, line voltages, frequency, currents, powers and
// power factors.
extern int ORB41_TOMA_VFR, ORB41_TOMA_VFS, ORB41_TOMA_VFT, ORB41_TOMA_VRS, ORB41_TOMA_VST, ORB41_TOMA_VTR,
    ORB41_TOMA_FRECUENCIA;
extern int ORB41_TOMA_IFR, ORB41_TOMA_IFS, ORB41_TOMA_IFT, ORB41_TOMA_IFN;
extern int ORB41_TOMA_PFR, ORB41_TOMA_PFS, ORB41_TOMA_PFT, ORB41_TOMA_PRST;
extern int ORB41_TOMA_QFR, ORB41_TOMA_QFS, ORB41_TOMA_QFT, ORB41_TOMA_QRST;
extern int ORB41_TOMA_SFR, ORB41_TOMA_SFS, ORB41_TOMA_SFT, ORB41_TOMA_SRST;
extern int ORB41_TOMA_COSR, ORB41_TOMA_COSS, ORB41_TOMA_COST, ORB41_TOMA_COSENO;
// Energy counters.
extern int ORB41_TOMA_EPMAS, ORB41_TOMA_EPMENOS, ORB41_TOMA_EQMAS, ORB41_TOMA_EQMENOS;
// Fixed texts.
extern int ORB41_TOMA_TENSION, ORB41_TOMA_CORRIENTE, ORB41_TOMA_POT_ACTIVA, ORB41_TOMA_POT_REACTIVA,
    ORB41_TOMA_POT_APARENTE, ORB41_TOMA_COSENO1;
extern int ORB41_TOMA_UNIDADES, ORB41_TOMA_UNIDADES_2, ORB41_TOMA_UNIDADES_3, ORB41_TOMA_UNIDADES_4,
    ORB41_TOMA_UNIDADES_5, ORB41_TOMA_UNIDADES_6;
extern int ORB41_TOMA_L1, ORB41_TOMA_L2, ORB41_TOMA_L3, ORB41_TOMA_TEXTMSG_8, ORB41_TOMA_TENSION_2, ORB41_TOMA_L12,
    ORB41_TOMA_L23, ORB41_TOMA_L31, ORB41_TOMA_TEXTMSG_16;
extern int ORB41_TOMA_FECHA, ORB41_TOMA_HORA, ORB41_TOMA_COM, ORB41_TOMA_VELOCIDAD, ORB41_TOMA_ID, ORB41_TOMA_TELEFONO;
// Buttons, lamps, graph and timer.
extern int ORB41_TOMA_IMPRIMIR, ORB41_TOMA_SALIR, ORB41_TOMA_ALARMA1, ORB41_TOMA_ALARMA2, ORB41_TOMA_GRAPH,
    ORB41_TOMA_TIMER;

// The panel (top level for parent 0), or the first failed call's code
// after the part already built has been discarded.
int Vexa_ORB41_TOMA_Carga_pantalla(int padre);
// Header, title, the first graph group's frames and axis name.
int Vexa_ORB41_TOMA_Etiquetas();
// One read cycle: 0, or -1 after a failed read (the timer is then off).
int Vexa_ORB41_TOMA_Funcion_Leer_Datos();
int Vexa_ORB41_TOMA_timer_de_muestreo(int panel, int control, int event, void* data, int data1, int data2);
// A left click on a value: selects its graph group, or switches its series
// when it already belongs to the group.
int Vexa_ORB41_TOMA_cambia_seleccion_presentacion_grafica(int panel, int control, int event, void* data, int data1,
                                                          int data2);
void Vexa_ORB41_TOMA_restablecer_los_colores();
int Vexa_ORB41_TOMA_imprimir_pantalla_de_toma_de_datos(int panel, int control, int event, void* data, int data1,
                                                       int data2);
int Vexa_ORB41_TOMA_desactivar_timer_al_salir(int panel, int event, void* data, int data1, int data2);
int Vexa_ORB41_TOMA_salir_de_toma_de_datos(int panel, int control, int event, void* data, int data1, int data2);
