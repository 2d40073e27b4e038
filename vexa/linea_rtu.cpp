#include "vexa/linea_rtu.h"

#include <algorithm>
#include <map>
#include <optional>

#include "vexa/respuesta.h"

namespace {

// The listening after a time-out: half again the delay seen and a moment
// for the frame, between the time-out itself and twice it, never above 2 s.
constexpr double kMargen = 1.5;
constexpr double kHolgura = 0.3;
constexpr double kMaxVentana = 2.0;
// How late a frame is taken to come at most after its send went out, unless
// the line's listening or the delays it proved are longer; proven delays
// count up to the longest. Line time.
constexpr double kTardia = 15.0;
constexpr double kMaxTardia = 60.0;

double segundos(Vexa_Linea_Rtu::Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

Vexa_Linea_Rtu::Instante tras(Vexa_Linea_Rtu::Instante desde, double s) {
  return desde + std::chrono::duration_cast<Vexa_Linea_Rtu::Reloj::duration>(std::chrono::duration<double>(s));
}

bool iguales(std::span<const unsigned char> a, std::span<const unsigned char> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

std::map<std::string, Vexa_Linea_Rtu>& lineas() {
  static std::map<std::string, Vexa_Linea_Rtu> todas;
  return todas;
}

}  // namespace

Vexa_Linea_Rtu& Vexa_Linea_Rtu::de(const std::string& clave) {
  // The line asked for last, at hand: a program talks to one line at a time.
  // A map's elements stay where they are.
  static std::string ultima_clave;
  static Vexa_Linea_Rtu* ultima = nullptr;
  if (ultima == nullptr || clave != ultima_clave) {
    ultima = &lineas()[clave];
    ultima_clave = clave;
  }
  return *ultima;
}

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

// --- What may still come ------------------------------------------------------

bool Vexa_Linea_Rtu::de_unidad(const Fuente& f, unsigned char unidad) {
  if (f.tipo == Fuente::Tipo::kTodo) return true;
  if (f.cualquiera) return !f.pasadas.test(unidad);
  return f.unidad == unidad;
}

bool Vexa_Linea_Rtu::puede_dar(const Fuente& f, std::span<const unsigned char> trama) {
  if (!de_unidad(f, trama[0])) return false;
  switch (f.tipo) {
    case Fuente::Tipo::kTodo: return true;
    case Fuente::Tipo::kCopia: return iguales(f.trama, trama);
    case Fuente::Tipo::kEnvio: break;
  }
  return Vexa_Podria_Responder(f.peticion, trama, false);
}

bool Vexa_Linea_Rtu::podria_dar_la_de(const Fuente& f, std::span<const unsigned char> peticion, bool excepcion) {
  if (f.tipo == Fuente::Tipo::kTodo) return true;
  // A request that takes its answer from its unit only is held back by
  // what that unit may still send; one to unit 0 or a write, by anything.
  if (Vexa_Unidad_Fija(peticion) && !de_unidad(f, peticion[0])) return false;
  if (excepcion) return f.copia() ? f.trama[1] == (peticion[1] | 0x80) : f.peticion[1] == peticion[1];
  if (f.copia()) return (f.trama[1] & 0x80) == 0 && Vexa_Podria_Responder(peticion, f.trama, false);
  return Vexa_Respuesta_Comun(f.peticion, peticion);
}

bool Vexa_Linea_Rtu::de_la_peticion(const Fuente& f, std::span<const unsigned char> peticion) {
  return f.tipo != Fuente::Tipo::kTodo && iguales(f.peticion, peticion);
}

double Vexa_Linea_Rtu::tardia() const {
  // Never shorter than a send's own listening: its answer is taken until
  // then.
  const double escucha = espera_ + ventana(espera_);
  return std::max({kTardia * escala_, escucha, std::min(tardanza_maxima_, kMaxTardia * escala_)});
}

Vexa_Linea_Rtu::Instante Vexa_Linea_Rtu::vence(Instante enviado) const { return tras(enviado, tardia()); }

void Vexa_Linea_Rtu::recalcular_vencimiento() {
  primer_vencimiento_ = Instante::max();
  for (const Fuente& f : fuentes_) primer_vencimiento_ = std::min(primer_vencimiento_, f.vence);
}

void Vexa_Linea_Rtu::al_dia(Instante quieta) {
  unidades_.al_dia(quieta);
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

void Vexa_Linea_Rtu::acotar() {
  if (fuentes_.size() <= kMaxFuentes) return;
  // Nothing that may come is dropped: it all becomes one source that could
  // give any frame, over when the last of them is.
  Fuente todo;
  todo.tipo = Fuente::Tipo::kTodo;
  todo.varios = true;
  todo.enviado = fuentes_.front().enviado;
  for (const Fuente& f : fuentes_) todo.vence = std::max(todo.vence, f.vence);
  fuentes_.clear();
  fuentes_.push_back(todo);
  recalcular_vencimiento();
}

void Vexa_Linea_Rtu::terminar(std::size_t primera, bool sola, std::span<const unsigned char> trama,
                              std::span<const unsigned char> peticion, Instante llegada, Instante vence) {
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
    // Anything past the bound stands for other units' sources too.
    if (f.tipo == Fuente::Tipo::kTodo || i > primera || (i == primera && f.varios) || !de_unidad(f, unidad)) {
      return false;
    }
    if (f.cualquiera && f.unidad != unidad && f.unidad != 0 && !(i == primera && sola)) {
      f.pasadas.set(unidad);
      return false;
    }
    return true;
  });
  // The frame may come again, before anything the unit answers later.
  Fuente& copia = *fuentes_.emplace(fuentes_.begin());
  copia.tipo = Fuente::Tipo::kCopia;
  copia.unidad = unidad;
  copia.peticion.assign(peticion);
  copia.trama.assign(trama);
  copia.enviado = llegada;
  copia.vence = vence;
  recalcular_vencimiento();
  acotar();
}

void Vexa_Linea_Rtu::anadir_envio(std::span<const unsigned char> peticion, Instante enviado) {
  const Instante fin = vence(enviado);
  primer_vencimiento_ = std::min(primer_vencimiento_, fin);
  if (!fuentes_.empty() && fuentes_.back().tipo == Fuente::Tipo::kEnvio &&
      iguales(fuentes_.back().peticion, peticion)) {
    fuentes_.back().varios = true;
    fuentes_.back().vence = std::max(fuentes_.back().vence, fin);
    return;
  }
  Fuente& envio = fuentes_.emplace_back();
  envio.peticion.assign(peticion);
  envio.unidad = peticion[0];
  envio.cualquiera = !Vexa_Unidad_Fija(peticion);
  envio.enviado = enviado;
  envio.vence = fin;
  acotar();
}

Vexa_Linea_Rtu::Veredicto Vexa_Linea_Rtu::recibida(std::span<const unsigned char> peticion,
                                                   std::optional<Instante> enviado,
                                                   std::span<const unsigned char> trama, Instante llegada) {
  const bool responde = !peticion.empty() && Vexa_Podria_Responder(peticion, trama, true);
  const bool propia = enviado && responde;
  const bool normal = (trama[1] & 0x80) == 0;
  unidades_.vista(trama);
  std::size_t primera = fuentes_.size();
  bool unica = true;
  // Every source that could have given it is of the request itself, and of
  // the request the first of them is of; the copy lasts as long as the last
  // of them.
  bool de_la_misma = responde;
  bool origen_comun = true;
  Instante hasta = Instante::min();
  for (std::size_t k = 0; k < fuentes_.size(); ++k) {
    const Fuente& f = fuentes_[k];
    if (!puede_dar(f, trama)) continue;
    if (primera == fuentes_.size()) {
      primera = k;
    } else {
      unica = false;
      origen_comun = origen_comun && iguales(f.peticion, fuentes_[primera].peticion);
    }
    de_la_misma = de_la_misma && de_la_peticion(f, peticion);
    hasta = std::max(hasta, f.vence);
  }
  if (primera == fuentes_.size()) {
    if (!propia) return Veredicto::kDeNadie;
    const double retraso = segundos(llegada - *enviado);
    aprender(retraso);
    // The meter's own pace: one answer late by a fault says nothing of it.
    std::rotate(prontas_.rbegin(), prontas_.rbegin() + 1, prontas_.rend());
    prontas_.front() = retraso;
    // Everything sent to that unit before has been answered or never will be.
    terminar(primera, true, trama, peticion, llegada, vence(*enviado));
    unidades_.respondida(peticion, trama);
    return Veredicto::kPropia;
  }
  if (!propia) {
    const Fuente& f = fuentes_[primera];
    if (unica && f.tipo == Fuente::Tipo::kEnvio && !f.varios) aprender(segundos(llegada - f.enviado));
    // Listened for with nothing sent: only the request's own earlier sends
    // could have given it, so it carries what the request asks for.
    const bool tomada = !enviado && de_la_misma;
    // Kept apart: ending the sources moves them.
    const Guardados origen = origen_comun ? f.peticion : Guardados {};
    terminar(primera, unica, trama, origen, llegada, hasta);
    if (!tomada) return Veredicto::kDeOtra;
    if (normal) unidades_.respondida(peticion, trama);
    return Veredicto::kDeLaMisma;
  }
  // The send's own, or a source's: the send's own may still come.
  terminar(primera, false, trama, de_la_misma ? peticion : Bytes {}, llegada, std::max(hasta, vence(*enviado)));
  anadir_envio(peticion, *enviado);
  if (de_la_misma && normal) {
    unidades_.respondida(peticion, trama);
    return Veredicto::kDeLaMisma;
  }
  // An exception is a failure whoever's it is.
  return normal ? Veredicto::kEnDuda : Veredicto::kDeLaMisma;
}

void Vexa_Linea_Rtu::sin_respuesta(std::span<const unsigned char> peticion, Instante enviado) {
  anadir_envio(peticion, enviado);
}

void Vexa_Linea_Rtu::sondeo_sin_respuesta(std::span<const unsigned char> sondeo, Instante enviado, Instante ahora,
                                          bool de_sobra) {
  sin_respuesta(sondeo, enviado);
  if (!de_sobra) return;
  // Put aside as long as what it costs lasts: short where a time-out is.
  const double escucha = espera_ + ventana(espera_);
  unidades_.sondeo_sin_respuesta(sondeo, tras(ahora, tardia()), tras(ahora, std::min(tardia(), 2.0 * escucha)));
}

bool Vexa_Linea_Rtu::hay_envios(std::span<const unsigned char> salvo) const {
  return std::any_of(fuentes_.begin(), fuentes_.end(),
                     [&](const Fuente& f) { return !f.copia() && (salvo.empty() || !iguales(f.peticion, salvo)); });
}

// --- What a request does -------------------------------------------------------

bool Vexa_Linea_Rtu::retiene(const Fuente& f, std::span<const unsigned char> peticion, bool excepcion) {
  if ((de_la_peticion(f, peticion) && !f.estorba) || !podria_dar_la_de(f, peticion, excepcion)) return false;
  // A write's echo carries no data: a copy of an earlier echo and the
  // write's own look the same. A read tells a copy of another read's answer
  // from its own by the verdict; a copy of a frame whose request is not
  // known could leave that doubt again.
  return !f.copia() || Vexa_Con_Eco(peticion[1]) || f.peticion.empty();
}

std::optional<Vexa_Linea_Rtu::Instante> Vexa_Linea_Rtu::fin_de_retenedoras(
    std::span<const unsigned char> peticion) const {
  if (fuentes_.empty()) return std::nullopt;
  const bool excepcion = unidades_.espera_excepcion(peticion);
  std::optional<Instante> fin;
  for (const Fuente& f : fuentes_) {
    if (retiene(f, peticion, excepcion)) fin = std::max(fin.value_or(Instante::min()), f.vence);
  }
  return fin;
}

bool Vexa_Linea_Rtu::retenida(std::span<const unsigned char> peticion) const {
  return fin_de_retenedoras(peticion).has_value();
}

void Vexa_Linea_Rtu::estorbaron(std::span<const unsigned char> peticion) {
  // A screen that repeats a read of one shape would keep its doubt alive for
  // as long as it reads; another read of that shape that cannot be shown in
  // step would wait for ever.
  const bool excepcion = unidades_.espera_excepcion(peticion);
  for (Fuente& f : fuentes_) f.estorba = f.estorba || retiene(f, peticion, excepcion);
}

std::vector<unsigned char> Vexa_Linea_Rtu::unidades_de_sondeo(std::span<const unsigned char> peticion) const {
  // A request that takes its answer from its unit only is held back by that
  // unit's sources, which its answer ends.
  if (Vexa_Unidad_Fija(peticion)) return {peticion[0]};
  // One that takes it from any unit (a write, a request to unit 0) may be
  // held back by another unit's: only an answer of that unit ends them.
  const bool excepcion = unidades_.espera_excepcion(peticion);
  std::vector<unsigned char> v;
  for (const Fuente& f : fuentes_) {
    if (!retiene(f, peticion, excepcion)) continue;
    const unsigned char u = f.unidad != 0 ? f.unidad : peticion[0];
    if (std::find(v.begin(), v.end(), u) == v.end()) v.push_back(u);
  }
  if (v.empty()) v.push_back(peticion[0]);
  return v;
}

Vexa_Linea_Rtu::Bytes Vexa_Linea_Rtu::sondeo(std::span<const unsigned char> peticion,
                                             Vexa_Unidades_Rtu::Rango* rango) const {
  Bytes mejor;
  std::optional<Vexa_Unidades_Rtu::Rango> mejor_rango;
  const auto ver = [&](std::span<const unsigned char> s) {
    // Never one whose answer the request would take.
    if (iguales(s, peticion) || Vexa_Respuesta_Comun(s, peticion)) return;
    const auto dice = [&](bool excepcion) {
      return std::none_of(fuentes_.begin(), fuentes_.end(),
                          [&](const Fuente& f) { return podria_dar_la_de(f, s, excepcion); });
    };
    const auto r = unidades_.rango(s, dice(false), dice(true), peticion[1]);
    if (r && (!mejor_rango || *r < *mejor_rango)) {
      mejor.assign(s.begin(), s.end());
      mejor_rango = r;
    }
  };
  for (const unsigned char unidad : unidades_de_sondeo(peticion)) unidades_.candidatos(unidad, peticion, ver);
  if (rango != nullptr && mejor_rango) *rango = *mejor_rango;
  return mejor;
}

Vexa_Linea_Rtu::Paso Vexa_Linea_Rtu::decidir(std::span<const unsigned char> peticion, Instante ahora, Instante limite,
                                             Instante plazo) const {
  using Que = Paso::Que;
  const std::optional<Instante> hasta = fin_de_retenedoras(peticion);
  if (!hasta) return {Que::kEnviar, {}, {}};
  if (ahora >= plazo) return {Que::kRendirse, {}, {}};
  const Instante fin = *hasta;
  Vexa_Unidades_Rtu::Rango rango;
  Bytes s = sondeo(peticion, &rango);
  // A read the unit answers costs one prompt exchange.
  if (!s.empty() && rango.conocida()) return {Que::kSondear, std::move(s), {}};
  // Another probe may be ignored, at the cost of its listening: waiting
  // costs no more when the doubt ends in time.
  if (fin <= limite) return {Que::kEsperar, {}, fin};
  if (!s.empty()) return {Que::kSondear, std::move(s), {}};
  // What comes meanwhile may still end it, and the next attempt may go.
  return {Que::kEsperar, {}, std::min(fin, plazo)};
}

// --- The line's times ------------------------------------------------------------

double Vexa_Linea_Rtu::ventana(double espera) const {
  const double tope = kMaxVentana * escala_;
  const double minima = std::min(espera, tope);
  const double maxima = std::max(minima, std::min(2.0 * espera, tope));
  // A line not heard yet may be a slow one.
  if (!tardanza_conocida_) return maxima;
  return std::clamp(kMargen * tardanza_ + kHolgura * escala_ - espera, minima, maxima);
}

double Vexa_Linea_Rtu::mas_pronta() const { return *std::min_element(prontas_.begin(), prontas_.end()); }

double Vexa_Linea_Rtu::pronta() const {
  const double pronta = mas_pronta();
  return pronta == kSinPronta ? 0.0 : pronta;
}

double Vexa_Linea_Rtu::escucha_pronta(double espera) const {
  // Never more than half the time-out: a probe and the request after it
  // share one.
  if (!tardanza_conocida_) return 0.5 * espera;
  return std::min(0.5 * espera, kMargen * mas_pronta() + kHolgura * escala_);
}

void Vexa_Linea_Rtu::nueva_linea() {
  fuentes_.clear();
  primer_vencimiento_ = Instante::max();
  tardanza_ = 0.0;
  tardanza_maxima_ = 0.0;
  tardanza_conocida_ = false;
  prontas_.fill(kSinPronta);
}
