#include "vexa/linea_rtu.h"

#include <algorithm>
#include <array>

#include "vexa/respuesta.h"
#include "vexa/trama.h"

namespace {

// Sources kept at most: a line that never answers adds two a call, and
// they end with their time.
constexpr std::size_t kMaxFuentes = 64;
// The listening after a time-out: half again the delay seen and a moment
// for the frame, between the time-out itself and twice it, never above 2 s.
constexpr double kMargen = 1.5;
constexpr double kHolgura = 0.3;
constexpr double kMaxVentana = 2.0;
// How late an answer is taken to come at most, unless the line proved
// later ones; how long a source is kept at least, and at least how much
// longer than that; and never longer than this. Line time.
constexpr double kTardia = 15.0;
constexpr double kOlvido = 25.0;
constexpr double kTrasTardia = 10.0;
constexpr double kMaxOlvido = 60.0;
// What a request sent again takes beyond its listening to go out: the
// look at the line, the pause before a frame.
constexpr double kHolguraReenvio = 1.0;
// A probe reads at most this many registers.
constexpr int kMaxSondeo = 8;
// Reads a unit answered that the line keeps for probes.
constexpr std::size_t kMaxLecturas = 8;
// Probes left unanswered, by a unit that answers others, before it is taken
// to ignore them: one may be lost on the way.
constexpr int kSilenciosMuda = 2;

// A unit's function, as the line keeps what it knows of it.
int clave(unsigned char unidad, unsigned char funcion) { return unidad << 8 | funcion; }

double segundos(Vexa_Linea_Rtu::Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

Vexa_Linea_Rtu::Instante tras(Vexa_Linea_Rtu::Instante desde, double s) {
  return desde + std::chrono::duration_cast<Vexa_Linea_Rtu::Reloj::duration>(std::chrono::duration<double>(s));
}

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

// A block of registers (or coils) a probe may read part of.
struct Base {
  unsigned char funcion;
  int direccion;
};

Vexa_Linea_Rtu::Bytes lectura(unsigned char unidad, unsigned char funcion, int direccion, int cantidad) {
  return {unidad, funcion, Vexa_Alto(direccion), Vexa_Bajo(direccion), Vexa_Alto(cantidad), Vexa_Bajo(cantidad)};
}

std::map<std::string, Vexa_Linea_Rtu>& lineas() {
  static std::map<std::string, Vexa_Linea_Rtu> todas;
  return todas;
}

}  // namespace

Vexa_Linea_Rtu& Vexa_Linea_Rtu::de(const std::string& clave) { return lineas()[clave]; }

std::string Vexa_Linea_Rtu::clave_tcp(const std::string& host, int puerto) {
  return "tcp:" + host + ":" + std::to_string(puerto);
}

Vexa_Linea_Rtu& Vexa_Linea_Rtu::de_tcp(const std::string& host, int puerto) {
  // The line asked for last, at hand: a program talks to one converter.
  static std::string ultimo_host;
  static int ultimo_puerto = -1;
  static Vexa_Linea_Rtu* ultima = nullptr;
  if (ultima == nullptr || puerto != ultimo_puerto || host != ultimo_host) {
    ultima = &de(clave_tcp(host, puerto));
    ultimo_host = host;
    ultimo_puerto = puerto;
  }
  return *ultima;
}

void Vexa_Linea_Rtu::olvidar_todas() {
  // In place: a line's callers may hold it.
  for (auto& [clave, linea] : lineas()) linea = Vexa_Linea_Rtu {};
}

bool Vexa_Linea_Rtu::de_unidad(const Fuente& f, unsigned char unidad) {
  if (f.cualquiera) return !f.pasadas.test(unidad);
  return f.unidad == unidad;
}

bool Vexa_Linea_Rtu::puede_dar(const Fuente& f, std::span<const unsigned char> trama) {
  if (!de_unidad(f, trama[0])) return false;
  if (f.copia) return iguales(f.trama, trama);
  return Vexa_Podria_Responder(f.peticion, trama, false);
}

bool Vexa_Linea_Rtu::retiene(const Fuente& f, std::span<const unsigned char> peticion, bool excepcion) {
  // A request that takes its answer from its unit only is held back by
  // what that unit may still send; one to unit 0 or a write, by anything.
  if (Vexa_Unidad_Fija(peticion) && !de_unidad(f, peticion[0])) return false;
  if (excepcion) return f.copia ? f.trama[1] == (peticion[1] | 0x80) : f.peticion[1] == peticion[1];
  if (f.copia) return (f.trama[1] & 0x80) == 0 && Vexa_Podria_Responder(peticion, f.trama, false);
  return Vexa_Respuesta_Comun(f.peticion, peticion);
}

double Vexa_Linea_Rtu::tardia() const {
  return std::min(std::max(kTardia * escala_, tardanza_maxima_), (kMaxOlvido - kTrasTardia) * escala_);
}

double Vexa_Linea_Rtu::olvido() const {
  // Long enough that a request sent again right after its whole listening
  // may still join the doubt it left.
  const double escucha = espera_ + ventana(espera_);
  const double union_ = std::max(kTrasTardia * escala_, escucha + kHolguraReenvio * escala_);
  return std::min(std::max({kOlvido * escala_, tardia() + union_, 2.0 * escucha}), kMaxOlvido * escala_);
}

Vexa_Linea_Rtu::Instante Vexa_Linea_Rtu::vence(Instante desde) const { return tras(desde, olvido()); }

void Vexa_Linea_Rtu::recalcular_vencimiento() {
  primer_vencimiento_ = Instante::max();
  for (const Fuente& f : fuentes_) primer_vencimiento_ = std::min(primer_vencimiento_, f.vence);
}

void Vexa_Linea_Rtu::al_dia(Instante quieta) {
  if (!sondeos_mudos_.empty()) std::erase_if(sondeos_mudos_, [quieta](const auto& m) { return m.second <= quieta; });
  if (!sin_explorar_.empty()) std::erase_if(sin_explorar_, [quieta](const auto& m) { return m.second <= quieta; });
  if (!mudas_.empty()) std::erase_if(mudas_, [quieta](const auto& m) { return m.second <= quieta; });
  // Looked at before every send: most of the time no source is over yet.
  if (quieta < primer_vencimiento_) return;
  std::erase_if(fuentes_, [quieta](const Fuente& f) { return f.vence <= quieta; });
  recalcular_vencimiento();
}

void Vexa_Linea_Rtu::aprender(double retraso) {
  // The longest delay lately: a longer one at once, a shorter one halves it.
  tardanza_ = retraso >= tardanza_ ? retraso : std::max(retraso, 0.5 * tardanza_);
  tardanza_maxima_ = std::max(tardanza_maxima_, retraso);
  tardanza_conocida_ = true;
}

void Vexa_Linea_Rtu::terminar(std::size_t primera, bool sola, std::span<const unsigned char> trama,
                              std::span<const unsigned char> peticion, Instante llegada) {
  const unsigned char unidad = trama[0];
  // The unit answers in order: what it was sent before the first source
  // that could have given the frame has been answered or never will be;
  // that one too, unless it stands for several sends. A send to another
  // unit whose answer may come from any (a write that may change that
  // unit's address) is over for this unit only, unless the frame is surely
  // its own; one to unit 0 goes to whichever unit answers.
  std::size_t k = 0;
  std::erase_if(fuentes_, [&](Fuente& f) {
    const std::size_t i = k++;
    if (i > primera || (i == primera && f.varios) || !de_unidad(f, unidad)) return false;
    if (f.cualquiera && f.unidad != unidad && f.unidad != 0 && !(i == primera && sola)) {
      f.pasadas.set(unidad);
      return false;
    }
    return true;
  });
  // The frame may come again, before anything the unit answers later.
  Fuente copia;
  copia.copia = true;
  copia.unidad = unidad;
  copia.peticion.assign(peticion.begin(), peticion.end());
  copia.trama.assign(trama.begin(), trama.end());
  copia.enviado = llegada;
  copia.vence = vence(llegada);
  fuentes_.push_front(std::move(copia));
  if (fuentes_.size() > kMaxFuentes) fuentes_.pop_back();
  recalcular_vencimiento();
}

void Vexa_Linea_Rtu::anadir_envio(std::span<const unsigned char> peticion, Instante enviado, Instante hasta) {
  const Instante fin = hasta != Instante::max() ? hasta : vence(enviado);
  primer_vencimiento_ = std::min(primer_vencimiento_, fin);
  if (!fuentes_.empty() && !fuentes_.back().copia && iguales(fuentes_.back().peticion, peticion)) {
    fuentes_.back().varios = true;
    fuentes_.back().vence = std::max(fuentes_.back().vence, fin);
    return;
  }
  Fuente envio;
  envio.peticion.assign(peticion.begin(), peticion.end());
  envio.unidad = peticion[0];
  envio.cualquiera = !Vexa_Unidad_Fija(peticion);
  envio.enviado = enviado;
  envio.vence = fin;
  fuentes_.push_back(std::move(envio));
  if (fuentes_.size() > kMaxFuentes) {
    const auto primero = std::find_if(fuentes_.begin(), fuentes_.end(), [](const Fuente& f) { return !f.copia; });
    fuentes_.erase(primero);
  }
}

void Vexa_Linea_Rtu::respondida(std::span<const unsigned char> peticion, std::span<const unsigned char> trama) {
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
  if (!mudas_.empty()) mudas_.erase(k);
  if (!es_lectura(peticion) || peticion[0] != trama[0]) return;
  if (!exploraciones_mudas_.empty()) exploraciones_mudas_.erase(peticion[0]);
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

Vexa_Linea_Rtu::Veredicto Vexa_Linea_Rtu::recibida(std::span<const unsigned char> peticion, Instante enviado,
                                                   std::span<const unsigned char> trama, Instante llegada) {
  const bool propia = !peticion.empty() && Vexa_Podria_Responder(peticion, trama, true);
  excepcion_ultima_.set(trama[0], (trama[1] & 0x80) != 0);
  std::size_t primera = fuentes_.size();
  bool unica = true;
  // Every source that could have given it is of the request itself (the
  // same registers), and the request all of them are of.
  bool de_la_misma = !peticion.empty();
  bool origen_comun = true;
  Instante fin_comun = Instante::max();
  for (std::size_t k = 0; k < fuentes_.size(); ++k) {
    const Fuente& f = fuentes_[k];
    if (!puede_dar(f, trama)) continue;
    if (primera == fuentes_.size()) {
      primera = k;
    } else {
      unica = false;
      origen_comun = origen_comun && iguales(f.peticion, fuentes_[primera].peticion);
    }
    de_la_misma = de_la_misma && iguales(f.peticion, peticion);
    fin_comun = std::min(fin_comun, f.vence);
  }
  if (primera == fuentes_.size()) {
    if (!propia) return Veredicto::kSuelta;
    aprender(segundos(llegada - enviado));
    // Everything sent to that unit before has been answered or never will be.
    terminar(primera, true, trama, peticion, llegada);
    respondida(peticion, trama);
    return Veredicto::kPropia;
  }
  if (!propia) {
    const Fuente& f = fuentes_[primera];
    if (unica && !f.copia && !f.varios) aprender(segundos(llegada - f.enviado));
    const Bytes origen = origen_comun ? f.peticion : Bytes {};
    terminar(primera, unica, trama, origen, llegada);
    return Veredicto::kAjena;
  }
  // The send's own, or a source's: the send's own may still come. On a doubt
  // of its own request it went out on, it joins that doubt when its answer,
  // however late, would come before the doubt ends; else it is a new one.
  terminar(primera, false, trama, de_la_misma ? peticion : Bytes {}, llegada);
  const bool se_une = de_la_misma && tras(enviado, tardia()) <= fin_comun;
  anadir_envio(peticion, enviado, se_une ? fin_comun : Instante::max());
  const bool normal = (trama[1] & 0x80) == 0;
  if (de_la_misma && normal) {
    respondida(peticion, trama);
    return Veredicto::kAceptable;
  }
  // An exception is a failure whoever's it is.
  return normal ? Veredicto::kDudosa : Veredicto::kAceptable;
}

Vexa_Linea_Rtu::Instante Vexa_Linea_Rtu::fin_de_lo_propio(std::span<const unsigned char> peticion) const {
  Instante fin = Instante::max();
  for (const Fuente& f : fuentes_) {
    if (iguales(f.peticion, peticion) && de_unidad(f, peticion[0])) fin = std::min(fin, f.vence);
  }
  return fin;
}

bool Vexa_Linea_Rtu::puede_unirse(std::span<const unsigned char> peticion, Instante cuando) const {
  const Instante fin = fin_de_lo_propio(peticion);
  return fin == Instante::max() || tras(cuando, tardia()) <= fin;
}

void Vexa_Linea_Rtu::sin_respuesta(std::span<const unsigned char> peticion, Instante enviado) {
  const Instante fin = fin_de_lo_propio(peticion);
  const bool se_une = fin != Instante::max() && puede_unirse(peticion, enviado);
  anadir_envio(peticion, enviado, se_une ? fin : Instante::max());
}

const Vexa_Linea_Rtu::Lectura* Vexa_Linea_Rtu::lectura_conocida(std::span<const unsigned char> s) const {
  const auto leidas = lecturas_.find(s[0]);
  if (leidas == lecturas_.end()) return nullptr;
  for (const Lectura& l : leidas->second) {
    if (iguales(l.peticion, s)) return &l;
  }
  return nullptr;
}

bool Vexa_Linea_Rtu::espera_excepcion(std::span<const unsigned char> peticion) const {
  if (const Lectura* l = es_lectura(peticion) ? lectura_conocida(peticion) : nullptr; l != nullptr) {
    return l->excepcion && !l->normal;
  }
  const auto f = funciones_.find(clave(peticion[0], peticion[1]));
  return f != funciones_.end() && f->second.excepcion && !f->second.normal;
}

bool Vexa_Linea_Rtu::sincronizar(std::span<const unsigned char> peticion) const {
  return fin_de_la_duda(peticion) != Instante::max();
}

std::vector<const Vexa_Linea_Rtu::Fuente*> Vexa_Linea_Rtu::retenedoras(std::span<const unsigned char> peticion) const {
  const bool excepcion = espera_excepcion(peticion);
  // A write's echo carries no data: a copy of an earlier echo and the
  // write's own look the same. A read tells a copy of another read's answer
  // from its own by the verdict. A request may go out on a doubt of its own
  // (the same registers, the same value) while it can join it.
  const bool escritura = Vexa_Con_Eco(peticion[1]);
  const bool unirse = puede_unirse(peticion, Reloj::now());
  std::vector<const Fuente*> v;
  for (const Fuente& f : fuentes_) {
    if (!retiene(f, peticion, excepcion)) continue;
    const bool misma = iguales(f.peticion, peticion);
    // A copy of a frame whose request is not known (it left doubt) could
    // leave that doubt again.
    if (f.copia && !escritura && !misma && !f.peticion.empty()) continue;
    if (misma && unirse) continue;
    v.push_back(&f);
  }
  return v;
}

Vexa_Linea_Rtu::Instante Vexa_Linea_Rtu::fin_de_la_duda(std::span<const unsigned char> peticion) const {
  Instante fin = Instante::max();
  for (const Fuente* f : retenedoras(peticion)) fin = std::min(fin, f->vence);
  return fin;
}

bool Vexa_Linea_Rtu::hay_envios(std::span<const unsigned char> salvo) const {
  return std::any_of(fuentes_.begin(), fuentes_.end(),
                     [&](const Fuente& f) { return !f.copia && (salvo.empty() || !iguales(f.peticion, salvo)); });
}

namespace {

// Best a read the unit answered (normally if `respondida`), whose answer as
// the unit gave it tells the line is in step, also where the unit ignores
// what it does not know.
int puntos_de_lectura(bool respondida, bool normal, bool excepcion) {
  if (respondida) return normal ? (excepcion ? 110 : 100) : 0;
  return excepcion ? 90 : 0;
}

// Then a read of a function the unit answers, then any; one that tells the
// line is in step either way before one that may.
int puntos_de_funcion(bool responde, bool normal, bool excepcion) {
  if (responde) return normal ? (excepcion ? 70 : 60) : 0;
  if (normal && excepcion) return 50;
  return normal || excepcion ? 30 : 0;
}

}  // namespace

int Vexa_Linea_Rtu::puntos(std::span<const unsigned char> s, const Lectura* conocida,
                           unsigned char funcion_pedida) const {
  const unsigned char unidad = s[0];
  const int k = clave(unidad, s[1]);
  if (mudas_.count(k) != 0 || sondeos_mudos_.count(Bytes(s.begin(), s.end())) != 0) return 0;
  // Whether a source could give the probe's normal answer, or its exception.
  const bool normal =
      std::none_of(fuentes_.begin(), fuentes_.end(), [&](const Fuente& f) { return retiene(f, s, false); });
  const bool excepcion =
      std::none_of(fuentes_.begin(), fuentes_.end(), [&](const Fuente& f) { return retiene(f, s, true); });
  const auto fn = funciones_.find(k);
  const Funcion* funcion = fn == funciones_.end() ? nullptr : &fn->second;
  // A unit asked for a function is taken to answer it until seen
  // otherwise.
  const bool pedida = s[1] == funcion_pedida;
  const bool responde = funcion != nullptr ? funcion->normal || (pedida && !funcion->excepcion) : pedida;
  int p = 0;
  if (conocida != nullptr) {
    p = puntos_de_lectura(conocida->normal, normal, excepcion);
  } else if (funcion != nullptr && funcion->excepcion && !funcion->normal) {
    // A function the unit refuses is refused at every address.
    p = excepcion ? 55 : 0;
  } else if (sin_explorar_.count(unidad) == 0) {
    p = puntos_de_funcion(responde, normal, excepcion);
  }
  // A unit whose last answer was an exception (busy, failing) may answer
  // the probe so too: one whose exception tells comes first.
  if (excepcion_ultima_.test(unidad) && !excepcion) p /= 4;
  // A function whose probes the unit left unanswered comes after the others.
  if (funcion != nullptr) p -= 20 * funcion->silencios;
  return std::max(p, 0);
}

Vexa_Linea_Rtu::Bytes Vexa_Linea_Rtu::sondeo(std::span<const unsigned char> peticion, bool* conocido) const {
  Bytes mejor;
  int mejores = 0;
  bool mejor_conocido = false;
  auto considerar = [&](const Bytes& s, const Lectura* conocida) {
    // Never one whose answer the request would take.
    if (iguales(s, peticion) || Vexa_Respuesta_Comun(s, peticion)) return;
    const int p = puntos(s, conocida, peticion[1]);
    if (p > mejores) {
      mejores = p;
      mejor = s;
      mejor_conocido = conocida != nullptr;
    }
  };
  for (const unsigned char unidad : unidades_de_sondeo(peticion)) {
    std::vector<Base> bases;
    if (const auto leidas = lecturas_.find(unidad); leidas != lecturas_.end()) {
      for (const Lectura& l : leidas->second) {
        considerar(l.peticion, &l);
        bases.push_back({l.peticion[1], Vexa_Leer_BE(&l.peticion[2])});
      }
    }
    // Where else a probe may read: the request's own block or the register
    // a write names, and register 0.
    if (es_lectura(peticion)) {
      bases.push_back({peticion[1], Vexa_Leer_BE(&peticion[2])});
    } else if (Vexa_Es_Escritura(peticion[1]) && peticion.size() >= 4) {
      bases.push_back({0x03, Vexa_Leer_BE(&peticion[2])});
    }
    bases.push_back({0x04, 0});
    auto de_la_base = [&](unsigned char funcion, int direccion) {
      for (int q = 1; q <= kMaxSondeo; ++q) {
        const Bytes s = lectura(unidad, funcion, direccion, q);
        considerar(s, lectura_conocida(s));
      }
    };
    for (const Base& b : bases) de_la_base(b.funcion, b.direccion);
    // A meter of registers refuses coils and discrete inputs with an
    // exception that no register read could give.
    for (const Base& b : bases) {
      for (const unsigned char f : otras_funciones(b.funcion)) de_la_base(f, b.direccion);
    }
  }
  if (conocido != nullptr) *conocido = mejor_conocido;
  return mejor;
}

std::vector<unsigned char> Vexa_Linea_Rtu::unidades_de_sondeo(std::span<const unsigned char> peticion) const {
  // A request that takes its answer from its unit only is held back by that
  // unit's sources, which its answer ends.
  if (Vexa_Unidad_Fija(peticion)) return {peticion[0]};
  // One that takes it from any unit (a write, a request to unit 0) may be
  // held back by another unit's: only an answer of that unit ends them.
  std::vector<unsigned char> v;
  for (const Fuente* f : retenedoras(peticion)) {
    const unsigned char u = f->unidad != 0 ? f->unidad : peticion[0];
    if (std::find(v.begin(), v.end(), u) == v.end()) v.push_back(u);
  }
  if (v.empty()) v.push_back(peticion[0]);
  return v;
}

void Vexa_Linea_Rtu::sondeo_mudo(std::span<const unsigned char> sondeo, Instante ahora) {
  const Instante hasta = tras(ahora, olvido());
  sondeos_mudos_[Bytes(sondeo.begin(), sondeo.end())] = hasta;
  const unsigned char unidad = sondeo[0];
  const int k = clave(unidad, sondeo[1]);
  Funcion& f = funciones_[k];
  ++f.silencios;
  // A unit that answers some requests and leaves reads it was never seen to
  // answer unanswered may ignore what it does not know: such a read costs
  // a time-out, so none is a probe for a while; and a function it never
  // answered while it answers others, never again on this line. One probe
  // may be lost on the way: it takes two. A unit not heard yet may only be
  // silent for a while.
  const auto primera = funciones_.lower_bound(clave(unidad, 0));
  const bool viva = std::any_of(primera, funciones_.end(), [&](const auto& e) {
    return (e.first >> 8) == unidad && (e.second.normal || e.second.excepcion);
  });
  if (!viva) return;
  const Lectura* l = lectura_conocida(sondeo);
  // The while is as long as such probes would cost: short where a time-out
  // is.
  const Instante pausa = tras(ahora, std::min(olvido(), 2.0 * (espera_ + ventana(espera_))));
  if ((l == nullptr || !l->normal) && ++exploraciones_mudas_[unidad] >= kSilenciosMuda) {
    sin_explorar_[unidad] = pausa;
    exploraciones_mudas_.erase(unidad);
  }
  if (!f.normal && !f.excepcion && f.silencios >= kSilenciosMuda) mudas_[k] = pausa;
}

double Vexa_Linea_Rtu::ventana(double espera) const {
  const double tope = kMaxVentana * escala_;
  const double minima = std::min(espera, tope);
  const double maxima = std::max(minima, std::min(2.0 * espera, tope));
  // A line not heard yet may be a slow one.
  if (!tardanza_conocida_) return maxima;
  return std::clamp(kMargen * tardanza_ + kHolgura * escala_ - espera, minima, maxima);
}

void Vexa_Linea_Rtu::nueva_linea() {
  fuentes_.clear();
  primer_vencimiento_ = Instante::max();
  tardanza_ = 0.0;
  tardanza_maxima_ = 0.0;
  tardanza_conocida_ = false;
}
