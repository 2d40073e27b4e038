#include "vexa/aparato_generico.h"

#include <array>

#include "vexa/transmision.h"

namespace {

constexpr int kRegTipoAparato = 0x32E5;
// Most registers one read answer can carry (Modbus's own limit).
constexpr int kMaxRegistrosLectura = 125;

}  // namespace

int Vexa_GEN_Leer_Registros(int puerto, unsigned char identidad, int registro, int registros, Vexa_Respuesta& respuesta,
                            int velocidad, std::string& telefono, int visualiza_errores,
                            const std::string& direccion_tcp, int puerto_tcp) {
  if (registros < 1 || registros > kMaxRegistrosLectura) return -1;
  std::array<unsigned char, 8> peticion = {identidad,
                                           0x04,
                                           static_cast<unsigned char>((registro >> 8) & 0xFF),
                                           static_cast<unsigned char>(registro & 0xFF),
                                           0,
                                           static_cast<unsigned char>(registros),
                                           0,
                                           0};
  if (Vexa_TransmitirDatos(puerto, peticion, 6, respuesta, velocidad, telefono, visualiza_errores, 0, direccion_tcp,
                           puerto_tcp) != 0) {
    return -1;
  }
  return respuesta[2] == 2 * registros ? 0 : -1;
}

std::string Vexa_GEN_Texto(const Vexa_Respuesta& respuesta, int desde, int n) {
  std::string texto;
  for (int i = desde; i < desde + n && i < static_cast<int>(respuesta.size()); ++i) {
    const unsigned char c = respuesta[static_cast<std::size_t>(i)];
    if (c == 0) break;
    texto += static_cast<char>(c);
  }
  return texto;
}

int Vexa_GEN_Leer_Texto(int puerto, unsigned char identidad, int registro, int registros, std::string& texto,
                        int velocidad, std::string& telefono, int visualiza_errores, const std::string& direccion_tcp,
                        int puerto_tcp) {
  Vexa_Respuesta r {};
  if (Vexa_GEN_Leer_Registros(puerto, identidad, registro, registros, r, velocidad, telefono, visualiza_errores,
                              direccion_tcp, puerto_tcp) != 0) {
    return -1;
  }
  texto = Vexa_GEN_Texto(r, 3, 2 * registros);
  return 0;
}

int Vexa_LeerTipoAparato(int puerto, unsigned char identidad, std::string& tipo, int velocidad, std::string& telefono,
                         int visualiza_errores, const std::string& direccion_tcp, int puerto_tcp) {
  return Vexa_GEN_Leer_Texto(puerto, identidad, kRegTipoAparato, 3, tipo, velocidad, telefono, visualiza_errores,
                             direccion_tcp, puerto_tcp);
}
