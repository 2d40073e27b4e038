// The answer builder of the answer server: the values of one device from
// the table "datos_server" of the program's database.
#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "orb41/mensaje_servidor.h"
#include "orb41/servidor_tcp.h"
#include "platform/sql.h"
#include "vexa/base_de_datos.h"
#include "vexa/relay.h"

namespace sql = plat::sql;

namespace {

constexpr const char* kRespuestaCero = "V1=0.0;V2=0.0;V3=0.0;I1=0.0;I2=0.0;I3=0.0;P=0.0;Q=0.0;S=0.0;PF=0.0;FR=0.0";
constexpr std::array<const char*, 11> kNombres = {"V1", "V2", "V3", "I1", "I2", "I3", "P", "Q", "S", "PF", "FR"};
// Columns 5 to 15 hold the values in the order of kNombres.
constexpr int kPrimeraColumnaValor = 5;

// "%f" in the C locale, whatever the program's locale is.
std::string seis_decimales(float valor) {
  std::array<char, 64> texto {};
  const auto r =
      std::to_chars(texto.data(), texto.data() + texto.size(), static_cast<double>(valor), std::chars_format::fixed, 6);
  return std::string(texto.data(), r.ptr);
}

// The values of the first row of this device type and number; false when
// there is none or the table cannot be read.
bool buscar_fila(int tipo, std::int64_t numero, std::array<float, 11>& valores) {
  const int sentencia = sql::query(hdbc, "SELECT * FROM datos_server");
  if (sentencia <= 0) return false;
  std::int64_t tipo_fila = 0;
  std::int64_t numero_fila = 0;
  std::array<double, 11> columnas {};
  bool ligado =
      sql::bind_int(sentencia, 2, &tipo_fila) == sql::kOk && sql::bind_int(sentencia, 3, &numero_fila) == sql::kOk;
  for (std::size_t i = 0; i < columnas.size() && ligado; ++i) {
    ligado = sql::bind_double(sentencia, kPrimeraColumnaValor + static_cast<int>(i), &columnas[i]) == sql::kOk;
  }
  bool encontrada = false;
  while (ligado && !encontrada && sql::fetch(sentencia) == sql::kOk) {
    encontrada = tipo_fila == tipo && numero_fila == numero;
  }
  sql::close_statement(sentencia);
  // The table's values are floats.
  for (std::size_t i = 0; i < columnas.size() && encontrada; ++i) valores[i] = static_cast<float>(columnas[i]);
  return encontrada;
}

}  // namespace

int responde_mensaje_servidor(const std::string& mensaje, std::string& respuesta) {
  Vexa_Log_Relay("Llamada desde VEXA.LIB Mensaje: %s\n", mensaje.c_str());
  std::string campo1;
  std::string campo2;
  respuesta = kRespuestaCero;
  // A message outside the layout asks for nothing.
  if (!ORB41_Campos_Mensaje(mensaje, campo1, campo2)) return 0;
  Vexa_Log_Relay("Campos del mensaje. Campo1: %s  Campo2: %s\n", campo1.c_str(), campo2.c_str());
  std::array<float, 11> valores {};
  if (!buscar_fila(ORB41_Tipo_Aparato_Por_Nombre(campo1), ORB41_Numero_Mensaje(campo2), valores)) return 0;
  respuesta.clear();
  for (std::size_t i = 0; i < kNombres.size(); ++i) {
    if (i > 0) respuesta += ';';
    respuesta += std::string(kNombres[i]) + "=" + seis_decimales(valores[i]);
  }
  return 0;
}
