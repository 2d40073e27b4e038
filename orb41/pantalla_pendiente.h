// A window for a screen that is not built yet.
#pragma once

#include <string>

// A modal window titled `titulo` that says the screen is not available in
// this version; returns once the user has left it, over whatever popups
// were up before.
void ORB41_Pantalla_Pendiente(const std::string& titulo);
