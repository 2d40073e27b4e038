// What an answer to a Modbus RTU request may be, by the request's function:
// the length of its frame, the byte count of a read, the echo of a write or
// command, the exception. The transmit engine, ORB41QX's transport and the
// relay client all check answers with these rules.
#pragma once

#include <span>

// The maker's command function: its answer echoes the request's first eight
// bytes.
inline constexpr unsigned char kVexa_Funcion_Comando = 0x0E;

// The writes: 5, 6, 15 and 16.
bool Vexa_Es_Escritura(unsigned char funcion);
// Functions whose answer echoes the request: the writes and the maker's
// command. Sent twice, they may be carried out twice.
bool Vexa_Con_Eco(unsigned char funcion);
// Whether the answer to `peticion` comes from the unit it was sent to: not
// for unit 0, nor for a write, which may change the unit's address.
bool Vexa_Unidad_Fija(std::span<const unsigned char> peticion);

// The whole length (CRC included) of the RTU answer frame whose first three
// bytes are `cabecera`, by its function: an exception 5, a write's echo 8,
// the maker's command 10, an answer with a byte count 5 + that count; -1 for
// a function no meter of this system answers with (exceptions included).
int Vexa_Longitud_Respuesta(const unsigned char* cabecera);

// The whole length (CRC included) of a normal answer to `peticion` (the
// request without its CRC); -1 when the request does not tell it.
int Vexa_Longitud_Esperada(std::span<const unsigned char> peticion);

// Whether `trama` is a whole RTU frame: the length its header gives, and a
// CRC that holds.
bool Vexa_Trama_Entera(std::span<const unsigned char> trama);

// Whether the whole frame `trama` could answer `peticion` (the request
// without its CRC): the request's function or its exception; the byte count
// a read of that size carries; the echo of a write or command. With
// `de_la_unidad` it must also come from the unit asked, unless the request
// went to unit 0 or was a write (which may change the unit's address), as
// the line takes a request's own answer (on a bus of several meters another
// unit's answer of the same shape is another meter's value).
bool Vexa_Podria_Responder(std::span<const unsigned char> peticion, std::span<const unsigned char> trama,
                           bool de_la_unidad);

// Whether one normal answer (not an exception) could answer both requests,
// `a`'s coming from the unit asked and `b` taking its own from any unit.
bool Vexa_Respuesta_Comun(std::span<const unsigned char> a, std::span<const unsigned char> b);

// The byte count a normal answer to `peticion` carries; -1 when the answer
// has none or the request does not tell it.
int Vexa_Cuenta_Esperada(std::span<const unsigned char> peticion);
