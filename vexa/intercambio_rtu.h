// One request's exchange on an RTU line, as ORB41's transmit engine,
// ORB41QX's transport and ORB41's answer reader on a TCP conversation make
// it; each keeps only its counters, attempts, messages, lights for failure
// and result codes.
//
// An attempt counts what has come on the line since the last one (on the
// line's record, vexa/linea_rtu.h) and does what the record decides: sends
// the request, or first a probe whose answer shows the line in step, or
// waits, sending nothing, for what holds the request back to end. An answer
// is the request's own only when nothing earlier on the line could have
// given it but its own request; an answer that could be an earlier send's
// of another request is not taken. A send that got no answer of its own is
// recorded: its answer may still come. A send the meter, at its pace, could
// not answer before the attempt ends is not made (but a call's first,
// unhindered): the attempt listens for its earlier sends' answers instead.
//
// Bringing the line in step takes its time from the attempt's listening,
// never on top of it (`Vexa_Plazo_Rtu`): a call whose sends all go
// unanswered takes what such a call takes, however the line stands.
#pragma once

#include <optional>
#include <span>

#include "vexa/lector_rtu.h"
#include "vexa/linea_rtu.h"

// What the waits, probes and sends of a call share: each attempt its own
// listening (ORB41's engine retries each kind of failure with a time-out of
// its own), or one listening for the whole call, however many attempts it
// makes (ORB41QX's transport, ORB41's answer reader: one send's time-out).
// The line's pause before the request's frame is the send's own, on top.
enum class Vexa_Plazo_Rtu { kPorIntento, kUnaEspera };

class Vexa_Intercambio_Rtu {
 public:
  enum class Fin {
    kRespuesta,      // the send's own answer (an exception too), in `trama`
    kEnDuda,         // an answer that could be the send's or an earlier one's: not taken
    kEquivocada,     // a whole frame that answers neither the send nor an earlier one
    kMala,           // junk that was no earlier send's: a bad CRC (`trama.crc`), a cut answer, garbage
    kSilencio,       // nothing for the send in time
    kCerrada,        // the line went while the answer was listened for
    kNoEnviada,      // the request did not go out whole
    kSinEco,         // the line's echo of the request did not come whole
    kFueraDePaso,    // the line could not be shown in step in time: the probe got no answer,
                     // or what held the request back did not end; the request was not sent
    kSondeoMalo,     // only junk came for the probe, or probes kept leaving doubt
    kSondeoCerrado,  // the line went while the probe was out, or it could not be written
    kSinTiempo,      // the call's one listening is over: nothing was sent
  };
  struct Intento {
    Fin fin = Fin::kSilencio;
    Vexa_Trama_Rtu trama;
  };

  // `trama` the request with its CRC behind it; `espera` the answer
  // time-out in seconds of line time (the I/O time scale applies).
  Vexa_Intercambio_Rtu(Vexa_Via_Rtu& via, Vexa_Linea_Rtu& linea, std::span<const unsigned char> trama, double espera,
                       Vexa_Plazo_Rtu plazo = Vexa_Plazo_Rtu::kUnaEspera);
  // What the reader took off the line and did not read (a copy right behind
  // the answer) is counted on the line.
  ~Vexa_Intercambio_Rtu();
  Vexa_Intercambio_Rtu(const Vexa_Intercambio_Rtu&) = delete;
  Vexa_Intercambio_Rtu& operator=(const Vexa_Intercambio_Rtu&) = delete;

  // One attempt. Each send (the probe's too) listens for its answer within
  // the attempt's listening: the time-out and, `con_ventana`, the line's
  // window for an answer that comes late. With `eco` the line's echo of the
  // request is read first. The light shows the request going out and an
  // answer coming.
  Intento intentar(bool con_ventana, bool eco = false);

 private:
  using Instante = Vexa_Linea_Rtu::Instante;
  Intento escuchar(Instante enviado, Instante hasta);
  // After junk or a stray frame: bytes came behind it, or an earlier send
  // of another request may still be answered.
  bool sigue_escuchando() const;
  // Does what the record decides until the request may go out (kRespuesta),
  // each probe listening `escucha` at most; when it cannot, what held it
  // back is told so. `en_paso`: when the last wait or probe showed the line
  // in step (the line's doing, not how late this thread woke up to it);
  // none when the request was not held back.
  Fin poner_en_paso(double escucha, std::optional<Instante>& en_paso);
  Fin hasta_estar_en_paso(double escucha, std::optional<Instante>& en_paso);
  // Listens until `hasta`, sending nothing, for an answer that only the
  // request's own earlier sends could have given (kRespuesta), else
  // kSilencio.
  Intento escuchar_sin_envio(Instante hasta);
  // Listens for the answer to the probe `sondeo` until `hasta`: kRespuesta
  // once the line is in step, kEnDuda when an answer that could be the
  // probe's left doubt (another probe goes out), else the probe's failure.
  // `oida`: when the line was last heard.
  Fin escuchar_sondeo(std::span<const unsigned char> sondeo, Instante enviado, Instante hasta, Instante& oida);
  // Listens, sending nothing, until `hasta` or a frame comes, counting it;
  // `oida`: when the frame came, or until when the line was quiet.
  Fin esperar(Instante hasta, Instante& oida);
  // Counts what has come, and tells the line when it was seen quiet.
  void drenar();

  Vexa_Via_Rtu& via_;
  Vexa_Linea_Rtu& linea_;
  std::span<const unsigned char> trama_;
  std::span<const unsigned char> peticion_;  // without its CRC
  double espera_;                            // real seconds
  double escala_;
  Vexa_Plazo_Rtu modo_;
  Instante plazo_ {};  // the attempt's listening, or the call's, is over by then
  bool empezada_ = false;
  Vexa_Lector_Rtu lector_;
};
