// The text table's language: the language file beside the program, the
// choice kept under the program's registry key, the two language dialogs,
// the run-time font values and the built-in Russian set.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The language file, one section per language in file order. It is read as
// every text file is (UTF-8, UTF-16 after its mark or Windows-1252; LF, CR
// LF or CR line ends).
inline constexpr const char* VEXA_FICHERO_IDIOMAS = "language.ini";
// The dialogs list at most this many languages. A language's name holds at
// most as many characters as a caption shows; a section with a longer name
// is no language, like any entry of the file that cannot be read.
inline constexpr int VEXA_MAX_IDIOMAS = 20;
inline constexpr std::size_t VEXA_MAX_NOMBRE_IDIOMA = 64;
// Entries of the built-in set: 0..377 its texts, the rest "NO DEF".
inline constexpr int VEXA_NUM_ETIQUETAS_RUSO = 500;

// Run-time font values, in the settings store under this key, always
// written in the order of VEXA_VALORES_FUENTE.
inline constexpr const char* VEXA_CLAVE_FUENTES = "SOFTWARE\\National Instruments\\CVI Run-Time Engine\\cvirte";
inline constexpr const char* VEXA_VALORES_FUENTE[5] = {"MessageBoxFontName", "AppFontName", "DialogFontName",
                                                       "MenuFontName", "EditorFontName"};
// The font the built-in set needs.
inline constexpr const char* VEXA_FUENTE_RUSO = "Arial CYR";

// Builds the text table of the chosen language, or the built-in set when
// VEXA_Idioma_RUSO is 1, and puts it in force (Vexa_Establecer_Etiquetas).
// True when a table is in force; false after its message, or silently when
// the user quits the first-start dialog. The program ends on false.
bool Vexa_AsignarIdioma();

// Number of languages of the language file; 0 when it is missing or
// unreadable. Returns 0.
int Vexa_NumeroDeIdiomas(int& numero);
// Names of the first VEXA_MAX_IDIOMAS languages, in file order (name n-1 is
// language n). Returns 0.
int Vexa_ObtenerIdiomas(std::vector<std::string>& nombres);

// First-start dialog: the 1-based number of the language picked, 0 when the
// file lists none, -1 when the user quits; stored in `idioma` and returned.
int Vexa_SeleccionarIdioma(int& idioma);
// Language dialog of the main window's menu: the number picked, or -1 on
// cancel. It opens on the stored choice (the language in use, or the one a
// choice made since the start brings at the next) and stores nothing; the
// caller writes the choice.
int Vexa_Modificar_Idioma_Seleccionado();
// OK and Quit of the first-start dialog.
int AceptarIdioma(int panel, int control, int event, void* data, int data1, int data2);
int Salir_de_Instalacion(int panel, int control, int event, void* data, int data1, int data2);

// Helpers shared with the programs' own language switches.
// Full path of the language file beside the program.
std::string Vexa_Ruta_Fichero_Idiomas();
// The choice as stored under SOFTWARE\<program>\Language, value
// "Language", read as a decimal number; 0 when missing or without digits.
// Returns 0, or the store's negative code when it cannot be read.
int Vexa_Leer_Idioma_Registro(int& idioma);
int Vexa_Escribir_Idioma_Registro(int idioma);
// Table of language `idioma` (1-based): as many entries as its section has
// items, filled from key "0000" on up to the first missing key. 0, or -1
// when the file has no such language.
int Vexa_Leer_Tabla_Idioma(int idioma, std::vector<std::string>& textos);
// "DialogFontName", empty when missing.
std::string Vexa_Leer_Fuente_Dialogo();
// Writes `fuente` into the five font values in their order; 0 when all
// were written, else the first failure's negative code.
int Vexa_Escribir_Fuentes(const std::string& fuente);
// The built-in set, as put in force in built-in mode.
std::vector<std::string> Vexa_Etiquetas_Ruso();
