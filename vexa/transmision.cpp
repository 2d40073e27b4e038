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
#include "vexa/intercambio_rtu.h"
#include "vexa/lector_rtu.h"
#include "vexa/linea_rtu.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/relay.h"
#include "vexa/respuesta.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace serial = plat::serial;
namespace tcp = plat::tcp;

namespace {

constexpr int kIntentosApertura = 60;
constexpr double kPausaApertura = 0.02;
constexpr int kIntentosConexion = 3;
// The pause before and after a frame goes out on TCP.
constexpr double kPausaTcp = 0.15;
// Sends each kind of failure costs a call before it gives up: the first is
// retried.
constexpr int kEnviosPorFallo = 2;

// Engine state for the whole run.
double g_extra_gsm = 2.0;
bool g_extra_gsm_leido = false;
int g_leidos_tcp = 0;  // count of the last Vexa_ClientTCPRead
// The last Vexa_TransmitirDatos failed on a whole exception answer.
int g_ultima_excepcion = 0;

// The fixed-length exchange: its line's speed, its answer time-out (that
// speed's), and after a time-out how long the rest of a late answer is
// waited for before the request goes out again.
constexpr int kBaudiosAscii = 300;
constexpr double kEsperaAscii = kVexa_Espera_Lenta;
constexpr double kEsperaTardiaAscii = 2.0;

// The engine's failures are shown as every meter link's.
constexpr auto& avisar = Vexa_Visualiza_fallo_enlace;

// The kinds of failure, each retried up to kEnviosPorFallo sends.
struct Contadores {
  int escritura = 0;
  int cabecera = 0;
  int longitud = 0;
  int crc = 0;
};

// --- The exchange, on any line -------------------------------------------------

using Reloj = Vexa_Linea_Rtu::Reloj;
using Fin = Vexa_Intercambio_Rtu::Fin;

// A line of the engine: the frames it carries, what its messages end with,
// and how an exchange on it ends.
class LineaMotor {
 public:
  LineaMotor(Vexa_Linea_Rtu& registro, double espera) : registro_(registro), espera_(espera) {}
  virtual ~LineaMotor() = default;
  LineaMotor(const LineaMotor&) = delete;
  LineaMotor& operator=(const LineaMotor&) = delete;

  virtual Vexa_Via_Rtu& via() = 0;
  Vexa_Linea_Rtu& registro() { return registro_; }
  double espera() const { return espera_; }         // the answer time-out, s
  virtual std::string texto_escritura() const = 0;  // the message of a write that failed twice
  virtual std::string datos() const = 0;            // what the failure messages end with
  // A failed exchange ends: before its message, and after it.
  virtual void cerrar() = 0;
  virtual void desconectar() {}
  // After a write's answer: before the pause, or after it.
  virtual void fin_escritura() = 0;
  virtual bool fin_escritura_tras_pausa() const { return false; }
  // After a read's answer, before the light.
  virtual void fin_lectura() = 0;

 private:
  Vexa_Linea_Rtu& registro_;
  double espera_;
};

// The end of an exchange whose answer came whole (a write's or a read's): 0.
int terminar(LineaMotor& l, const Vexa_Trama_Rtu& t, Vexa_Respuesta& respuesta) {
  if (Vexa_Es_Escritura(t.bytes[1])) {
    Vexa_Semaforo(kLuzRespuesta);
    if (!l.fin_escritura_tras_pausa()) l.fin_escritura();
    std::memset(respuesta.data(), 1, 8);
    Vexa_Semaforo(kLuzReposo);
    plat::sys::delay(0.2);
    if (l.fin_escritura_tras_pausa()) l.fin_escritura();
    return 0;
  }
  std::copy_n(t.bytes.begin(), t.n, respuesta.begin());
  l.fin_lectura();
  Vexa_Semaforo(kLuzReposo);
  l.desconectar();
  return 0;
}

// One call's exchange: the request with its CRC out and its answer read;
// each kind of failure is retried once. The attempts themselves, with what
// the line may still bring, are vexa/intercambio_rtu.h's.
class Intercambio {
 public:
  Intercambio(LineaMotor& l, std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta,
              int visualiza_errores)
      : l_(l),
        peticion_(peticion),
        respuesta_(respuesta),
        visualiza_(visualiza_errores),
        x_(l.via(), l.registro(), peticion.first(static_cast<std::size_t>(longitud) + 2), l.espera(),
           Vexa_Plazo_Rtu::kPorIntento) {
    Vexa_CalculoCRC(peticion_, longitud);
  }

  int hacer() {
    for (;;) {
      excepcion_ = false;
      // Each send waits its time-out and the line's listening window, longer
      // as late answers have been seen, until one of them gets nothing: from
      // then on the time-out alone. So a slow line is read at the first send,
      // and a silent meter costs two time-outs and one window, however the
      // line stands.
      const Vexa_Intercambio_Rtu::Intento i = x_.intentar(!ventana_usada_, Quitar_ECO_232 != 0);
      if (i.fin == Fin::kSilencio || i.fin == Fin::kFueraDePaso) ventana_usada_ = true;
      if (seguir(i) == Paso::kFin) return resultado_;
    }
  }

 private:
  enum class Paso { kOtraVez, kFin };

  // What an attempt's end costs: the answer taken, or a failure of its kind.
  Paso seguir(const Vexa_Intercambio_Rtu::Intento& i) {
    switch (i.fin) {
      case Fin::kRespuesta: return propia(i.trama);
      case Fin::kSilencio:
      case Fin::kFueraDePaso:
      case Fin::kSinTiempo: return fallo(c_.cabecera, Texto::kSinRespuesta);
      case Fin::kMala: return i.trama.crc ? fallo(c_.crc, Texto::kCrc) : fallo(c_.longitud, Texto::kSinRespuesta);
      case Fin::kSondeoMalo: return fallo(c_.crc, Texto::kCrc);
      case Fin::kNoEnviada:
      case Fin::kSondeoCerrado: return fallo(c_.escritura, Texto::kEscritura);
      case Fin::kCerrada: return fallo_sin_repetir(Texto::kSinRespuesta);
      case Fin::kSinEco: return fallo_sin_repetir(Texto::kEco);
      case Fin::kEnDuda:
      case Fin::kEquivocada:
        // Another request's answer, or one that could be: as a wrong answer.
        return fallo(c_.longitud, Texto::kSinRespuesta);
    }
    return fallo(c_.longitud, Texto::kSinRespuesta);
  }

  // The message of a failure, made only when a call fails.
  enum class Texto { kSinRespuesta, kCrc, kEscritura, kEco };
  std::string texto(Texto t) const {
    switch (t) {
      case Texto::kCrc: return etiqueta(TXT_ERROR_CRC) + "\n" + l_.datos();
      case Texto::kEscritura: return l_.texto_escritura();
      case Texto::kEco: return etiqueta(TXT_NO_RESPUESTA) + " (ECHO)\n" + l_.datos();
      case Texto::kSinRespuesta: break;
    }
    return etiqueta(TXT_NO_RESPUESTA) + "\n" + l_.datos();
  }

  // A failure of a kind seen before ends the exchange with its message; the
  // first is retried.
  Paso fallo(int& veces, Texto t) {
    if (++veces < kEnviosPorFallo) {
      Vexa_Semaforo(kLuzFallo);
      return Paso::kOtraVez;
    }
    g_ultima_excepcion = excepcion_ ? 1 : 0;
    Vexa_Semaforo(kLuzFallo);
    l_.cerrar();
    if (visualiza_) avisar(visualiza_, texto(t));
    Vexa_Semaforo(kLuzReposo);
    l_.desconectar();
    resultado_ = 1;
    return Paso::kFin;
  }
  Paso fallo_sin_repetir(Texto t) {
    int una_vez = 1;
    return fallo(una_vez, t);
  }

  // The send's own answer; an exception is a failed exchange, never a
  // success.
  Paso propia(const Vexa_Trama_Rtu& t) {
    if ((t.bytes[1] & 0x80) == 0 && t.n <= static_cast<int>(respuesta_.size())) {
      resultado_ = terminar(l_, t, respuesta_);
      return Paso::kFin;
    }
    excepcion_ = (t.bytes[1] & 0x80) != 0 && t.bytes[0] == peticion_[0];
    return fallo(c_.longitud, Texto::kSinRespuesta);
  }

  LineaMotor& l_;
  std::span<unsigned char> peticion_;
  Vexa_Respuesta& respuesta_;
  int visualiza_;
  Vexa_Intercambio_Rtu x_;
  Contadores c_;
  bool ventana_usada_ = false;
  bool excepcion_ = false;  // the last send was answered with an exception
  int resultado_ = 1;
};

// --- Serial and modem lines --------------------------------------------------

// A COM port opened for one request, or a modem line that stays up, also
// after a failure.
class LineaSerie final : public LineaMotor {
 public:
  LineaSerie(int puerto, int velocidad, const std::string& telefono, std::span<const unsigned char> peticion,
             double espera)
      : LineaMotor(Vexa_Linea_Rtu::de(serial::open_device(puerto)), espera),
        via_(puerto, velocidad),
        puerto_(puerto),
        velocidad_(velocidad),
        unidad_(peticion[0]),
        telefono_(telefono),
        modem_(!telefono.empty()) {}

  Vexa_Via_Rtu& via() override { return via_; }
  std::string texto_escritura() const override {
    return Vexa_Formato("%s\n(%i)", etiqueta(TXT_ERROR_ESCRITURA_PUERTO).c_str(), puerto_);
  }
  std::string datos() const override {
    return Vexa_Formato("(%i%i%i%s)", puerto_, unidad_, velocidad_, telefono_.c_str());
  }
  void cerrar() override {
    serial::flush_queues(puerto_);
    if (!modem_) serial::close(puerto_);
  }
  void fin_escritura() override { cerrar(); }
  void fin_lectura() override {
    serial::flush_queues(puerto_);
    if (modem_) {
      Resetea_inactividad_modem();
    } else {
      serial::close(puerto_);
    }
  }

 private:
  Vexa_Via_Serie via_;
  int puerto_;
  int velocidad_;
  int unidad_;
  const std::string& telefono_;  // the caller's, cut at its blank
  bool modem_;
};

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
  // The line is the device the port was opened on.
  LineaSerie linea(puerto, velocidad, telefono, peticion, espera);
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
    linea.registro().nueva_linea();
  }
  // Writes go out within the time-out.
  serial::set_timeout(puerto, espera);
  Vexa_Semaforo(kLuzEnvio);
  serial::flush_output(puerto);
  return Intercambio(linea, peticion, longitud, respuesta, visualiza_errores).hacer();
}

// --- TCP line ----------------------------------------------------------------------

// A connection opened for one request to a converter whose line's record is
// kept for the whole run: its meter's answers may reach the next connection.
class LineaTcp final : public LineaMotor {
 public:
  LineaTcp(int conversacion, const std::string& host, int puerto_tcp, std::span<const unsigned char> peticion,
           unsigned espera_ms)
      : LineaMotor(Vexa_Linea_Rtu::de_tcp(host, puerto_tcp), espera_ms / 1000.0),
        via_(conversacion, espera_ms, kPausaTcp),
        conv_(conversacion),
        host_(host),
        puerto_tcp_(puerto_tcp),
        unidad_(peticion[0]) {}

  Vexa_Via_Rtu& via() override { return via_; }
  std::string texto_escritura() const override {
    return Vexa_Formato("%s\n(%s:%i)", etiqueta(TXT_ERROR_ESCRITURA_PUERTO).c_str(), host_.c_str(), puerto_tcp_);
  }
  std::string datos() const override { return Vexa_Formato("(%i %s:%i)", unidad_, host_.c_str(), puerto_tcp_); }
  void cerrar() override { Flush_TCP_Conn(conv_); }
  void desconectar() override { tcp::disconnect(conv_); }
  void fin_escritura() override {
    Flush_TCP_Conn(conv_);
    tcp::disconnect(conv_);
  }
  bool fin_escritura_tras_pausa() const override { return true; }
  void fin_lectura() override { plat::sys::delay(0.2); }

 private:
  Vexa_Via_Tcp via_;
  int conv_;
  const std::string& host_;  // the caller's
  int puerto_tcp_;
  int unidad_;
};

int linea_tcp(std::span<unsigned char> peticion, int longitud, Vexa_Respuesta& respuesta, int visualiza_errores,
              int tiempo_extra, const std::string& host, int puerto_tcp) {
  const unsigned espera = kVexa_Espera_Tcp_Ms + (tiempo_extra ? 2000 : 0);
  const int conv = tcp::connect_with_tries(host, puerto_tcp, Vexa_Cliente_TCPIP_recibir_de_servidor2, nullptr, espera,
                                           kIntentosConexion, kPausaApertura);
  if (conv <= 0) {
    avisar(visualiza_errores,
           Vexa_Formato("%s\n(%s:%i)", etiqueta(TXT_ERROR_PUERTO_COM).c_str(), host.c_str(), puerto_tcp));
    return 1;
  }
  LineaTcp linea(conv, host, puerto_tcp, peticion, espera);
  return Intercambio(linea, peticion, longitud, respuesta, visualiza_errores).hacer();
}

}  // namespace

double Vexa_Espera_De_Velocidad(int velocidad) {
  switch (velocidad) {
    case 19200: return 0.5;
    case 9600: return 1.0;
    case 4800: return 1.5;
    case 2400: return 2.5;
    case 1200: return 3.5;
    case 600: return 4.5;
    case 300: return kVexa_Espera_Lenta;
    default: return 0.0;
  }
}

double Vexa_Espera_Extra_Linea(const std::string& telefono_sin_cortar, int puerto) {
  double espera = 0;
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

double Vexa_Tiempo_Espera_Serie(int velocidad, const std::string& telefono_sin_cortar, int puerto, int tiempo_extra) {
  const double tabla = Vexa_Espera_De_Velocidad(velocidad);
  double espera = tabla > 0 ? tabla : kVexa_Espera_Lenta;
  if (tiempo_extra) espera += 2.0;
  return espera + Vexa_Espera_Extra_Linea(telefono_sin_cortar, puerto);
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
  if (serial::open_with_retries(puerto, kBaudiosAscii, serial::kParityNone, 8, 1, 512, 512, kIntentosApertura,
                                kPausaApertura) != serial::kOk) {
    avisar(visualiza_errores, Vexa_Formato("%s\n(%i)", etiqueta(TXT_ERROR_PUERTO_COM).c_str(), puerto));
    return 1;
  }
  const std::string datos = Vexa_Formato("(%i%i%i%s)", puerto, peticion[0], kBaudiosAscii, "");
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
    serial::discard_input(puerto, tardia ? kEsperaTardiaAscii : 0, Vexa_Hueco_De_Trama(kBaudiosAscii),
                          2 * kEsperaAscii);
    serial::flush_output(puerto);
  };
  for (;;) {
    Vexa_Semaforo(kLuzEnvio);
    serial::set_timeout(puerto, kEsperaAscii);
    if (serial::write(puerto, peticion.data(), total) < total) {
      if (++c.escritura < kEnviosPorFallo) {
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
      if (++c.longitud < kEnviosPorFallo) {
        antes_de_repetir(true);
        continue;
      }
      return fallar(etiqueta(TXT_NO_RESPUESTA) + "\n" + datos);
    }
    const std::uint16_t crc = Vexa_CRC16(respuesta.data(), longitud_respuesta - 2);
    if ((crc & 0xFF) != respuesta[static_cast<std::size_t>(longitud_respuesta - 2)] ||
        (crc >> 8) != respuesta[static_cast<std::size_t>(longitud_respuesta - 1)]) {
      if (++c.crc < kEnviosPorFallo) {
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
  // The first byte may take the whole time-out, and from it the rest must
  // come within the time-out, however the peer spaces its bytes.
  int leidos = 0;
  if (n > 0 && tcp::read_by(conversacion, buf, 1, tcp::deadline_after(tiempo_ms)) == 1) {
    leidos = 1;
    const int resto = n > 1 ? tcp::read_by(conversacion, buf + 1, n - 1, tcp::deadline_after(tiempo_ms)) : 0;
    leidos += std::max(0, resto);
  }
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
