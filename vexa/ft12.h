// IEC 60870-5 link frames of format class FT1.2 (two-octet link address) to a
// device on a COM port or through the modem line, in the serial format the
// caller chooses. The line handling is the transmit engine's: a direct port
// opened and closed for each call, or the shared modem line kept between
// calls; their own frames, time-outs by rate, retries, tray light and
// messages.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The caller's answer buffer: a variable frame of the longest length
// (0x68, L, L, 0x68, 255 bytes, CS, 0x16).
using Vexa_Respuesta_Tipo_3 = std::array<unsigned char, 261>;

// The frame-count bit of the next frame, 0 at start. Every call of the three
// functions below takes it and flips it, whether its frame carries it or not
// and whether the call succeeds or not (one bit for all addresses).
extern int fcb_enlace;

// A fixed frame without the frame-count bit (C = 0x40 + funcion); the 6-byte
// link answer goes into `respuesta` as received. 0 success, 1 failure.
// `funcion` must be 0..15. `telefono` is cut at its first blank, in the
// caller's text; an empty number is a direct line.
int Vexa_TransmitirDatos_Tipo_3_Fijo_rta_enlace(int puerto, int funcion, int direccion,
                                                Vexa_Respuesta_Tipo_3& respuesta, int velocidad, std::string& telefono,
                                                int visualiza_errores, int paridad, int bits_datos, int bits_parada);
// A fixed frame with the frame-count bit (C = FCB x 0x20 + 0x50 + funcion);
// the variable answer (3 bytes, then L + 3 more) goes into `respuesta` as
// received. `tiempo_extra_s` lengthens the answer time-out (a negative or
// non-finite value counts 0).
int Vexa_TransmitirDatos_Tipo_3_Fijo(int puerto, int funcion, int direccion, Vexa_Respuesta_Tipo_3& respuesta,
                                     int velocidad, std::string& telefono, int visualiza_errores, int paridad,
                                     int bits_datos, int bits_parada, double tiempo_extra_s);
// User data `datos`[0 .. longitud-1] (0..252 bytes) sent with confirmation
// (function 3) in a variable frame: 0 acknowledged, 1 transport failure,
// -1 the answer is not the positive confirmation 10 00 A A CS 16.
int Vexa_TransmitirDatos_Tipo_3_Variable(int puerto, int direccion, std::span<const unsigned char> datos, int longitud,
                                         int velocidad, std::string& telefono, int visualiza_errores, int paridad,
                                         int bits_datos, int bits_parada);

// --- The pieces, for tests and fuzzing ---------------------------------------

// Fixed frame: 0x10, C, address low, high, CS, 0x16, 0x0D.
std::vector<unsigned char> Vexa_Trama_Tipo_3_Fija(int control, int direccion);
// Variable frame: 0x68, L, L, 0x68, C, address low, high, data, CS, 0x16,
// 0x0D with L = data + 3.
std::vector<unsigned char> Vexa_Trama_Tipo_3_Variable(int control, int direccion, std::span<const unsigned char> datos);

// The answer time-out in seconds: by rate (the variable-frame variant has
// its own 9600 row), plus the extra seconds, the modem's extra time when a
// number was given (the engine's, read once per run for mobile numbers),
// and 5 s above COM 3.
double Vexa_Tiempo_Espera_Tipo_3(int velocidad, bool variable, const std::string& telefono_sin_cortar, int puerto,
                                 double tiempo_extra_s);

enum class Vexa_Lectura_Tipo_3 {
  kCompleta,
  kCorta,     // fewer than the 6 bytes of a link answer or a confirmation
  kCabecera,  // fewer than the 3 first bytes of a variable answer
  kLongitud,  // fewer than the L + 3 bytes the variable answer announced
};
// Reads one answer: 6 bytes, or (variable) 3 bytes and the L + 3 more that
// byte 2 announces, calling `cabecera` between the two. `leer(destino, n)`
// reads up to n bytes and returns how many came.
Vexa_Lectura_Tipo_3 Vexa_Leer_Respuesta_Tipo_3(const std::function<int(unsigned char*, int)>& leer, bool variable,
                                               Vexa_Respuesta_Tipo_3& respuesta,
                                               const std::function<void()>& cabecera = {});
// 0 when the 6 bytes are the positive confirmation from `direccion`
// (0x10, 0x00, address low, high, their sum, 0x16), else -1.
int Vexa_Confirmacion_Tipo_3(const unsigned char* confirmacion, int direccion);
