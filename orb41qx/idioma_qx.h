// ORB41QX's language menu and about box. A language choice puts the new
// text table in force at once for the screens opened after it; the main
// panel keeps its captions until the restart the notice asks for.
#pragma once

inline constexpr const char* kEmpresaQX = "VEXA Metering Systems";
inline constexpr const char* kFabricanteQX = "VEXA 2026";

// Switches to section 1 .. 5 of the language file (Spanish, English,
// German, Portuguese, Italian).
void ELT8_Selecciona_Idioma_ESP();
void ELT8_Selecciona_Idioma_ENG();
void ELT8_Selecciona_Idioma_ALE();
void ELT8_Selecciona_Idioma_POR();
void ELT8_Selecciona_Idioma_ITA();

// Panel 6 as a modal popup over the program's windows; the result of
// installing it.
int ORB41QX_Visualiza_Pantalla_AcercaDe(int menu_bar, int panel);
// Removes the topmost popup (the about box) and discards the about panel.
int ORB41QX_Terminar_Visualizar_AcercaDe();
// The about panel's callback: its close box ends it.
int ORB41QX_Terminar_Help(int panel, int event, void* data, int data1, int data2);
void ORB41QX_Registrar_Idioma();
