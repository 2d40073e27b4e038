// What may still come on one RTU line before the answer to the next send,
// and what a send does about it.
//
// An RTU answer carries nothing that ties it to its request, and each meter
// answers in order: each send to it gets no answer, an answer, or an answer
// and a copy of it, at most `tardia` after it went out, in the order the
// sends went out. So the line keeps, in that order, the sources of the frames
// that may still come: sends whose answer has not been seen, and the copy
// that the last frame of each unit may still have. A frame from a unit is a
// send's own answer only when no source of that unit could have given it,
// or when every source that could is of the very same request (the same
// registers, the same write): then it carries what the send asked for. One
// that a source could have given ends that unit's sources before the first
// that could. On a bus of several meters one unit's answers end only its own
// sources, and a read takes its own answer only from the unit asked (a
// request to unit 0, and a write, which may change the unit's address, take
// it from any unit).
//
// A request is held back while a source other than its own request's could
// give the answer it expects (`decidir`): it then sends a probe, a read
// whose answer no source could give, or waits for those sources to end;
// never does it go out as a fresh source of the same doubt. Sources of its
// own request hold it back only once they kept another request from going
// out (`estorbaron`): what they give carries its registers, but sent again
// it would keep that doubt alive.
//
// Every doubt has an end: a source is forgotten `tardia` after the send it
// stands for went out, once the line has been seen quiet past that; so once
// the meter answers every request at once, whole and once, the line is in
// step again within `tardia` (docs/architecture.md states the bound and why
// it holds).
//
// The record belongs to the meter's line, not to one connection: a serial
// device, or a converter's host and port (`clave_tcp`), whose bytes may reach
// whichever connection is open when they leave the meter.
//
// Times are real (steady clock); lengths of time in seconds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vexa/unidades_rtu.h"

class Vexa_Linea_Rtu {
 public:
  using Reloj = Vexa_Unidades_Rtu::Reloj;
  using Instante = Vexa_Unidades_Rtu::Instante;
  using Bytes = Vexa_Unidades_Rtu::Bytes;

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
  // (real seconds).
  void tiempos(double escala, double espera) {
    escala_ = escala;
    espera_ = espera;
  }

  enum class Veredicto {
    kPropia,     // the send's own answer
    kDeLaMisma,  // the send's own or an earlier send's of the very same request, or an
                 // exception either could have given: taken
    kDeOtra,     // an earlier send's, or a copy: the send's own may still come
    kEnDuda,     // the send's own, or an earlier one's of another request: not taken
    kDeNadie,    // no source's, and no answer to the send: a wrong answer, or noise
  };
  // The whole frame `trama` came at `llegada` while the answer to `peticion`
  // (sent at `enviado`) was listened for; an empty `peticion` when none was.
  // When the send's own answer may still come (kDeLaMisma, kEnDuda), the
  // send is recorded as a source. With no `enviado`, nothing was sent this
  // time and an earlier send of `peticion` is listened for: the frame is
  // taken (kDeLaMisma) when no source but that very request's could have
  // given it, else counted as one no send listened for.
  Veredicto recibida(std::span<const unsigned char> peticion, std::optional<Instante> enviado,
                     std::span<const unsigned char> trama, Instante llegada);
  // The send of `peticion` made at `enviado` ends without an answer that
  // could be its own: it may still be answered.
  void sin_respuesta(std::span<const unsigned char> peticion, Instante enviado);
  // The probe `sondeo` sent at `enviado` got no answer by `ahora`; `de_sobra`
  // when that is longer than a prompt meter needs, so the unit may ignore it.
  void sondeo_sin_respuesta(std::span<const unsigned char> sondeo, Instante enviado, Instante ahora, bool de_sobra);
  // The line was seen quiet at `quieta`: sources whose time was over by then
  // are forgotten. Only a quiet line tells: a frame that came in time but was
  // read late is still counted.
  void al_dia(Instante quieta);

  // What a request does before it goes out.
  struct Paso {
    enum class Que {
      kEnviar,    // nothing but its own request's sources could give its answer
      kSondear,   // send `sondeo` first: its answer shows the line in step
      kEsperar,   // listen, sending nothing, until `hasta`, and decide again
      kRendirse,  // the line cannot be shown in step in time: send nothing
    };
    Que que = Que::kEnviar;
    Bytes sondeo;
    Instante hasta {};
  };
  // What `peticion` does at `ahora`, when it may go out until `limite` at
  // the latest (its listening still within the attempt's) and the attempt
  // ends at `plazo`. Held back, it sends a probe of a read the unit answers,
  // else waits when what holds it back ends by `limite`, else sends another
  // probe, else waits as long as the attempt lasts (what comes may end the
  // doubt, and a line shown in step serves the next attempt), and gives up
  // once it is over.
  Paso decidir(std::span<const unsigned char> peticion, Instante ahora, Instante limite, Instante plazo) const;

  // `peticion` could not go out in time: what held it back holds back its
  // own request too from now on, so that it ends.
  void estorbaron(std::span<const unsigned char> peticion);

  // Whether a source other than `peticion`'s own request's (or one of them
  // that kept another request from going out) could give the answer it
  // expects (its exception, where the unit refuses it).
  bool retenida(std::span<const unsigned char> peticion) const;
  // The best probe before `peticion` (empty when none could tell), and its
  // rank: a read whose expected answer no source could give and whose answer
  // `peticion` would not take, of the unit asked or, for a request that takes
  // its answer from any unit, of the unit whose sources hold it back.
  Bytes sondeo(std::span<const unsigned char> peticion, Vexa_Unidades_Rtu::Rango* rango = nullptr) const;
  // Whether a send may still be answered (not only a copy); with `salvo`,
  // a send of another request than that.
  bool hay_envios(std::span<const unsigned char> salvo = {}) const;

  // How long a send listens beyond its time-out of `espera` for an answer
  // that comes late: from the time-out itself to twice it, never above 2 s;
  // the most on a line not heard yet, else as the delays of the answers
  // lately say.
  double ventana(double espera) const;
  // The shortest delay of the last four answers sends took for their own:
  // no send is answered sooner by this meter as it stands (0: none yet).
  double pronta() const;
  // What a prompt meter needs to answer a send with a time-out of `espera`:
  // half again the shortest delay of the last four answers sends took for
  // their own and a moment for the frame, at most half the time-out (and
  // that on a line not heard yet).
  double escucha_pronta(double espera) const;
  // How late a frame is taken to come at most after its send went out: 15 s
  // of line time, or a send's time-out and listening, or the longest delay
  // proven on the line (counted up to 60 s), whichever is longest.
  double tardia() const;

  // A new line (a new call of a dialled modem): nothing sent before it can
  // be answered on it.
  void nueva_linea();

  // Sources kept at most: past them the line takes anything to be possible
  // until the last of them ends (nothing that may come is dropped).
  static constexpr std::size_t kMaxFuentes = 1024;

 private:
  // A request or frame kept by value: recording a source allocates nothing,
  // as a good line records one with every answer.
  class Guardados {
   public:
    void assign(std::span<const unsigned char> s) {
      n_ = static_cast<std::uint16_t>(std::min(s.size(), b_.size()));
      std::copy_n(s.begin(), n_, b_.begin());
    }
    bool empty() const { return n_ == 0; }
    unsigned char operator[](std::size_t i) const { return b_[i]; }
    operator std::span<const unsigned char>() const { return {b_.data(), n_}; }  // NOLINT(google-explicit-constructor)

   private:
    // An RTU frame holds 256 bytes; only the first n_ are ever read, so a
    // source is not cleared when it is made.
    std::array<unsigned char, 256> b_;
    std::uint16_t n_ = 0;
  };

  struct Fuente {
    enum class Tipo {
      kEnvio,  // a send of `peticion`
      kCopia,  // a copy of the frame `trama`, answer to `peticion` (empty when not known)
      kTodo,   // sources past kMaxFuentes: any frame of any unit
    };
    Tipo tipo = Tipo::kEnvio;
    bool varios = false;       // stands for more than one send
    bool cualquiera = false;   // a send whose answer may come from any unit
    bool estorba = false;      // it kept another request from going out
    unsigned char unidad = 0;  // the unit that may give it (of a copy, its frame's)
    std::bitset<256> pasadas;  // units shown past it (only when `cualquiera`)
    Guardados peticion;
    Guardados trama;
    Instante enviado {};
    Instante vence {};  // forgotten from then on
    bool copia() const { return tipo == Tipo::kCopia; }
  };

  static bool de_unidad(const Fuente& f, unsigned char unidad);
  static bool puede_dar(const Fuente& f, std::span<const unsigned char> trama);
  // Whether `f` could give the answer `peticion` expects (`excepcion`: its
  // exception), for a request sent to `peticion`'s unit.
  static bool podria_dar_la_de(const Fuente& f, std::span<const unsigned char> peticion, bool excepcion);
  // Whether `f` stands for `peticion`'s own request: what it gives carries
  // what `peticion` asks for.
  static bool de_la_peticion(const Fuente& f, std::span<const unsigned char> peticion);
  // Whether `f` holds `peticion` back (`excepcion`: it expects its
  // exception), and the sources that do.
  static bool retiene(const Fuente& f, std::span<const unsigned char> peticion, bool excepcion);
  // When the last of the sources that hold `peticion` back ends; none when
  // nothing holds it back.
  std::optional<Instante> fin_de_retenedoras(std::span<const unsigned char> peticion) const;
  // The units whose answer to a probe could end what holds `peticion` back.
  std::vector<unsigned char> unidades_de_sondeo(std::span<const unsigned char> peticion) const;
  // When a send that went out at `enviado` may give nothing more.
  Instante vence(Instante enviado) const;
  void aprender(double retraso);
  // The shortest delay of the last four answers (kSinPronta: none yet).
  double mas_pronta() const;
  // The frame `trama` of unit `unidad` was taken or counted: that unit's
  // sources before `primera` are over, and `primera` itself unless it stands
  // for several sends (`sola`: the frame could be no other's); the frame may
  // come again, until `vence`.
  void terminar(std::size_t primera, bool sola, std::span<const unsigned char> trama,
                std::span<const unsigned char> peticion, Instante llegada, Instante vence);
  void anadir_envio(std::span<const unsigned char> peticion, Instante enviado);
  // Past kMaxFuentes, every source becomes one that could give anything.
  void acotar();
  void recalcular_vencimiento();

  // In the order they may give frames. A vector keeps its room: a line in
  // step records and ends a copy with every answer without an allocation.
  std::vector<Fuente> fuentes_;
  Instante primer_vencimiento_ = Instante::max();  // no source is over before
  Vexa_Unidades_Rtu unidades_;
  double escala_ = 1.0;
  double espera_ = 0.0;
  double tardanza_ = 0.0;
  double tardanza_maxima_ = 0.0;
  bool tardanza_conocida_ = false;
  // The delays of the last answers sends took for their own, the last
  // first (kSinPronta: none yet).
  static constexpr double kSinPronta = 1e9;
  std::array<double, 4> prontas_ = {kSinPronta, kSinPronta, kSinPronta, kSinPronta};
};
