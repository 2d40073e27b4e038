/*
 * Parses a server message: campo1 starts 7 characters in and runs up to the first comma, and
 * campo2 starts 10 characters after that comma and runs up to the last character, which is left
 * out. A device name is matched without regard to case against a fixed table of 30 and turned into
 * its 1-based position, or 0 when none matches. A number is read as leading whitespace, an
 * optional sign and digits, its magnitude capped at fifteen nines.
 */
#include "orb41/mensaje_servidor.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr std::size_t kPrefijo = 7;
constexpr std::size_t kHueco = 10;
constexpr std::size_t kMaxCampo1 = 19;
constexpr std::size_t kMaxCampo2 = 14;
constexpr std::int64_t kMaxNumero = 999999999999999;

constexpr std::array<const char*, 30> kAparatos = {
    "DUL510", "QEPO", "WR7000", "YAL",   "KURB",  "VOQ",  "KEPQ",  "WR9000", "HUX",     "VIRTUAL",
    "KOVR",   "JUV",  "KOVS",   "NAFE",  "KEPP",  "NIRO", "ZOFT",  "FIR310", "WR7000T", "WR5000",
    "ZIRT",   "NOLU", "ZOLT",   "FIR41", "ZEN41", "ZENX", "ORB41", "ELT8",   "R7TW7",   "EV5KX"};

bool igual_sin_mayusculas(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool ORB41_Campos_Mensaje(std::string_view mensaje, std::string& campo1, std::string& campo2) {
  campo1.clear();
  campo2.clear();
  const std::size_t coma = mensaje.find(',');
  // Comma at 12, length 30: campo1 is characters 7–11 (5 long), campo2 starts at 23 and is 30 − 1
  // − 23 = 6 long.
  if (coma == std::string_view::npos || coma < kPrefijo) return false;
  const std::size_t inicio2 = coma + 1 + kHueco;
  // The gap and the last character must be there.
  if (mensaje.size() < inicio2 + 1) return false;
  const std::size_t largo1 = coma - kPrefijo;
  const std::size_t largo2 = mensaje.size() - 1 - inicio2;
  // Too long a field yields false with both strings left empty.
  if (largo1 > kMaxCampo1 || largo2 > kMaxCampo2) return false;
  campo1 = mensaje.substr(kPrefijo, largo1);
  campo2 = mensaje.substr(inicio2, largo2);
  return true;
}

int ORB41_Tipo_Aparato_Por_Nombre(std::string_view nombre) {
  int tipo = 0;
  for (std::size_t i = 0; i < kAparatos.size(); ++i) {
    // The scan runs to the end with no break, so the last match in the table wins; the name at
    // index 26 yields 27.
    if (igual_sin_mayusculas(nombre, kAparatos[i])) tipo = static_cast<int>(i) + 1;
  }
  return tipo;
}

std::int64_t ORB41_Numero_Mensaje(std::string_view texto) {
  std::size_t i = 0;
  while (i < texto.size() && std::isspace(static_cast<unsigned char>(texto[i])) != 0) ++i;
  bool negativo = false;
  // Only one sign is taken; digits must follow it directly.
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) negativo = texto[i++] == '-';
  std::int64_t valor = 0;
  for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i) {
    // The cap is applied after each digit, so valor * 10 stays far below the int64 limit: a
    // 20-digit string gives 999999999999999, "-12x" gives -12, an empty string 0.
    valor = std::min(valor * 10 + (texto[i] - '0'), kMaxNumero);
  }
  return negativo ? -valor : valor;
}
