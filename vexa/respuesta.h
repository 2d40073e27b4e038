// Reading and checking one answer of the meter, whatever line it comes on.
#pragma once

#include <functional>

#include "vexa/trama.h"

enum class Vexa_Lectura {
  kLectura,     // a read answer, byte count and CRC verified
  kEscritura,   // a write answer (functions 16, 5, 6); the rest is left unread
  kCabecera,    // fewer than three header bytes came in time
  kLongitud,    // wrong function, exception, or a count that is empty, oversized or not the one asked for
  kIncompleta,  // the data did not all come in time
  kCrc,
};

// Reads the answer to a request of function `funcion` into `respuesta`.
// `leer(destino, n)` reads up to n bytes and returns how many came. Nothing
// is written past the buffer, whatever the bytes say. A `cuenta_esperada`
// of 0 or more is the only byte count a read answer may carry.
Vexa_Lectura Vexa_Leer_Respuesta(const std::function<int(unsigned char*, int)>& leer, unsigned char funcion,
                                 Vexa_Respuesta& respuesta, int cuenta_esperada = -1);
