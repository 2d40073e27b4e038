// The ORB41QX program: start-up, the main panel with the link settings and
// the communications switch, the exit.
#pragma once

#include <string>

#include "orb41qx/pantallas_qx.h"

inline constexpr const char* kNombreProgramaQX = "ORB41 QX";

// The main panel's handle for the run (0 when not loaded).
extern int panel_principal_qx;

// The program's entry: 0 after a normal run, -1 when start-up fails.
int ORB41QX_main(int argc, char** argv);
// Binds the handler names of ORB41QX.UIR to their functions.
void ORB41QX_Registrar_Manejadores();

// The controls of a panel that holds link settings and a communications
// switch; the same routine serves every such panel.
struct Controles_Comunicaciones {
  int puerto;
  int identidad;
  int ip;
  int puerto_tcp;
  int velocidad;
  int modo;
  int interruptor;
};
// Reads the identity and the switch; on: takes the settings and opens the
// line (a failure is told in a message box, the switch stays on); off:
// closes it. Settings that do not apply to the open line are dimmed.
void Vexa_Comunicaciones_On_Off(int panel, const Controles_Comunicaciones& controles);
void ORB41QX_Comunicaciones_On_Off(int panel);
// The main panel's captions from the text table.
void ORB41QX_Poner_Etiquetas_PRINCIPAL(int panel, ORB41QX_Tabla_Textos textos);

// Handlers bound by the panel file.
int panelCB(int panel, int event, void* data, int data1, int data2);
int Terminar_Programa(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Seleccionar_Puerto(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Configuracion(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Toma_Datos(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_MaxDemanda(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_MaxMin(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Energias(int panel, int control, int event, void* data, int data1, int data2);
int ORB41QX_Versiones(int panel, int control, int event, void* data, int data1, int data2);
void ORB41QX_Cambia_Idioma_ESP(int menu_bar, int item, void* data, int panel);
void ORB41QX_Cambia_Idioma_ENG(int menu_bar, int item, void* data, int panel);
void ORB41QX_Cambia_Idioma_ALE(int menu_bar, int item, void* data, int panel);
void ORB41QX_Cambia_Idioma_POR(int menu_bar, int item, void* data, int panel);
void ORB41QX_Cambia_Idioma_ITA(int menu_bar, int item, void* data, int panel);
void ORB41QX_Pantalla_HELP(int menu_bar, int item, void* data, int panel);
