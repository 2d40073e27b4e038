// The energy-counter screen that the configuration screen opens: the
// meter's four energy counters, read again every 2 s, each one overwritten
// behind the user password.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The panel's controls.
extern int ORB41_CONT_SALIR, ORB41_CONT_TIMER;
extern int ORB41_CONT_EPMAS, ORB41_CONT_EPMENOS, ORB41_CONT_EQMAS, ORB41_CONT_EQMENOS;
extern int ORB41_CONT_GEPMAS, ORB41_CONT_GEPMENOS, ORB41_CONT_GEQMAS, ORB41_CONT_GEQMENOS;
extern int ORB41_CONT_TEXTMSG, ORB41_CONT_TEXTMSG_2, ORB41_CONT_TEXTMSG_3, ORB41_CONT_TEXTMSG_4;
extern int ORB41_CONT_TEXTMSG_5, ORB41_CONT_TEXTMSG_6, ORB41_CONT_TEXTMSG_7, ORB41_CONT_TEXTMSG_8;
extern int ORB41_CONT_COM, ORB41_CONT_ID, ORB41_CONT_VELOCIDAD, ORB41_CONT_TELEFONO;

// The open screen's panel; 0 while none is open.
extern int panel_contadores;

// The panel with every control, scaled and centred, its timer stopped; its
// handle, or the platform's negative code of the first call that failed
// (nothing of it left then).
int Vexa_ORB41_CONT_Carga_pantalla(int padre);
// Header lines, title and exit caption of panel_contadores.
void Vexa_ORB41_CONT_Etiquetas();

// The meter units (Wh, varh) a typed counter value in kWh or kvarh stands
// for, worked out on the text itself: the decimal number times 1000,
// truncated. The point and the comma both separate the decimals. Nothing
// for a text that is not one number between blanks (two separators, a unit
// after it) or whose value lies outside 0..999999999.999.
std::optional<std::int64_t> ORB41_CONT_Unidades_De_Texto(std::string_view texto);

// Callbacks (panel, control, event, data, data1, data2) -> 0.
int Vexa_ORB41_CONT_timer(int panel, int control, int event, void* data, int data1, int data2);
int Vexa_ORB41_CONT_cambia_valor_del_contador_de_energia(int panel, int control, int event, void* data, int data1,
                                                         int data2);
int Vexa_ORB41_CONT_cambia_valor_del_contador_del_generador(int panel, int control, int event, void* data, int data1,
                                                            int data2);
int Vexa_ORB41_CONT_salir(int panel, int control, int event, void* data, int data1, int data2);
