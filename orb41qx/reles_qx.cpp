// The relay configuration screen: registers 205-211 and the setpoints of
// registers 225-230, read once when it opens and written without a
// question. Register 212 (the output states) is read and never written.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "orb41qx/configuracion_qx.h"
#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx_funciones.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "platform/ui/panel_file.h"
#include "platform/ui/ui.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace sys = plat::sys;

// Per-output scale: a setpoint control shows its register divided by it, and validation multiplies
// the typed value back by it; only a known variable code sets it, always to 100.
std::array<float, 2> Escala_Salida_QX {100.0F, 100.0F};

namespace {

// The configuration panel, given back on exit; the relay panel on show.
int panel_config_reles = 0;
// 0 while no relay panel is shown.
int panel_reles = 0;

constexpr double kPausaEscritura = 0.5;
// Registers 205-212 take 16 bytes and 225-230 take 12, hence 28.
constexpr std::size_t kBytesReles = 28;
constexpr float kEscalaVariable = 100.0F;
// A product this close to a whole number is that number typed.
constexpr float kTolerancia = 0.001F;

// Where a register of the relay block sits in the image.
constexpr std::size_t byte_de(int registro) {
  // Two byte-runs: 209 gives 8, 225 gives 16, 229 gives 24; registers 213-224 are not held in the
  // image.
  return registro <= 212 ? static_cast<std::size_t>(registro - 205) * 2
                         : 16 + static_cast<std::size_t>(registro - 225) * 2;
}

// The 16-bit registers, in the order the validation writes them.
constexpr std::pair<int, int> kRegistros16[] = {
    {205, RELES_MODO},      {206, RELES_VARIABLE1}, {207, RELES_REG207}, {208, RELES_REG208},
    {209, RELES_VARIABLE2}, {210, RELES_REG210},    {211, RELES_REG211},
};

struct Salida {
  int variable;
  int unidad;
  int consigna;
  int registro_consigna;
};
// Each output's setpoint is a 32-bit pair: 225-226 for output 1, 227-228 for output 2.
constexpr Salida kSalidas[2] = {{RELES_VARIABLE1, RELES_UNIDAD1, RELES_CONSIGNA1, 225},
                                {RELES_VARIABLE2, RELES_UNIDAD2, RELES_CONSIGNA2, 227}};

// The unit of a variable code; null for a code the meter does not know.
const char* unidad_de(int codigo) {
  // Only codes 1 to 13 have a unit.
  if (codigo >= 1 && codigo <= 3) return "V";
  if (codigo >= 4 && codigo <= 6) return "A";
  if (codigo >= 7 && codigo <= 10) return "W";
  if (codigo == 11) return "var";
  if (codigo == 12) return "";
  if (codigo == 13) return "Hz";
  return nullptr;
}

// A known code sets the output's scale and unit; any other leaves both.
void cambiar_variable(int panel, std::size_t salida, int codigo) {
  // The code is first cut to a signed 16-bit value, so 65537 counts as 1 (V) and 65535 as -1
  // (unknown).
  const char* unidad = unidad_de(static_cast<std::int16_t>(codigo));
  if (unidad == nullptr) return;
  Escala_Salida_QX[salida] = kEscalaVariable;
  ui::set_ctrl_val(panel, kSalidas[salida].unidad, unidad);
}

int variable_cambiada(int panel, std::size_t salida, int event) {
  if (event != ui::kCommit) return 0;
  int codigo = 0;
  ui::get_ctrl_val(panel, kSalidas[salida].variable, codigo);
  cambiar_variable(panel, salida, codigo);
  return 0;
}

void volver_a_configuracion() {
  if (panel_config_reles > 0) ui::display_panel(panel_config_reles);
}

}  // namespace

// The typed value times the scale is rounded when within 0.001 of a whole number, else truncated
// toward zero; a non-finite product gives 0. For example 2.3 x 100 = 229.99998 gives 230, while
// 2.345 x 100 = 234.5 gives 234.
std::int32_t ORB41QX_Consigna_Registro(float valor, float escala) {
  const float producto = valor * escala;
  if (!std::isfinite(producto)) return 0;
  const float entero = std::round(producto);
  const float elegido = std::fabs(producto - entero) <= kTolerancia ? entero : std::trunc(producto);
  constexpr float kMinimo = static_cast<float>(std::numeric_limits<std::int32_t>::min());
  // The largest float below 2^31.
  constexpr float kMaximo = 2147483520.0F;
  // The upper bound is a float just below 2^31, because 2^31 itself does not fit in int32.
  return static_cast<std::int32_t>(std::clamp(elegido, kMinimo, kMaximo));
}

void ORB41QX_Poner_Etiquetas_Config_RELES(int panel, ORB41QX_Tabla_Textos textos) {
  ui::set_panel_attr(panel, ui::Attr::kTitle, textos(1));
}

// The 16-bit registers go first because the variable codes among them set each output's scale
// before the setpoints are divided by it; for example a raw setpoint of 23000 with scale 100 shows
// 230.0. Register 229 is shown unsigned and unscaled.
int Vexa_ORB41QX_ConfigVerConfigReles(int panel, std::span<const unsigned char> imagen) {
  for (const auto& [registro, control] : kRegistros16) {
    const unsigned valor = ORB41QX_Registro16(imagen, byte_de(registro));
    ui::set_ctrl_val(panel, control, valor);
    if (control == RELES_VARIABLE1) cambiar_variable(panel, 0, static_cast<int>(valor));
    if (control == RELES_VARIABLE2) cambiar_variable(panel, 1, static_cast<int>(valor));
  }
  for (std::size_t s = 0; s < 2; ++s) {
    const auto bruto =
        static_cast<std::int32_t>(ORB41QX_Registro32(imagen, byte_de(kSalidas[s].registro_consigna), Tipoprot));
    ui::set_ctrl_val(panel, kSalidas[s].consigna, static_cast<double>(static_cast<float>(bruto) / Escala_Salida_QX[s]));
  }
  ui::set_ctrl_val(panel, RELES_REG229, static_cast<unsigned>(ORB41QX_Registro32(imagen, byte_de(229), Tipoprot)));
  return 0;
}

// The configuration panel is hidden and the relay panel is shown before the read. On a load or
// read failure, the configuration panel is displayed again and the relay panel is discarded.
int ORB41QX_Configurar_Reles(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  panel_config_reles = panel;
  ui::hide_panel(panel);
  panel_reles = ui::load_panel(0, kArchivoPanelesQX, PANEL_RELES_QX);
  if (panel_reles < 0) {
    panel_reles = 0;
    volver_a_configuracion();
    return 0;
  }
  ORB41QX_Poner_Etiquetas_Config_RELES(panel_reles, etiqueta);
  ui::display_panel(panel_reles);
  // The read fills only the first 28 bytes of the shared configuration image.
  const std::span<unsigned char> imagen(Imagen_Configuracion_QX.data(), kBytesReles);
  if (Vexa_ORB41QX_LeerConfigReles(Puerto, Identidad, imagen, Telefono, TCP_Puerto, IP) != 1) {
    ui::discard_panel(panel_reles);
    panel_reles = 0;
    volver_a_configuracion();
    return 0;
  }
  Vexa_ORB41QX_ConfigVerConfigReles(panel_reles, imagen);
  return 0;
}

// Each 16-bit register is written alone with function 6, in table order, with a 0.5 s pause after
// each, and no result is checked. A single function-16 write then covers registers 225-230:
// setpoint 1, setpoint 2 and register 229's value, 4 bytes each, word order set by Tipoprot.
int ORB41QX_Validar_Config_Reles(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  for (const auto& [registro, control] : kRegistros16) {
    unsigned valor = 0;
    ui::get_ctrl_val(panel, control, valor);
    // Only the low 16 bits of the control's value are sent.
    Vexa_Escribir_Comando_6(Puerto, Identidad, registro, static_cast<int>(valor & 0xFFFF), 0, Telefono, TCP_Puerto, IP);
    sys::delay(kPausaEscritura);
  }
  std::array<unsigned char, 12> datos {};
  for (std::size_t s = 0; s < 2; ++s) {
    float consigna = 0.0F;
    ui::get_ctrl_val(panel, kSalidas[s].consigna, consigna);
    const std::int32_t valor = ORB41QX_Consigna_Registro(consigna, Escala_Salida_QX[s]);
    ORB41QX_Poner_Registro32(datos, 4 * s, static_cast<std::uint32_t>(valor), Tipoprot);
  }
  unsigned otro = 0;
  ui::get_ctrl_val(panel, RELES_REG229, otro);
  ORB41QX_Poner_Registro32(datos, 8, otro, Tipoprot);
  Vexa_EscribirRegistrosModbus(Puerto, Identidad, datos, 16, 6, 225, Telefono, TCP_Puerto, IP);
  return 0;
}

// The panel that raised the event is discarded; panel_reles is cleared only when it is that same
// panel.
int ORB41QX_Terminar_Config_Reles(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ui::discard_panel(panel);
  if (panel == panel_reles) panel_reles = 0;
  volver_a_configuracion();
  return 0;
}

int ORB41QX_ConfigRelesCambiaVarUnidades_DO1(int panel, int, int event, void*, int, int) {
  return variable_cambiada(panel, 0, event);
}

int ORB41QX_ConfigRelesCambiaVarUnidades_DO2(int panel, int, int event, void*, int, int) {
  return variable_cambiada(panel, 1, event);
}

// The mode is taken when the screen is accepted.
int ORB41QX_ConfigRelesCambiaModo_DO1(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  int modo = 0;
  ui::get_ctrl_val(panel, RELES_MODO, modo);
  return 0;
}

int ORB41QX_Config_Cambia_Estado_DO1(int, int, int, void*, int, int) { return 0; }
int ORB41QX_Config_Cambia_Estado_DO2(int, int, int, void*, int, int) { return 0; }
