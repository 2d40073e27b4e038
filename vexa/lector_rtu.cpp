#include "vexa/lector_rtu.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/tcp.h"
#include "vexa/respuesta.h"
#include "vexa/trama.h"

namespace {

constexpr double kHuecoMinimo = 0.03;

using Reloj = std::chrono::steady_clock;

Reloj::time_point tras(Reloj::time_point desde, double segundos) {
  return desde + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(segundos));
}

// What the `n` bytes at `b` are as the start of a frame.
enum class Comienzo {
  kEntera,    // a whole frame (of the length its header gives)
  kCrcMalo,   // the length its header gives, but a CRC that fails
  kSigue,     // the start of a frame whose rest has not come
  kImposible  // no frame starts so
};

Comienzo comienzo(const unsigned char* b, int n, int& longitud) {
  longitud = -1;
  if (n < 2) return Comienzo::kSigue;
  // The byte count is not needed to tell a function no meter answers with.
  const unsigned char cabecera[3] = {b[0], b[1], n >= 3 ? b[2] : static_cast<unsigned char>(0)};
  longitud = Vexa_Longitud_Respuesta(cabecera);
  if (longitud < 0) return Comienzo::kImposible;
  if (n < 3 || longitud > n) return Comienzo::kSigue;
  return Vexa_CRC16(b, longitud) == 0 ? Comienzo::kEntera : Comienzo::kCrcMalo;
}

}  // namespace

double Vexa_Hueco_De_Trama(int baudios) {
  return baudios > 0 ? std::max(kHuecoMinimo, 3.5 * 11.0 / baudios) : kHuecoMinimo;
}

bool Vexa_Via_Rtu::enviar(std::span<const unsigned char> trama) {
  std::array<unsigned char, kVexa_Max_Trama_Sin_Crc + 2> corta {};
  std::vector<unsigned char> larga;
  // A frame of any length the caller built (a long write), on the heap only
  // when it is longer than an RTU frame.
  std::span<unsigned char> bytes(corta);
  if (trama.size() > kVexa_Max_Trama_Sin_Crc) {
    larga.resize(trama.size() + 2);
    bytes = larga;
  }
  std::copy(trama.begin(), trama.end(), bytes.begin());
  const auto n = static_cast<int>(trama.size());
  Vexa_CalculoCRC(bytes, n);
  return enviar_con_crc(bytes.first(static_cast<std::size_t>(n) + 2));
}

bool Vexa_Via_Rtu::enviar_con_crc(std::span<const unsigned char> trama) {
  const Instante antes = salida_;
  const bool enviada = escribir(trama.data(), static_cast<int>(trama.size()));
  if (salida_ == antes) salio();
  return enviada;
}

void Vexa_Via_Rtu::salio() { salida_ = Reloj::now(); }

Vexa_Via_Serie::Vexa_Via_Serie(int puerto, int baudios) : puerto_(puerto), hueco_(Vexa_Hueco_De_Trama(baudios)) {}

int Vexa_Via_Serie::recibir(unsigned char* destino, int max, Instante hasta) {
  const int r = plat::serial::read_available(puerto_, destino, max, hasta);
  return r >= 0 ? r : -1;
}

bool Vexa_Via_Serie::escribir(const unsigned char* bytes, int n) { return plat::serial::write(puerto_, bytes, n) == n; }

int Vexa_Via_Tcp::recibir(unsigned char* destino, int max, Instante hasta) {
  const int r = plat::tcp::read_by(conv_, destino, 1, hasta);
  if (r == plat::tcp::kTimeout) return 0;
  if (r <= 0) return -1;
  const int mas = std::min(plat::tcp::bytes_available(conv_), max - 1);
  return mas > 0 ? 1 + std::max(0, plat::tcp::read(conv_, destino + 1, mas, 1)) : 1;
}

bool Vexa_Via_Tcp::escribir(const unsigned char* bytes, int n) {
  if (pausa_ > 0) plat::sys::delay(pausa_);
  if (plat::tcp::write(conv_, bytes, n, espera_ms_) < n) return false;
  salio();
  if (pausa_ > 0) plat::sys::delay(pausa_);
  return true;
}

Vexa_Trama_Rtu Vexa_Lector_Rtu::sacar(Vexa_Trama_Rtu::Tipo tipo, int n, bool crc) {
  Vexa_Trama_Rtu t;
  t.tipo = tipo;
  t.n = std::min(n, kVexa_Max_Trama_Rtu);
  t.crc = crc;
  // Nothing, or a line gone, came at no instant worth a look at the clock.
  if (tipo == Vexa_Trama_Rtu::Tipo::kEntera || tipo == Vexa_Trama_Rtu::Tipo::kMala) t.llegada = Reloj::now();
  std::copy_n(buf_.begin(), t.n, t.bytes.begin());
  std::memmove(buf_.data(), buf_.data() + n, static_cast<std::size_t>(n_ - n));
  n_ -= n;
  // What stays behind a frame begins now; behind junk it began with the
  // junk, as far as the reader knows: the rest of a frame has one time-out
  // from its first byte, however much junk was cut from before it.
  if (tipo != Vexa_Trama_Rtu::Tipo::kMala) inicio_ = t.llegada;
  tras_basura_ = n_ > 0 && tipo == Vexa_Trama_Rtu::Tipo::kMala;
  return t;
}

int Vexa_Lector_Rtu::primera_entera(int& longitud) const {
  for (int k = 0; k + 5 <= n_; ++k) {
    if (comienzo(&buf_[static_cast<std::size_t>(k)], n_ - k, longitud) == Comienzo::kEntera) return k;
  }
  return -1;
}

Vexa_Trama_Rtu Vexa_Lector_Rtu::siguiente(Vexa_Via_Rtu::Instante hasta, double resto, int unidad) {
  using Tipo = Vexa_Trama_Rtu::Tipo;
  constexpr int kCapacidad = static_cast<int>(std::tuple_size_v<decltype(buf_)>);
  if (n_ == 0) {
    if (cerrada_) return sacar(Tipo::kCerrada, 0, false);
    const int r = via_.recibir(buf_.data(), kCapacidad, hasta);
    if (r < 0) cerrada_ = true;
    if (r <= 0) return sacar(r < 0 ? Tipo::kCerrada : Tipo::kNada, 0, false);
    n_ = r;
    inicio_ = Reloj::now();
    tras_basura_ = false;
  }
  for (;;) {
    // The first whole frame, wherever it starts: what is in front of it is junk.
    int longitud = 0;
    const int k = primera_entera(longitud);
    if (k == 0) return sacar(Tipo::kEntera, longitud, false);
    const Comienzo c = comienzo(buf_.data(), k > 0 ? k : n_, longitud);
    if (c == Comienzo::kCrcMalo) return sacar(Tipo::kMala, longitud, true);
    if (k > 0) return sacar(Tipo::kMala, k, false);
    if (c == Comienzo::kImposible) return sacar(Tipo::kMala, basura_delante(), false);
    // A line that never stops talking: its first half is junk.
    if (n_ == kCapacidad) return sacar(Tipo::kMala, kCapacidad / 2, false);
    const int r = via_.recibir(buf_.data() + n_, kCapacidad - n_, espera_del_resto(hasta, resto, unidad));
    if (r < 0) {
      cerrada_ = true;
      return sacar(Tipo::kMala, n_, false);
    }
    // The rest did not come: junk, up to a byte further on where a frame of
    // the unit asked may begin (an answer right behind the tail of another),
    // which is looked at again.
    if (r == 0) return sacar(Tipo::kMala, unidad < 0 ? n_ : basura_delante(unidad), false);
    n_ += r;
  }
}

int Vexa_Lector_Rtu::basura_delante(int unidad) const {
  int longitud = 0;
  int j = 1;
  while (j < n_ && ((unidad != 0 && buf_[static_cast<std::size_t>(j)] != unidad) ||
                    comienzo(&buf_[static_cast<std::size_t>(j)], n_ - j, longitud) != Comienzo::kSigue)) {
    ++j;
  }
  return j;
}

Vexa_Via_Rtu::Instante Vexa_Lector_Rtu::espera_del_resto(Vexa_Via_Rtu::Instante hasta, double resto, int unidad) const {
  // Random bytes often look like the start of a frame; behind junk, only
  // one from the unit asked is likely to be.
  const auto quieta = tras(Reloj::now(), via_.hueco());
  if (tras_basura_ && unidad != 0 && (unidad < 0 || buf_[0] != unidad)) return quieta;
  return std::max({quieta, hasta, tras(inicio_, resto)});
}

int Vexa_Lector_Rtu::crudo(unsigned char* destino, int n, Vexa_Via_Rtu::Instante hasta) {
  int leidos = std::min(n, n_);
  std::copy_n(buf_.begin(), leidos, destino);
  std::memmove(buf_.data(), buf_.data() + leidos, static_cast<std::size_t>(n_ - leidos));
  n_ -= leidos;
  while (leidos < n && !cerrada_) {
    const int r = via_.recibir(destino + leidos, n - leidos, hasta);
    if (r < 0) cerrada_ = true;
    if (r <= 0) break;
    leidos += r;
  }
  return leidos;
}
