// The wizard's pages, built in code. Each builder makes one page as a child
// of `parent` (0: a top-level window), sets the identifiers of its controls,
// sizes it for the screen against the 800 x 572 design screen and centres
// it; the page is not shown. It returns the page's handle, or the negative
// code of the first user-interface call that failed (the part built is then
// discarded).
#pragma once

// The screen the pages were designed on, in pixels.
inline constexpr int kDIALSET_Pantalla_Ancho = 800;
inline constexpr int kDIALSET_Pantalla_Alto = 572;

int BuildMODEM(int parent);
int BuildPRIMERA(int parent);
int BuildSEGUNDA(int parent);
int BuildTERCERA(int parent);
int BuildCUARTA(int parent);
int BuildQUINTA(int parent);

// Control identifiers, set by the builders.
extern int MODEM_MODEM;
extern int MODEM_VALIDAR;
extern int MODEM_CANCELAR;
extern int PRIMERA_PUERTO;
extern int PRIMERA_VALIDAR;
extern int PRIMERA_CANCELAR;
extern int SEGUNDA_VOLUMEN;
extern int SEGUNDA_FUNCIONAMIENTO;
extern int SEGUNDA_VALIDAR;
extern int SEGUNDA_CANCELAR;
extern int TERCERA_MODO;
extern int TERCERA_VALIDAR;
extern int TERCERA_CANCELAR;
extern int CUARTA_CONEXION;
extern int CUARTA_VALIDAR;
extern int CUARTA_CANCELAR;
extern int QUINTA_VELOCIDAD;
extern int QUINTA_PARIDAD;
extern int QUINTA_DATABITS;
extern int QUINTA_STOPBITS;
extern int QUINTA_VALIDAR;
extern int QUINTA_CANCELAR;
