// ORB41QX's measurement screens: data capture, energies and hour counters,
// maximum demand, maxima and minima, firmware versions. Each hides the main
// panel while it is open; the four refreshing ones read the meter on the
// ticks of their panel's timer, the versions screen once. Values are shown
// as the meter sends them; a field is empty until its first good read and
// keeps its last good value after a failed one. No screen shows a message:
// a failed read stops the refresh until the clear button (data capture
// tries again each tick).
#pragma once

#include <array>

#include "orb41qx/pantallas_qx.h"

// Where each value of a record goes, by its position in the record.
inline constexpr std::array<int, 33> kControlesTomaDatos {9,  4,  21, 18, 7,  47, 44, 46, 45, 11, 2,
                                                          20, 17, 8,  40, 37, 39, 38, 13, 3,  19, 16,
                                                          10, 33, 30, 32, 31, 15, 12, 25, 26, 28, 27};
inline constexpr std::array<int, 8> kControlesEnergias {12, 11, 10, 9, 8, 7, 6, 5};
// Each hour counter in hours, minutes and seconds.
struct Controles_Cuentahoras {
  int horas;
  int minutos;
  int segundos;
};
inline constexpr std::array<Controles_Cuentahoras, 4> kControlesCuentahoras {
    {{19, 28, 27}, {20, 26, 25}, {15, 14, 13}, {18, 17, 16}}};
inline constexpr std::array<int, 16> kControlesDemanda {10, 18, 9, 17, 8, 16, 7, 6, 15, 13, 5, 4, 14, 12, 3, 11};
inline constexpr std::array<int, 28> kControlesMaxMin {37, 14, 30, 7, 29, 6, 36, 13, 35, 12, 34, 11, 33, 10,
                                                       32, 9,  31, 8, 28, 5, 27, 4,  40, 17, 39, 16, 38, 15};

// The clear commands of register 213.
inline constexpr int kRegistroBorrado = 213;
inline constexpr int kBorrarMaxDemanda = 1;
inline constexpr int kBorrarMaxMin = 2;
inline constexpr int kBorrarEnergias = 3;

// Caption setters, called when a screen opens.
void ORB41QX_Poner_Etiquetas_TOMADATOS(int panel, ORB41QX_Tabla_Textos textos);
void ORB41QX_Poner_Etiquetas_ENERGIAS(int panel, ORB41QX_Tabla_Textos textos);
void ORB41QX_Poner_Etiquetas_DEMANDA(int panel, ORB41QX_Tabla_Textos textos);
void ORB41QX_Poner_Etiquetas_MAXMIN(int panel, ORB41QX_Tabla_Textos textos);
void ORB41QX_Poner_Etiquetas_VERSION(int panel, ORB41QX_Tabla_Textos textos);

// Stores the maxima-and-minima screen's panel handle; returns the store.
int* SetPanelMaxMin(int panel);

// Handlers bound by the panel file (the openers are in orb41qx.h).
int ORB41QX_Toma_Datos_Timer(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Terminar_Toma_Datos(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Actualizar_Energia_Timer(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Borrar_Contadores_Energia(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Terminar_Energias(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Actualizar_Max_Demanda_Timer(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Reset_Max_Demanda(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Terminar_Max_Demanda(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_MaxMin_Visualizar_Timer(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Reset_Max_Min(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Terminar_Max_Min(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Terminar_Versiones(int panel, int control, int event, void* data, int data1, int data2);
void ORB41QX_Registrar_Medidas();
