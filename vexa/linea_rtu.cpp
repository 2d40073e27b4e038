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
// The maker's command, whose answer echoes it.
constexpr unsigned char kFuncionComando = 0x0E;
// A probe reads at most this many registers.
constexpr int kMaxSondeo = 8;

// A unit's function, as the line keeps what it knows of it.
int clave(unsigned char unidad, unsigned char funcion) { return unidad << 8 | funcion; }

double segundos(Vexa_Linea_Rtu::Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

bool iguales(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool es_lectura(std::span<const unsigned char> p) { return p.size() == 6 && p[1] >= 0x01 && p[1] <= 0x04; }

// The other read of the same kind of object: holding and input registers,
// coils and discrete inputs.
unsigned char otra_funcion(unsigned char f) {
  switch (f) {
    case 0x01: return 0x02;
    case 0x02: return 0x01;
    case 0x03: return 0x04;
    default: return 0x03;
  }
}

// The reads a probe may use, for a block read with `f`: the other function
// of the same kind of object, its own, then the two of the other kind.
std::array<unsigned char, 4> funciones_de_sondeo(unsigned char f) {
  const bool registros = f != 0x01 && f != 0x02;
  const unsigned char otras[2] = {static_cast<unsigned char>(registros ? 0x01 : 0x03),
                                  static_cast<unsigned char>(registros ? 0x02 : 0x04)};
  return {otra_funcion(f), f, otras[0], otras[1]};
}

// A block of registers (or coils) a probe may read part of.
struct Base {
  unsigned char funcion;
  int direccion;
  int registros;
};

// Where a probe for `peticion` may read: a block the unit has answered
// (`lecturas`) reads well in part; the request's own block, or the
// registers a write names, come next.
std::vector<Base> bases_de_sondeo(std::span<const unsigned char> peticion,
                                  const std::map<unsigned char, std::vector<unsigned char>>& lecturas) {
  std::vector<Base> bases;
  auto de = [](std::span<const unsigned char> l) { return Base {l[1], (l[2] << 8) | l[3], (l[4] << 8) | l[5]}; };
  if (const auto it = lecturas.find(peticion[0]); it != lecturas.end()) bases.push_back(de(it->second));
  if (es_lectura(peticion)) {
    bases.push_back(de(peticion));
  } else if (Vexa_Es_Escritura(peticion[1]) && peticion.size() >= 4) {
    bases.push_back({0x04, (peticion[2] << 8) | peticion[3], 1});
  }
  bases.push_back({0x04, 0, 1});
  return bases;
}

std::map<std::string, Vexa_Linea_Rtu>& lineas() {
  static std::map<std::string, Vexa_Linea_Rtu> todas;
  return todas;
}

}  // namespace

Vexa_Linea_Rtu& Vexa_Linea_Rtu::de(const std::string& clave) { return lineas()[clave]; }

void Vexa_Linea_Rtu::olvidar_todas() {
  // In place: a line's callers may hold it.
  for (auto& [clave, linea] : lineas()) linea = Vexa_Linea_Rtu {};
}

bool Vexa_Linea_Rtu::puede_dar(const Fuente& f, std::span<const unsigned char> trama) {
  if (f.copia) return iguales(f.trama, trama);
  return Vexa_Podria_Responder(f.peticion, trama, true);
}

void Vexa_Linea_Rtu::aprender(double retraso) {
  // The longest delay lately: a longer one at once, a shorter one halves it.
  tardanza_ = retraso >= tardanza_ ? retraso : std::max(retraso, 0.5 * tardanza_);
  tardanza_conocida_ = true;
}

void Vexa_Linea_Rtu::dejar_tras(std::size_t primera, std::span<const unsigned char> trama, Bytes peticion) {
  // Sources before the first that could have given the frame are over; that
  // one too, unless it stands for several sends.
  const std::size_t fin = std::min(fuentes_.size(), primera + (fuentes_[primera].varios ? 0 : 1));
  fuentes_.erase(fuentes_.begin(), fuentes_.begin() + static_cast<std::ptrdiff_t>(fin));
  Fuente copia;
  copia.copia = true;
  copia.peticion = std::move(peticion);
  copia.trama.assign(trama.begin(), trama.end());
  fuentes_.push_front(std::move(copia));
}

void Vexa_Linea_Rtu::anadir_envio(std::span<const unsigned char> peticion, Instante enviado) {
  if (!fuentes_.empty() && !fuentes_.back().copia && iguales(fuentes_.back().peticion, peticion)) {
    fuentes_.back().varios = true;
    return;
  }
  Fuente envio;
  envio.peticion.assign(peticion.begin(), peticion.end());
  envio.enviado = enviado;
  fuentes_.push_back(std::move(envio));
  if (fuentes_.size() > kMaxFuentes) fuentes_.pop_front();
}

void Vexa_Linea_Rtu::recordar_lectura(std::span<const unsigned char> peticion) {
  if (!es_lectura(peticion)) return;
  Bytes& conocida = lecturas_[peticion[0]];
  if (conocida.empty()) {
    conocida.assign(peticion.begin(), peticion.end());
    return;
  }
  if (conocida[1] != peticion[1]) return;
  // A probe reads part of the block known; the block stays.
  const bool parte = std::equal(conocida.begin() + 2, conocida.begin() + 4, peticion.begin() + 2) &&
                     ((peticion[4] << 8) | peticion[5]) <= ((conocida[4] << 8) | conocida[5]);
  if (!parte) conocida.assign(peticion.begin(), peticion.end());
}

Vexa_Linea_Rtu::Veredicto Vexa_Linea_Rtu::recibida(std::span<const unsigned char> peticion, Instante enviado,
                                                   std::span<const unsigned char> trama, Instante llegada) {
  bool propia = !peticion.empty() && Vexa_Podria_Responder(peticion, trama, false);
  const auto primera =
      std::find_if(fuentes_.begin(), fuentes_.end(), [&](const Fuente& f) { return puede_dar(f, trama); });
  if (primera == fuentes_.end()) {
    if (!propia) return Veredicto::kSuelta;
    aprender(segundos(llegada - enviado));
    // Everything sent before has been answered or never will be.
    fuentes_.clear();
    fuentes_.push_back({true, false, Bytes(peticion.begin(), peticion.end()), Bytes(trama.begin(), trama.end()), {}});
    dudosa_ = false;
    if ((trama[1] & 0x80) == 0) recordar_lectura(peticion);
    vista(trama);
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
  Bytes origen = fuentes_[m].peticion;
  for (std::size_t k = m; k < fuentes_.size(); ++k) {
    const Fuente& f = fuentes_[k];
    if (!puede_dar(f, trama)) continue;
    if (k != m) unica = false;
    if (!iguales(f.peticion, origen)) origen.clear();
    aceptable = aceptable && !f.peticion.empty() && iguales(f.peticion, peticion);
  }
  if (!propia) {
    if (unica && !fuentes_[m].copia && !fuentes_[m].varios) aprender(segundos(llegada - fuentes_[m].enviado));
    dejar_tras(m, trama, std::move(origen));
    // Every send answered or ended: no doubt is left.
    if (!hay_envios()) dudosa_ = false;
    return Veredicto::kAjena;
  }
  // An exception is a failure whoever's it is: taken, and the send's own
  // answer may come yet.
  if (aceptable || (trama[1] & 0x80) != 0) {
    dejar_tras(m, trama, aceptable ? Bytes(peticion.begin(), peticion.end()) : std::move(origen));
    // Its own answer may come yet.
    anadir_envio(peticion, enviado);
    return Veredicto::kAceptable;
  }
  dejar_tras(m, trama, std::move(origen));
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
  const bool escritura = Vexa_Es_Escritura(peticion[1]) || peticion[1] == kFuncionComando;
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

int Vexa_Linea_Rtu::puntos(std::span<const unsigned char> s, bool en_bloque) const {
  // Whether a source could give the probe's normal answer, or its exception.
  const bool normal = std::none_of(fuentes_.begin(), fuentes_.end(), [&](const Fuente& f) {
    if (f.copia) return (f.trama[1] & 0x80) == 0 && Vexa_Podria_Responder(s, f.trama, false);
    return Vexa_Respuesta_Comun(f.peticion, s);
  });
  const bool excepcion = std::none_of(fuentes_.begin(), fuentes_.end(), [&](const Fuente& f) {
    return f.copia ? f.trama[1] == (s[1] | 0x80) : f.peticion[1] == s[1];
  });
  // Best a probe whose answer tells the line is in step, as the unit has
  // answered its function before (normally, or with an exception); where
  // that is not known, one that tells it either way, then one whose normal
  // answer tells it, reading part of a block the unit answers, then one
  // that may tell it. The function of a probe that went unanswered comes
  // after the other.
  const int k = clave(s[0], s[1]);
  int p = 0;
  if (const auto conocida = excepciones_.find(k); conocida != excepciones_.end()) {
    p = conocida->second ? (excepcion ? 3 : 0) : (normal ? (en_bloque ? 3 : 2) : 0);
  } else if (normal && excepcion) {
    p = 3;
  } else if (normal && en_bloque) {
    p = 2;
  } else if (normal || excepcion) {
    p = 1;
  }
  return 2 * p + (mudas_.count(k) != 0 ? 0 : 1);
}

Vexa_Linea_Rtu::Bytes Vexa_Linea_Rtu::sondeo(std::span<const unsigned char> peticion) const {
  Bytes mejor;
  int mejores = -1;
  for (const Base& b : bases_de_sondeo(peticion, lecturas_)) {
    // A meter of registers refuses coils and discrete inputs with an
    // exception that no register read could give.
    for (const unsigned char f : funciones_de_sondeo(b.funcion)) {
      for (int q = 1; q <= kMaxSondeo; ++q) {
        const std::array<unsigned char, 6> s = {peticion[0],
                                                f,
                                                static_cast<unsigned char>(b.direccion >> 8),
                                                static_cast<unsigned char>(b.direccion & 0xFF),
                                                0,
                                                static_cast<unsigned char>(q)};
        // Never one whose answer the request would take.
        if (Vexa_Respuesta_Comun(s, peticion)) continue;
        const int p = puntos(s, q <= b.registros && f == b.funcion);
        if (p > mejores) {
          mejores = p;
          mejor.assign(s.begin(), s.end());
        }
      }
    }
  }
  return mejor;
}

void Vexa_Linea_Rtu::sondeo_mudo(std::span<const unsigned char> sondeo) { mudas_.insert(clave(sondeo[0], sondeo[1])); }

void Vexa_Linea_Rtu::vista(std::span<const unsigned char> trama) {
  const int k = clave(trama[0], trama[1] & 0x7F);
  excepciones_[k] = (trama[1] & 0x80) != 0;
  mudas_.erase(k);
}

double Vexa_Linea_Rtu::ventana(double espera, double escala) const {
  const double tope = kMaxVentana * escala;
  const double minima = std::min(espera, tope);
  const double maxima = std::max(minima, std::min(2.0 * espera, tope));
  // A line not heard yet may be a slow one.
  if (!tardanza_conocida_) return maxima;
  return std::clamp(kMargen * tardanza_ + kHolgura * escala - espera, minima, maxima);
}

void Vexa_Linea_Rtu::nueva_linea() {
  fuentes_.clear();
  dudosa_ = false;
  tardanza_ = 0.0;
  tardanza_conocida_ = false;
}
