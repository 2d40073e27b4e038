// What is known of each unit on an RTU line, for the choice of a probe: the
// reads it answered (normally, or refusing them), the functions it answers
// or refuses, whether its last frame was an exception, and the probes it
// left unanswered. What may still come on the line is the record's
// (vexa/linea_rtu.h); this only ranks the probes it may send.
#pragma once

#include <bitset>
#include <chrono>
#include <compare>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

class Vexa_Unidades_Rtu {
 public:
  using Reloj = std::chrono::steady_clock;
  using Instante = Reloj::time_point;
  using Bytes = std::vector<unsigned char>;

  // How well a probe would show the line in step: named conditions, compared
  // in the order they are declared, the smaller the better. A unit that is
  // busy answers every probe with its exception, so one whose exception
  // tells comes first then; otherwise what is known of the unit decides: a
  // meter answers again what it answered, and part of what it answered
  // whole, whatever its exceptions would tell, then what a unit beside it
  // answered. Only among probes it is not known to answer does an exception
  // it gave last put first those whose exception tells.
  struct Rango {
    // After a busy answer from the unit (an exception that refuses nothing:
    // a busy, failing or restarting meter answers the probe so too): a
    // probe whose exception could be a source's.
    bool ocupada_y_no_dice = false;
    // Not a read the unit answered before, which a meter answers again at
    // once.
    bool desconocida = true;
    // Probes of its function the unit left unanswered since it last
    // answered one: a function probed in vain is not probed again while
    // another can tell.
    int silencios = 0;
    // Not within the registers of a read the unit answered normally.
    bool fuera = true;
    // Not a read another unit of the line answered normally, nor, for a
    // unit that answered no read so, within one: meters on one bus are often
    // alike.
    bool ajena = true;
    // After any exception from the unit (a refusal too: it may refuse the
    // probe as well): a probe whose exception could be a source's.
    bool excepcion_que_no_dice = false;
    enum class Clase {
      kLeidaQueDiceTodo,    // a read the unit answered, whose answer tells either way
      kLeida,               // a read the unit answered, whose normal answer tells
      kLeidaRechazada,      // a read the unit refused, whose exception tells
      kFuncionQueDiceTodo,  // another quantity of a function it answers (or is asked for), telling either way
      kFuncion,             // the same, whose normal answer tells
      kFuncionRechazada,    // a function it refuses at every address, whose exception tells
      kOtraQueDiceTodo,     // any other read, telling either way
      kOtra,                // any other read, telling one way
    } clase = Clase::kOtra;
    // A probe the unit is known to answer at once: one exchange.
    bool conocida() const { return !desconocida || !fuera; }
    auto operator<=>(const Rango&) const = default;
  };

  // The unit of the whole frame `trama` answered `peticion` (the request it
  // answers, or empty when that is not known) with it.
  void respondida(std::span<const unsigned char> peticion, std::span<const unsigned char> trama);
  // The whole frame `trama` came from its unit.
  void vista(std::span<const unsigned char> trama);
  // The probe `sondeo` went unanswered through a listening a prompt meter
  // needs: it is not sent again until `descartado_hasta`; a unit that answers
  // others and leaves reads it was never seen to answer unanswered gets no
  // such reads as probes until `pausa_hasta`, nor a function it never
  // answered.
  void sondeo_sin_respuesta(std::span<const unsigned char> sondeo, Instante descartado_hasta, Instante pausa_hasta);
  // What was put aside until `quieta` is weighed again.
  void al_dia(Instante quieta);
  // Whether the unit asked is taken to refuse `peticion` with an exception:
  // it refused that read, or that function, and never answered it.
  bool espera_excepcion(std::span<const unsigned char> peticion) const;

  // The probes worth weighing at `unidad` before `peticion`: the reads the
  // unit answered (for one that answered none normally, those another unit
  // of the line answered), then reads of their blocks, the request's block
  // (or the register a write names) and register 0, of other quantities and
  // functions. `ver` is called for each (some more than once).
  void candidatos(unsigned char unidad, std::span<const unsigned char> peticion,
                  const std::function<void(std::span<const unsigned char>)>& ver) const;
  // The rank of the probe `sondeo` before a request of function
  // `funcion_pedida`, `dice_normal` when no source could give its normal
  // answer, `dice_excepcion` its exception; none when it is not to be sent.
  std::optional<Rango> rango(std::span<const unsigned char> sondeo, bool dice_normal, bool dice_excepcion,
                             unsigned char funcion_pedida) const;

 private:
  // What a unit was seen to answer to a read.
  struct Lectura {
    Bytes peticion;
    bool normal = false;
    bool excepcion = false;  // refused: no such register, function or value
  };
  // What a unit was seen to do with a function.
  struct Funcion {
    bool normal = false;
    bool excepcion = false;  // refused as a function it lacks
    int silencios = 0;
  };
  const Lectura* lectura_conocida(std::span<const unsigned char> s) const;
  // Whether unit `unidad` answered the read `s` (of any unit) normally, or
  // one `s` lies within unless `exacta`.
  bool leida_por(std::span<const unsigned char> s, unsigned char unidad, bool exacta) const;
  // Whether the unit answered a read normally.
  bool lee_algo(unsigned char unidad) const;
  bool responde_algo(unsigned char unidad) const;

  // By unit: the reads it answered, the last first.
  std::map<unsigned char, std::deque<Lectura>> lecturas_;
  // By unit and function.
  std::map<int, Funcion> funciones_;
  // By unit: its last frame was an exception; a busy answer.
  std::bitset<256> excepcion_ultima_;
  std::bitset<256> ocupada_;
  // Put aside until the instant kept: probes left unanswered; functions a
  // unit never answered while answering others; by unit, reads it was never
  // seen to answer.
  std::map<Bytes, Instante> sondeos_descartados_;
  std::map<int, Instante> funciones_mudas_;
  std::map<unsigned char, Instante> sin_explorar_;
  // By unit: probes of reads it was never seen to answer that it left
  // unanswered since it last answered one.
  std::map<unsigned char, int> exploraciones_mudas_;
};
