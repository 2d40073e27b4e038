#include "vexa/intercambio_rtu.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/sys.h"
#include "vexa/mensajes.h"

namespace {

using Reloj = Vexa_Linea_Rtu::Reloj;
using Tipo = Vexa_Trama_Rtu::Tipo;
using Fin = Vexa_Intercambio_Rtu::Fin;
using Que = Vexa_Linea_Rtu::Paso::Que;
using Veredicto = Vexa_Linea_Rtu::Veredicto;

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
                                           std::span<const unsigned char> trama, double espera, Vexa_Plazo_Rtu plazo)
    : via_(via),
      linea_(linea),
      trama_(trama),
      peticion_(trama.first(trama.size() - 2)),
      espera_(espera * plat::sys::io_time_scale()),
      escala_(plat::sys::io_time_scale()),
      modo_(plazo),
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
  const auto ahora = Reloj::now();
  if (modo_ == Vexa_Plazo_Rtu::kPorIntento || !empezada_) {
    plazo_ = tras(ahora, escucha);
  } else if (ahora >= plazo_) {
    return {Fin::kSinTiempo, {}};
  }
  const bool reintento = empezada_;
  const bool primera = !empezada_ || modo_ == Vexa_Plazo_Rtu::kPorIntento;
  empezada_ = true;
  // The line's silence before the send: what has come is counted.
  drenar();
  std::optional<Instante> en_paso;
  if (const Fin f = poner_en_paso(escucha, en_paso); f != Fin::kRespuesta) return {f, {}};
  if (reintento || en_paso) {
    // A send that this meter, as it stands, cannot answer before the attempt
    // is over would only bring its answer into a later call and hold that
    // one back; the attempt listens instead for what the request's earlier
    // sends may still bring. A call's first send, unhindered, always goes:
    // the meter's pace is learnt from it.
    const auto ahora_mismo = Reloj::now();
    const auto fin = std::min(tras(ahora_mismo, escucha), plazo_);
    if (std::chrono::duration<double>(fin - ahora_mismo).count() < linea_.pronta()) return escuchar_sin_envio(fin);
  }
  Vexa_Semaforo(kLuzEnvio);
  const auto antes = Reloj::now();
  if (!via_.enviar_con_crc(trama_)) return {Fin::kNoEnviada, {}};
  const auto enviado = via_.salida();
  // The line's pause before the frame is the send's own.
  if (primera) plazo_ += enviado - antes;
  const auto hasta = std::min(tras(enviado, escucha), plazo_);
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
  if (e.fin != Fin::kRespuesta && e.fin != Fin::kEnDuda) linea_.sin_respuesta(peticion_, enviado);
  return e;
}

Vexa_Intercambio_Rtu::Intento Vexa_Intercambio_Rtu::escuchar(Instante enviado, Instante hasta) {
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
          case Veredicto::kPropia:
          case Veredicto::kDeLaMisma: return {Fin::kRespuesta, t};
          case Veredicto::kEnDuda: return {Fin::kEnDuda, t};
          case Veredicto::kDeOtra: break;
          case Veredicto::kDeNadie:
            visto = {Fin::kEquivocada, t};
            if (!sigue_escuchando()) return visto;
            break;
        }
        break;
    }
    if (Reloj::now() >= hasta) return visto;
  }
}

Vexa_Intercambio_Rtu::Intento Vexa_Intercambio_Rtu::escuchar_sin_envio(Instante hasta) {
  for (;;) {
    const Vexa_Trama_Rtu t = lector_.siguiente(hasta, espera_, peticion_[0]);
    switch (t.tipo) {
      case Tipo::kNada: linea_.al_dia(hasta); return {Fin::kSilencio, {}};
      case Tipo::kCerrada: return {Fin::kCerrada, t};
      case Tipo::kMala: break;
      case Tipo::kEntera:
        if (linea_.recibida(peticion_, std::nullopt, t.datos(), t.llegada) == Veredicto::kDeLaMisma) {
          Vexa_Semaforo(kLuzRespuesta);
          return {Fin::kRespuesta, t};
        }
        break;
    }
    if (Reloj::now() >= hasta) return {Fin::kSilencio, {}};
  }
}

bool Vexa_Intercambio_Rtu::sigue_escuchando() const { return !lector_.vacio() || linea_.hay_envios(peticion_); }

Fin Vexa_Intercambio_Rtu::poner_en_paso(double escucha, std::optional<Instante>& en_paso) {
  const Fin f = hasta_estar_en_paso(escucha, en_paso);
  if (f == Fin::kFueraDePaso) linea_.estorbaron(peticion_);
  return f;
}

Fin Vexa_Intercambio_Rtu::hasta_estar_en_paso(double escucha, std::optional<Instante>& en_paso) {
  for (int sondeos = 0;;) {
    // After a wait or a probe the request goes out only while what is left
    // of the attempt is what a prompt meter needs to answer it (as the line
    // has just been heard).
    const auto limite = tras(plazo_, -linea_.escucha_pronta(espera_));
    const auto ahora = Reloj::now();
    Vexa_Linea_Rtu::Paso paso = linea_.decidir(peticion_, ahora, limite, plazo_);
    switch (paso.que) {
      case Que::kEnviar: return en_paso && *en_paso > limite ? Fin::kFueraDePaso : Fin::kRespuesta;
      case Que::kRendirse: return Fin::kFueraDePaso;
      case Que::kEsperar:
        if (const Fin f = esperar(paso.hasta, en_paso.emplace()); f != Fin::kRespuesta) return f;
        break;
      case Que::kSondear: {
        // An answer that could be the probe's or an earlier send's tells
        // nothing: another probe, whose answer tells it, goes out at once.
        if (sondeos++ == kMaxSondeos) return Fin::kSondeoMalo;
        if (!via_.enviar(paso.sondeo)) return Fin::kSondeoCerrado;
        const auto enviado = via_.salida();
        const Fin f =
            escuchar_sondeo(paso.sondeo, enviado, std::min(tras(enviado, escucha), plazo_), en_paso.emplace());
        if (f != Fin::kRespuesta && f != Fin::kEnDuda) return f;
        break;
      }
    }
  }
}

Fin Vexa_Intercambio_Rtu::esperar(Instante hasta, Instante& oida) {
  // What comes meanwhile is counted: the answers still due end the doubt.
  const auto antes = Reloj::now();
  const Vexa_Trama_Rtu t = lector_.siguiente(hasta);
  if (t.tipo == Tipo::kCerrada) return Fin::kSondeoCerrado;
  // Nothing came by `hasta`: the line was quiet then.
  if (t.tipo == Tipo::kNada) {
    linea_.al_dia(oida = std::max(antes, hasta));
    return Fin::kRespuesta;
  }
  oida = t.llegada;
  if (t.tipo == Tipo::kEntera) linea_.recibida({}, {}, t.datos(), t.llegada);
  return Fin::kRespuesta;
}

Fin Vexa_Intercambio_Rtu::escuchar_sondeo(std::span<const unsigned char> sondeo, Instante enviado, Instante hasta,
                                          Instante& oida) {
  bool mala = false;
  for (;;) {
    // A probe's answer is whole by `hasta` or tells nothing: the request's
    // time is not spent on the rest of one.
    const Vexa_Trama_Rtu t = lector_.siguiente(hasta, 0.0, sondeo[0]);
    if (t.tipo == Tipo::kCerrada) {
      linea_.sin_respuesta(sondeo, enviado);
      return Fin::kSondeoCerrado;
    }
    // Junk may be an earlier answer spoilt, with the probe's own right
    // behind it: that is waited for as long as a prompt meter takes, no
    // longer.
    if (t.tipo == Tipo::kMala) {
      mala = true;
      hasta = std::min(hasta, tras(t.llegada, linea_.escucha_pronta(espera_)));
    }
    if (t.tipo == Tipo::kEntera) {
      oida = t.llegada;
      switch (linea_.recibida(sondeo, enviado, t.datos(), t.llegada)) {
        case Veredicto::kPropia: return Fin::kRespuesta;
        // Its own may still come, and is recorded so.
        case Veredicto::kDeLaMisma:
        case Veredicto::kEnDuda: return Fin::kEnDuda;
        case Veredicto::kDeOtra:
        case Veredicto::kDeNadie: break;
      }
    }
    const auto ahora = Reloj::now();
    if (t.tipo == Tipo::kNada || ahora >= hasta) {
      if (mala) {
        linea_.sin_respuesta(sondeo, enviado);
        return Fin::kSondeoMalo;
      }
      // Left unanswered longer than a prompt meter needs, it may be one the
      // unit ignores.
      const bool de_sobra = ahora - enviado >= std::chrono::duration<double>(linea_.escucha_pronta(espera_));
      linea_.sondeo_sin_respuesta(sondeo, enviado, ahora, de_sobra);
      return Fin::kFueraDePaso;
    }
  }
}
