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

  // The line of `clave` (a serial device, a TCP connection), for the whole
  // run; created empty.
  static Vexa_Linea_Rtu& de(const std::string& clave);
  // Every line starts afresh, as at the start of a run (tests start runs
  // this way).
  static void olvidar_todas();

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
  // The send of `peticion` made at `enviado` ends without its own answer:
  // it may still be answered.
  void sin_respuesta(std::span<const unsigned char> peticion, Instante enviado);

  // Whether the line must be shown to be in step before `peticion` goes
  // out: a source other than a send of the same request could give an answer
  // it would take, or the last frame left doubt.
  bool sincronizar(std::span<const unsigned char> peticion) const;
  // The probe to send before `peticion`: a read of the same unit whose
  // answer, or exception, neither a source nor `peticion` could have.
  Bytes sondeo(std::span<const unsigned char> peticion) const;
  // A probe got no answer in time: the next prefers another function, for
  // a unit that leaves a function it lacks unanswered.
  void sondeo_mudo(std::span<const unsigned char> sondeo);
  // The unit of `trama` answered a request of its function as `trama`
  // shows, normally or with an exception: probes go by it.
  void vista(std::span<const unsigned char> trama);
  // Whether a send may still be answered (not only a copy); with `salvo`,
  // a send of another request than that.
  bool hay_envios(std::span<const unsigned char> salvo = {}) const;

  // How long a send listens beyond its time-out of `espera` for an answer
  // that comes late: from the time-out itself to twice it, never above 2 s;
  // the most on a line not heard yet, else as the delays of the answers
  // lately say (`escala` is the I/O time scale, which shortens the bounds).
  double ventana(double espera, double escala) const;
  // The longest delay seen lately, from a send to its proven answer.
  double tardanza() const { return tardanza_; }

  // A new line (a new connection, a new call): nothing sent before it can
  // be answered on it.
  void nueva_linea();

 private:
  struct Fuente {
    bool copia = false;   // a copy of the frame `trama`; else a send of `peticion`
    bool varios = false;  // sends of the same request, more than one
    Bytes peticion;       // the request (of the copied answer: empty when unknown)
    Bytes trama;
    Instante enviado {};
  };
  static bool puede_dar(const Fuente& f, std::span<const unsigned char> trama);
  void aprender(double retraso);
  void dejar_tras(std::size_t primera, std::span<const unsigned char> trama, Bytes peticion);
  void anadir_envio(std::span<const unsigned char> peticion, Instante enviado);
  void recordar_lectura(std::span<const unsigned char> peticion);
  // How well the probe `sondeo` would tell the line is in step (higher is
  // better); `en_bloque` when it reads part of a block the unit answered.
  int puntos(std::span<const unsigned char> sondeo, bool en_bloque) const;

  std::deque<Fuente> fuentes_;
  bool dudosa_ = false;
  // By unit and function: whether the unit answered it last with an
  // exception; those whose probe went unanswered since.
  std::map<int, bool> excepciones_;
  std::set<int> mudas_;
  double tardanza_ = 0.0;
  bool tardanza_conocida_ = false;
  // By unit: the last read answered, whose blocks a probe may read.
  std::map<unsigned char, Bytes> lecturas_;
};
