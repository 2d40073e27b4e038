// The relay client: in relay-client mode (VEXA_CLIENTE) the engine hands a
// request to a relay server over a TCP conversation instead of using a line
// of its own.
#pragma once

#include <span>
#include <string>

#include "vexa/trama.h"

// The conversation with the relay server (0 = none).
extern int Vexa_handle_tcpip;

int Vexa_Transmitir_Relay(int puerto, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta,
                          int velocidad, const std::string& telefono, int visualiza_errores);
