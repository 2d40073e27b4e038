// What may still come on one RTU line before the answer to the next send.
//
// An RTU answer carries nothing that ties it to its request, and a meter
// answers in order: each send gets no answer, an answer, or an answer and a
// copy of it, in the order the sends went out. So the line keeps, in that
// order, the sources of the frames that may still come: sends whose answer
// has not been seen, and the copy that the last frame received may still
// have. A whole frame is a send's own answer only when no source could have
// given it, or when every source that could is a send of the very same
// request (whose answer carries the same registers). A frame that a source
// could have given ends every source before the first that could.
//
// A send whose answer a source could give goes out only on a line shown to be
// in step: first a probe, a read whose answer no source could give. Once it
// is answered, everything sent before it has been answered or never will be.
// So the line pays for its certainty only after something went wrong: a send
// that went unanswered, a frame that was not what it seemed.
//
// Every doubt has an end: a source older than any answer on the line can be
// late is forgotten (`olvido`), so a line whose meter ignores what it does not
// know, and leaves every probe unanswered, still comes back in step.
//
// The record belongs to the meter's line, not to one connection: a serial
// device, or a converter's host and port (`clave_tcp`), whose bytes may reach
// whichever connection is open when they leave the meter.
//
// Times are real (steady clock); lengths of time in seconds.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

class Vexa_Linea_Rtu {
 public:
  using Reloj = std::chrono::steady_clock;
  using Instante = Reloj::time_point;
  using Bytes = std::vector<unsigned char>;

  // The line of `clave` (a serial device, a converter's host and port), for
  // the whole run; created empty.
  static Vexa_Linea_Rtu& de(const std::string& clave);
  // The key of RTU frames over TCP to `host`:`puerto`, and its line.
  static std::string clave_tcp(const std::string& host, int puerto);
  static Vexa_Linea_Rtu& de_tcp(const std::string& host, int puerto);
  // Every line starts afresh, as at the start of a run (tests start runs
  // this way).
  static void olvidar_todas();

  // The I/O time scale, which shortens the line's fixed lengths of time as
  // it shortens the time-outs (tests), and a send's time-out on the line now
  // (real seconds): no source is forgotten before twice its listening.
  void tiempos(double escala, double espera) {
    escala_ = escala;
    espera_ = espera;
  }

  enum class Veredicto {
    kPropia,     // the send's own answer
    kAceptable,  // the send's own or an earlier send's of the same request, or an
                 // exception (a failure whoever's it is): taken
    kAjena,      // an earlier send's, or a copy: the send's own may still come
    kDudosa,     // the send's own, or an earlier one's with other registers
    kSuelta,     // no source's, and no answer to the send: a wrong answer, or noise
  };
  // The whole frame `trama` came at `llegada` while the answer to `peticion`
  // (sent at `enviado`) was listened for; an empty `peticion` when none was.
  Veredicto recibida(std::span<const unsigned char> peticion, Instante enviado, std::span<const unsigned char> trama,
                     Instante llegada);
  // The send of `peticion` made at `enviado` ends without its own answer: it
  // may still be answered.
  void sin_respuesta(std::span<const unsigned char> peticion, Instante enviado);
  // Forgets the sources, and the probes left unanswered, whose time is over
  // at `ahora`.
  void al_dia(Instante ahora);

  // Whether the line must be shown to be in step before `peticion` goes
  // out: a source other than a send of the same request could give an answer
  // it would take, or the last frame left doubt.
  bool sincronizar(std::span<const unsigned char> peticion) const;
  // The probe to send before `peticion`: a read of the same unit whose
  // answer, or exception, neither a source nor `peticion` could have; best
  // one the unit has answered before, then its own function and block with
  // another quantity. Empty when no probe could tell.
  Bytes sondeo(std::span<const unsigned char> peticion) const;
  // The probe `sondeo` got no answer in time: it is not sent again for a
  // while, and, when the unit answers other functions, its function never
  // again on this line while the unit has not answered it (a meter that
  // ignores what it does not know).
  void sondeo_mudo(std::span<const unsigned char> sondeo, Instante ahora);
  // The unit of `trama` answered a request of its function as `trama`
  // shows, normally or with an exception: probes go by it.
  void vista(std::span<const unsigned char> trama);
  // Whether a send may still be answered (not only a copy); with `salvo`,
  // a send of another request than that.
  bool hay_envios(std::span<const unsigned char> salvo = {}) const;

  // How long a send listens beyond its time-out of `espera` for an answer
  // that comes late: from the time-out itself to twice it, never above 2 s;
  // the most on a line not heard yet, else as the delays of the answers
  // lately say.
  double ventana(double espera) const;
  // The longest delay seen lately, from a send to its proven answer.
  double tardanza() const { return tardanza_; }
  // How long a source may still give a frame: twice the longest delay
  // proven on the line, between 15 s and 60 s of line time, and never less
  // than twice a send's time-out and listening window.
  double olvido() const;

  // A new line (a new call of a dialled modem): nothing sent before it can
  // be answered on it.
  void nueva_linea();

 private:
  struct Fuente {
    bool copia = false;   // a copy of the frame `trama`; else a send of `peticion`
    bool varios = false;  // sends of the same request, more than one
    Bytes peticion;       // the request (of the copied answer: empty when unknown)
    Bytes trama;
    Instante enviado {};
    Instante vence {};  // forgotten from then on
  };
  static bool puede_dar(const Fuente& f, std::span<const unsigned char> trama);
  // When a source from `desde` is forgotten.
  Instante vence(Instante desde);
  void aprender(double retraso);
  void dejar_tras(std::size_t primera, std::span<const unsigned char> trama, std::span<const unsigned char> peticion,
                  Instante llegada);
  // The frame `trama` that came at `llegada` may still come again.
  void poner_copia(std::span<const unsigned char> trama, Bytes peticion, Instante llegada);
  // `f`, which holds the request, becomes the copy of `trama`.
  void hacer_copia(Fuente& f, std::span<const unsigned char> trama, Instante llegada);
  void anadir_envio(std::span<const unsigned char> peticion, Instante enviado);
  void respondida(std::span<const unsigned char> peticion, std::span<const unsigned char> trama);
  // How well the probe `s` would tell the line is in step (higher is
  // better, negative: not at all); `nivel` 3 for a read the unit answered,
  // 2 for part of a block it answered, 1 for its function elsewhere, 0 for
  // another function.
  int puntos(std::span<const unsigned char> s, int nivel) const;

  std::deque<Fuente> fuentes_;
  Instante primer_vencimiento_ = Instante::max();  // no source is over before
  bool dudosa_ = false;
  double escala_ = 1.0;
  double espera_ = 0.0;
  // By unit and function: whether the unit answered it last with an
  // exception; those it never answered and whose probe went unanswered.
  std::map<int, bool> excepciones_;
  std::set<int> mudas_;
  // By unit and function: probes left unanswered since it last answered.
  std::map<int, int> silencios_;
  // Probes that went unanswered, until when they are not sent again.
  std::map<Bytes, Instante> sondeos_mudos_;
  double tardanza_ = 0.0;
  double tardanza_maxima_ = 0.0;
  bool tardanza_conocida_ = false;
  // By unit: the reads it answered, the last first; the last of all.
  std::map<unsigned char, std::deque<Bytes>> lecturas_;
  Bytes ultima_;
};
