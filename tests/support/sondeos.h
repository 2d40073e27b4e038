// What a test compares of the requests a program sent: the engine may send
// reads of its own before a request (a probe that brings its line in step)
// and ask a read again after an answer that could have been another's. The
// requests asked for must go out in their order; what else went out must be
// a read.
#pragma once

#include <cstddef>
#include <vector>

namespace orbtest {

// `servidas` less the reads that are not the next of `pedidas`.
template <class R, class EsLectura, class Iguales>
std::vector<R> sin_sondeos(const std::vector<R>& servidas, const std::vector<R>& pedidas, EsLectura es_lectura,
                           Iguales iguales) {
  std::vector<R> quedan;
  std::size_t k = 0;
  for (const R& r : servidas) {
    if (k < pedidas.size() && iguales(r, pedidas[k])) {
      quedan.push_back(r);
      ++k;
    } else if (!es_lectura(r)) {
      quedan.push_back(r);
    }
  }
  return quedan;
}

template <class R, class EsLectura>
std::vector<R> sin_sondeos(const std::vector<R>& servidas, const std::vector<R>& pedidas, EsLectura es_lectura) {
  return sin_sondeos(servidas, pedidas, es_lectura, [](const R& a, const R& b) { return a == b; });
}

}  // namespace orbtest
