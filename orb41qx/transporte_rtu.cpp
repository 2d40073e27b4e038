// RTU frames on ORB41QX's line, the serial port or the TCP client: one
// attempt per request, through the exchange the programs share
// (vexa/intercambio_rtu.h). An answer that an earlier send or a copy could
// have given is counted and never taken for this request's; where one could
// come, the line is first brought in step with a probe, or by letting what
// may still come end, and a request whose answer left that doubt goes out
// once more after one, as does a probe answered with junk, all within the
// one time-out a request may take.
#include <algorithm>

#include "orb41qx/transporte.h"
#include "orb41qx/transporte_interno.h"
#include "platform/serial.h"
#include "platform/tcp.h"
#include "vexa/intercambio_rtu.h"
#include "vexa/linea_rtu.h"
#include "vexa/mensajes.h"

namespace serial = plat::serial;

namespace {

using Fin = Vexa_Intercambio_Rtu::Fin;

// Attempts beyond the first that a request may make within its time: after
// an answer that left doubt, and after a probe answered with junk.
constexpr int kOtraTrasDuda = 1;
constexpr int kOtraTrasSondeoMalo = 1;

// What a line's failures return, and the serial port to set right after an
// attempt that got nothing (-1 over TCP).
struct Codigos {
  int silencio;  // no answer in time
  int cerrada;   // the line is gone
  int puerto_serie;
};

// A header that did not come on the serial line: the queues are flushed,
// the time-out back to 2.0 s, and the light shows the lost attempt.
void tras_silencio(const Codigos& c) {
  if (c.puerto_serie < 0) return;
  serial::flush_output(c.puerto_serie);
  serial::flush_input(c.puerto_serie);
  serial::set_timeout(c.puerto_serie, kEsperaSerie);
  Vexa_QX_Fallo(0);
}

// The whole frame `t`, copied into `respuesta` as it came: 1 when it
// answers this request, else the failure (the light shown).
int aceptar(const Vexa_Trama_Rtu& t, std::span<unsigned char> respuesta) {
  if (static_cast<std::size_t>(t.n) > respuesta.size()) return Vexa_QX_Fallo(-1);
  std::copy_n(t.bytes.begin(), t.n, respuesta.begin());
  if ((t.bytes[1] & 0x80) != 0) return Vexa_QX_Fallo(-3);
  return Vexa_QX_Exito();
}

int transmitir_rtu(Vexa_Via_Rtu& via, Vexa_Linea_Rtu& linea, double espera, const Codigos& c,
                   std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta) {
  Vexa_CalculoCRC_2(peticion, longitud);
  Vexa_Intercambio_Rtu x(via, linea, peticion.first(static_cast<std::size_t>(longitud) + 2), espera);
  for (int dudas = 0, malos = 0;;) {
    const Vexa_Intercambio_Rtu::Intento i = x.intentar(false);
    switch (i.fin) {
      case Fin::kRespuesta: return aceptar(i.trama, respuesta);
      // Asked once more, on a line brought in step.
      case Fin::kEnDuda:
        if (dudas++ < kOtraTrasDuda) continue;
        return Vexa_QX_Fallo(-1);
      case Fin::kSondeoMalo:
        if (malos++ < kOtraTrasSondeoMalo) continue;
        return Vexa_QX_Fallo(-1);
      // A short answer or a bad CRC; fewer than three bytes leave no byte
      // count to go by.
      case Fin::kMala: return Vexa_QX_Fallo(i.trama.n >= 3 ? -2 : -1);
      // A line that could not be shown in step, or a request's time spent,
      // costs what a silent meter costs.
      case Fin::kSilencio:
      case Fin::kFueraDePaso:
      case Fin::kSinTiempo: tras_silencio(c); return Vexa_QX_Fallo(c.silencio);
      case Fin::kCerrada:
      case Fin::kSondeoCerrado: return Vexa_QX_Fallo(c.cerrada);
      case Fin::kNoEnviada: Vexa_QX_Fallo(0); return Vexa_QX_Fallo(-1);
      default: return Vexa_QX_Fallo(-1);
    }
  }
}

}  // namespace

int Vexa_QX_Transmitir_Serie(int puerto, std::span<unsigned char> peticion, int longitud,
                             std::span<unsigned char> respuesta) {
  serial::Format f;
  const int baudios = serial::format(puerto, f) == serial::kOk && f.baud > 0 ? f.baud : 9600;
  Vexa_Via_Serie via(puerto, baudios);
  serial::flush_output(puerto);
  serial::set_timeout(puerto, kEsperaSerie);
  const double espera = peticion[1] == 1 ? kEsperaSerieFuncion1 : kEsperaSerie;
  return transmitir_rtu(via, Vexa_Linea_Rtu::de(serial::open_device(puerto)), espera, {-1, -1, puerto}, peticion,
                        longitud, respuesta);
}

int Vexa_QX_Transmitir_RTU_TCP(std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta,
                               Vexa_Linea_Rtu& linea) {
  Vexa_QX_Preparar_Recepcion(true);
  if (Vexa_QX_Recepcion_TCP().servidor_cerrado) return Vexa_QX_Fallo(-5);
  Vexa_QX_Via_TCP via;
  return transmitir_rtu(via, linea, kRondasTCP * 0.01, {-4, -5, -1}, peticion, longitud, respuesta);
}
