// The maxima-and-minima screen's panel, its controls and its handlers.
#pragma once

extern int ORB41_MAXMIN_IMPRIMIR, ORB41_MAXMIN_RESET, ORB41_MAXMIN_SALIR;
extern int ORB41_MAXMIN_COM, ORB41_MAXMIN_VELOCIDAD, ORB41_MAXMIN_ID, ORB41_MAXMIN_TELEFONO, ORB41_MAXMIN_FECHA;
extern int ORB41_MAXMIN_TIMER;
extern int ORB41_MAXMIN_L1, ORB41_MAXMIN_L2, ORB41_MAXMIN_L3, ORB41_MAXMIN_L12, ORB41_MAXMIN_L23, ORB41_MAXMIN_L31;
extern int ORB41_MAXMIN_TEXTMSG_5, ORB41_MAXMIN_TEXTMSG_6, ORB41_MAXMIN_TEXTMSG_7, ORB41_MAXMIN_TEXTMSG_8,
    ORB41_MAXMIN_TEXTMSG_10, ORB41_MAXMIN_TEXTMSG_11, ORB41_MAXMIN_TEXTMSG_15, ORB41_MAXMIN_TEXTMSG_16, ORB41_MAXMIN_S;
// Maximum (M) and minimum (m) of each quantity.
extern int ORB41_MAXMIN_VFRM, ORB41_MAXMIN_VFRm, ORB41_MAXMIN_VFSM, ORB41_MAXMIN_VFSm, ORB41_MAXMIN_VFTM,
    ORB41_MAXMIN_VFTm;
extern int ORB41_MAXMIN_VRSM, ORB41_MAXMIN_VRSm, ORB41_MAXMIN_VSTM, ORB41_MAXMIN_VSTm, ORB41_MAXMIN_VTRM,
    ORB41_MAXMIN_VTRm;
extern int ORB41_MAXMIN_IFRM, ORB41_MAXMIN_IFRm, ORB41_MAXMIN_IFSM, ORB41_MAXMIN_IFSm, ORB41_MAXMIN_IFTM,
    ORB41_MAXMIN_IFTm;
extern int ORB41_MAXMIN_PFRM, ORB41_MAXMIN_PFRm, ORB41_MAXMIN_PFSM, ORB41_MAXMIN_PFSm, ORB41_MAXMIN_PFTM,
    ORB41_MAXMIN_PFTm;
extern int ORB41_MAXMIN_PRSTM, ORB41_MAXMIN_PRSTm, ORB41_MAXMIN_QRSTM, ORB41_MAXMIN_QRSTm, ORB41_MAXMIN_SRSTM,
    ORB41_MAXMIN_SRSTm;
extern int ORB41_MAXMIN_COSM, ORB41_MAXMIN_COSm, ORB41_MAXMIN_FRECM, ORB41_MAXMIN_FRECm;

// The panel under `padre` (0: top level), or the first failure's negative
// code with nothing left behind.
int Vexa_ORB41_MAXMIN_Carga_pantalla(int padre);
void ORB41_Etiquetas_panel_Maximos_y_minimos();
// One read cycle. Always 0: a failed read closes the screen itself.
int Vexa_ORB41_MAX_MIN_Funcion_Leer_Datos();
int Vexa_ORB41_MAX_MIN_timer(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_MAX_MIN_resetear(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_MAX_MIN_imprimir(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_MAX_MIN_salir(int panel, int control, int event, void* data, int data1, int data2);
