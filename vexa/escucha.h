// Listening on an RTU line for the answer to one send, as the transmit engine
// and ORB41QX's transport both do it: frames that an earlier send or a copy
// could have given are counted on the line (vexa/linea_rtu.h), the send's
// own answer is taken only when nothing else could have given it, and a line
// in doubt is brought in step with a probe before the send goes out.
#pragma once

#include <functional>
#include <span>

#include "vexa/lector_rtu.h"
#include "vexa/linea_rtu.h"

struct Vexa_Escucha {
  enum class Tipo {
    kPropia,    // the send's own answer (its exception too), in `trama`
    kDudosa,    // an answer that could be the send's or an earlier one's: not taken
    kMala,      // junk that was no earlier send's: a bad CRC (`trama.crc`), a cut answer, garbage
    kSuelta,    // a whole frame that answers neither the send nor an earlier one
    kSilencio,  // nothing for the send in time
    kCerrada,   // the line is gone
  };
  Tipo tipo = Tipo::kSilencio;
  Vexa_Trama_Rtu trama;
};

// Counts, and drops, what has already come on the line before a send goes
// out; a frame that is coming is read to its end.
void Vexa_Drenar(Vexa_Lector_Rtu& lector, Vexa_Linea_Rtu& linea);

// At the end of an exchange, what the reader took off the line and did not
// read (a copy right behind the answer) is counted on the line.
class Vexa_Fin_De_Escucha {
 public:
  Vexa_Fin_De_Escucha(Vexa_Lector_Rtu& lector, Vexa_Linea_Rtu& linea) : lector_(lector), linea_(linea) {}
  ~Vexa_Fin_De_Escucha() {
    if (!lector_.vacio()) Vexa_Drenar(lector_, linea_);
  }
  Vexa_Fin_De_Escucha(const Vexa_Fin_De_Escucha&) = delete;
  Vexa_Fin_De_Escucha& operator=(const Vexa_Fin_De_Escucha&) = delete;

 private:
  Vexa_Lector_Rtu& lector_;
  Vexa_Linea_Rtu& linea_;
};

// Listens until `hasta` for the answer to `peticion` (without its CRC), sent
// at `enviado`. Junk or a stray frame ends the listening at once unless an
// earlier send of another request may still be answered: then it may be
// that send's, and the listening goes on (and reports it when nothing better
// comes).
Vexa_Escucha Vexa_Escuchar(Vexa_Lector_Rtu& lector, Vexa_Linea_Rtu& linea, std::span<const unsigned char> peticion,
                           Vexa_Linea_Rtu::Instante enviado, Vexa_Linea_Rtu::Instante hasta);

enum class Vexa_Sincronia {
  kEnPaso,    // the probe was answered: nothing sent before it can come any more
  kSilencio,  // no answer to the probe in time
  kMala,      // only junk came
  kCerrada,   // the line is gone, or the probe could not be written
};
// Brings the line in step before `peticion` goes out: sends the probe with
// `enviar` (which adds what the line's framing needs and says whether it all
// went out) and listens for its answer for `espera` seconds (real time).
Vexa_Sincronia Vexa_Sincronizar(Vexa_Lector_Rtu& lector, Vexa_Linea_Rtu& linea, std::span<const unsigned char> peticion,
                                const std::function<bool(std::span<const unsigned char>)>& enviar, double espera);
