#include "vexa/kurb.h"

#include "vexa/aparato_generico.h"

namespace {

constexpr int kRegTipoAparato = 0x3432;

}  // namespace

int Vexa_KURB_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                              std::string& telefono, int visualiza_errores, const std::string& direccion_tcp,
                              int puerto_tcp) {
  return Vexa_GEN_Leer_Texto(puerto, identidad, kRegTipoAparato, 3, tipo, velocidad, telefono, visualiza_errores,
                             direccion_tcp, puerto_tcp);
}
