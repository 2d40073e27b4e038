#include "vexa/escucha.h"

#include "vexa/respuesta.h"

namespace {

using Reloj = Vexa_Linea_Rtu::Reloj;
using Tipo = Vexa_Trama_Rtu::Tipo;

// The line's silence before a send is looked at, not waited for; a line that
// keeps talking is left after this long.
constexpr double kMaxDrenaje = 0.5;
// Probes one bringing in step may send, when answers keep leaving doubt.
constexpr int kMaxSondeos = 3;

}  // namespace

void Vexa_Drenar(Vexa_Lector_Rtu& lector, Vexa_Linea_Rtu& linea) {
  const auto limite =
      Reloj::now() + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(kMaxDrenaje));
  while (Reloj::now() < limite) {
    const Vexa_Trama_Rtu t = lector.siguiente(Reloj::now());
    if (t.tipo == Tipo::kNada || t.tipo == Tipo::kCerrada) return;
    if (t.tipo == Tipo::kEntera) linea.recibida({}, {}, t.datos(), t.llegada);
  }
}

Vexa_Escucha Vexa_Escuchar(Vexa_Lector_Rtu& lector, Vexa_Linea_Rtu& linea, std::span<const unsigned char> peticion,
                           Vexa_Linea_Rtu::Instante enviado, Vexa_Linea_Rtu::Instante hasta) {
  // Junk or a stray frame seen while an earlier send of another request may
  // still be answered: reported when nothing better comes.
  Vexa_Escucha vista;
  for (;;) {
    Vexa_Trama_Rtu t = lector.siguiente(hasta);
    switch (t.tipo) {
      case Tipo::kNada: return vista;
      case Tipo::kCerrada: return {Vexa_Escucha::Tipo::kCerrada, t};
      case Tipo::kMala:
        if (!linea.hay_envios(peticion)) return {Vexa_Escucha::Tipo::kMala, t};
        vista = {Vexa_Escucha::Tipo::kMala, t};
        break;
      case Tipo::kEntera:
        switch (linea.recibida(peticion, enviado, t.datos(), t.llegada)) {
          case Vexa_Linea_Rtu::Veredicto::kPropia:
          case Vexa_Linea_Rtu::Veredicto::kAceptable: return {Vexa_Escucha::Tipo::kPropia, t};
          case Vexa_Linea_Rtu::Veredicto::kDudosa: return {Vexa_Escucha::Tipo::kDudosa, t};
          case Vexa_Linea_Rtu::Veredicto::kAjena: break;
          case Vexa_Linea_Rtu::Veredicto::kSuelta:
            if (!linea.hay_envios(peticion)) return {Vexa_Escucha::Tipo::kSuelta, t};
            vista = {Vexa_Escucha::Tipo::kSuelta, t};
            break;
        }
        break;
    }
    if (Reloj::now() >= hasta) return vista;
  }
}

Vexa_Sincronia Vexa_Sincronizar(Vexa_Lector_Rtu& lector, Vexa_Linea_Rtu& linea, std::span<const unsigned char> peticion,
                                const std::function<bool(std::span<const unsigned char>)>& enviar, double espera) {
  bool mala = false;
  // An answer that could be the probe's or an earlier send's tells nothing:
  // another probe, whose answer tells it, goes out at once.
  for (int intento = 0; intento < kMaxSondeos; ++intento) {
    const Vexa_Linea_Rtu::Bytes sondeo = linea.sondeo(peticion);
    if (!enviar(sondeo)) return Vexa_Sincronia::kCerrada;
    const auto enviado = Reloj::now();
    const auto hasta = enviado + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(espera));
    for (;;) {
      const Vexa_Trama_Rtu t = lector.siguiente(hasta);
      if (t.tipo == Tipo::kCerrada) {
        linea.sin_respuesta(sondeo, enviado);
        return Vexa_Sincronia::kCerrada;
      }
      if (t.tipo == Tipo::kMala) mala = true;
      if (t.tipo == Tipo::kEntera) {
        const bool suya = Vexa_Podria_Responder(sondeo, t.datos(), false);
        if (suya) linea.vista(t.datos());
        if (linea.recibida(sondeo, enviado, t.datos(), t.llegada) == Vexa_Linea_Rtu::Veredicto::kPropia) {
          return Vexa_Sincronia::kEnPaso;
        }
        if (suya) {
          linea.sin_respuesta(sondeo, enviado);
          break;
        }
      }
      if (t.tipo == Tipo::kNada || Reloj::now() >= hasta) {
        linea.sin_respuesta(sondeo, enviado);
        if (mala) return Vexa_Sincronia::kMala;
        linea.sondeo_mudo(sondeo);
        return Vexa_Sincronia::kSilencio;
      }
    }
  }
  return Vexa_Sincronia::kMala;
}
