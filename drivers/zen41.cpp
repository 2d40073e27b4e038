#include "drivers/zen41.h"

#include "drivers/modbus.h"
#include "vexa/aparato_generico.h"

namespace {

constexpr int kRegTipoAparato = 1400;

}  // namespace

int Vexa_ZEN41_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad,
                               std::string& telefono, int dir_base, int visualiza_errores,
                               const std::string& direccion_tcp, int puerto_tcp) {
  const Vexa_Enlace e {puerto, identidad, velocidad, telefono, visualiza_errores, direccion_tcp, puerto_tcp};
  Vexa_Respuesta r {};
  if (Vexa_MODBUS_Leer_Registros(e, kRegTipoAparato, 3, dir_base, r) != 0) return -1;
  tipo = Vexa_GEN_Texto(r, 3, 6);
  return 0;
}
