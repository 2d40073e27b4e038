// What every ORB41 screen shares: the link state of the screen that is open,
// the connection header, and the polling loop.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

struct ORB41_Sesion_t {
  int puerto = 1;
  int velocidad = 9600;
  unsigned char identidad = 1;
  std::string telefono;     // up to 31 characters
  std::string descripcion;  // up to 51 characters: the title suffix
  int protocolo = 0;
  std::string direccion_tcp;  // up to 199 characters
  int puerto_tcp = 0;
  int variante = 3;
  int dir_base = -1;  // -1: not read yet
};
extern ORB41_Sesion_t ORB41_Sesion;

constexpr std::size_t kMaxTelefonoSesion = 31;
constexpr std::size_t kMaxDescripcion = 51;
constexpr std::size_t kMaxDireccionTcp = 199;

// Stores the link settings a screen was opened with; texts are cut at their
// sizes.
void ORB41_Guardar_Sesion(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                          const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp);

// The four lines of the connection header and their texts, each cut to
// 159 bytes on a character boundary (a language's text may be longer).
struct ORB41_Lineas_Cabecera {
  std::string com;
  std::string id;
  std::string velocidad;
  std::string telefono;
};
ORB41_Lineas_Cabecera ORB41_Cabecera(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                                     const std::string& direccion_tcp, int puerto_tcp);
// Where a screen shows its header: the port line at (arriba, izquierda) with
// the baud line beside it from izquierda_2, and one row (fila pixels) lower
// the identity line with the telephone line beside it.
struct ORB41_Sitio_Cabecera {
  int arriba;
  int izquierda;
  int izquierda_2;
  int fila;
};
// Writes the header of ORB41_Sesion into a screen's four texts and its
// title: the screen's text, with " - " and the trimmed suffix when there is
// one, cut like the lines. The lines sit where `sitio` says, except that a line moves right or
// down as far as a longer or taller line before it needs: lines never
// overlap, whatever their texts.
void ORB41_Escribir_Cabecera(int panel, const ORB41_Sitio_Cabecera& sitio, int com, int id, int velocidad, int telefono,
                             const std::string& titulo);

// The polling loop of a measurement screen: one read cycle per timer tick
// while `corriendo` holds; a cycle that fails (non-zero) ends it. Between
// ticks it waits for events instead of spinning.
void ORB41_Bucle_Sondeo(int& tick, int& corriendo, const std::function<int()>& ciclo);

// Reads the register base of the session's meter under the lock; a failure
// has been shown and the cursor is back to normal. True on success.
bool ORB41_Leer_Base();

// Runs `orden` on the meter (busy cursor, under the lock) once the user has
// given the password; a refused or cancelled password runs nothing.
void ORB41_Orden_Con_Password(const std::function<void(ORB41_Sesion_t&)>& orden);

// Prints a screen with its date and time controls `fecha` (already filled)
// in place of its buttons `botones`, its timer held meanwhile, and puts
// everything back as it was on screen. A printout that went into a PDF file
// is followed by a message with the file's path, one that failed by a
// message naming where it was to go and why it failed.
void ORB41_Imprimir_Con_Fecha(int panel, int timer, std::initializer_list<int> botones,
                              std::initializer_list<int> fecha);
// The time now as a printout shows it: "hh:mm:ss".
std::string ORB41_Hora_Actual();

// Ends a measurement screen: its timer stops, its polling loop ends after the
// running cycle, and its panel goes.
void ORB41_Cerrar_Pantalla(int panel, int timer, int& tick, int& corriendo);
