// What the screens opened from the main panel share.
#pragma once

#include <string>

// The panel whose button opened the screen on show (the main panel); the
// screen's exit displays it again. One screen is open at a time, since the
// main panel stays hidden while one is.
inline int panel_llamador_qx = 0;

// The text table a caption setter takes its texts from (the program passes
// etiqueta).
using ORB41QX_Tabla_Textos = const std::string& (*)(int numero);
