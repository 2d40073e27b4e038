#include "vexa/lector_rtu.h"

#include <algorithm>
#include <cstring>

#include "platform/serial.h"
#include "vexa/respuesta.h"
#include "vexa/trama.h"

namespace {

constexpr double kHuecoMinimo = 0.03;

using Reloj = std::chrono::steady_clock;

Reloj::time_point tras(double segundos) {
  return Reloj::now() + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(segundos));
}

}  // namespace

double Vexa_Hueco_De_Trama(int baudios) {
  return baudios > 0 ? std::max(kHuecoMinimo, 3.5 * 11.0 / baudios) : kHuecoMinimo;
}

Vexa_Via_Serie::Vexa_Via_Serie(int puerto, int baudios) : puerto_(puerto), hueco_(Vexa_Hueco_De_Trama(baudios)) {}

int Vexa_Via_Serie::recibir(unsigned char* destino, int max, Instante hasta) {
  const int r = plat::serial::read_available(puerto_, destino, max, hasta);
  return r >= 0 ? r : -1;
}

Vexa_Trama_Rtu Vexa_Lector_Rtu::sacar(Vexa_Trama_Rtu::Tipo tipo, int n, bool crc) {
  Vexa_Trama_Rtu t;
  t.tipo = tipo;
  t.n = std::min(n, kVexa_Max_Trama_Rtu);
  t.crc = crc;
  t.llegada = Reloj::now();
  std::copy_n(buf_.begin(), t.n, t.bytes.begin());
  std::memmove(buf_.data(), buf_.data() + n, static_cast<std::size_t>(n_ - n));
  n_ -= n;
  return t;
}

int Vexa_Lector_Rtu::primera_entera(int& longitud) const {
  for (int k = 0; k + 5 <= n_; ++k) {
    longitud = Vexa_Longitud_Respuesta(&buf_[static_cast<std::size_t>(k)]);
    if (longitud >= 5 && k + longitud <= n_ && Vexa_CRC16(&buf_[static_cast<std::size_t>(k)], longitud) == 0) return k;
  }
  return -1;
}

Vexa_Trama_Rtu Vexa_Lector_Rtu::siguiente(Vexa_Via_Rtu::Instante hasta) {
  constexpr int kCapacidad = static_cast<int>(std::tuple_size_v<decltype(buf_)>);
  if (n_ == 0) {
    if (cerrada_) return sacar(Vexa_Trama_Rtu::Tipo::kCerrada, 0, false);
    const int r = via_.recibir(buf_.data(), kCapacidad, hasta);
    if (r < 0) cerrada_ = true;
    if (r <= 0) return sacar(r < 0 ? Vexa_Trama_Rtu::Tipo::kCerrada : Vexa_Trama_Rtu::Tipo::kNada, 0, false);
    n_ = r;
  }
  // Junk of `k` bytes in front: a frame whose CRC failed when its header's
  // length fits in it.
  auto crc_malo = [this](int k) {
    const int longitud = k >= 3 ? Vexa_Longitud_Respuesta(buf_.data()) : -1;
    return longitud >= 5 && longitud <= k;
  };
  for (;;) {
    // The first whole frame, wherever it starts: what is in front of it is junk.
    int longitud = 0;
    const int k = primera_entera(longitud);
    if (k == 0) return sacar(Vexa_Trama_Rtu::Tipo::kEntera, longitud, false);
    if (k > 0) return sacar(Vexa_Trama_Rtu::Tipo::kMala, k, crc_malo(k));
    // A line that never stops talking: its first half is junk.
    if (n_ == kCapacidad) return sacar(Vexa_Trama_Rtu::Tipo::kMala, kCapacidad / 2, false);
    auto espera = tras(via_.hueco());
    if (via_.en_trozos() && n_ >= 3 && Vexa_Longitud_Respuesta(buf_.data()) > n_) espera = std::max(espera, hasta);
    const int r = via_.recibir(buf_.data() + n_, kCapacidad - n_, espera);
    if (r <= 0) {
      if (r < 0) cerrada_ = true;
      return sacar(Vexa_Trama_Rtu::Tipo::kMala, n_, crc_malo(n_));
    }
    n_ += r;
  }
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
