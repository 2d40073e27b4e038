// Any bytes as what a line brings while reads and writes are exchanged on
// it, in slices of any size: the frame reader must never keep more than a
// frame, never call junk a whole frame, the exchange must never take a frame
// for a send's own answer that does not answer it, and every probe it sends
// must be a read whose answer the request would not take.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vexa/intercambio_rtu.h"
#include "vexa/lector_rtu.h"
#include "vexa/linea_rtu.h"
#include "vexa/respuesta.h"
#include "vexa/trama.h"

namespace {

// The input in slices whose sizes its own bytes choose; what is written is
// kept.
class Via final : public Vexa_Via_Rtu {
 public:
  Via(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  int recibir(unsigned char* destino, int max, Instante) override {
    if (pos_ >= size_) return 0;
    const std::size_t corte = 1 + data_[pos_] % 37;
    const std::size_t k = std::min({size_ - pos_, corte, static_cast<std::size_t>(max)});
    std::copy(data_ + pos_, data_ + pos_ + k, destino);
    pos_ += k;
    return static_cast<int>(k);
  }
  double hueco() const override { return 0.0; }
  std::vector<std::vector<unsigned char>> escritos;

 protected:
  bool escribir(const unsigned char* bytes, int n) override {
    escritos.emplace_back(bytes, bytes + n);
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Via via(data, size);
  Vexa_Linea_Rtu linea;
  // A read and a write, each with room for its CRC.
  std::array<unsigned char, 8> lectura = {1, 0x04, 0x01, 0x02, 0x00, 0x02};
  std::array<unsigned char, 13> escritura = {1, 0x10, 0x00, 0xD0, 0x00, 0x02, 0x04, 1, 2, 3, 4};
  Vexa_CalculoCRC(lectura, 6);
  Vexa_CalculoCRC(escritura, 11);
  for (int vuelta = 0; vuelta < 8; ++vuelta) {
    const std::span<const unsigned char> trama =
        vuelta % 2 == 0 ? std::span<const unsigned char>(lectura) : std::span<const unsigned char>(escritura);
    const auto peticion = trama.first(trama.size() - 2);
    via.escritos.clear();
    Vexa_Intercambio_Rtu::Intento i;
    {
      Vexa_Intercambio_Rtu x(via, linea, trama, 0.0);
      i = x.intentar(vuelta % 4 == 0);
    }
    if (i.trama.n > kVexa_Max_Trama_Rtu) std::abort();
    if (i.fin == Vexa_Intercambio_Rtu::Fin::kRespuesta) {
      if (!Vexa_Trama_Entera(i.trama.datos()) || !Vexa_Podria_Responder(peticion, i.trama.datos(), false)) {
        std::abort();
      }
    }
    for (const auto& e : via.escritos) {
      const std::span<const unsigned char> sin_crc(e.data(), e.size() - 2);
      if (std::equal(sin_crc.begin(), sin_crc.end(), peticion.begin(), peticion.end())) continue;
      if (sin_crc.size() != 6 || Vexa_Respuesta_Comun(sin_crc, peticion)) std::abort();
    }
  }
  return 0;
}
