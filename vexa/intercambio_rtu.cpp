#include "vexa/intercambio_rtu.h"

#include <vector>

#include "platform/sys.h"
#include "vexa/mensajes.h"

namespace {

using Reloj = Vexa_Linea_Rtu::Reloj;
using Tipo = Vexa_Trama_Rtu::Tipo;
using Fin = Vexa_Intercambio_Rtu::Fin;

// The line's silence before a send is looked at, not waited for; a line that
// keeps talking is left after this long.
constexpr double kMaxDrenaje = 0.5;
// Probes one bringing in step may send, when answers keep leaving doubt.
constexpr int kMaxSondeos = 3;

Reloj::time_point tras(Reloj::time_point desde, double segundos) {
  return desde + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(segundos));
}

}  // namespace

Vexa_Intercambio_Rtu::Vexa_Intercambio_Rtu(Vexa_Via_Rtu& via, Vexa_Linea_Rtu& linea,
                                           std::span<const unsigned char> trama, double espera)
    : via_(via),
      linea_(linea),
      trama_(trama),
      peticion_(trama.first(trama.size() - 2)),
      espera_(espera * plat::sys::io_time_scale()),
      escala_(plat::sys::io_time_scale()),
      lector_(via) {}

Vexa_Intercambio_Rtu::~Vexa_Intercambio_Rtu() {
  if (!lector_.vacio()) drenar();
}

void Vexa_Intercambio_Rtu::drenar() {
  const auto limite = tras(Reloj::now(), kMaxDrenaje);
  for (;;) {
    const auto antes = Reloj::now();
    // A line that keeps talking is left, not seen quiet.
    if (antes >= limite) return;
    const Vexa_Trama_Rtu t = lector_.siguiente(antes);
    if (t.tipo == Tipo::kNada) {
      linea_.al_dia(antes);
      return;
    }
    if (t.tipo == Tipo::kCerrada) return;
    if (t.tipo == Tipo::kEntera) linea_.recibida({}, {}, t.datos(), t.llegada);
  }
}

Vexa_Intercambio_Rtu::Intento Vexa_Intercambio_Rtu::intentar(bool con_ventana, bool eco) {
  linea_.tiempos(escala_, espera_);
  const double escucha = espera_ + (con_ventana ? linea_.ventana(espera_) : 0.0);
  // The line's silence before the send: what has come is counted.
  drenar();
  if (linea_.sincronizar(peticion_)) {
    const Fin s = sincronizar(escucha);
    if (s != Fin::kPropia) return {s, {}};
  }
  Vexa_Semaforo(kLuzEnvio);
  if (!via_.enviar_con_crc(trama_)) return {Fin::kNoEnviada, {}};
  const auto enviado = via_.salida();
  const auto hasta = tras(enviado, escucha);
  if (eco) {
    // The echo is read and dropped; it can be longer than an answer.
    const int total = static_cast<int>(trama_.size());
    std::vector<unsigned char> bytes(static_cast<std::size_t>(total));
    if (lector_.crudo(bytes.data(), total, hasta) < total) {
      linea_.sin_respuesta(peticion_, enviado);
      return {Fin::kSinEco, {}};
    }
    Vexa_Semaforo(kLuzRespuesta);
  }
  Intento e = escuchar(enviado, hasta);
  if (e.fin != Fin::kSilencio) Vexa_Semaforo(kLuzRespuesta);
  // Its own answer may still come; an answer that left doubt recorded it.
  if (e.fin != Fin::kPropia && e.fin != Fin::kDudosa) linea_.sin_respuesta(peticion_, enviado);
  return e;
}

Vexa_Intercambio_Rtu::Intento Vexa_Intercambio_Rtu::escuchar(Vexa_Linea_Rtu::Instante enviado,
                                                             Vexa_Linea_Rtu::Instante hasta) {
  // Junk or a stray frame is the send's failure, unless bytes came behind it
  // or an earlier send of another request may still be answered: then the
  // listening goes on, and reports it when nothing better comes.
  Intento visto;
  for (;;) {
    Vexa_Trama_Rtu t = lector_.siguiente(hasta, espera_, peticion_[0]);
    switch (t.tipo) {
      case Tipo::kNada: return visto;
      case Tipo::kCerrada: return {Fin::kCerrada, t};
      case Tipo::kMala:
        visto = {Fin::kMala, t};
        if (!sigue_escuchando()) return visto;
        break;
      case Tipo::kEntera:
        switch (linea_.recibida(peticion_, enviado, t.datos(), t.llegada)) {
          case Vexa_Linea_Rtu::Veredicto::kPropia:
          case Vexa_Linea_Rtu::Veredicto::kAceptable: return {Fin::kPropia, t};
          case Vexa_Linea_Rtu::Veredicto::kDudosa: return {Fin::kDudosa, t};
          case Vexa_Linea_Rtu::Veredicto::kAjena: break;
          case Vexa_Linea_Rtu::Veredicto::kSuelta:
            visto = {Fin::kAjena, t};
            if (!sigue_escuchando()) return visto;
            break;
        }
        break;
    }
    if (Reloj::now() >= hasta) return visto;
  }
}

bool Vexa_Intercambio_Rtu::sigue_escuchando() const { return !lector_.vacio() || linea_.hay_envios(peticion_); }

Vexa_Intercambio_Rtu::Fin Vexa_Intercambio_Rtu::sincronizar(double escucha) {
  // Waiting for what holds the request back to end takes no longer than a
  // send would; a probe after it listens for what is left of that.
  const auto limite = tras(Reloj::now(), escucha);
  bool esperado = false;
  bool mala = false;
  for (int sondeos = 0; linea_.sincronizar(peticion_);) {
    const Vexa_Linea_Rtu::Bytes sondeo = this->sondeo(escucha);
    if (sondeo.empty()) {
      // No probe could tell: the request does not go out as a new source of
      // the same doubt, the doubt ends in its time.
      const Fin f = esperar(limite, escucha);
      if (f != Fin::kPropia) return f;
      esperado = true;
      continue;
    }
    // An answer that could be the probe's or an earlier send's tells
    // nothing: another probe, whose answer tells it, goes out at once.
    if (sondeos++ == kMaxSondeos) return Fin::kSondeoMalo;
    if (esperado && Reloj::now() + std::chrono::duration<double>(0.5 * espera_) > limite) return Fin::kSondeoMudo;
    if (!via_.enviar(sondeo)) return Fin::kSondeoCerrado;
    const auto enviado = via_.salida();
    const auto hasta = esperado ? std::min(tras(enviado, escucha), limite) : tras(enviado, escucha);
    const Fin f = escuchar_sondeo(sondeo, enviado, hasta, mala);
    if (f != Fin::kPropia && f != Fin::kDudosa) return f;
  }
  return Fin::kPropia;
}

Vexa_Linea_Rtu::Bytes Vexa_Intercambio_Rtu::sondeo(double escucha) const {
  bool conocido = false;
  Vexa_Linea_Rtu::Bytes s = linea_.sondeo(peticion_, &conocido);
  if (!s.empty() && !conocido && linea_.fin_de_la_duda(peticion_) <= tras(Reloj::now(), escucha)) s.clear();
  return s;
}

Vexa_Intercambio_Rtu::Fin Vexa_Intercambio_Rtu::esperar(Vexa_Linea_Rtu::Instante hasta, double escucha) {
  for (;;) {
    const auto fin = std::min(linea_.fin_de_la_duda(peticion_), hasta);
    // What comes meanwhile is counted: the answers still due end the doubt.
    const Vexa_Trama_Rtu t = lector_.siguiente(fin);
    if (t.tipo == Tipo::kCerrada) return Fin::kSondeoCerrado;
    if (t.tipo == Tipo::kEntera) linea_.recibida({}, {}, t.datos(), t.llegada);
    if (t.tipo == Tipo::kNada) linea_.al_dia(fin);
    if (!linea_.sincronizar(peticion_) || !sondeo(escucha).empty()) return Fin::kPropia;
    if (Reloj::now() >= hasta) return Fin::kSondeoMudo;
  }
}

Vexa_Intercambio_Rtu::Fin Vexa_Intercambio_Rtu::escuchar_sondeo(std::span<const unsigned char> sondeo,
                                                                Vexa_Linea_Rtu::Instante enviado,
                                                                Vexa_Linea_Rtu::Instante hasta, bool& mala) {
  for (;;) {
    const Vexa_Trama_Rtu t = lector_.siguiente(hasta, espera_, peticion_[0]);
    if (t.tipo == Tipo::kCerrada) {
      linea_.sin_respuesta(sondeo, enviado);
      return Fin::kSondeoCerrado;
    }
    if (t.tipo == Tipo::kMala) mala = true;
    if (t.tipo == Tipo::kEntera) {
      switch (linea_.recibida(sondeo, enviado, t.datos(), t.llegada)) {
        case Vexa_Linea_Rtu::Veredicto::kPropia: return Fin::kPropia;
        // Its own may still come, and is recorded so.
        case Vexa_Linea_Rtu::Veredicto::kAceptable:
        case Vexa_Linea_Rtu::Veredicto::kDudosa: return Fin::kDudosa;
        case Vexa_Linea_Rtu::Veredicto::kAjena:
        case Vexa_Linea_Rtu::Veredicto::kSuelta: break;
      }
    }
    if (t.tipo == Tipo::kNada || Reloj::now() >= hasta) {
      linea_.sin_respuesta(sondeo, enviado);
      if (mala) return Fin::kSondeoMalo;
      linea_.sondeo_mudo(sondeo, Reloj::now());
      return Fin::kSondeoMudo;
    }
  }
}
