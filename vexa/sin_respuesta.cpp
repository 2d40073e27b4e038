/*
 * Records the sends on a line whose time-out ran out, matches later answers against them, and
 * learns how late the line answers. sin_respuesta queues a send with its expiry, and caducar drops
 * expired sends before hay_pendientes and escuchada look at the queue. respuesta_de_pendiente
 * removes the oldest matching send and raises supuesta_; respuesta_propia raises vista_ and clears
 * supuesta_. espera reads the larger of the two through tardanza.
 */
#include "vexa/sin_respuesta.h"

#include <algorithm>

#include "vexa/respuesta.h"

namespace {

// The learned time-out: half again the delay seen, and a moment for the
// frame itself.
constexpr double kMargen = 1.5;
// Worked example for espera: vista 2.0 s, propia 1.0 and escala 1 give max(1.0, min(15,
// 1.5*2.0+0.3)), which is 3.3 s.
constexpr double kHolgura = 0.3;
// Pending sends kept at most; a line that never answers adds two a call.
constexpr std::size_t kMaxPendientes = 64;

// The count field of the request, high byte first: bytes 0x00 and 0x0A give 10.
int cantidad(const Vexa_Sin_Respuesta::Peticion& p) { return (p[4] << 8) | p[5]; }

// The byte count a read answer to `p` carries; -1 when the request does not
// say.
int cuenta_de_lectura(const Vexa_Sin_Respuesta::Peticion& p) {
  switch (p[1]) {
    case 0x01:
    // One bit per item, rounded up to whole bytes: 10 items give (10+7)/8 = 2.
    case 0x02: return (cantidad(p) + 7) / 8;
    case 0x03:
    // Two bytes per register: 10 registers give 20.
    case 0x04: return 2 * cantidad(p);
    default: return -1;
  }
}

}  // namespace

Vexa_Sin_Respuesta::Peticion Vexa_Sin_Respuesta::peticion_de(std::span<const unsigned char> trama) {
  Peticion p {};
  // A frame shorter than six bytes leaves the remaining bytes zero.
  std::copy_n(trama.begin(), std::min(trama.size(), p.size()), p.begin());
  return p;
}

bool Vexa_Sin_Respuesta::podria_responder(const Peticion& peticion, std::span<const unsigned char> respuesta) {
  if (respuesta.size() < 3) return false;
  const unsigned char funcion = peticion[1];
  // The mask lets an exception, whose function byte has its high bit set, still match.
  if ((respuesta[1] & 0x7F) != funcion) return false;
  // The unit is checked only when the request named a unit and was not a write.
  if (respuesta[0] != peticion[0] && peticion[0] != 0 && !Vexa_Es_Escritura(funcion)) return false;
  // An exception says nothing more of the request it answers.
  if ((respuesta[1] & 0x80) != 0) return true;
  if (Vexa_Es_Escritura(funcion)) {
    // The echo, as far as it has come.
    const std::size_t n = std::min<std::size_t>(respuesta.size(), 6);
    // Only the echo bytes received so far are compared: a 4-byte answer checks bytes 2 and 3.
    return std::equal(respuesta.begin() + 2, respuesta.begin() + static_cast<std::ptrdiff_t>(n), peticion.begin() + 2);
  }
  const int cuenta = cuenta_de_lectura(peticion);
  // A function with no known count accepts any count byte.
  return cuenta < 0 || respuesta[2] == cuenta;
}

double Vexa_Sin_Respuesta::espera(double propia, double escala) const {
  const double vista = tardanza();
  if (vista <= 0.0) return propia;
  return std::max(propia, std::min(kMaxEspera * escala, kMargen * vista + kHolgura));
}

void Vexa_Sin_Respuesta::sin_respuesta(const Peticion& peticion, Instante enviado, double espera, double escala) {
  // Worked example: an espera of 3.3 gives max(13, 6.6), which is 13 s; an espera of 8 gives 16 s.
  const double vida = std::max(kVidaMinima * escala, 2.0 * espera);
  const auto fin = Vexa_Tras(enviado, vida);
  // When the queue is full, the oldest send is dropped so that the queue stays bounded.
  if (pendientes_.size() >= kMaxPendientes) pendientes_.pop_front();
  pendientes_.push_back({peticion, enviado, fin});
}

void Vexa_Sin_Respuesta::caducar(Instante ahora) {
  std::erase_if(pendientes_, [&](const Envio& e) { return e.fin <= ahora; });
}

bool Vexa_Sin_Respuesta::hay_pendientes(Instante ahora) {
  caducar(ahora);
  return !pendientes_.empty();
}

bool Vexa_Sin_Respuesta::hay_pendientes(Instante ahora, std::span<const unsigned char> respuesta) {
  caducar(ahora);
  return std::any_of(pendientes_.begin(), pendientes_.end(),
                     [&](const Envio& e) { return podria_responder(e.peticion, respuesta); });
}

bool Vexa_Sin_Respuesta::respuesta_de_pendiente(Instante llegada, std::span<const unsigned char> respuesta) {
  const auto it = std::find_if(pendientes_.begin(), pendientes_.end(),
                               [&](const Envio& e) { return podria_responder(e.peticion, respuesta); });
  if (it == pendientes_.end()) return false;
  supuesta_ = std::max(supuesta_, Vexa_Segundos(llegada - it->enviado));
  pendientes_.erase(it);
  return true;
}

void Vexa_Sin_Respuesta::respuesta_propia(Instante enviado, Instante llegada) {
  vista_ = std::max(vista_, Vexa_Segundos(llegada - enviado));
  supuesta_ = 0.0;
}

Vexa_Sin_Respuesta::Escuchada Vexa_Sin_Respuesta::escuchada(const Peticion& propia, Instante llegada,
                                                            std::span<const unsigned char> respuesta) {
  caducar(llegada);
  // Expired sends are dropped first, so an answer is never counted for one of them. The same
  // answer may both be counted as a pending send's and taken as this send's own.
  const bool contada = respuesta_de_pendiente(llegada, respuesta);
  return {podria_responder(propia, respuesta), contada};
}

void Vexa_Sin_Respuesta::nueva_linea() { pendientes_.clear(); }

double Vexa_Sin_Respuesta::tardanza() const { return std::max(vista_, supuesta_); }
