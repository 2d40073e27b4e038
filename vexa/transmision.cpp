#include "vexa/transmision.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/relay.h"
#include "vexa/respuesta.h"
#include "vexa/sin_respuesta.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace serial = plat::serial;
namespace tcp = plat::tcp;

namespace {

constexpr int kIntentosApertura = 60;
constexpr double kPausaApertura = 0.02;
constexpr int kIntentosConexion = 3;
constexpr unsigned kTiempoTcpMs = 10000;

// Engine state for the whole run.
double g_extra_gsm = 2.0;
bool g_extra_gsm_leido = false;
int g_leidos_tcp = 0;  // count of the last Vexa_ClientTCPRead
// The last Vexa_TransmitirDatos failed on a whole exception answer.
int g_ultima_excepcion = 0;

std::string titulo() { return etiqueta(TXT_ERROR) + " - " + NOMBRE_PROGRAMA; }

void avisar(int visualiza_errores, const std::string& texto) {
  if (visualiza_errores) Vexa_Visualiza_mensaje_de_error(titulo(), texto);
}

// The kinds of failure that are retried once each.
struct Contadores {
  int escritura = 0;
  int cabecera = 0;
  int longitud = 0;
  int crc = 0;
};

std::string datos_serie(int puerto, const std::span<unsigned char>& peticion, int velocidad,
                        const std::string& telefono) {
  return Vexa_Formato("(%i%i%i%s)", puerto, peticion[0], velocidad, telefono.c_str());
}

std::string datos_tcp(const std::span<unsigned char>& peticion, const std::string& host, int puerto_tcp) {
  return Vexa_Formato("(%i %s:%i)", peticion[0], host.c_str(), puerto_tcp);
}

// --- The exchange, on any line -------------------------------------------------

// The gap that ends a frame: 3.5 characters of 11 bits, but never below what
// USB adapters (which deliver in 16 ms slices) and busy machines need to
// pass on the tail of a frame.
constexpr double kHuecoMinimo = 0.03;
constexpr unsigned kHuecoTcpMs = 50;
// After a time-out an answer may still come: the line is listened to this
// long (at most the time-out) before the request goes out again, so that the
// late answer is not taken for the next one's.
constexpr double kMaxEsperaTardia = 2.0;

double hueco_de_trama(int velocidad) {
  return velocidad > 0 ? std::max(kHuecoMinimo, 3.5 * 11.0 / velocidad) : kHuecoMinimo;
}

double espera_tardia(double espera) { return std::min(espera, kMaxEsperaTardia); }

// How long n bytes of 11 bits take on the line.
double tiempo_de_bytes(int n, int velocidad) { return velocidad > 0 ? n * 11.0 / velocidad : 0.0; }

// The byte count a read answer must carry: two per register asked for by a
// read of function 3 or 4; -1 when the request says nothing about it.
int cuenta_esperada(std::span<const unsigned char> peticion, int longitud) {
  if (longitud != 6 || (peticion[1] != 0x03 && peticion[1] != 0x04)) return -1;
  const int registros = (peticion[4] << 8) | peticion[5];
  return 2 * registros;
}

using Reloj = Vexa_Sin_Respuesta::Reloj;

// What tells one line from another in an exchange.
struct Linea {
  std::string texto_escritura;                  // the message of a write that failed twice
  std::string datos;                            // what the failure messages end with
  double espera = 1.0;                          // the answer time-out, s
  std::function<void(double espera)> preparar;  // before each send, with its time-out
  std::function<int(const unsigned char*, int)> escribir;
  std::function<void()> tras_escribir = [] {};  // after a send that went out
  std::function<int(unsigned char*, int)> leer;
  // Reads the rest of a frame already begun, waiting no longer than the gap
  // that ends a frame.
  std::function<int(unsigned char*, int)> leer_cola;
  // Reads up to n bytes, waiting at most `s` seconds (real time) for the
  // first; 0 s takes what has already come.
  std::function<int(unsigned char*, int, double s)> leer_hasta;
  // Drops what arrives until the line is quiet; `tardia` seconds are first
  // given to an answer that is still on its way.
  std::function<void(double tardia)> descartar;
  std::function<void()> cerrar = [] {};       // ends a failed exchange, before its message
  std::function<void()> desconectar = [] {};  // ends a failed exchange, after its message
  std::function<void()> fin_escritura;        // after a write answer
  bool fin_escritura_tras_pausa = false;      // TCP ends it after the pause
  std::function<void()> fin_lectura;          // after a read answer, before the light
  // The exchange ends while the answer to one of its sends may still come.
  std::function<void()> respuesta_pendiente = [] {};
  // The line's sends whose answers have not come.
  Vexa_Sin_Respuesta* sin_respuesta = nullptr;
};

// The end of an exchange whose answer came whole (a write's or a read's): 0.
int terminar(Linea& l, Vexa_Lectura leido, Vexa_Respuesta& respuesta, bool alguna_tardia) {
  if (leido == Vexa_Lectura::kEscritura) {
    Vexa_Semaforo(kLuzRespuesta);
    if (!l.fin_escritura_tras_pausa) l.fin_escritura();
    std::memset(respuesta.data(), 1, 8);
    Vexa_Semaforo(kLuzReposo);
    plat::sys::delay(0.2);
    if (l.fin_escritura_tras_pausa) l.fin_escritura();
    return 0;
  }
  l.fin_lectura();
  if (alguna_tardia) l.respuesta_pendiente();
  Vexa_Semaforo(kLuzReposo);
  l.desconectar();
  return 0;
}

// Whether an answer read as `leido` is a whole exception answer from the
// unit asked: its function with the top bit set, a code, and a CRC that
// holds. Its last two bytes are read with `cola`, beside the answer buffer.
bool es_excepcion(const Vexa_Lector& cola, Vexa_Lectura leido, std::span<const unsigned char> peticion,
                  const Vexa_Respuesta& respuesta) {
  if (leido != Vexa_Lectura::kLongitud) return false;
  if (respuesta[0] != peticion[0] || respuesta[1] != (peticion[1] | 0x80)) return false;
  std::array<unsigned char, 5> trama = {respuesta[0], respuesta[1], respuesta[2], 0, 0};
  if (cola(&trama[3], 2) != 2) return false;
  const std::uint16_t crc = Vexa_CRC16(trama.data(), 3);
  return trama[3] == (crc & 0xFF) && trama[4] == (crc >> 8);
}

// One answer frame as it came off the line.
struct Trama {
  std::array<unsigned char, 3 + kMaxBytesRespuesta + 2> bytes {};
  int n = 0;                     // bytes received
  Reloj::time_point llegada {};  // when its header had come
  std::span<const unsigned char> recibido() const { return {bytes.data(), static_cast<std::size_t>(n)}; }
  // Whole: the length its header gives, and a CRC that holds.
  bool entera() const {
    return n >= 3 && n == 3 + Vexa_Resto_De_Trama(bytes.data()) && Vexa_CRC16(bytes.data(), n) == 0;
  }
};

// Reads the rest of a frame whose three header bytes are in `t` with `leer`;
// a length that cannot fit is left on the line.
void leer_resto(const Vexa_Lector& leer, Trama& t) {
  t.n = 3;
  const int resto = Vexa_Resto_De_Trama(t.bytes.data());
  if (3 + resto > static_cast<int>(t.bytes.size())) return;
  t.n += std::max(0, leer(&t.bytes[3], resto));
}

// Reads the next frame off the line into `t`, waiting up to `queda` s for
// its first byte: false when none came. What came may be cut or wrong.
bool leer_trama(Linea& l, double queda, Trama& t) {
  if (l.leer_hasta(t.bytes.data(), 1, std::max(0.0, queda)) != 1) return false;
  const bool cabecera = l.leer_cola(&t.bytes[1], 2) == 2;
  t.llegada = Reloj::now();
  if (cabecera) leer_resto(l.leer_cola, t);
  return true;
}

// Listens until `hasta` for the answers of sends still pending, dropping
// them: each whole answer that comes is counted as a pending send's.
// Returns as soon as none is pending any more.
void escuchar_pendientes(Linea& l, Reloj::time_point hasta) {
  Vexa_Sin_Respuesta& pendientes = *l.sin_respuesta;
  for (;;) {
    const auto ahora = Reloj::now();
    if (!pendientes.hay_pendientes(ahora)) return;
    Trama t;
    if (!leer_trama(l, Vexa_Segundos(hasta - ahora), t)) return;
    if (t.entera()) pendientes.respuesta_de_pendiente(t.llegada, t.recibido());
    // Whatever is left of it, up to a quiet gap.
    l.descartar(0);
  }
}

// After an answer (`t`) was counted as an earlier send's, this send's own
// may still come: listens for it until `hasta`; `t` becomes the last whole
// answer that could be this send's (Vexa_Sin_Respuesta::escuchada).
void escuchar_respuesta(Linea& l, const Vexa_Sin_Respuesta::Peticion& peticion, Reloj::time_point hasta, Trama& t) {
  for (;;) {
    Trama g;
    const double queda = Vexa_Segundos(hasta - Reloj::now());
    if (queda <= 0 || !leer_trama(l, queda, g)) return;
    if (g.entera()) {
      const auto e = l.sin_respuesta->escuchada(peticion, g.llegada, g.recibido());
      if (e.tomar) t = g;
      if (e.seguir) continue;
      if (e.tomar) return;
    }
    l.descartar(0);
  }
}

// Sends the request with its CRC and reads the answer; each kind of failure
// is retried once. Before a request goes out again the line is quiet: what
// is left of a cut or wrong answer, and an answer that comes after its
// time-out, are dropped and never read as the answer to the retry.
//
// An RTU answer carries nothing that ties it to its request. So a send whose
// time-out ran out stays pending on the line (Vexa_Sin_Respuesta) while its
// answer may still come, and an answer that could be a pending send's is
// counted as that one's: the request then listens for its own answer as long
// as the delay just seen says it may take, and takes the last answer that
// comes (a meter answers in order); when nothing more comes, the first was
// its own. Each send goes out with the time-out the line has shown it
// needs, so a slow line soon stops timing out.
int intercambio(Linea& l, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta,
                int visualiza_errores) {
  const int total = longitud + 2;
  const int cuenta = cuenta_esperada(peticion, longitud);
  const double escala = plat::sys::io_time_scale();
  Vexa_Sin_Respuesta& pendientes = *l.sin_respuesta;
  const auto esta = Vexa_Sin_Respuesta::peticion_de(peticion.first(static_cast<std::size_t>(longitud)));
  bool tardia = false;         // the last send timed out: its answer may still come
  bool alguna_tardia = false;  // some send of this call did
  bool excepcion = false;      // the last send was answered with an exception
  auto fallar = [&](const std::string& texto) {
    g_ultima_excepcion = excepcion ? 1 : 0;
    Vexa_Semaforo(kLuzFallo);
    l.descartar(0);
    l.cerrar();
    if (alguna_tardia) l.respuesta_pendiente();
    avisar(visualiza_errores, texto);
    Vexa_Semaforo(kLuzReposo);
    l.desconectar();
    return 1;
  };
  // A failure of a kind seen before ends the exchange; the first is retried.
  auto otra_vez = [&](int& veces) {
    if (++veces >= 2) return false;
    Vexa_Semaforo(kLuzFallo);
    if (!tardia) {
      l.descartar(0);
    } else if (pendientes.hay_pendientes(Reloj::now())) {
      // A late answer that comes now is counted and teaches the line.
      escuchar_pendientes(l, Vexa_Tras(Reloj::now(), espera_tardia(l.espera) * escala));
      l.descartar(0);
    } else {
      // The rest of a cut answer.
      l.descartar(espera_tardia(l.espera));
    }
    return true;
  };
  Vexa_CalculoCRC(peticion, longitud);
  Contadores c;
  std::vector<unsigned char> eco(static_cast<std::size_t>(total));
  for (;;) {
    tardia = false;
    excepcion = false;
    // The time-out this line has shown it needs, never shorter than its own.
    const double espera = pendientes.espera(l.espera * escala, escala) / escala;
    Vexa_Semaforo(kLuzEnvio);
    l.preparar(espera);
    if (l.escribir(peticion.data(), total) < total) {
      if (otra_vez(c.escritura)) continue;
      return fallar(l.texto_escritura);
    }
    const auto enviado = Reloj::now();
    l.tras_escribir();
    if (Quitar_ECO_232) {
      // The echo is read and dropped; it can be longer than an answer.
      if (l.leer(eco.data(), total) < total) return fallar(etiqueta(TXT_NO_RESPUESTA) + " (ECHO)\n" + l.datos);
      Vexa_Semaforo(kLuzRespuesta);
    }
    if (l.leer(respuesta.data(), 3) < 3) {
      pendientes.sin_respuesta(esta, enviado, espera * escala, escala);
      tardia = alguna_tardia = true;
      if (otra_vez(c.cabecera)) continue;
      return fallar(etiqueta(TXT_NO_RESPUESTA) + "\n" + l.datos);
    }
    Vexa_Lector lector = l.leer;
    Vexa_Lector cola = l.leer_cola;
    Trama t;
    t.llegada = Reloj::now();
    int leida = 3;
    if (pendientes.hay_pendientes(t.llegada, std::span<const unsigned char>(respuesta.data(), 3))) {
      // It may be the answer to an earlier send: read whole first.
      std::copy_n(respuesta.begin(), 3, t.bytes.begin());
      leer_resto(l.leer, t);
      if (pendientes.respuesta_de_pendiente(t.llegada, t.recibido())) {
        // Counted as that send's. This one's answer may come as late: it is
        // listened for as long as the line has now shown answers to take,
        // and the last that comes is taken. When nothing more comes, the
        // send counted went unanswered and what came is this one's.
        const auto hasta = Vexa_Tras(enviado, pendientes.espera(l.espera * escala, escala));
        escuchar_respuesta(l, esta, hasta, t);
      }
      std::copy_n(t.bytes.begin(), 3, respuesta.begin());
      lector = cola = [&t, &leida](unsigned char* destino, int n) {
        const int k = std::clamp(t.n - leida, 0, n);
        std::copy_n(t.bytes.begin() + leida, k, destino);
        leida += k;
        return k;
      };
    }
    const auto leido = Vexa_Leer_Resto(lector, peticion, respuesta, cuenta);
    Vexa_Semaforo(kLuzRespuesta);
    excepcion = es_excepcion(cola, leido, peticion, respuesta);
    switch (leido) {
      case Vexa_Lectura::kLongitud:
        if (otra_vez(c.longitud)) continue;
        return fallar(etiqueta(TXT_NO_RESPUESTA) + "\n" + l.datos);
      case Vexa_Lectura::kIncompleta:
        tardia = alguna_tardia = true;
        if (otra_vez(c.longitud)) continue;
        return fallar(etiqueta(TXT_NO_RESPUESTA) + "\n" + l.datos);
      case Vexa_Lectura::kCrc:
        if (otra_vez(c.crc)) continue;
        return fallar(etiqueta(TXT_ERROR_CRC) + "\n" + l.datos);
      default: pendientes.respuesta_propia(enviado, t.llegada); return terminar(l, leido, respuesta, alguna_tardia);
    }
  }
}

// --- Serial and modem lines --------------------------------------------------

// By serial device: the sends without an answer, the lateness learned, and
// until when an answer to a send that timed out in an earlier call may still
// be listened for before the next request is sent.
struct EstadoPuerto {
  Vexa_Sin_Respuesta sin_respuesta;
  Reloj::time_point escuchar_hasta {};
};
std::map<std::string, EstadoPuerto> g_puertos;

EstadoPuerto& estado_puerto(int puerto) { return g_puertos[serial::open_device(puerto)]; }

int linea_serie(int puerto, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta, int velocidad,
                std::string& telefono, int visualiza_errores, int tiempo_extra) {
  const double espera = Vexa_Tiempo_Espera_Serie(velocidad, telefono, puerto, tiempo_extra);
  // Every blank ends the number from here on, in the caller's text too.
  if (const auto blanco = telefono.find(' '); blanco != std::string::npos) telefono.resize(blanco);
  const bool modem = !telefono.empty();

  if (!modem) {
    serial::close(puerto);
  } else if (telefono.substr(0, kMaxTelefonoLinea) != Vexa_Linea_Modem.telefono_linea ||
             puerto != Vexa_Linea_Modem.puerto_linea || velocidad != Vexa_Linea_Modem.velocidad_linea) {
    Vexa_Colgar_Modem();
    Vexa_Linea_Modem.telefono_linea = telefono.substr(0, kMaxTelefonoLinea);
    Vexa_Linea_Modem.puerto_linea = puerto;
    Vexa_Linea_Modem.velocidad_linea = velocidad;
  }

  const bool conectado = modem && Vexa_Linea_Modem.modem_conectado == 1;
  if (!conectado) {
    if (serial::open_with_retries(puerto, velocidad, serial::kParityNone, 8, 1, 512, 512, kIntentosApertura,
                                  kPausaApertura) != serial::kOk) {
      avisar(visualiza_errores, Vexa_Formato("%s\n(%i)", etiqueta(TXT_ERROR_PUERTO_COM).c_str(), puerto));
      return 1;
    }
  }
  EstadoPuerto& estado = estado_puerto(puerto);
  if (modem && !conectado) {
    const int velocidad_conexion = Vexa_Conectar_con_modem(puerto, telefono);
    if (velocidad_conexion < 0) {
      // The dial window has told the user why.
      Vexa_Colgar_Modem();
      return 1;
    }
    if (velocidad_conexion != velocidad) {
      Vexa_Colgar_Modem();
      avisar(visualiza_errores, Vexa_Formato("%s\n(%i)", etiqueta(TXT_VELOCIDAD_NO_POSIBLE).c_str(), velocidad));
      return 1;
    }
    // A new call: nothing sent before it can be answered on it.
    estado.sin_respuesta.nueva_linea();
  }
  const double hueco = hueco_de_trama(velocidad);
  // The time-out of the send being read; the frame's tail is read with the
  // gap and the time-out put back.
  auto espera_actual = std::make_shared<double>(espera);
  Linea linea;
  linea.texto_escritura = Vexa_Formato("%s\n(%i)", etiqueta(TXT_ERROR_ESCRITURA_PUERTO).c_str(), puerto);
  linea.datos = datos_serie(puerto, peticion, velocidad, telefono);
  linea.espera = espera;
  linea.sin_respuesta = &estado.sin_respuesta;
  linea.preparar = [=](double s) {
    *espera_actual = s;
    serial::set_timeout(puerto, s);
  };
  linea.escribir = [=](const unsigned char* datos, int n) { return serial::write(puerto, datos, n); };
  linea.leer = [=](unsigned char* destino, int n) { return serial::read(puerto, destino, n); };
  linea.leer_cola = [=](unsigned char* destino, int n) {
    // The gap is a time on the line: the I/O time scale does not shorten it.
    serial::set_timeout(puerto, (hueco + tiempo_de_bytes(n, velocidad)) / plat::sys::io_time_scale());
    const int leidos = serial::read(puerto, destino, n);
    serial::set_timeout(puerto, *espera_actual);
    return leidos;
  };
  linea.leer_hasta = [=](unsigned char* destino, int n, double s) {
    serial::set_timeout(puerto, s / plat::sys::io_time_scale());
    const int leidos = serial::read(puerto, destino, n);
    serial::set_timeout(puerto, *espera_actual);
    return std::max(0, leidos);
  };
  linea.descartar = [=](double tardia) {
    serial::discard_input(puerto, tardia, hueco, tardia + *espera_actual);
    serial::flush_output(puerto);
  };
  // A direct line lives for one request; a modem line stays up, also after
  // a failure.
  linea.cerrar = [=] {
    if (!modem) serial::close(puerto);
  };
  linea.fin_escritura = [=] {
    serial::flush_queues(puerto);
    if (!modem) serial::close(puerto);
  };
  linea.fin_lectura = [=] {
    serial::flush_queues(puerto);
    if (modem) {
      Resetea_inactividad_modem();
    } else {
      serial::close(puerto);
    }
  };
  linea.respuesta_pendiente = [&estado, espera] {
    estado.escuchar_hasta = Vexa_Tras(Reloj::now(), espera_tardia(espera) * plat::sys::io_time_scale());
  };
  Vexa_Semaforo(kLuzEnvio);
  // An answer to an earlier call's send that has come or is coming is
  // counted, and the rest dropped, before this request goes out.
  escuchar_pendientes(linea, std::max(Reloj::now(), estado.escuchar_hasta));
  estado.escuchar_hasta = {};
  serial::flush_queues(puerto);
  return intercambio(linea, peticion, longitud, respuesta, visualiza_errores);
}

// --- TCP line ----------------------------------------------------------------------

// Reads of one answer on TCP: the first byte may take the whole time-out,
// and from it the whole answer must come within the time-out, however the
// peer spaces its bytes.
class LectorTcp {
 public:
  LectorTcp(int conversacion, unsigned espera_ms) : conv_(conversacion), espera_ms_(espera_ms) {}
  void nueva_respuesta(unsigned espera_ms) {
    espera_ms_ = espera_ms;
    empezada_ = false;
  }
  int leer(unsigned char* destino, int n) {
    int leidos = 0;
    if (!empezada_) {
      const int r = tcp::read_by(conv_, destino, 1, tcp::deadline_after(espera_ms_));
      if (r <= 0) return 0;
      empezada_ = true;
      fin_ = tcp::deadline_after(espera_ms_);
      leidos = r;
    }
    if (leidos < n) {
      const int r = tcp::read_by(conv_, destino + leidos, n - leidos, fin_);
      if (r > 0) leidos += r;
    }
    return leidos;
  }

 private:
  int conv_;
  unsigned espera_ms_;
  bool empezada_ = false;
  tcp::Deadline fin_ {};
};

int linea_tcp(std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta, int visualiza_errores,
              int tiempo_extra, const std::string& host, int puerto_tcp) {
  const unsigned espera = kTiempoTcpMs + (tiempo_extra ? 2000 : 0);
  const int conv = tcp::connect_with_tries(host, puerto_tcp, Vexa_Cliente_TCPIP_recibir_de_servidor2, nullptr, espera,
                                           kIntentosConexion, kPausaApertura);
  if (conv <= 0) {
    avisar(visualiza_errores,
           Vexa_Formato("%s\n(%s:%i)", etiqueta(TXT_ERROR_PUERTO_COM).c_str(), host.c_str(), puerto_tcp));
    return 1;
  }
  // A new connection carries no answer to an earlier one's sends: what is
  // pending lives as long as this one.
  Vexa_Sin_Respuesta sin_respuesta;
  auto lector = std::make_shared<LectorTcp>(conv, espera);
  Linea linea;
  linea.texto_escritura =
      Vexa_Formato("%s\n(%s:%i)", etiqueta(TXT_ERROR_ESCRITURA_PUERTO).c_str(), host.c_str(), puerto_tcp);
  linea.datos = datos_tcp(peticion, host, puerto_tcp);
  linea.espera = espera / 1000.0;
  linea.sin_respuesta = &sin_respuesta;
  linea.preparar = [lector](double s) {
    lector->nueva_respuesta(static_cast<unsigned>(s * 1000));
    plat::sys::delay(0.15);
  };
  linea.escribir = [=](const unsigned char* datos, int n) { return tcp::write(conv, datos, n, espera); };
  linea.tras_escribir = [] { plat::sys::delay(0.15); };
  linea.leer = [lector](unsigned char* destino, int n) { return lector->leer(destino, n); };
  linea.leer_cola = [=](unsigned char* destino, int n) {
    return std::max(0, tcp::read_by(conv, destino, n, Reloj::now() + std::chrono::milliseconds(kHuecoTcpMs)));
  };
  linea.leer_hasta = [=](unsigned char* destino, int n, double s) {
    return std::max(0, tcp::read_by(conv, destino, n, Vexa_Tras(Reloj::now(), s)));
  };
  linea.descartar = [=](double tardia) {
    const auto tardia_ms = static_cast<unsigned>(tardia * 1000);
    tcp::discard_input(conv, tardia_ms, kHuecoTcpMs, tardia_ms + espera);
  };
  linea.desconectar = [=] { tcp::disconnect(conv); };
  linea.fin_escritura_tras_pausa = true;
  linea.fin_escritura = [=] {
    Flush_TCP_Conn(conv);
    tcp::disconnect(conv);
  };
  linea.fin_lectura = [] { plat::sys::delay(0.2); };
  return intercambio(linea, peticion, longitud, respuesta, visualiza_errores);
}

}  // namespace

double Vexa_Tiempo_Espera_Serie(int velocidad, const std::string& telefono_sin_cortar, int puerto, int tiempo_extra) {
  double espera = 5.5;
  switch (velocidad) {
    case 19200: espera = 0.5; break;
    case 9600: espera = 1.0; break;
    case 4800: espera = 1.5; break;
    case 2400: espera = 2.5; break;
    case 1200: espera = 3.5; break;
    case 600: espera = 4.5; break;
    default: break;
  }
  if (tiempo_extra) espera += 2.0;
  if (!telefono_sin_cortar.empty()) {
    if (telefono_sin_cortar[0] == '6') {
      // A mobile number: the registry's extra seconds, read once per run.
      if (!g_extra_gsm_leido) {
        unsigned extra = 0;
        Vexa_GEN_Leer_int_REG("GSM", "Extra_timeout", extra);
        g_extra_gsm += extra;
        g_extra_gsm_leido = true;
      }
      espera += g_extra_gsm;
    } else {
      espera += 1.0;
    }
  }
  if (puerto > 3) espera += 5.0;
  return espera;
}

void Vexa_Reiniciar_Extra_GSM() {
  g_extra_gsm = 2.0;
  g_extra_gsm_leido = false;
}

int Vexa_TransmitirDatos(int puerto, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta,
                         int velocidad, std::string& telefono, int visualiza_errores, int tiempo_extra,
                         const std::string& direccion_tcp, int puerto_tcp) {
  g_ultima_excepcion = 0;
  // A request that does not fit its own buffer with the CRC is refused
  // before anything is sent.
  if (longitud < 2 || static_cast<std::size_t>(longitud) + 2 > peticion.size()) return 1;
  // The pauses, writes and reads of one transaction count as one wait: the
  // windows are painted meanwhile and a long one shows the wait cursor.
  plat::sys::WaitScope espera;
  if (!direccion_tcp.empty()) {
    if (VEXA_CLIENTE) return 1;
    return linea_tcp(peticion, longitud, respuesta, visualiza_errores, tiempo_extra, direccion_tcp, puerto_tcp);
  }
  if (VEXA_CLIENTE) {
    return Vexa_Transmitir_Relay(puerto, peticion, longitud, respuesta, velocidad, telefono, visualiza_errores);
  }
  return linea_serie(puerto, peticion, longitud, respuesta, velocidad, telefono, visualiza_errores, tiempo_extra);
}

int Vexa_Ultima_Fue_Excepcion() { return g_ultima_excepcion; }

int Vexa_TransmitirDatos_ASCII(int puerto, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta,
                               int visualiza_errores, int longitud_respuesta) {
  if (longitud < 2 || static_cast<std::size_t>(longitud) + 2 > peticion.size()) return 1;
  if (longitud_respuesta <= 2 || longitud_respuesta > static_cast<int>(respuesta.size())) return 1;
  if (serial::open_with_retries(puerto, 300, serial::kParityNone, 8, 1, 512, 512, kIntentosApertura, kPausaApertura) !=
      serial::kOk) {
    avisar(visualiza_errores, Vexa_Formato("%s\n(%i)", etiqueta(TXT_ERROR_PUERTO_COM).c_str(), puerto));
    return 1;
  }
  const std::string datos = Vexa_Formato("(%i%i%i%s)", puerto, peticion[0], 300, "");
  const int total = longitud + 2;
  auto fallar = [&](const std::string& texto) {
    Vexa_Semaforo(kLuzFallo);
    serial::flush_queues(puerto);
    serial::close(puerto);
    avisar(visualiza_errores, texto);
    Vexa_Semaforo(kLuzReposo);
    return 1;
  };
  Vexa_Semaforo(kLuzEnvio);
  serial::flush_queues(puerto);
  Vexa_CalculoCRC(peticion, longitud);
  Contadores c;
  std::vector<unsigned char> eco(static_cast<std::size_t>(total));
  // A retry goes out on a quiet line, so that the rest of a cut answer is
  // not read as its answer.
  auto antes_de_repetir = [&](bool tardia) {
    Vexa_Semaforo(kLuzFallo);
    serial::discard_input(puerto, tardia ? espera_tardia(5.5) : 0, hueco_de_trama(300), 2 * 5.5);
    serial::flush_output(puerto);
  };
  for (;;) {
    Vexa_Semaforo(kLuzEnvio);
    serial::set_timeout(puerto, 5.5);
    if (serial::write(puerto, peticion.data(), total) < total) {
      if (++c.escritura < 2) {
        antes_de_repetir(false);
        continue;
      }
      return fallar(Vexa_Formato("%s\n(%i)", etiqueta(TXT_ERROR_ESCRITURA_PUERTO).c_str(), puerto));
    }
    if (serial::read(puerto, eco.data(), total) < total) {
      return fallar(etiqueta(TXT_NO_RESPUESTA) + " (ECHO)\n" + datos);
    }
    Vexa_Semaforo(kLuzRespuesta);
    if (serial::read(puerto, respuesta.data(), longitud_respuesta) != longitud_respuesta) {
      if (++c.longitud < 2) {
        antes_de_repetir(true);
        continue;
      }
      return fallar(etiqueta(TXT_NO_RESPUESTA) + "\n" + datos);
    }
    const std::uint16_t crc = Vexa_CRC16(respuesta.data(), longitud_respuesta - 2);
    if ((crc & 0xFF) != respuesta[static_cast<std::size_t>(longitud_respuesta - 2)] ||
        (crc >> 8) != respuesta[static_cast<std::size_t>(longitud_respuesta - 1)]) {
      if (++c.crc < 2) {
        antes_de_repetir(false);
        continue;
      }
      return fallar(etiqueta(TXT_ERROR_CRC) + "\n" + datos);
    }
    serial::flush_queues(puerto);
    serial::close(puerto);
    Vexa_Semaforo(kLuzReposo);
    return 0;
  }
}

int Vexa_Leer_Float(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                    unsigned char registro_alto, unsigned char registro_bajo, float& valor, int protocolo,
                    const std::string& direccion_tcp, int puerto_tcp) {
  std::array<unsigned char, 8> peticion = {identidad, 0x04, registro_alto, registro_bajo, 0x00, 0x02, 0, 0};
  Vexa_Respuesta respuesta {};
  if (Vexa_TransmitirDatos(puerto, peticion, 6, respuesta, velocidad, telefono, 1, 0, direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  valor = Vexa_Float_De_Bytes(&respuesta[3], protocolo);
  return 0;
}

int Vexa_Escribir_Float(int puerto, unsigned char identidad, int velocidad, std::string& telefono,
                        unsigned char registro_alto, unsigned char registro_bajo, float valor, int protocolo,
                        const std::string& direccion_tcp, int puerto_tcp) {
  unsigned char b[4];
  Vexa_Bytes_De_Float(valor, protocolo, b);
  std::array<unsigned char, 13> peticion = {identidad, 0x10, registro_alto, registro_bajo, 0x00, 0x02, 0x04,
                                            b[0],      b[1], b[2],          b[3],          0,    0};
  Vexa_Respuesta respuesta {};
  return Vexa_TransmitirDatos(puerto, peticion, 11, respuesta, velocidad, telefono, 1, 0, direccion_tcp, puerto_tcp) ==
                 0
             ? 0
             : -1;
}

int Vexa_ClientTCPRead(int conversacion, unsigned char* buf, int n, unsigned tiempo_ms) {
  LectorTcp lector(conversacion, tiempo_ms);
  const int leidos = n > 0 ? lector.leer(buf, n) : 0;
  g_leidos_tcp = leidos;
  return leidos;
}

void Flush_TCP_Conn(int conversacion) {
  unsigned char basura[100];
  tcp::read(conversacion, basura, sizeof basura, 200);
}

int Vexa_Cliente_TCPIP_recibir_de_servidor2(int, int, int, void*) { return 0; }

int Vexa_Abrir_Puerto_TCPIP() { return 0; }
int Vexa_Cerrar_Puerto_TCPIP() { return 0; }
