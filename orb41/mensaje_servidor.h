// The layout of a message to the answer server, free of I/O:
// "<7 characters><device name>,<10 characters><number><1 character>", the
// device name at most 19 characters and the number at most 14.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The device name and the number's text; false (fields empty) when the
// message is outside the layout: no comma, a name over 19 or a number over
// 14 characters, or too short for the prefix, the gap and the last character.
bool ORB41_Campos_Mensaje(std::string_view mensaje, std::string& campo1, std::string& campo2);
// 1 + the position of `nombre` among the 30 device names, compared without
// regard to case ("orb41" is 27); 0 for any other name.
int ORB41_Tipo_Aparato_Por_Nombre(std::string_view nombre);
// The number as a signed decimal: leading white space, an optional sign,
// the digits up to the first other character; 0 without digits (and
// saturated far beyond any number of the table).
std::int64_t ORB41_Numero_Mensaje(std::string_view texto);
