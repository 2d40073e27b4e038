// Sends on one line whose answers have not come. An RTU frame carries no
// transaction number: while a send whose time-out ran out may still be
// answered, an answer on its line that could be that late one is counted as
// that send's, and the newer request listens on for its own. The line
// learns how late its answers come, so that a slow line is waited for long
// enough and stops timing out.
//
// An answer could be a pending send's when it could answer that request:
// it comes from the unit asked (any unit where the request went to unit 0
// or was a write, which may change the unit's address), carries its
// function, and, unless it is an exception, the byte count of a read of
// that size or the echo of that write. So a unit that does not answer at
// all, or a register a unit leaves unanswered, never holds up answers that
// cannot be theirs.
//
// Times are real (steady clock); lengths of time are in seconds.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <span>

// A length of steady-clock time in seconds, and the moment `segundos`
// after `desde`.
inline double Vexa_Segundos(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }
inline std::chrono::steady_clock::time_point Vexa_Tras(std::chrono::steady_clock::time_point desde, double segundos) {
  return desde +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(segundos));
}

class Vexa_Sin_Respuesta {
 public:
  using Reloj = std::chrono::steady_clock;
  using Instante = Reloj::time_point;
  // The first six bytes of a request: unit, function, address, count or value.
  using Peticion = std::array<unsigned char, 6>;

  // An answer may come this long after its send and is still looked for;
  // the life of a pending send is never shorter.
  static constexpr double kVidaMinima = 13.0;
  // The longest time-out the line learns.
  static constexpr double kMaxEspera = 15.0;

  // The first six bytes of `trama` (zeros where it is shorter).
  static Peticion peticion_de(std::span<const unsigned char> trama);
  // Whether `respuesta` (an answer frame, or its first bytes: at least the
  // three header bytes) could be the answer to `peticion`.
  static bool podria_responder(const Peticion& peticion, std::span<const unsigned char> respuesta);

  // The time-out for the next send: `propia` (the line's own), or longer
  // where answers have been seen to come later, with a margin, up to
  // kMaxEspera. `escala` is the I/O time scale (tests shorten time-outs
  // with it): it shortens the cap too.
  double espera(double propia, double escala = 1.0) const;

  // The send of `peticion` made at `enviado` got no answer within
  // `espera`: it stays pending for kVidaMinima (times `escala`), or twice
  // its time-out when that is longer.
  void sin_respuesta(const Peticion& peticion, Instante enviado, double espera, double escala = 1.0);

  // Whether any send is pending at `ahora` (expired ones are forgotten).
  bool hay_pendientes(Instante ahora);
  // Whether a pending send that `respuesta` could answer is left.
  bool hay_pendientes(Instante ahora, std::span<const unsigned char> respuesta);

  // The whole answer `respuesta` came at `llegada`: it is counted as the
  // answer of the oldest pending send it could answer, which is pending no
  // more, and its delay is taken as the line's until an answer of the
  // line's own is seen. False when it could answer no pending send.
  bool respuesta_de_pendiente(Instante llegada, std::span<const unsigned char> respuesta);
  // The send made at `enviado` got its own answer at `llegada`.
  void respuesta_propia(Instante enviado, Instante llegada);

  // What a whole answer tells that came while a send's own answer was
  // listened for, after an earlier one was counted as a pending send's.
  struct Escuchada {
    bool tomar;   // it is the send's answer, unless a later one comes
    bool seguir;  // the listening goes on
  };
  // The whole answer `respuesta` came at `llegada` while the answer to
  // `propia` was listened for: it is counted as a pending send's where it
  // could be one (and the listening goes on). A meter answers in order, so
  // the last that could answer `propia` is its answer: an answer lost on
  // the way leaves its send pending, and the answer counted for it may be
  // this send's own.
  Escuchada escuchada(const Peticion& propia, Instante llegada, std::span<const unsigned char> respuesta);

  // A new line (a new connection, a new dial): nothing is pending on it.
  void nueva_linea();

  // Longest delay learned so far, s (0: none).
  double tardanza() const;

 private:
  struct Envio {
    Peticion peticion;
    Instante enviado;
    Instante fin;
  };
  void caducar(Instante ahora);

  std::deque<Envio> pendientes_;
  // The longest delay of an answer that was its own send's.
  double vista_ = 0.0;
  // The delay of answers counted as pending sends' (an upper bound: the
  // answer may have been a newer send's), kept until an own answer is seen.
  double supuesta_ = 0.0;
};
