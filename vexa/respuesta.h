// Reading and checking one answer of the meter, whatever line it comes on.
#pragma once

#include <functional>
#include <span>

#include "vexa/trama.h"

enum class Vexa_Lectura {
  kLectura,     // a read answer, byte count and CRC verified
  kEscritura,   // a write answer (functions 5, 6, 15, 16) echoing its request, CRC verified
  kCabecera,    // fewer than three header bytes came in time
  kLongitud,    // wrong function, exception, a count that is empty, oversized or not the one asked for, or a
                // write answer that echoes another address, value or quantity
  kIncompleta,  // the data did not all come in time
  kCrc,
};

using Vexa_Lector = std::function<int(unsigned char*, int)>;

// Reads the answer to `peticion` (its first six bytes: unit, function,
// address, count or value) into `respuesta`. `leer(destino, n)` reads up to
// n bytes and returns how many came. Nothing is written past the buffer,
// whatever the bytes say. A `cuenta_esperada` of 0 or more is the only byte
// count a read answer may carry.
Vexa_Lectura Vexa_Leer_Respuesta(const Vexa_Lector& leer, std::span<const unsigned char> peticion,
                                 Vexa_Respuesta& respuesta, int cuenta_esperada = -1);
// The same once the three header bytes are in respuesta[0 .. 2].
Vexa_Lectura Vexa_Leer_Resto(const Vexa_Lector& leer, std::span<const unsigned char> peticion,
                             Vexa_Respuesta& respuesta, int cuenta_esperada = -1);

// Functions whose answer echoes the request: 5, 6, 15 and 16.
bool Vexa_Es_Escritura(unsigned char funcion);
// How many bytes follow the three header bytes of an answer frame, by its
// function: an exception's code is in the header, a write answer's echo
// has 5 more, any other carries its byte count (CRC included).
int Vexa_Resto_De_Trama(const unsigned char* cabecera);
