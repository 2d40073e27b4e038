#include "vexa/unidades_rtu.h"

#include <algorithm>
#include <array>

#include "vexa/respuesta.h"
#include "vexa/trama.h"

namespace {

// A probe reads at most this many registers.
constexpr int kMaxSondeo = 8;
// Reads a unit answered that are kept for probes.
constexpr std::size_t kMaxLecturas = 8;
// Probes left unanswered, by a unit that answers others, before it is taken
// to ignore them: one may be lost on the way.
constexpr int kSilenciosMuda = 2;

// A unit's function, as what is known of it is kept.
int clave(unsigned char unidad, unsigned char funcion) { return unidad << 8 | funcion; }

bool iguales(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool es_lectura(std::span<const unsigned char> p) { return p.size() == 6 && p[1] >= 0x01 && p[1] <= 0x04; }

// An exception that says the unit has no such function, register or
// value: it will refuse the request again. Busy, failing or acknowledging
// units answer it another time.
constexpr unsigned char kFuncionIlegal = 0x01;
bool rechazo(std::span<const unsigned char> trama) {
  return (trama[1] & 0x80) != 0 && trama[2] >= kFuncionIlegal && trama[2] <= 0x03;
}

// The other reads a probe may use, for a block read with `f`: the other
// function of the same kind of object, then the two of the other kind.
std::array<unsigned char, 3> otras_funciones(unsigned char f) {
  switch (f) {
    case 0x01: return {0x02, 0x03, 0x04};
    case 0x02: return {0x01, 0x03, 0x04};
    case 0x03: return {0x04, 0x01, 0x02};
    default: return {0x03, 0x01, 0x02};
  }
}

template <class K>
void vencidos(std::map<K, Vexa_Unidades_Rtu::Instante>& m, Vexa_Unidades_Rtu::Instante quieta) {
  if (!m.empty()) std::erase_if(m, [quieta](const auto& e) { return e.second <= quieta; });
}

}  // namespace

void Vexa_Unidades_Rtu::vista(std::span<const unsigned char> trama) {
  const bool excepcion = (trama[1] & 0x80) != 0;
  excepcion_ultima_.set(trama[0], excepcion);
  // A refusal answers the request it refuses: the unit is not busy.
  ocupada_.set(trama[0], excepcion && !rechazo(trama));
}

void Vexa_Unidades_Rtu::respondida(std::span<const unsigned char> peticion, std::span<const unsigned char> trama) {
  const bool normal = (trama[1] & 0x80) == 0;
  const int k = clave(trama[0], trama[1] & 0x7F);
  Funcion& f = funciones_[k];
  // An exception that may not come again says nothing of what the unit has;
  // one of a register or value, nothing of the function.
  if (normal) {
    f.normal = true;
  } else if (trama[2] == kFuncionIlegal) {
    f.excepcion = true;
  }
  f.silencios = 0;
  funciones_mudas_.erase(k);
  if (!es_lectura(peticion) || peticion[0] != trama[0]) return;
  exploraciones_mudas_.erase(peticion[0]);
  // The last first; a read answered again moves to the front, as a screen
  // repeats its reads, without a copy.
  std::deque<Lectura>& leidas = lecturas_[peticion[0]];
  auto ya = std::find_if(leidas.begin(), leidas.end(), [&](const Lectura& l) { return iguales(l.peticion, peticion); });
  if (ya == leidas.end()) {
    leidas.push_front({Bytes(peticion.begin(), peticion.end())});
    if (leidas.size() > kMaxLecturas) leidas.pop_back();
    ya = leidas.begin();
  } else if (ya != leidas.begin()) {
    std::rotate(leidas.begin(), ya, ya + 1);
    ya = leidas.begin();
  }
  if (normal) {
    ya->normal = true;
  } else if (rechazo(trama)) {
    ya->excepcion = true;
  }
}

bool Vexa_Unidades_Rtu::responde_algo(unsigned char unidad) const {
  const auto primera = funciones_.lower_bound(clave(unidad, 0));
  return std::any_of(primera, funciones_.end(), [&](const auto& e) {
    return (e.first >> 8) == unidad && (e.second.normal || e.second.excepcion);
  });
}

void Vexa_Unidades_Rtu::sondeo_sin_respuesta(std::span<const unsigned char> sondeo, Instante descartado_hasta,
                                             Instante pausa_hasta) {
  sondeos_descartados_[Bytes(sondeo.begin(), sondeo.end())] = descartado_hasta;
  const unsigned char unidad = sondeo[0];
  const int k = clave(unidad, sondeo[1]);
  Funcion& f = funciones_[k];
  ++f.silencios;
  // A unit not heard yet may only be silent for a while. One that answers
  // some requests and leaves reads it was never seen to answer unanswered
  // may ignore what it does not know: such a read costs a listening, so
  // none is a probe for a while, nor a function it never answered. One
  // probe may be lost on the way: it takes two.
  if (!responde_algo(unidad)) return;
  const Lectura* l = lectura_conocida(sondeo);
  if ((l == nullptr || !l->normal) && ++exploraciones_mudas_[unidad] >= kSilenciosMuda) {
    sin_explorar_[unidad] = pausa_hasta;
    exploraciones_mudas_.erase(unidad);
  }
  if (!f.normal && !f.excepcion && f.silencios >= kSilenciosMuda) funciones_mudas_[k] = pausa_hasta;
}

void Vexa_Unidades_Rtu::al_dia(Instante quieta) {
  vencidos(sondeos_descartados_, quieta);
  vencidos(funciones_mudas_, quieta);
  vencidos(sin_explorar_, quieta);
}

const Vexa_Unidades_Rtu::Lectura* Vexa_Unidades_Rtu::lectura_conocida(std::span<const unsigned char> s) const {
  const auto leidas = lecturas_.find(s[0]);
  if (leidas == lecturas_.end()) return nullptr;
  for (const Lectura& l : leidas->second) {
    if (iguales(l.peticion, s)) return &l;
  }
  return nullptr;
}

bool Vexa_Unidades_Rtu::leida_por(std::span<const unsigned char> s, unsigned char unidad, bool exacta) const {
  const auto leidas = lecturas_.find(unidad);
  if (leidas == lecturas_.end()) return false;
  const int desde = Vexa_Leer_BE(&s[2]);
  const int hasta = desde + Vexa_Leer_BE(&s[4]);
  return std::any_of(leidas->second.begin(), leidas->second.end(), [&](const Lectura& l) {
    const int a = Vexa_Leer_BE(&l.peticion[2]);
    const int b = a + Vexa_Leer_BE(&l.peticion[4]);
    return l.normal && l.peticion[1] == s[1] && (exacta ? a == desde && b == hasta : a <= desde && hasta <= b);
  });
}

bool Vexa_Unidades_Rtu::lee_algo(unsigned char unidad) const {
  const auto leidas = lecturas_.find(unidad);
  return leidas != lecturas_.end() &&
         std::any_of(leidas->second.begin(), leidas->second.end(), [](const Lectura& l) { return l.normal; });
}

bool Vexa_Unidades_Rtu::espera_excepcion(std::span<const unsigned char> peticion) const {
  if (const Lectura* l = es_lectura(peticion) ? lectura_conocida(peticion) : nullptr; l != nullptr) {
    return l->excepcion && !l->normal;
  }
  const auto f = funciones_.find(clave(peticion[0], peticion[1]));
  return f != funciones_.end() && f->second.excepcion && !f->second.normal;
}

void Vexa_Unidades_Rtu::candidatos(unsigned char unidad, std::span<const unsigned char> peticion,
                                   const std::function<void(std::span<const unsigned char>)>& ver) const {
  // A block of registers (or coils) a probe may read part of.
  struct Base {
    unsigned char funcion;
    int direccion;
  };
  std::vector<Base> bases;
  if (const auto leidas = lecturas_.find(unidad); leidas != lecturas_.end()) {
    for (const Lectura& l : leidas->second) {
      ver(l.peticion);
      bases.push_back({l.peticion[1], Vexa_Leer_BE(&l.peticion[2])});
    }
  }
  // A unit that answered no read normally, after a refusal say, may well
  // answer what a meter beside it on the bus answers: the reads of the
  // lowest unit that answered some.
  const auto otra =
      lee_algo(unidad) ? lecturas_.end() : std::find_if(lecturas_.begin(), lecturas_.end(), [&](const auto& e) {
        return e.first != unidad && lee_algo(e.first);
      });
  if (otra != lecturas_.end()) {
    for (const Lectura& l : otra->second) {
      if (!l.normal) continue;
      std::array<unsigned char, 6> s {};
      std::copy_n(l.peticion.begin(), s.size(), s.begin());
      s[0] = unidad;
      ver(s);
      bases.push_back({l.peticion[1], Vexa_Leer_BE(&l.peticion[2])});
    }
  }
  if (es_lectura(peticion)) {
    bases.push_back({peticion[1], Vexa_Leer_BE(&peticion[2])});
  } else if (Vexa_Es_Escritura(peticion[1]) && peticion.size() >= 4) {
    bases.push_back({0x03, Vexa_Leer_BE(&peticion[2])});
  }
  bases.push_back({0x04, 0});
  auto de_la_base = [&](unsigned char funcion, int direccion) {
    for (int q = 1; q <= kMaxSondeo; ++q) {
      const std::array<unsigned char, 6> s = {unidad,       funcion,     Vexa_Alto(direccion), Vexa_Bajo(direccion),
                                              Vexa_Alto(q), Vexa_Bajo(q)};
      ver(s);
    }
  };
  for (const Base& b : bases) de_la_base(b.funcion, b.direccion);
  // A meter of registers refuses coils and discrete inputs with an
  // exception that no register read could give.
  for (const Base& b : bases) {
    for (const unsigned char f : otras_funciones(b.funcion)) de_la_base(f, b.direccion);
  }
}

std::optional<Vexa_Unidades_Rtu::Rango> Vexa_Unidades_Rtu::rango(std::span<const unsigned char> sondeo,
                                                                 bool dice_normal, bool dice_excepcion,
                                                                 unsigned char funcion_pedida) const {
  using Clase = Rango::Clase;
  const unsigned char unidad = sondeo[0];
  const int k = clave(unidad, sondeo[1]);
  if (funciones_mudas_.count(k) != 0 || sondeos_descartados_.count(Bytes(sondeo.begin(), sondeo.end())) != 0) {
    return std::nullopt;
  }
  const auto fn = funciones_.find(k);
  const Funcion* funcion = fn == funciones_.end() ? nullptr : &fn->second;
  Rango r;
  r.ocupada_y_no_dice = ocupada_.test(unidad) && !dice_excepcion;
  r.excepcion_que_no_dice = excepcion_ultima_.test(unidad) && !dice_excepcion;
  r.silencios = funcion != nullptr ? funcion->silencios : 0;
  if (const Lectura* l = lectura_conocida(sondeo); l != nullptr) {
    r.desconocida = false;
    if (l->normal && dice_normal) {
      r.clase = dice_excepcion ? Clase::kLeidaQueDiceTodo : Clase::kLeida;
      return r;
    }
    if (!l->normal && dice_excepcion) {
      r.clase = Clase::kLeidaRechazada;
      return r;
    }
    return std::nullopt;
  }
  // A function the unit refuses is refused at every address.
  if (funcion != nullptr && funcion->excepcion && !funcion->normal) {
    if (!dice_excepcion) return std::nullopt;
    r.clase = Clase::kFuncionRechazada;
    return r;
  }
  if (sin_explorar_.count(unidad) != 0) return std::nullopt;
  r.fuera = !leida_por(sondeo, unidad, false);
  const bool exacta = lee_algo(unidad);
  r.ajena = std::none_of(lecturas_.begin(), lecturas_.end(),
                         [&](const auto& e) { return e.first != unidad && leida_por(sondeo, e.first, exacta); });
  // A unit asked for a function is taken to answer it until seen otherwise.
  const bool pedida = sondeo[1] == funcion_pedida;
  const bool responde = funcion != nullptr ? funcion->normal || (pedida && !funcion->excepcion) : pedida;
  if (responde) {
    if (!dice_normal) return std::nullopt;
    r.clase = dice_excepcion ? Clase::kFuncionQueDiceTodo : Clase::kFuncion;
    return r;
  }
  if (!dice_normal && !dice_excepcion) return std::nullopt;
  r.clase = dice_normal && dice_excepcion ? Clase::kOtraQueDiceTodo : Clase::kOtra;
  return r;
}
