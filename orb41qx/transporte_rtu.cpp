// RTU frames on ORB41QX's line, the serial port or the TCP client: one
// attempt per request, as the line has always made it, listened for on the
// line's record of what may still come (vexa/escucha.h). An answer that an
// earlier send or a copy could have given is counted and never taken for
// this request's; where one could come, the line is first brought in step
// with a probe, and a request whose answer left that doubt goes out once
// more after one.
#include <array>
#include <functional>

#include "orb41qx/transporte.h"
#include "orb41qx/transporte_interno.h"
#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "vexa/escucha.h"
#include "vexa/linea_rtu.h"
#include "vexa/mensajes.h"

namespace serial = plat::serial;
namespace sys = plat::sys;

namespace {

using Reloj = Vexa_Linea_Rtu::Reloj;

// How each line ends an exchange that got no answer in time.
struct Via_QX {
  Vexa_Via_Rtu& via;
  Vexa_Linea_Rtu& linea;
  double espera;  // the answer time-out, s (the I/O time scale still to apply)
  std::function<bool(const unsigned char*, int)> escribir;
  int silencio;  // the code of no answer in time
  int cerrada;   // the code of a line that is gone
  std::function<void()> sin_cabecera = [] {};
};

// The whole frame `t`, copied into `respuesta` as it came: 1 when it
// answers this request, else the failure (the light shown).
int aceptar(const Vexa_Trama_Rtu& t, std::span<unsigned char> respuesta) {
  if (static_cast<std::size_t>(t.n) > respuesta.size()) return Vexa_QX_Fallo(-1);
  std::copy_n(t.bytes.begin(), t.n, respuesta.begin());
  if ((t.bytes[1] & 0x80) != 0) return Vexa_QX_Fallo(-3);
  return Vexa_QX_Exito();
}

int transmitir_rtu(Via_QX& v, std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta) {
  Vexa_CalculoCRC_2(peticion, longitud);
  const auto esta = std::span<const unsigned char>(peticion.first(static_cast<std::size_t>(longitud)));
  const double espera = v.espera * sys::io_time_scale();
  Vexa_Lector_Rtu lector(v.via);
  const Vexa_Fin_De_Escucha fin(lector, v.linea);
  auto enviar = [&](std::span<const unsigned char> trama) {
    std::array<unsigned char, kVexa_Max_Trama_Rtu> bytes {};
    const auto n = static_cast<int>(std::min(trama.size(), bytes.size() - 2));
    std::copy_n(trama.begin(), n, bytes.begin());
    Vexa_CalculoCRC_2(bytes, n);
    return v.escribir(bytes.data(), n + 2);
  };
  // What came since the last request is counted, and dropped.
  Vexa_Drenar(lector, v.linea);
  for (int vuelta = 0;; ++vuelta) {
    // A probe answered with junk is sent once more; one left unanswered ends
    // the attempt, which then costs what a silent meter always has.
    for (int sondeo = 0; v.linea.sincronizar(esta); ++sondeo) {
      const auto s = Vexa_Sincronizar(lector, v.linea, esta, enviar, espera);
      if (s == Vexa_Sincronia::kCerrada) return Vexa_QX_Fallo(v.cerrada);
      if (s == Vexa_Sincronia::kMala && sondeo > 0) return Vexa_QX_Fallo(-1);
      if (s == Vexa_Sincronia::kSilencio) {
        v.sin_cabecera();
        return Vexa_QX_Fallo(v.silencio);
      }
    }
    if (!v.escribir(peticion.data(), longitud + 2)) {
      Vexa_QX_Fallo(0);
      return Vexa_QX_Fallo(-1);
    }
    const auto enviado = Reloj::now();
    const auto hasta = enviado + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(espera));
    const Vexa_Escucha e = Vexa_Escuchar(lector, v.linea, esta, enviado, hasta);
    if (e.tipo != Vexa_Escucha::Tipo::kSilencio) Vexa_Semaforo(kLuzRespuesta);
    if (e.tipo == Vexa_Escucha::Tipo::kPropia) return aceptar(e.trama, respuesta);
    // Its own answer may still come.
    v.linea.sin_respuesta(esta, enviado);
    switch (e.tipo) {
      case Vexa_Escucha::Tipo::kDudosa:
        // Asked once more, on a line brought in step.
        if (vuelta == 0) continue;
        return Vexa_QX_Fallo(-1);
      // A short answer or a bad CRC; fewer than three bytes leave no byte
      // count to go by.
      case Vexa_Escucha::Tipo::kMala: return Vexa_QX_Fallo(e.trama.n >= 3 ? -2 : -1);
      case Vexa_Escucha::Tipo::kSilencio: v.sin_cabecera(); return Vexa_QX_Fallo(v.silencio);
      case Vexa_Escucha::Tipo::kCerrada: return Vexa_QX_Fallo(v.cerrada);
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
  Vexa_Semaforo(kLuzEnvio);
  Via_QX v {via,
            Vexa_Linea_Rtu::de(serial::open_device(puerto)),
            peticion[1] == 1 ? kEsperaSerieFuncion1 : kEsperaSerie,
            [puerto](const unsigned char* datos, int n) { return serial::write(puerto, datos, n) == n; },
            -1,
            -1};
  // A header that did not come: the queues are flushed, the time-out back
  // to 2.0 s, and the light shows the lost attempt.
  v.sin_cabecera = [puerto] {
    serial::flush_output(puerto);
    serial::flush_input(puerto);
    serial::set_timeout(puerto, kEsperaSerie);
    Vexa_QX_Fallo(0);
  };
  return transmitir_rtu(v, peticion, longitud, respuesta);
}

int Vexa_QX_Transmitir_RTU_TCP(std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta,
                               const std::string& clave) {
  Vexa_Semaforo(kLuzEnvio);
  Vexa_QX_Preparar_Recepcion(true);
  if (Vexa_QX_Recepcion_TCP().servidor_cerrado) return Vexa_QX_Fallo(-5);
  Vexa_QX_Via_TCP via;
  Via_QX v {via,
            Vexa_Linea_Rtu::de(clave),
            kRondasTCP * 0.01,
            [](const unsigned char* datos, int n) {
              return !Vexa_QX_Recepcion_TCP().servidor_cerrado && plat::tcp::write(TCP_handle, datos, n, 0) == n;
            },
            -4,
            -5};
  return transmitir_rtu(v, peticion, longitud, respuesta);
}
