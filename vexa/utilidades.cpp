/*
 * Formats numbers and dates as fixed-width text, checks and converts calendar dates through the C
 * library's mktime, trims and pads text, and reports disk space. It also empties table controls
 * and reads and writes values under the program's registry key. The per-program registry functions
 * build their key through clave_programa, which refuses an over-long path before the store is
 * touched. A number read that finds non-numeric text reports it through avisar_no_numero. That
 * function shows at most one message per run for each key and value name, compared without regard
 * to case. The date helpers share tm_de, so mktime always receives fields in the same layout.
 */
#include "vexa/utilidades.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <set>

#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace {

constexpr std::size_t kMaxClave = 303;     // longest key path a program may use; a longer one is refused
constexpr std::size_t kMaxTextoReg = 399;  // a text value, without its terminator
constexpr int kMaxRelleno = 111;

// Converts the 1-based month and the full year to tm's zero-based month and years since 1900, so
// 15 March 2024 gives tm_mon 2 and tm_year 124.
std::tm tm_de(int dia, int mes, int anno, int hora, int minuto, int segundo) {
  std::tm tm {};
  tm.tm_mday = dia;
  tm.tm_mon = mes - 1;
  tm.tm_year = anno - 1900;
  tm.tm_hour = hora;
  tm.tm_min = minuto;
  tm.tm_sec = segundo;
  // Daylight saving is the C library's to decide: a date outside summer
  // time must not be shifted by an hour.
  tm.tm_isdst = -1;
  return tm;
}

// Fills clave with the full path even when it is too long. It returns 0 when the path fits and
// kInvalidKey otherwise, so callers stop before any store access.
int clave_programa(const std::string& subclave, std::string& clave) {
  clave = "SOFTWARE\\" + NOMBRE_PROGRAMA + "\\" + subclave;
  return clave.size() <= kMaxClave ? 0 : plat::registry::kInvalidKey;
}

// At most 40 characters of a UTF-8 text, "..." after a longer one.
std::string recortado(const std::string& texto) {
  constexpr std::size_t kMax = 40;
  std::size_t caracteres = 0;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so the count is of characters, not bytes.
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) continue;
    // The cut falls on the lead byte of the 41st character, which keeps the first 40 characters
    // whole; a text of exactly 40 characters comes back unchanged.
    if (caracteres++ == kMax) return texto.substr(0, i) + "...";
  }
  return texto;
}

// A number setting that holds text which is no number is said once a run:
// the caller then goes on with its default, and the user learns why and
// what to mend where, in a window that waits to be read.
void avisar_no_numero(const std::string& clave, const std::string& nombre) {
  // The set lives for the whole run; keys are lowercased so the same value written in another case
  // is reported only once.
  static std::set<std::string> avisados;
  std::string clave_minusculas = clave + "\\" + nombre;
  for (char& c : clave_minusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // insert reports false when the key was already present, meaning the user has already been told.
  if (!avisados.insert(clave_minusculas).second) return;
  std::string texto;
  plat::registry::read_string(clave, nombre, texto);
  // The setting as the file writes it, so that it can be found there.
  Vexa_Visualiza_aviso(etiqueta(TXT_ADVERTENCIA), etiqueta(TXT_AJUSTE_NO_NUMERO) + "\n[HKEY_LOCAL_MACHINE\\" + clave +
                                                      "]\n\"" + nombre + "\"=\"" + recortado(texto) + "\"\n" +
                                                      etiqueta(TXT_ESCRIBA_UN_NUMERO) + "\n" +
                                                      plat::registry::store_path());
}

}  // namespace

std::string Vexa_Formato(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  // vsnprintf writes at most sizeof buf - 1 characters plus a terminator, so longer output is cut.
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// Traced for 12.5, the result is "    12.500". The first four digits stay blank until the first
// non-zero one, and the units digit and decimals are always written.
int Vexa_FloatToAscii(float valor, std::string& texto) {
  texto.assign(10, ' ');
  int escritos = 0;
  const int divisores[4] = {10000, 1000, 100, 10};
  for (int i = 0; i < 4; ++i) {
    const int d = static_cast<int>(valor) / divisores[i];
    // Once a digit has been written, later zeros are written too, so 1005 gives "1005", not "1
    // 5".
    if (d != 0 || escritos > 0) {
      texto[static_cast<std::size_t>(i) + 1] = static_cast<char>('0' + d);
      ++escritos;
    }
    // Removes the part just written, so the next divisor sees only the remainder.
    valor = static_cast<float>(valor - static_cast<float>(d * divisores[i]));
  }
  const int unidades = static_cast<int>(valor);
  texto[5] = static_cast<char>('0' + unidades);
  valor = static_cast<float>(valor - static_cast<float>(unidades));
  texto[6] = '.';
  for (int i = 7; i < 10; ++i) {
    // Each decimal is taken by multiplying by ten and truncating, so the value is cut, not
    // rounded.
    const int d = static_cast<int>(static_cast<double>(valor) * 10.0);
    texto[static_cast<std::size_t>(i)] = static_cast<char>('0' + d);
    valor = static_cast<float>(static_cast<double>(valor) * 10.0 - d);
  }
  return 0;
}

int Vexa_CharTo2Ascii(unsigned char valor, std::string& texto) {
  // 7 gives "07".
  texto.assign(1, static_cast<char>('0' + valor / 10));
  texto += static_cast<char>('0' + valor % 10);
  return 0;
}

void Vexa_Trae_Fecha_dd_mm_aaaa(std::string& texto) {
  const plat::sys::LocalTime hoy = plat::sys::local_time();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", hoy.day, hoy.month, hoy.year);
  texto = buf;
}

// Stops at one character, so "   " becomes " " rather than empty.
void Vexa_GEN_recortar_texto(std::string& texto) {
  while (texto.size() > 1 && texto.back() == ' ') texto.pop_back();
}

void Vexa_GEN_agregar_espacios(std::string& texto, int ancho) {
  Vexa_GEN_recortar_texto(texto);
  const int n = static_cast<int>(texto.size());
  // "ab  " with width 5 is trimmed to "ab" and gets 3 blanks, giving "   ab". A text at least as
  // wide as ancho gets no padding.
  std::string relleno(n < ancho ? static_cast<std::size_t>(ancho - n) : 0, ' ');
  // The cut keeps the leftmost 111 characters, so text past that point is lost.
  texto = (relleno + texto).substr(0, kMaxRelleno);
}

void Vexa_GEN_Cambia_Puntos_por_Comas(std::string& texto) {
  for (auto& c : texto) {
    if (c == '.') c = ',';
  }
}

void Vexa_GEN_Quitar_caracter_a_texto(const std::string& caracter, std::string& texto) {
  // Only the first character of caracter is used; an empty one changes nothing.
  if (caracter.empty()) return;
  for (auto& c : texto) {
    if (c == caracter[0]) c = ' ';
  }
}

int Vexa_GEN_Fecha_Correcta(int dia, int mes, int anno, int hora, int minuto, int segundo) {
  std::tm tm = tm_de(dia, mes, anno, hora, minuto, segundo);
  // mktime returns -1 when the fields cannot be represented as a time.
  if (std::mktime(&tm) == static_cast<std::time_t>(-1)) return -1;
  // mktime normalises fields that are out of range, so a date that does not exist comes back
  // changed: 31 April becomes 1 May and fails the comparison.
  const bool igual = tm.tm_mday == dia && tm.tm_mon == mes - 1 && tm.tm_year == anno - 1900 && tm.tm_hour == hora &&
                     tm.tm_min == minuto && tm.tm_sec == segundo;
  return igual ? 0 : -1;
}

void Vexa_GEN_time_t_a_fecha(std::time_t t, int& dia, int& mes, int& anno, int& hora, int& minuto, int& segundo,
                             int& dia_semana) {
  const plat::sys::LocalTime lt = plat::sys::local_time(t);
  dia = lt.day;
  mes = lt.month;
  anno = lt.year;
  hora = lt.hour;
  minuto = lt.minute;
  segundo = lt.second;
  dia_semana = lt.weekday;
}

void Vexa_GEN_fecha_a_time_t(int dia, int mes, int anno, int hora, int minuto, int segundo, std::time_t& t) {
  std::tm tm = tm_de(dia, mes, anno, hora, minuto, segundo);
  // A date mktime cannot represent leaves t at -1.
  t = std::mktime(&tm);
}

void Vexa_GEN_fecha_a_time_t_comprobando(int& dia, int& mes, int& anno, int& hora, int& minuto, int& segundo,
                                         int& dia_semana, std::time_t& t) {
  std::tm tm = tm_de(dia, mes, anno, hora, minuto, segundo);
  // mktime normalises tm in place, and these fields are copied back from that normalised form.
  t = std::mktime(&tm);
  dia = tm.tm_mday;
  mes = tm.tm_mon + 1;
  anno = tm.tm_year + 1900;
  hora = tm.tm_hour;
  minuto = tm.tm_min;
  segundo = tm.tm_sec;
  dia_semana = tm.tm_wday;
}

int Vexa_GEN_Espacio_Libre_HD(const std::string& ruta, double& total_mb, double& libre_mb, double& porcentaje_libre) {
  // The outputs are zeroed first, so a failing platform call leaves zeros and returns its own
  // code.
  total_mb = 0.0;
  libre_mb = 0.0;
  porcentaje_libre = 0.0;
  std::uint64_t total = 0;
  std::uint64_t libre = 0;
  const int rc = plat::sys::disk_space(ruta, total, libre);
  if (rc != 0) return rc;
  // Bytes divided by 1024 twice give mebibytes.
  total_mb = static_cast<double>(total) / 1024.0 / 1024.0;
  libre_mb = static_cast<double>(libre) / 1024.0 / 1024.0;
  // A file system that reports no size has no free share either.
  porcentaje_libre = total_mb > 0.0 ? 100.0 * libre_mb / total_mb : 0.0;
  return 0;
}

int Vexa_GEN_Crea_Directorio(const std::string& ruta) { return plat::sys::make_dir(ruta); }

double Vexa_GEN_convierte_float_micro(const unsigned char bytes[4]) {
  // An even signed first byte gives +1 and an odd one -1. The fourth byte is a signed power of
  // two. Traced: {0, 0x00, 0x80, 1} gives 32768 / 65536 × 2 = 1.0.
  const double signo = std::pow(-1.0, static_cast<double>(static_cast<signed char>(bytes[0])));
  const double factor = std::pow(2.0, static_cast<double>(static_cast<signed char>(bytes[3])));
  const double mantisa = bytes[2] * 256.0 + bytes[1];
  return factor * mantisa / 65536.0 * signo;
}

void Vexa_GEN_Borra_tabla(int panel, int control) {
  namespace ui = plat::ui;
  ui::set_attr(panel, control, ui::Attr::kVisible, 0);
  ui::delete_table_columns(panel, control, 0, -1);
  ui::delete_table_rows(panel, control, 0, -1);
  ui::set_attr(panel, control, ui::Attr::kVisible, 1);
}

void Vexa_GEN_Revisar_Ajustes() {
  plat::registry::StoreProblem problema;
  if (plat::registry::check_store(problema) != plat::registry::kOk) {
    std::string donde = problema.file;
    // The line is added only when the store reports one above zero.
    if (problema.line > 0) donde += ", " + etiqueta(TXT_LINEA) + " " + std::to_string(problema.line);
    Vexa_Visualiza_aviso(etiqueta(TXT_ADVERTENCIA),
                         etiqueta(TXT_AJUSTES_ILEGIBLES) + "\n" + donde + "\n" + etiqueta(TXT_AJUSTES_NO_GUARDADOS));
  }
  // Read by the run time as screens open, which can tell no one why.
  std::uint32_t porcentaje = 0;
  if (plat::registry::read_number(plat::kPlatformKey, "ResolutionPercent", porcentaje) == plat::registry::kNotANumber) {
    avisar_no_numero(plat::kPlatformKey, "ResolutionPercent");
  }
}

int Vexa_GEN_Leer_int_REG(const std::string& subclave, const std::string& nombre, unsigned& valor) {
  // Zeroed so that any failure leaves 0; the value is set only on kOk.
  valor = 0;
  std::string clave;
  if (const int rc = clave_programa(subclave, clave); rc != 0) return rc;
  std::uint32_t v = 0;
  const int rc = plat::registry::read_number(clave, nombre, v);
  if (rc == plat::registry::kOk) valor = v;
  // The warning is shown and the kNotANumber code is still returned, so the caller falls back to
  // its default.
  if (rc == plat::registry::kNotANumber) avisar_no_numero(clave, nombre);
  return rc;
}

int Vexa_GEN_Escribir_int_REG(const std::string& subclave, const std::string& nombre, unsigned valor) {
  std::string clave;
  if (const int rc = clave_programa(subclave, clave); rc != 0) return rc;
  return plat::registry::write_dword(clave, nombre, valor);
}

int Vexa_GEN_Leer_char_REG(const std::string& subclave, const std::string& nombre, std::string& texto) {
  const int rc = Vexa_GEN_Leer_texto_REG(subclave, nombre, texto);
  if (rc != 0) return rc;
  // The value must fit the 400-byte buffer the callers read it into.
  if (texto.size() > kMaxTextoReg) {
    texto.clear();
    return VEXA_REG_TEXTO_LARGO;
  }
  return 0;
}

int Vexa_GEN_Leer_texto_REG(const std::string& subclave, const std::string& nombre, std::string& texto) {
  texto.clear();
  std::string clave;
  if (const int rc = clave_programa(subclave, clave); rc != 0) return rc;
  return plat::registry::read_string(clave, nombre, texto);
}

int Vexa_GEN_Escribir_char_REG(const std::string& subclave, const std::string& nombre, const std::string& texto) {
  std::string clave;
  if (const int rc = clave_programa(subclave, clave); rc != 0) return rc;
  return plat::registry::write_string(clave, nombre, texto);
}
