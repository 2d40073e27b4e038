// The text forms of the relay conversation, free of I/O: the request line a
// relay client sends, its checks on the server, the answer the server sends
// back and its framing on the client.
//
// Request line: "%03d-%05d-%020d-%03d-" (COM port, speed, telephone number,
// request length n), each request byte as three decimal digits, a NUL:
// 36 + 3n bytes. Answer: three decimal digits per byte of the answer frame,
// no terminator; "000" first means the transaction failed.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/trama.h"

// Most request bytes a line carries: 36 + 3 x 88 = 300 bytes with its NUL.
inline constexpr int kMaxPeticionRelay = 88;
inline constexpr std::size_t kMaxLineaRelay = 300;
// Most answer bytes: 3 x 99 digits fit the client's 300-character read.
inline constexpr int kMaxRespuestaRelay = 99;
// The failure form: five groups, the first three 000.
inline constexpr int kGruposFalloRelay = 5;

// The telephone text as the line carries it: its leading decimal digits
// ("0034 600" gives 34), 0 when there are none; -1 when they exceed what the
// line's int field can carry.
int Vexa_Telefono_A_Numero(std::string_view telefono);
// Back to text on the server: "%i", empty for 0.
std::string Vexa_Numero_A_Telefono(int numero);

// The request line with its NUL (36 + 3n bytes); empty when the fields do
// not fit it (n outside 1 .. 88, a negative or oversized field).
std::string Vexa_Peticion_TCPIP(int puerto, int velocidad, int telefono, std::span<const unsigned char> peticion);

// A request line as the server reads it.
struct Vexa_Linea_Relay {
  int puerto = 0;
  int velocidad = 0;
  int telefono = 0;
  std::vector<unsigned char> peticion;
};
// Checks a whole line (up to and with its NUL) before anything acts on it:
// field widths and "-" at 3, 9, 30 and 34, digits only, the length equal to
// the groups (1 to 88), every group 000-255, the NUL at 35 + 3n and nothing
// after it, COM port 1 to 16, a telephone number an int holds.
bool Vexa_Analizar_Linea_TCPIP(std::string_view linea, Vexa_Linea_Relay& resultado);

// The server's answer: the first byte 2 + 5 bytes of the answer buffer as
// three-digit groups; after a failed transaction (or when those bytes would
// not fit the client's read) the failure form, bytes 0 to 2 as 000.
std::string Vexa_Respuesta_TCPIP(const Vexa_Respuesta& respuesta, bool fallo);
std::string Vexa_Respuesta_Fallo_TCPIP();

// Framing of the text the client has received so far: three groups, then
// byte 2 + 5 groups in all.
enum class Vexa_Trama_Relay {
  kIncompleta,  // more is to come
  kCompleta,    // `longitud` characters make one answer
  kMala,        // not such groups, or longer than 99 bytes
};
Vexa_Trama_Relay Vexa_Enmarcar_Respuesta_TCPIP(std::string_view recibido, std::size_t& longitud);
// True when an answer text says the transaction failed ("000" first).
bool Vexa_Respuesta_Es_Fallo(std::string_view respuesta);

// Each byte as three decimal digits ("%03u" in turn). The text is the
// library's, reused by every call; at most 99 bytes are converted.
const std::string& convierte_mensaje_a_texto(const unsigned char* bytes, int n);
// Three characters at a time to one byte each (a last group of one or two
// characters gives one more); each group's leading digits as a decimal
// number, modulo 256. The bytes are the library's, reused by every call; at
// most 100 are converted.
const std::vector<unsigned char>& texto_a_mensaje(std::string_view texto);

// Bytes a peer sent, as the relay log shows them: printable ASCII as it
// is, a backslash doubled and every other byte (line ends, escapes, bytes
// past ASCII) as \xHH, so that they stay on the line that quotes them and
// reach no terminal as codes. Text is its own form.
std::string Vexa_Texto_Para_Log(std::string_view bytes);

// Local date and time in 24 characters and a line feed, with English names
// whatever the locale: "Tue Dec 15 03:37:01 2026\n".
std::string Dame_la_Hora();
