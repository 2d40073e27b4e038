/*
 * Converts between meter bytes and the relay's decimal text. It builds the fixed-width request
 * line a client sends and checks it field by field on the server. It encodes the server's answer
 * or its failure form, and frames a partly received answer on the client from the byte count in
 * its third group. The byte-to-text and text-to-byte helpers each return a static buffer, so a
 * result must be copied before the next call.
 */
#include "vexa/relay_formato.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/sys.h"

namespace {

// 3+1+5+1+20+1+3+1 = 35 characters, so the dashes fall at 3, 9, 30 and 34 and the first byte group
// starts at 35.
constexpr std::size_t kCabecera = 35;  // "ppp-vvvvv-tttttttttttttttttttt-nnn-"

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// The value of `texto` when it is all digits and fits `maximo`; -1 otherwise.
long long numero_de_digitos(std::string_view texto, long long maximo) {
  if (texto.empty()) return -1;
  long long valor = 0;
  for (const char c : texto) {
    if (!es_digito(c)) return -1;
    valor = valor * 10 + (c - '0');
    // The bound is checked after each digit, so a long run of digits returns -1 before the value
    // can overflow; "256" against 255 fails at its third digit.
    if (valor > maximo) return -1;
  }
  return valor;
}

void anadir_grupo(std::string& texto, unsigned valor) {
  char grupo[4];
  // The value modulo 1000 always gives exactly three digits; the buffer's fourth byte takes
  // snprintf's NUL, which append leaves out.
  std::snprintf(grupo, sizeof grupo, "%03u", valor % 1000);
  texto.append(grupo, 3);
}

}  // namespace

int Vexa_Telefono_A_Numero(std::string_view telefono) {
  long long valor = 0;
  for (const char c : telefono) {
    // Stops at the first non-digit, so "0034 600" gives 34 and text starting with a non-digit
    // gives 0.
    if (!es_digito(c)) break;
    valor = valor * 10 + (c - '0');
    if (valor > INT_MAX) return -1;
  }
  return static_cast<int>(valor);
}

std::string Vexa_Numero_A_Telefono(int numero) { return numero == 0 ? std::string() : std::to_string(numero); }

std::string Vexa_Peticion_TCPIP(int puerto, int velocidad, int telefono, std::span<const unsigned char> peticion) {
  const auto n = static_cast<int>(peticion.size());
  if (n < 1 || n > kMaxPeticionRelay || puerto < 0 || puerto > 999 || velocidad < 0 || velocidad > 99999 ||
      telefono < 0) {
    return {};
  }
  char cabecera[kCabecera + 1];
  // For port 3, speed 9600, telephone 34 and two bytes: "003-09600-00000000000000000034-002-",
  // then "001002" and the NUL, 42 bytes in all.
  std::snprintf(cabecera, sizeof cabecera, "%03d-%05d-%020d-%03d-", puerto, velocidad, telefono, n);
  std::string linea(cabecera, kCabecera);
  for (const unsigned char b : peticion) anadir_grupo(linea, b);
  // The NUL is part of the returned string and of its size; the server reads up to it.
  linea.push_back('\0');
  return linea;
}

bool Vexa_Analizar_Linea_TCPIP(std::string_view linea, Vexa_Linea_Relay& resultado) {
  if (linea.size() < kCabecera + 1 || linea.size() > kMaxLineaRelay) return false;
  for (const std::size_t guion : {3U, 9U, 30U, 34U}) {
    if (linea[guion] != '-') return false;
  }
  const long long puerto = numero_de_digitos(linea.substr(0, 3), 999);
  const long long velocidad = numero_de_digitos(linea.substr(4, 5), 99999);
  const long long telefono = numero_de_digitos(linea.substr(10, 20), INT_MAX);
  const long long n = numero_de_digitos(linea.substr(31, 3), 999);
  if (puerto < 1 || puerto > 16 || velocidad < 0 || telefono < 0 || n < 1 || n > kMaxPeticionRelay) return false;
  // For n = 2, fin = 41: the NUL must sit at index 41 and the line must be exactly 42 bytes.
  const std::size_t fin = kCabecera + 3 * static_cast<std::size_t>(n);
  if (linea.size() != fin + 1 || linea[fin] != '\0') return false;
  std::vector<unsigned char> bytes;
  bytes.reserve(static_cast<std::size_t>(n));
  for (std::size_t i = kCabecera; i < fin; i += 3) {
    const long long b = numero_de_digitos(linea.substr(i, 3), 255);
    if (b < 0) return false;
    bytes.push_back(static_cast<unsigned char>(b));
  }
  // The fields are written only after every check passes, so a refused line leaves `resultado`
  // untouched.
  resultado.puerto = static_cast<int>(puerto);
  resultado.velocidad = static_cast<int>(velocidad);
  resultado.telefono = static_cast<int>(telefono);
  resultado.peticion = std::move(bytes);
  return true;
}

std::string Vexa_Respuesta_Fallo_TCPIP() { return std::string(std::size_t {3} * kGruposFalloRelay, '0'); }

std::string Vexa_Respuesta_TCPIP(const Vexa_Respuesta& respuesta, bool fallo) {
  // Byte 2 of the frame plus five gives the bytes sent; byte 2 = 10 gives 15 bytes, or 45 digits.
  // A value above 94 would pass the 99-byte limit.
  const int n = respuesta[2] + 5;
  if (fallo || n > kMaxRespuestaRelay) {
    // Bytes 0 to 2 as 000; the last two groups carry what the buffer holds.
    std::string texto = Vexa_Respuesta_Fallo_TCPIP().substr(0, 9);
    if (fallo) {
      anadir_grupo(texto, respuesta[3]);
      anadir_grupo(texto, respuesta[4]);
    } else {
      texto.append(6, '0');
    }
    return texto;
  }
  return convierte_mensaje_a_texto(respuesta.data(), n);
}

Vexa_Trama_Relay Vexa_Enmarcar_Respuesta_TCPIP(std::string_view recibido, std::size_t& longitud) {
  longitud = 0;
  // The groups seen so far must be digits and bytes, also a last one begun.
  auto grupos_buenos = [&recibido](std::size_t hasta) {
    const std::size_t fin = std::min(recibido.size(), hasta);
    for (std::size_t i = 0; i < fin; i += 3) {
      const std::string_view grupo = recibido.substr(i, std::min<std::size_t>(3, fin - i));
      if (!std::all_of(grupo.begin(), grupo.end(), es_digito)) return false;
      if (grupo.size() == 3 && numero_de_digitos(grupo, 255) < 0) return false;
    }
    return true;
  };
  if (!grupos_buenos(9)) return Vexa_Trama_Relay::kMala;
  if (recibido.size() < 9) return Vexa_Trama_Relay::kIncompleta;
  // The cast cannot go wrong: grupos_buenos(9) has already checked that the third group lies
  // between 000 and 255. For "000000003" it gives 8 groups, so the answer is complete at 24
  // characters.
  const std::size_t grupos = static_cast<std::size_t>(numero_de_digitos(recibido.substr(6, 3), 255)) + 5;
  if (grupos > static_cast<std::size_t>(kMaxRespuestaRelay)) return Vexa_Trama_Relay::kMala;
  if (!grupos_buenos(3 * grupos)) return Vexa_Trama_Relay::kMala;
  if (recibido.size() < 3 * grupos) return Vexa_Trama_Relay::kIncompleta;
  longitud = 3 * grupos;
  return Vexa_Trama_Relay::kCompleta;
}

// A text shorter than three characters never compares equal.
bool Vexa_Respuesta_Es_Fallo(std::string_view respuesta) { return respuesta.substr(0, 3) == "000"; }

const std::string& convierte_mensaje_a_texto(const unsigned char* bytes, int n) {
  static std::string texto;
  texto.clear();
  // A negative count converts nothing; counts above 99 are cut to 99.
  const int k = std::clamp(n, 0, kMaxRespuestaRelay);
  for (int i = 0; i < k; ++i) anadir_grupo(texto, bytes[i]);
  return texto;
}

const std::vector<unsigned char>& texto_a_mensaje(std::string_view texto) {
  static std::vector<unsigned char> bytes;
  bytes.clear();
  for (std::size_t i = 0; i < texto.size() && bytes.size() < kMaxLineaRelay / 3; i += 3) {
    unsigned valor = 0;
    for (const char c : texto.substr(i, 3)) {
      // Only leading digits count: "1a3" gives 1, and "256" gives 0 after the mask.
      if (!es_digito(c)) break;
      valor = valor * 10 + static_cast<unsigned>(c - '0');
    }
    bytes.push_back(static_cast<unsigned char>(valor & 0xFF));
  }
  return bytes;
}

std::string Vexa_Texto_Para_Log(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string texto;
  texto.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      texto += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      texto.push_back(c);
    } else {
      texto += "\\x";
      texto.push_back(kHex[b >> 4]);
      texto.push_back(kHex[b & 0xF]);
    }
  }
  return texto;
}

std::string Dame_la_Hora() {
  // The clamps keep both table indexes in range whatever the platform returns; index 0 is Sunday
  // and the months run 1 to 12.
  static constexpr const char* kDias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMeses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const plat::sys::LocalTime t = plat::sys::local_time();
  char texto[64];
  std::snprintf(texto, sizeof texto, "%s %s %2d %02d:%02d:%02d %d\n", kDias[std::clamp(t.weekday, 0, 6)],
                kMeses[std::clamp(t.month, 1, 12) - 1], t.day, t.hour, t.minute, t.second, t.year);
  return texto;
}
