// Any bytes as what a line brings while a read and then a write wait for
// their answers: the frame reader must never keep more than a frame, never
// call junk a whole frame, and the line's record must never take a frame for
// a send's own answer that does not answer it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vexa/escucha.h"
#include "vexa/lector_rtu.h"
#include "vexa/linea_rtu.h"
#include "vexa/respuesta.h"

namespace {

// The input in slices whose sizes its own bytes choose.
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

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Via via(data, size);
  Vexa_Lector_Rtu lector(via);
  Vexa_Linea_Rtu linea;
  const std::array<unsigned char, 6> lectura = {1, 0x04, 0x01, 0x02, 0x00, 0x02};
  const std::array<unsigned char, 11> escritura = {1, 0x10, 0x00, 0xD0, 0x00, 0x02, 0x04, 1, 2, 3, 4};
  const auto ahora = Vexa_Linea_Rtu::Reloj::now();
  for (int vuelta = 0; vuelta < 8; ++vuelta) {
    const std::span<const unsigned char> peticion =
        vuelta % 2 == 0 ? std::span<const unsigned char>(lectura) : std::span<const unsigned char>(escritura);
    if (linea.sincronizar(peticion)) {
      const auto sondeo = linea.sondeo(peticion);
      if (sondeo.size() != 6 || Vexa_Respuesta_Comun(sondeo, peticion)) std::abort();
      linea.sin_respuesta(sondeo, ahora);
    }
    const Vexa_Escucha e = Vexa_Escuchar(lector, linea, peticion, ahora, ahora);
    if (e.trama.n > kVexa_Max_Trama_Rtu) std::abort();
    if (e.tipo == Vexa_Escucha::Tipo::kPropia) {
      if (!Vexa_Trama_Entera(e.trama.datos()) || !Vexa_Podria_Responder(peticion, e.trama.datos(), false)) {
        std::abort();
      }
    } else {
      linea.sin_respuesta(peticion, ahora);
    }
  }
  return 0;
}
