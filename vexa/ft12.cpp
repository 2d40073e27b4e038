#include "vexa/ft12.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/serial.h"
#include "platform/sys.h"
#include "vexa/catalogo.h"
#include "vexa/lector_rtu.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/textos.h"
#include "vexa/transmision.h"
#include "vexa/utilidades.h"

namespace serial = plat::serial;

int fcb_enlace = 0;

namespace {

constexpr int kIntentosApertura = 60;
constexpr double kPausaApertura = 0.02;
constexpr int kColas = 512;
constexpr unsigned char kInicioFija = 0x10;
constexpr unsigned char kInicioVariable = 0x68;
constexpr unsigned char kFin = 0x16;
constexpr unsigned char kRetorno = 0x0D;
constexpr int kMaxDatos = 252;
// Keeps the deadline of a read within what the clock can count.
constexpr double kMaxExtra = 3600.0;
// The rest of a cut answer that still arrives is waited for at most this
// long, then dropped once the line has been quiet for a frame's gap.
constexpr double kMaxEsperaTardia = 2.0;
// Sends each kind of failure costs a call before it gives up: the first is
// retried.
constexpr int kEnviosPorFallo = 2;

enum class Variante { kEnlace, kFija, kVariable };

// Takes the frame-count bit of this call and flips it for the next.
int tomar_fcb() {
  const int fcb = fcb_enlace & 1;
  fcb_enlace = fcb ^ 1;
  return fcb;
}

// One call as the three functions share it.
struct Llamada {
  Llamada(Variante v, int puerto_, int direccion_, int velocidad_, int visualiza, int paridad_, int datos, int parada)
      : variante(v),
        puerto(puerto_),
        direccion(direccion_),
        velocidad(velocidad_),
        visualiza_errores(visualiza),
        paridad(paridad_),
        bits_datos(datos),
        bits_parada(parada) {}
  Variante variante = Variante::kEnlace;
  int puerto = 0;
  int direccion = 0;
  int velocidad = 0;
  int visualiza_errores = 0;
  int paridad = 0;
  int bits_datos = 8;
  int bits_parada = 1;
  double espera = kVexa_Espera_Lenta;
  std::vector<unsigned char> trama;
  Vexa_Respuesta_Tipo_3* respuesta = nullptr;  // the caller's, or the confirmation's own
};

// The kinds of failure that are retried once each.
struct Contadores {
  int escritura = 0;
  int lectura = 0;
  int cabecera = 0;
  int longitud = 0;
};

int& contador_de(Contadores& c, Vexa_Lectura_Tipo_3 fallo) {
  switch (fallo) {
    case Vexa_Lectura_Tipo_3::kCabecera: return c.cabecera;
    case Vexa_Lectura_Tipo_3::kLongitud: return c.longitud;
    default: return c.lectura;
  }
}

// Prepares the line: the port opened (unless the modem line is up) and, for
// a number, the modem dialled. 0 ready, 1 failed (reported).
int preparar_linea(const Llamada& ll, const std::string& telefono) {
  const bool modem = !telefono.empty();
  if (!modem) {
    serial::close(ll.puerto);
  } else if (telefono.substr(0, kMaxTelefonoLinea) != Vexa_Linea_Modem.telefono_linea ||
             ll.puerto != Vexa_Linea_Modem.puerto_linea || ll.velocidad != Vexa_Linea_Modem.velocidad_linea) {
    Vexa_Colgar_Modem();
    Vexa_Linea_Modem.telefono_linea = telefono.substr(0, kMaxTelefonoLinea);
    Vexa_Linea_Modem.puerto_linea = ll.puerto;
    Vexa_Linea_Modem.velocidad_linea = ll.velocidad;
  }
  const bool conectado = modem && Vexa_Linea_Modem.modem_conectado == 1;
  if (conectado) return 0;
  if (serial::open_with_retries(ll.puerto, ll.velocidad, ll.paridad, ll.bits_datos, ll.bits_parada, kColas, kColas,
                                kIntentosApertura, kPausaApertura) != serial::kOk) {
    Vexa_Visualiza_fallo_enlace(ll.visualiza_errores,
                                Vexa_Formato("%s\n(%i)", etiqueta(TXT_ERROR_PUERTO_COM).c_str(), ll.puerto));
    return 1;
  }
  if (!modem) {
    // Lines without these (a pseudo-terminal) simply lack them.
    serial::set_rts(ll.puerto, false);
    serial::set_dtr(ll.puerto, true);
    return 0;
  }
  const int velocidad_conexion = Vexa_Conectar_con_modem(ll.puerto, telefono);
  if (velocidad_conexion < 0) {
    // The dial window has told the user why.
    Vexa_Colgar_Modem();
    return 1;
  }
  if (velocidad_conexion != ll.velocidad) {
    Vexa_Colgar_Modem();
    Vexa_Visualiza_fallo_enlace(ll.visualiza_errores,
                                Vexa_Formato("%s\n(%i)", etiqueta(TXT_VELOCIDAD_NO_POSIBLE).c_str(), ll.velocidad));
    return 1;
  }
  return 0;
}

// Sends the frame and reads the answer; each kind of failure is retried once.
// 0 answered, 1 failed (reported).
int intercambio(const Llamada& ll, bool modem) {
  const int puerto = ll.puerto;
  const double hueco = Vexa_Hueco_De_Trama(ll.velocidad);
  auto fallar = [&](const std::string& texto) {
    Vexa_Semaforo(kLuzFallo);
    serial::flush_queues(puerto);
    if (!modem) serial::close(puerto);
    Vexa_Visualiza_fallo_enlace(ll.visualiza_errores, texto);
    Vexa_Semaforo(kLuzReposo);
    return 1;
  };
  // Before a resend the line is quiet: the tail of a cut answer, and an
  // answer that comes after its time-out, are dropped, never read as the
  // answer to the resend.
  auto otra_vez = [&](int& veces, bool tardia) {
    if (++veces >= kEnviosPorFallo) return false;
    Vexa_Semaforo(kLuzFallo);
    serial::discard_input(puerto, tardia ? std::min(ll.espera, kMaxEsperaTardia) : 0, hueco, 2 * ll.espera);
    serial::flush_queues(puerto);
    return true;
  };
  auto leer = [puerto](unsigned char* destino, int n) { return serial::read(puerto, destino, n); };
  const int total = static_cast<int>(ll.trama.size());
  const bool variable = ll.variante == Variante::kFija;
  Contadores c;
  for (;;) {
    Vexa_Semaforo(kLuzEnvio);
    serial::set_timeout(puerto, ll.espera);
    if (serial::write(puerto, ll.trama.data(), total) < total) {
      if (otra_vez(c.escritura, false)) continue;
      return fallar(Vexa_Formato("%s\n(%i)", etiqueta(TXT_ERROR_ESCRITURA_PUERTO).c_str(), puerto));
    }
    const auto leido = Vexa_Leer_Respuesta_Tipo_3(leer, variable, *ll.respuesta, [] { Vexa_Semaforo(kLuzRespuesta); });
    if (leido == Vexa_Lectura_Tipo_3::kCompleta) return 0;
    if (otra_vez(contador_de(c, leido), true)) continue;
    return fallar(etiqueta(TXT_NO_RESPUESTA));
  }
}

int transmitir(Llamada& ll, std::string& telefono) {
  plat::sys::WaitScope espera;
  // Every blank ends the number from here on, in the caller's text too. A
  // number that is empty then is a direct line but for the time-out.
  if (const auto blanco = telefono.find(' '); blanco != std::string::npos) telefono.resize(blanco);
  const bool modem = !telefono.empty();
  if (preparar_linea(ll, telefono) != 0) return 1;

  Vexa_Semaforo(kLuzEnvio);
  serial::flush_queues(ll.puerto);
  if (intercambio(ll, modem) != 0) return 1;

  Vexa_Semaforo(kLuzRespuesta);
  if (ll.variante == Variante::kEnlace) plat::sys::delay(0.05);
  serial::flush_queues(ll.puerto);
  if (modem) {
    Resetea_inactividad_modem();
  } else {
    serial::close(ll.puerto);
  }
  Vexa_Semaforo(kLuzReposo);
  if (ll.variante != Variante::kVariable) return 0;
  if (Vexa_Confirmacion_Tipo_3(ll.respuesta->data(), ll.direccion) != 0) {
    Vexa_Visualiza_fallo_enlace(ll.visualiza_errores, etiqueta(TXT_NO_RESPUESTA));
    return -1;
  }
  return 0;
}

double extra_valido(double segundos) {
  return std::isfinite(segundos) && segundos > 0 ? std::min(segundos, kMaxExtra) : 0;
}

}  // namespace

std::vector<unsigned char> Vexa_Trama_Tipo_3_Fija(int control, int direccion) {
  const auto c = static_cast<unsigned char>(control);
  const auto suma = static_cast<unsigned char>(c + Vexa_Bajo(direccion) + Vexa_Alto(direccion));
  return {kInicioFija, c, Vexa_Bajo(direccion), Vexa_Alto(direccion), suma, kFin, kRetorno};
}

std::vector<unsigned char> Vexa_Trama_Tipo_3_Variable(int control, int direccion,
                                                      std::span<const unsigned char> datos) {
  const auto l = static_cast<unsigned char>(datos.size() + 3);
  const auto c = static_cast<unsigned char>(control);
  std::vector<unsigned char> t = {kInicioVariable,     l, l, kInicioVariable, c, Vexa_Bajo(direccion),
                                  Vexa_Alto(direccion)};
  unsigned suma = 0U + c + Vexa_Bajo(direccion) + Vexa_Alto(direccion);
  for (const unsigned char b : datos) {
    t.push_back(b);
    suma += b;
  }
  t.push_back(static_cast<unsigned char>(suma & 0xFF));
  t.push_back(kFin);
  t.push_back(kRetorno);
  return t;
}

double Vexa_Tiempo_Espera_Tipo_3(int velocidad, bool variable, const std::string& telefono_sin_cortar, int puerto,
                                 double tiempo_extra_s) {
  // The meters' table, a longer wait for a variable frame at 9600, and the
  // faster rates the link also runs at.
  double espera = Vexa_Espera_De_Velocidad(velocidad);
  switch (velocidad) {
    case 9600: espera = variable ? 1.2 : espera; break;
    case 14400: espera = 0.5; break;
    case 28800:
    case 38400:
    case 56000:
    case 57600:
    case 115200: espera = 0.3; break;
    default:
      if (espera <= 0) espera = kVexa_Espera_Lenta;
      break;
  }
  espera += extra_valido(tiempo_extra_s);
  // The modem's and the port's extra time are the engine's.
  return espera + Vexa_Espera_Extra_Linea(telefono_sin_cortar, puerto);
}

Vexa_Lectura_Tipo_3 Vexa_Leer_Respuesta_Tipo_3(const std::function<int(unsigned char*, int)>& leer, bool variable,
                                               Vexa_Respuesta_Tipo_3& respuesta,
                                               const std::function<void()>& cabecera) {
  if (!variable) return leer(respuesta.data(), 6) == 6 ? Vexa_Lectura_Tipo_3::kCompleta : Vexa_Lectura_Tipo_3::kCorta;
  if (leer(respuesta.data(), 3) != 3) return Vexa_Lectura_Tipo_3::kCabecera;
  if (cabecera) cabecera();
  // 0x68, L bytes, CS, 0x16: at most 258 after the first 3, which the
  // buffer holds.
  const int resto = respuesta[2] + 3;
  return leer(respuesta.data() + 3, resto) == resto ? Vexa_Lectura_Tipo_3::kCompleta : Vexa_Lectura_Tipo_3::kLongitud;
}

int Vexa_Confirmacion_Tipo_3(const unsigned char* confirmacion, int direccion) {
  const unsigned char esperada[6] = {kInicioFija,
                                     0x00,
                                     Vexa_Bajo(direccion),
                                     Vexa_Alto(direccion),
                                     static_cast<unsigned char>(Vexa_Bajo(direccion) + Vexa_Alto(direccion)),
                                     kFin};
  return std::equal(esperada, esperada + 6, confirmacion) ? 0 : -1;
}

int Vexa_TransmitirDatos_Tipo_3_Fijo_rta_enlace(int puerto, int funcion, int direccion,
                                                Vexa_Respuesta_Tipo_3& respuesta, int velocidad, std::string& telefono,
                                                int visualiza_errores, int paridad, int bits_datos, int bits_parada) {
  if (funcion < 0 || funcion > 15) return 1;
  tomar_fcb();  // flipped although this frame does not carry it
  Llamada ll(Variante::kEnlace, puerto, direccion, velocidad, visualiza_errores, paridad, bits_datos, bits_parada);
  ll.trama = Vexa_Trama_Tipo_3_Fija(0x40 + funcion, direccion);
  ll.espera = Vexa_Tiempo_Espera_Tipo_3(velocidad, false, telefono, puerto, 0);
  ll.respuesta = &respuesta;
  return transmitir(ll, telefono);
}

int Vexa_TransmitirDatos_Tipo_3_Fijo(int puerto, int funcion, int direccion, Vexa_Respuesta_Tipo_3& respuesta,
                                     int velocidad, std::string& telefono, int visualiza_errores, int paridad,
                                     int bits_datos, int bits_parada, double tiempo_extra_s) {
  if (funcion < 0 || funcion > 15) return 1;
  const int fcb = tomar_fcb();
  Llamada ll(Variante::kFija, puerto, direccion, velocidad, visualiza_errores, paridad, bits_datos, bits_parada);
  ll.trama = Vexa_Trama_Tipo_3_Fija(fcb * 0x20 + 0x40 + 0x10 + funcion, direccion);
  ll.espera = Vexa_Tiempo_Espera_Tipo_3(velocidad, false, telefono, puerto, tiempo_extra_s);
  ll.respuesta = &respuesta;
  return transmitir(ll, telefono);
}

int Vexa_TransmitirDatos_Tipo_3_Variable(int puerto, int direccion, std::span<const unsigned char> datos, int longitud,
                                         int velocidad, std::string& telefono, int visualiza_errores, int paridad,
                                         int bits_datos, int bits_parada) {
  if (longitud < 0 || longitud > kMaxDatos || datos.size() < static_cast<std::size_t>(longitud)) return 1;
  const int fcb = tomar_fcb();
  Llamada ll(Variante::kVariable, puerto, direccion, velocidad, visualiza_errores, paridad, bits_datos, bits_parada);
  ll.trama = Vexa_Trama_Tipo_3_Variable(fcb * 0x20 + 0x40 + 0x10 + 3, direccion,
                                        datos.first(static_cast<std::size_t>(longitud)));
  ll.espera = Vexa_Tiempo_Espera_Tipo_3(velocidad, true, telefono, puerto, 0);
  Vexa_Respuesta_Tipo_3 confirmacion {};
  ll.respuesta = &confirmacion;
  return transmitir(ll, telefono);
}
