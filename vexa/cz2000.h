// The CZ2000 pulse counter on a serial line at 2400 baud: commands framed by
// STX and EOT with four check digits, and readers that run the counter's
// command sequence and pick counter readings out of its answer records.
#pragma once

#include <array>
#include <string>
#include <vector>

// The counter's texts are written in sixteen characters: 0 to 9 and ":" to
// "?" for the hexadecimal digits A to F. Converts `mensaje` to that form in
// place (upper case, A..F moved down to ":"..."?") and appends its four check
// digits (CRC-16, polynomial 0x1021 from 0, most significant nibble first).
void CZ_CalculoCRC(std::string& mensaje);

// Frames `mensaje` (rewritten as STX, the converted text, its check digits,
// EOT) and sends it on the open port `puerto`; with `esperar_respuesta` it
// reads the answer up to EOT (not stored, at most 1800 bytes) into
// `respuesta`. An answer under 5 bytes is no answer. The port is neither
// opened nor closed here; a modem line on any other terms is hung up first.
// A framed command over 207 characters is refused without being sent.
// 0 success, 1 failure (reported when visualiza_errores is non-zero).
int CZ_TransmitirDatos(int puerto, std::string& mensaje, std::string& respuesta, int esperar_respuesta,
                       int visualiza_errores);

// Reads page `pagina` of the counter on `puerto` and the reading of counter
// `identificador` in it: 0 found (`valor` the reading), 1 the port could not
// be opened, -1 not found, wrong check digits (`valor` 0), or no page.
int CZ_CZ2000_LeerContador(int puerto, int pagina, int identificador, int& valor);
// The same without any message.
int CZ_CZ2000_LeerContadorCont(int puerto, int pagina, int identificador, int& valor);

constexpr int kCZMaxRegistros = 400;
// Reads the eight pages and every counter number and reading with good check
// digits, from the last record to the first (the rest of both tables 0):
// 0 read, 1 the port could not be opened, -1 less than one record came.
int CZ_CZ2000_LeerBUS(int puerto, std::array<int, kCZMaxRegistros>& identificadores,
                      std::array<int, kCZMaxRegistros>& valores);

// --- The pieces, for tests and fuzzing ---------------------------------------

// The access code of the log-in command: the setting "AccessCode" under the
// program's key, subkey "CZ2000", or the counter's configured code.
std::string CZ_Codigo_Acceso();

// One 32-character answer record.
struct CZ_Registro {
  int contador = 0;  // characters 10 to 17
  int lectura = 0;   // characters 0 to 8
  bool crc_bueno = false;
};
// Appends a page answer to the joined answers of the bus reader: its text
// up to a zero byte, the whole cut at the store's 12999 characters.
void CZ_Anadir_Pagina(std::string& almacen, const std::string& pagina);
// The records of an answer text, taken 32 characters at a time from its end
// backwards (the first n mod 32 characters are no record).
std::vector<CZ_Registro> CZ_Separar_Registros(const std::string& texto);
