// One request's exchange on an RTU line, as ORB41's transmit engine and
// ORB41QX's transport both make it; each keeps only its counters, attempts,
// messages, lights for failure and result codes.
//
// An attempt looks at what has come on the line since the last one (counted
// on the line's record, vexa/linea_rtu.h), brings the line in step when the
// record says a source could give the answer the request expects: with a
// probe whose answer no source could give, or, where no probe could tell, by
// letting those sources end while it listens; then it sends the request and
// listens for its answer. An answer is the request's own only when nothing
// earlier on the line could have given it; an answer that could be an
// earlier send's with other registers is not taken. A send that got no
// answer of its own is recorded: its answer may still come.
#pragma once

#include <span>

#include "vexa/lector_rtu.h"
#include "vexa/linea_rtu.h"

class Vexa_Intercambio_Rtu {
 public:
  enum class Fin {
    kPropia,         // the send's own answer (an exception too), in `trama`
    kDudosa,         // an answer that could be the send's or an earlier one's: not taken
    kAjena,          // a whole frame that answers neither the send nor an earlier one
    kMala,           // junk that was no earlier send's: a bad CRC (`trama.crc`), a cut answer, garbage
    kSilencio,       // nothing for the send in time
    kCerrada,        // the line went while the answer was listened for
    kNoEnviada,      // the request did not go out whole
    kSinEco,         // the line's echo of the request did not come whole
    kSondeoMudo,     // the line could not be brought in step in time: the probe got no answer,
                     // or, where none could tell, what held the request back did not end
    kSondeoMalo,     // only junk came for the probe, or probes kept leaving doubt
    kSondeoCerrado,  // the line went while the probe was out, or it could not be written
  };
  struct Intento {
    Fin fin = Fin::kSilencio;
    Vexa_Trama_Rtu trama;
  };

  // `trama` the request with its CRC behind it; `espera` the answer
  // time-out in seconds of line time (the I/O time scale applies).
  Vexa_Intercambio_Rtu(Vexa_Via_Rtu& via, Vexa_Linea_Rtu& linea, std::span<const unsigned char> trama, double espera);
  // What the reader took off the line and did not read (a copy right behind
  // the answer) is counted on the line.
  ~Vexa_Intercambio_Rtu();
  Vexa_Intercambio_Rtu(const Vexa_Intercambio_Rtu&) = delete;
  Vexa_Intercambio_Rtu& operator=(const Vexa_Intercambio_Rtu&) = delete;

  // One attempt. Each send (the probe's too) listens for its answer the
  // time-out and, `con_ventana`, the line's listening window for an answer
  // that comes late, from when the frame left; a wait for the line to come
  // in step takes as long at most. With `eco` the line's echo of the
  // request is read first. The light shows the request going out and an
  // answer coming.
  Intento intentar(bool con_ventana, bool eco = false);

 private:
  Intento escuchar(Vexa_Linea_Rtu::Instante enviado, Vexa_Linea_Rtu::Instante hasta);
  // After junk or a stray frame: bytes came behind it, or an earlier send
  // of another request may still be answered.
  bool sigue_escuchando() const;
  // Brings the line in step for the request: kPropia once it is.
  Fin sincronizar(double escucha);
  // Listens for the answer to the probe `sondeo` until `hasta`: kPropia once
  // the line is in step, kDudosa when an answer that could be the probe's
  // left doubt (another probe goes out), else the probe's failure; `mala`
  // when junk came.
  Fin escuchar_sondeo(std::span<const unsigned char> sondeo, Vexa_Linea_Rtu::Instante enviado,
                      Vexa_Linea_Rtu::Instante hasta, bool& mala);
  // The probe worth sending before the request, whose answer listened for
  // `escucha` could tell: one the unit answered before, or another one
  // unless what holds the request back ends sooner than its listening
  // (a read the unit does not know may cost that listening). Empty when
  // none is.
  Vexa_Linea_Rtu::Bytes sondeo(double escucha) const;
  // Listens, sending nothing, until what holds the request back has ended
  // or a probe is worth sending, at most until `hasta`: kPropia once it has.
  Fin esperar(Vexa_Linea_Rtu::Instante hasta, double escucha);
  // Counts what has come, and tells the line when it was seen quiet.
  void drenar();

  Vexa_Via_Rtu& via_;
  Vexa_Linea_Rtu& linea_;
  std::span<const unsigned char> trama_;
  std::span<const unsigned char> peticion_;  // without its CRC
  double espera_;                            // real seconds
  double escala_;
  Vexa_Lector_Rtu lector_;
};
