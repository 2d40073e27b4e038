// Small services: number and date texts, date checks, text trimming, disk
// space, directories, tables, and integer and text values under the
// program's registry key.
#pragma once

#include <ctime>
#include <string>

// printf into a string, cut at 511 bytes.
std::string Vexa_Formato(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// "  12.500" style: a blank, four digits with leading blanks, the units
// digit, a period and three truncated decimals (10 characters).
int Vexa_FloatToAscii(float valor, std::string& texto);
// Two characters: '0' + valor / 10 and '0' + valor % 10.
int Vexa_CharTo2Ascii(unsigned char valor, std::string& texto);
// Today as dd-mm-yyyy.
void Vexa_Trae_Fecha_dd_mm_aaaa(std::string& texto);
// Removes trailing blanks; the first character always stays.
void Vexa_GEN_recortar_texto(std::string& texto);
// Trims, then right-aligns in a field of `ancho` characters (at most 111).
void Vexa_GEN_agregar_espacios(std::string& texto, int ancho);
void Vexa_GEN_Cambia_Puntos_por_Comas(std::string& texto);
// Every occurrence of caracter[0] becomes a blank.
void Vexa_GEN_Quitar_caracter_a_texto(const std::string& caracter, std::string& texto);

// 0 when the date and time exist, -1 otherwise.
int Vexa_GEN_Fecha_Correcta(int dia, int mes, int anno, int hora, int minuto, int segundo);
void Vexa_GEN_time_t_a_fecha(std::time_t t, int& dia, int& mes, int& anno, int& hora, int& minuto, int& segundo,
                             int& dia_semana);
void Vexa_GEN_fecha_a_time_t(int dia, int mes, int anno, int hora, int minuto, int segundo, std::time_t& t);
// As above, then writes back the normalised fields (32 January becomes
// 1 February) and the weekday (0 = Sunday).
void Vexa_GEN_fecha_a_time_t_comprobando(int& dia, int& mes, int& anno, int& hora, int& minuto, int& segundo,
                                         int& dia_semana, std::time_t& t);

// Size and free space of the file system that holds `ruta`, in megabytes.
int Vexa_GEN_Espacio_Libre_HD(const std::string& ruta, double& total_mb, double& libre_mb, double& porcentaje_libre);
int Vexa_GEN_Crea_Directorio(const std::string& ruta);
// sign x mantissa / 65536 x 2^exponent from the 4-byte packed form.
double Vexa_GEN_convierte_float_micro(const unsigned char bytes[4]);
// Empties a table control.
void Vexa_GEN_Borra_tabla(int panel, int control);

// Values under HKEY_LOCAL_MACHINE\SOFTWARE\<program name>\<subclave>. The
// reads clear their output first and leave it so when nothing can be read.
// A number is a DWORD or decimal text (plat::registry::read_number); text
// that is no number gives kNotANumber and, the first time in a run for that
// value, a message (Vexa_Visualiza_aviso) that names it, says that its
// default is used and where to mend it.
int Vexa_GEN_Leer_int_REG(const std::string& subclave, const std::string& nombre, unsigned& valor);
// At start-up, once the text table is in force: tells the user when the
// settings file cannot be read whole (the file and its first line not
// understood), since nothing changed in the run would be kept in it, and when
// the platform's number setting "ResolutionPercent" holds text that is no
// number.
void Vexa_GEN_Revisar_Ajustes();
int Vexa_GEN_Escribir_int_REG(const std::string& subclave, const std::string& nombre, unsigned valor);
// A stored text longer than 399 characters is refused with this code.
constexpr int VEXA_REG_TEXTO_LARGO = -20;
int Vexa_GEN_Leer_char_REG(const std::string& subclave, const std::string& nombre, std::string& texto);
// A text value read whole, whatever its length (the settings file bounds
// it): for this system's own settings, such as the servers' list of peers.
int Vexa_GEN_Leer_texto_REG(const std::string& subclave, const std::string& nombre, std::string& texto);
int Vexa_GEN_Escribir_char_REG(const std::string& subclave, const std::string& nombre, const std::string& texto);
