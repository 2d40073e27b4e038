// What may still come on one RTU line before the answer to the next send.
//
// An RTU answer carries nothing that ties it to its request, and each meter
// answers in order: each send to it gets no answer, an answer, or an answer
// and a copy of it, in the order the sends went out. So the line keeps, in
// that order, the sources of the frames that may still come: sends whose
// answer has not been seen, and the copy that the last frame of each unit may
// still have. A frame from a unit is a send's own answer only when no source
// of that unit could have given it; one that a source could have given ends
// that unit's sources before the first that could. On a bus of several
// meters one unit's answers end only its own sources, and a read takes its
// own answer only from the unit asked (a request to unit 0, and a write,
// which may change the unit's address, take it from any unit).
//
// A send whose expected answer a source could give goes out only on a line
// shown to be in step: first a probe, a read whose answer no source could
// give (an exception is an answer too). Where no probe could tell, the send
// waits for those sources to end instead of going out as a fresh source of
// the same doubt. A read may go out on a doubt made only of its own request
// (the same registers), as a screen repeats its reads; it then joins that
// doubt, which it may not make last longer.
//
// Every doubt has an end: a source is forgotten `olvido` after it was
// recorded, and only a send left unanswered, or answered in a way that
// leaves doubt, records a new one; so once the meter answers every request
// at once, whole and once, the line is in step again within `olvido`
// (docs/architecture.md states the bound and why it holds).
//
// The record belongs to the meter's line, not to one connection: a serial
// device, or a converter's host and port (`clave_tcp`), whose bytes may reach
// whichever connection is open when they leave the meter.
//
// Times are real (steady clock); lengths of time in seconds.
#pragma once

#include <bitset>
#include <chrono>
#include <deque>
#include <map>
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
    kAceptable,  // the send's own or an earlier send's of the same request (the
                 // same registers), or an exception either could have given: taken
    kAjena,      // an earlier send's, or a copy: the send's own may still come
    kDudosa,     // the send's own, or an earlier one's with other registers
    kSuelta,     // no source's, and no answer to the send: a wrong answer, or noise
  };
  // The whole frame `trama` came at `llegada` while the answer to `peticion`
  // (sent at `enviado`) was listened for; an empty `peticion` when none was.
  // When the send's own answer may still come (kAceptable, kDudosa), the send
  // is recorded as a source.
  Veredicto recibida(std::span<const unsigned char> peticion, Instante enviado, std::span<const unsigned char> trama,
                     Instante llegada);
  // The send of `peticion` made at `enviado` ends without an answer that
  // could be its own: it may still be answered.
  void sin_respuesta(std::span<const unsigned char> peticion, Instante enviado);
  // The line was seen quiet at `quieta`: sources whose time was over by then
  // are forgotten, and so are probes left unanswered. Only a quiet line
  // tells: a frame that came in time but was read late is still counted.
  void al_dia(Instante quieta);

  // Whether the line must be shown to be in step before `peticion` goes
  // out: a source could give the answer it expects (its exception, where the
  // unit refuses it), other than a doubt of its own request it may join.
  bool sincronizar(std::span<const unsigned char> peticion) const;
  // When the first of the sources that hold `peticion` back ends.
  Instante fin_de_la_duda(std::span<const unsigned char> peticion) const;
  // The probe to send before `peticion`: a read whose expected answer no
  // source could give, and whose answer `peticion` would not take, of the
  // unit asked, or, for a request that takes its answer from any unit, of
  // the unit whose sources hold it back; best one the unit has answered
  // before (then `conocido`). Empty when none could tell.
  Bytes sondeo(std::span<const unsigned char> peticion, bool* conocido = nullptr) const;
  // The probe `sondeo` got no answer in time: it is not sent again for a
  // while; a unit that answers what it knows and leaves reads it was never
  // seen to answer unanswered gets no further such reads as probes for a
  // while, nor a function it never answered.
  void sondeo_mudo(std::span<const unsigned char> sondeo, Instante ahora);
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
  // How late an answer is taken to come at most: 15 s of line time, or the
  // longest delay proven on the line where that is longer.
  double tardia() const;
  // How long a source may still give a frame: 25 s of line time, or
  // `tardia` and the longer of 10 s and a send's time-out and listening
  // (and a second for the send itself), where longer (at most 60 s). A
  // request may join a doubt of its own for the difference to `tardia`, so
  // a request sent again after its whole listening still may.
  double olvido() const;

  // A new line (a new call of a dialled modem): nothing sent before it can
  // be answered on it.
  void nueva_linea();

 private:
  struct Fuente {
    bool copia = false;        // a copy of the frame `trama`; else a send of `peticion`
    bool varios = false;       // sends of the same request, more than one
    bool cualquiera = false;   // a send whose answer may come from any unit
    unsigned char unidad = 0;  // the unit that may give it (of a copy, its frame's)
    std::bitset<256> pasadas;  // units shown past it (only when `cualquiera`)
    Bytes peticion;            // the request (of the copied answer: empty when unknown)
    Bytes trama;
    Instante enviado {};
    Instante vence {};  // forgotten from then on
  };
  // What a unit was seen to answer to a read: normally, with an exception.
  struct Lectura {
    Bytes peticion;
    bool normal = false;
    bool excepcion = false;
  };
  // What a unit was seen to do with a function.
  struct Funcion {
    bool normal = false;
    bool excepcion = false;
    int silencios = 0;  // its probes left unanswered since it last answered
  };

  static bool de_unidad(const Fuente& f, unsigned char unidad);
  static bool puede_dar(const Fuente& f, std::span<const unsigned char> trama);
  // Whether `f` could give the answer `peticion` expects (`excepcion`: its
  // exception), for a request sent to `peticion`'s unit.
  static bool retiene(const Fuente& f, std::span<const unsigned char> peticion, bool excepcion);
  // The sources that hold `peticion` back.
  std::vector<const Fuente*> retenedoras(std::span<const unsigned char> peticion) const;
  // The units whose answer to a probe could end what holds `peticion` back.
  std::vector<unsigned char> unidades_de_sondeo(std::span<const unsigned char> peticion) const;
  // Whether the unit asked is expected to refuse `peticion` with an exception.
  bool espera_excepcion(std::span<const unsigned char> peticion) const;
  // The sources of `peticion`'s own request that a read may join, and when
  // the first of them ends (Instante::max() when there is none).
  Instante fin_de_lo_propio(std::span<const unsigned char> peticion) const;
  // Whether `peticion` may go out on the doubt of its own request now.
  bool puede_unirse(std::span<const unsigned char> peticion, Instante cuando) const;
  // When a source recorded at `desde` is forgotten.
  Instante vence(Instante desde) const;
  void aprender(double retraso);
  // The frame `trama` of unit `unidad` was taken or counted: that unit's
  // sources before `primera` are over, and `primera` itself unless it stands
  // for several sends (`sola`: the frame could be no other's); the frame may
  // come again.
  void terminar(std::size_t primera, bool sola, std::span<const unsigned char> trama,
                std::span<const unsigned char> peticion, Instante llegada);
  // The send of `peticion` at `enviado` may still be answered; `hasta`, when
  // set, is the end of the doubt of its own request it went out on.
  void anadir_envio(std::span<const unsigned char> peticion, Instante enviado, Instante hasta = Instante::max());
  void respondida(std::span<const unsigned char> peticion, std::span<const unsigned char> trama);
  void recalcular_vencimiento();
  // How well the probe `s` would tell the line is in step, before a request
  // of `funcion_pedida`: higher is better, 0 not at all.
  int puntos(std::span<const unsigned char> s, const Lectura* conocida, unsigned char funcion_pedida) const;
  const Lectura* lectura_conocida(std::span<const unsigned char> s) const;

  std::deque<Fuente> fuentes_;
  Instante primer_vencimiento_ = Instante::max();  // no source is over before
  double escala_ = 1.0;
  double espera_ = 0.0;
  // By unit and function.
  std::map<int, Funcion> funciones_;
  // Functions a unit never answered while answering others, whose probes it
  // left unanswered: not probed again for a while.
  std::map<int, Instante> mudas_;
  // Probes that went unanswered, until when they are not sent again; by
  // unit, until when reads it was never seen to answer are not probes.
  std::map<Bytes, Instante> sondeos_mudos_;
  std::map<unsigned char, Instante> sin_explorar_;
  // By unit: probes of reads it was never seen to answer that it left
  // unanswered since it last answered one.
  std::map<unsigned char, int> exploraciones_mudas_;
  double tardanza_ = 0.0;
  double tardanza_maxima_ = 0.0;
  bool tardanza_conocida_ = false;
  // By unit: the reads it answered, the last first; whether its last frame
  // was an exception (a busy unit answers every probe so).
  std::map<unsigned char, std::deque<Lectura>> lecturas_;
  std::bitset<256> excepcion_ultima_;
};
