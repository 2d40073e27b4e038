#include "vexa/linea_rtu.h"

#include <algorithm>
#include <array>

#include "vexa/respuesta.h"

namespace {

// Sources kept at most: a line that never answers adds two a call, and a
// probe answered ends them all.
constexpr std::size_t kMaxFuentes = 64;
// The listening after a time-out: half again the delay seen and a moment
// for the frame, between the time-out itself and twice it, never above 2 s.
constexpr double kMargen = 1.5;
constexpr double kHolgura = 0.3;
constexpr double kMaxVentana = 2.0;
// How long a source may still give a frame: twice the longest delay proven,
// within these bounds of line time.
constexpr double kFactorOlvido = 2.0;
constexpr double kMinOlvido = 15.0;
constexpr double kMaxOlvido = 60.0;
// A probe reads at most this many registers.
constexpr int kMaxSondeo = 8;
// Reads a unit answered that the line keeps for probes.
constexpr std::size_t kMaxLecturas = 8;

// A unit's function, as the line keeps what it knows of it.
int clave(unsigned char unidad, unsigned char funcion) { return unidad << 8 | funcion; }

double segundos(Vexa_Linea_Rtu::Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

bool iguales(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool es_lectura(std::span<const unsigned char> p) { return p.size() == 6 && p[1] >= 0x01 && p[1] <= 0x04; }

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

// A block of registers (or coils) a probe may read part of; `conocido` when
// the unit answered a read of it.
struct Base {
  unsigned char funcion;
  int direccion;
  int registros;
  bool conocido;
};

// Where a probe for `peticion` may read: the blocks the unit answered, the
// request's own block or the register a write names, and register 0.
std::vector<Base> bases_de_sondeo(std::span<const unsigned char> peticion,
                                  const std::deque<std::vector<unsigned char>>* leidas) {
  std::vector<Base> bases;
  auto de = [](std::span<const unsigned char> l, bool conocido) {
    return Base {l[1], (l[2] << 8) | l[3], (l[4] << 8) | l[5], conocido};
  };
  if (leidas != nullptr) {
    for (const auto& l : *leidas) bases.push_back(de(l, true));
  }
  if (es_lectura(peticion)) {
    bases.push_back(de(peticion, false));
  } else if (Vexa_Es_Escritura(peticion[1]) && peticion.size() >= 4) {
    bases.push_back({0x03, (peticion[2] << 8) | peticion[3], 1, false});
  }
  bases.push_back({0x04, 0, 1, false});
  return bases;
}

Vexa_Linea_Rtu::Bytes lectura(unsigned char unidad, unsigned char funcion, int direccion, int cantidad) {
  return {unidad,
          funcion,
          static_cast<unsigned char>((direccion >> 8) & 0xFF),
          static_cast<unsigned char>(direccion & 0xFF),
          static_cast<unsigned char>((cantidad >> 8) & 0xFF),
          static_cast<unsigned char>(cantidad & 0xFF)};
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

bool Vexa_Linea_Rtu::puede_dar(const Fuente& f, std::span<const unsigned char> trama) {
  if (f.copia) return iguales(f.trama, trama);
  return Vexa_Podria_Responder(f.peticion, trama, true);
}

double Vexa_Linea_Rtu::olvido() const {
  return std::max(std::clamp(kFactorOlvido * tardanza_maxima_, kMinOlvido * escala_, kMaxOlvido * escala_),
                  2.0 * (espera_ + ventana(espera_)));
}

Vexa_Linea_Rtu::Instante Vexa_Linea_Rtu::vence(Instante desde) {
  const Instante v = desde + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(olvido()));
  primer_vencimiento_ = std::min(primer_vencimiento_, v);
  return v;
}

void Vexa_Linea_Rtu::al_dia(Instante ahora) {
  std::erase_if(sondeos_mudos_, [ahora](const auto& m) { return m.second <= ahora; });
  // Looked at on every frame: most of the time no source is over yet.
  if (ahora < primer_vencimiento_) return;
  std::erase_if(fuentes_, [ahora](const Fuente& f) { return f.vence <= ahora; });
  primer_vencimiento_ = Instante::max();
  for (const Fuente& f : fuentes_) primer_vencimiento_ = std::min(primer_vencimiento_, f.vence);
  if (!hay_envios()) dudosa_ = false;
}

void Vexa_Linea_Rtu::aprender(double retraso) {
  // The longest delay lately: a longer one at once, a shorter one halves it.
  tardanza_ = retraso >= tardanza_ ? retraso : std::max(retraso, 0.5 * tardanza_);
  tardanza_maxima_ = std::max(tardanza_maxima_, retraso);
  tardanza_conocida_ = true;
}

void Vexa_Linea_Rtu::dejar_tras(std::size_t primera, std::span<const unsigned char> trama,
                                std::span<const unsigned char> peticion, Instante llegada) {
  // The copy of the same frame, of the same request, again (a read asked
  // over and over): it stays, for as long as from now.
  Fuente& f = fuentes_[primera];
  if (primera == 0 && f.copia && iguales(f.trama, trama) && iguales(f.peticion, peticion)) {
    f.enviado = llegada;
    f.vence = vence(llegada);
    return;
  }
  // Taken before the sources it may belong to are over.
  Bytes de(peticion.begin(), peticion.end());
  // Sources before the first that could have given the frame are over; that
  // one too, unless it stands for several sends.
  const std::size_t fin = std::min(fuentes_.size(), primera + (f.varios ? 0 : 1));
  fuentes_.erase(fuentes_.begin(), fuentes_.begin() + static_cast<std::ptrdiff_t>(fin));
  poner_copia(trama, std::move(de), llegada);
}

void Vexa_Linea_Rtu::poner_copia(std::span<const unsigned char> trama, Bytes peticion, Instante llegada) {
  Fuente copia;
  copia.peticion = std::move(peticion);
  hacer_copia(copia, trama, llegada);
  fuentes_.push_front(std::move(copia));
}

void Vexa_Linea_Rtu::hacer_copia(Fuente& f, std::span<const unsigned char> trama, Instante llegada) {
  f.copia = true;
  f.varios = false;
  f.trama.assign(trama.begin(), trama.end());
  f.enviado = llegada;
  f.vence = vence(llegada);
}

void Vexa_Linea_Rtu::anadir_envio(std::span<const unsigned char> peticion, Instante enviado) {
  if (!fuentes_.empty() && !fuentes_.back().copia && iguales(fuentes_.back().peticion, peticion)) {
    fuentes_.back().varios = true;
    fuentes_.back().vence = std::max(fuentes_.back().vence, vence(enviado));
    return;
  }
  Fuente envio;
  envio.peticion.assign(peticion.begin(), peticion.end());
  envio.enviado = enviado;
  envio.vence = vence(enviado);
  fuentes_.push_back(std::move(envio));
  if (fuentes_.size() > kMaxFuentes) fuentes_.pop_front();
}

void Vexa_Linea_Rtu::respondida(std::span<const unsigned char> peticion, std::span<const unsigned char> trama) {
  // The read answered last, answered again: nothing new to keep.
  const bool normal = (trama[1] & 0x80) == 0;
  if (normal && iguales(ultima_, peticion) && mudas_.empty() && silencios_.empty() && sondeos_mudos_.empty()) {
    const auto sabida = excepciones_.find(clave(trama[0], trama[1]));
    if (sabida != excepciones_.end() && !sabida->second) return;
  }
  ultima_.clear();
  vista(trama);
  if (!sondeos_mudos_.empty()) sondeos_mudos_.erase(Bytes(peticion.begin(), peticion.end()));
  if (!es_lectura(peticion) || (trama[1] & 0x80) != 0) return;
  // The last first; a read answered again moves to the front, as a screen
  // repeats its reads, without a copy.
  ultima_.assign(peticion.begin(), peticion.end());
  std::deque<Bytes>& leidas = lecturas_[peticion[0]];
  const auto ya = std::find_if(leidas.begin(), leidas.end(), [&](const Bytes& l) { return iguales(l, peticion); });
  if (ya != leidas.end()) {
    std::rotate(leidas.begin(), ya, ya + 1);
    return;
  }
  leidas.emplace_front(peticion.begin(), peticion.end());
  if (leidas.size() > kMaxLecturas) leidas.pop_back();
}

Vexa_Linea_Rtu::Veredicto Vexa_Linea_Rtu::recibida(std::span<const unsigned char> peticion, Instante enviado,
                                                   std::span<const unsigned char> trama, Instante llegada) {
  al_dia(llegada);
  bool propia = !peticion.empty() && Vexa_Podria_Responder(peticion, trama, false);
  const auto primera =
      std::find_if(fuentes_.begin(), fuentes_.end(), [&](const Fuente& f) { return puede_dar(f, trama); });
  if (primera == fuentes_.end()) {
    if (!propia) return Veredicto::kSuelta;
    aprender(segundos(llegada - enviado));
    // Everything sent before has been answered or never will be. The last
    // copy's storage holds the new one: a screen reads over and over.
    Fuente copia = fuentes_.empty() ? Fuente {} : std::move(fuentes_.front());
    fuentes_.clear();
    copia.peticion.assign(peticion.begin(), peticion.end());
    hacer_copia(copia, trama, llegada);
    fuentes_.push_back(std::move(copia));
    dudosa_ = false;
    respondida(peticion, trama);
    return Veredicto::kPropia;
  }
  const auto m = static_cast<std::size_t>(primera - fuentes_.begin());
  // A send to the unit it came from explains it better than a request to
  // another unit, which takes its own answer from any unit.
  if (propia && peticion[0] != 0 && trama[0] != peticion[0]) {
    propia = std::none_of(primera, fuentes_.end(), [&](const Fuente& f) {
      return !f.copia && f.peticion[0] == trama[0] && !iguales(f.peticion, peticion) && puede_dar(f, trama);
    });
  }
  bool unica = true;
  bool aceptable = true;
  std::span<const unsigned char> origen = fuentes_[m].peticion;
  for (std::size_t k = m; k < fuentes_.size(); ++k) {
    const Fuente& f = fuentes_[k];
    if (!puede_dar(f, trama)) continue;
    if (k != m) unica = false;
    if (!iguales(f.peticion, origen)) origen = {};
    aceptable = aceptable && !f.peticion.empty() && iguales(f.peticion, peticion);
  }
  if (!propia) {
    if (unica && !fuentes_[m].copia && !fuentes_[m].varios) aprender(segundos(llegada - fuentes_[m].enviado));
    dejar_tras(m, trama, origen, llegada);
    // Every send answered or ended: no doubt is left.
    if (!hay_envios()) dudosa_ = false;
    return Veredicto::kAjena;
  }
  // An exception is a failure whoever's it is: taken, and the send's own
  // answer may come yet.
  if (aceptable || (trama[1] & 0x80) != 0) {
    dejar_tras(m, trama, aceptable ? peticion : origen, llegada);
    if (aceptable) respondida(peticion, trama);
    // Its own answer may come yet.
    anadir_envio(peticion, enviado);
    return Veredicto::kAceptable;
  }
  dejar_tras(m, trama, origen, llegada);
  dudosa_ = true;
  return Veredicto::kDudosa;
}

void Vexa_Linea_Rtu::sin_respuesta(std::span<const unsigned char> peticion, Instante enviado) {
  anadir_envio(peticion, enviado);
}

bool Vexa_Linea_Rtu::sincronizar(std::span<const unsigned char> peticion) const {
  if (dudosa_ && hay_envios()) return true;
  // A write's echo carries no data: a copy of an earlier echo and the
  // write's own look the same, and a write sent again after that doubt
  // could be carried out twice. So a write goes out only when no copy could
  // be taken for its echo; a read asked again is harmless.
  const bool escritura = Vexa_Es_Escritura(peticion[1]) || peticion[1] == kVexa_Funcion_Comando;
  return std::any_of(fuentes_.begin(), fuentes_.end(), [&](const Fuente& f) {
    if (iguales(f.peticion, peticion)) return false;
    if (f.copia) return escritura && (f.trama[1] & 0x80) == 0 && Vexa_Podria_Responder(peticion, f.trama, false);
    return Vexa_Respuesta_Comun(f.peticion, peticion);
  });
}

bool Vexa_Linea_Rtu::hay_envios(std::span<const unsigned char> salvo) const {
  return std::any_of(fuentes_.begin(), fuentes_.end(),
                     [&](const Fuente& f) { return !f.copia && (salvo.empty() || !iguales(f.peticion, salvo)); });
}

int Vexa_Linea_Rtu::puntos(std::span<const unsigned char> s, int nivel) const {
  const int k = clave(s[0], s[1]);
  if (mudas_.count(k) != 0) return -1;
  if (const auto muda = sondeos_mudos_.find(Bytes(s.begin(), s.end()));
      muda != sondeos_mudos_.end() && muda->second > Reloj::now()) {
    return -1;
  }
  // Whether a source could give the probe's normal answer, or its exception.
  const bool normal = std::none_of(fuentes_.begin(), fuentes_.end(), [&](const Fuente& f) {
    if (f.copia) return (f.trama[1] & 0x80) == 0 && Vexa_Podria_Responder(s, f.trama, false);
    return Vexa_Respuesta_Comun(f.peticion, s);
  });
  const bool excepcion = std::none_of(fuentes_.begin(), fuentes_.end(), [&](const Fuente& f) {
    return f.copia ? f.trama[1] == (s[1] | 0x80) : f.peticion[1] == s[1];
  });
  // Best a read the unit answered, then part of a block it answered, then
  // its function elsewhere with a quantity whose answer tells: what the unit
  // answers tells the line is in step, also where it ignores what it does
  // not know. Then a function it refuses with an exception, then another
  // function, one that tells it either way before one that may.
  const auto conocida = excepciones_.find(k);
  const bool sabida = conocida != excepciones_.end();
  int p = -1;
  if (sabida && conocida->second) {
    p = excepcion ? 4 : -1;
  } else if (nivel > 0) {
    p = normal ? 4 + nivel + (sabida ? 1 : 0) : !sabida && excepcion ? 1 : -1;
  } else if (sabida) {
    p = normal ? 4 : -1;
  } else {
    p = normal && excepcion ? 3 : normal || excepcion ? 1 : -1;
  }
  // A function whose probes the unit left unanswered comes after the others:
  // a unit may ignore reads it does not know and refuse other functions.
  const auto calladas = silencios_.find(k);
  if (p > 0 && calladas != silencios_.end()) p = std::max(0, p - 4 * calladas->second);
  return p;
}

Vexa_Linea_Rtu::Bytes Vexa_Linea_Rtu::sondeo(std::span<const unsigned char> peticion) const {
  Bytes mejor;
  int mejores = -1;
  auto considerar = [&](const Bytes& s, int nivel) {
    // Never one whose answer the request would take.
    if (Vexa_Respuesta_Comun(s, peticion)) return;
    const int p = puntos(s, nivel);
    if (p > mejores) {
      mejores = p;
      mejor = s;
    }
  };
  const auto leidas = lecturas_.find(peticion[0]);
  const std::deque<Bytes>* conocidas = leidas == lecturas_.end() ? nullptr : &leidas->second;
  if (conocidas != nullptr) {
    for (const Bytes& l : *conocidas) considerar(l, 3);
  }
  const std::vector<Base> bases = bases_de_sondeo(peticion, conocidas);
  for (const Base& b : bases) {
    for (int q = 1; q <= kMaxSondeo; ++q) {
      considerar(lectura(peticion[0], b.funcion, b.direccion, q), b.conocido && q <= b.registros ? 2 : 1);
    }
  }
  // A meter of registers refuses coils and discrete inputs with an
  // exception that no register read could give.
  for (const Base& b : bases) {
    for (const unsigned char f : otras_funciones(b.funcion)) {
      for (int q = 1; q <= kMaxSondeo; ++q) considerar(lectura(peticion[0], f, b.direccion, q), 0);
    }
  }
  return mejores >= 0 ? mejor : Bytes {};
}

void Vexa_Linea_Rtu::sondeo_mudo(std::span<const unsigned char> sondeo, Instante ahora) {
  sondeos_mudos_[Bytes(sondeo.begin(), sondeo.end())] =
      ahora + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(olvido()));
  // A function the unit never answered, left unanswered by a unit that
  // answers others: the meter ignores it. A unit not heard yet may only be
  // silent for a while.
  const int k = clave(sondeo[0], sondeo[1]);
  ++silencios_[k];
  const auto oida = excepciones_.lower_bound(clave(sondeo[0], 0));
  const bool viva = oida != excepciones_.end() && (oida->first >> 8) == sondeo[0];
  if (viva && excepciones_.count(k) == 0) mudas_.insert(k);
}

void Vexa_Linea_Rtu::vista(std::span<const unsigned char> trama) {
  const int k = clave(trama[0], trama[1] & 0x7F);
  excepciones_[k] = (trama[1] & 0x80) != 0;
  if (!mudas_.empty()) mudas_.erase(k);
  if (!silencios_.empty()) silencios_.erase(k);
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
  dudosa_ = false;
  tardanza_ = 0.0;
  tardanza_maxima_ = 0.0;
  tardanza_conocida_ = false;
}
