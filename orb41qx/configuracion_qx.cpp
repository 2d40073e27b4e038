// The basic configuration screen: registers 201-204 and 214-224, read once
// when it opens and written after a confirmation, the word order last.
#include "orb41qx/configuracion_qx.h"

#include <string>
#include <utility>

#include "orb41qx/enlace.h"
#include "orb41qx/orb41qx.h"
#include "orb41qx/orb41qx_funciones.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/sys.h"
#include "platform/ui/panel_file.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"
#include "vexa/trama.h"

namespace ui = plat::ui;
namespace sys = plat::sys;

std::array<unsigned char, kBytesConfiguracionQX> Imagen_Configuracion_QX {};
int panel_configuracion_qx = 0;

namespace {

constexpr double kPausaEscritura = 0.5;
constexpr double kPausaOrden = 0.2;

// Where a register of the basic configuration sits in the image.
constexpr std::size_t byte_de(int registro) {
  return registro <= 204 ? static_cast<std::size_t>(registro - 201) * 2
                         : 8 + static_cast<std::size_t>(registro - 214) * 2;
}

// The 16-bit registers the screen shows, with their controls, in the order
// the validation writes them (201 apart).
constexpr std::pair<int, int> kRegistros16[] = {
    {202, CONFIG_INTERVALO}, {203, CONFIG_REG203}, {204, CONFIG_REG204}, {214, CONFIG_REG214},
    {215, CONFIG_REG215},    {216, CONFIG_REG216}, {217, CONFIG_REG217}, {220, CONFIG_REG220},
};

void volver_al_llamante() {
  // The caller is shown again only when a panel was stored; 0 or a negative handle leaves the
  // screen as it is.
  if (panel_llamador_qx > 0) ui::display_panel(panel_llamador_qx);
}

}  // namespace

std::uint16_t ORB41QX_Registro16(std::span<const unsigned char> imagen, std::size_t byte) {
  // Reads the two bytes at `byte` as one register, high byte first. For example, bytes 0x12 0x34
  // read as 0x1234.
  return static_cast<std::uint16_t>(Vexa_Leer_BE(&imagen[byte]));
}

void ORB41QX_Poner_Registro16(std::span<unsigned char> imagen, std::size_t byte, unsigned valor) {
  Vexa_Poner_BE(imagen, byte, static_cast<int>(valor));
}

std::uint32_t ORB41QX_Registro32(std::span<const unsigned char> imagen, std::size_t byte, int tipo) {
  // Only the low 16 bits of `tipo` decide the word order. For example, 0x10001 casts to 1, so the
  // low word comes first, while 2 or 0 keeps the high word first.
  return Vexa_Leer_BE32(&imagen[byte], static_cast<std::int16_t>(tipo) == 1);
}

void ORB41QX_Poner_Registro32(std::span<unsigned char> imagen, std::size_t byte, std::uint32_t valor, int tipo) {
  // Worked example: valor 0x00012345 with tipo 0 puts 0x0001 at `byte` and 0x2345 at `byte`+2.
  // With tipo 1 the two words swap places.
  const unsigned alta = valor >> 16;
  const unsigned baja = valor & 0xFFFF;
  const bool baja_primero = static_cast<std::int16_t>(tipo) == 1;
  ORB41QX_Poner_Registro16(imagen, byte, baja_primero ? baja : alta);
  ORB41QX_Poner_Registro16(imagen, byte + 2, baja_primero ? alta : baja);
}

void ORB41QX_Poner_Etiquetas_CONFIGURACION(int panel, ORB41QX_Tabla_Textos textos) {
  ui::set_panel_attr(panel, ui::Attr::kTitle, textos(1));
  // The whole screen speaks the table's language: the registers by their
  // numbers after text 82 (register); 237 interval, 57 scale, 75 relay, 385
  // Ethernet module, 10 accept, 5 exit.
  const std::string registro = textos(82) + " ";
  const std::pair<int, std::string> rotulos[] = {
      {CONFIG_ORDEN, textos(TXT_ORDEN_DE_PALABRAS) + " (201)"},
      {CONFIG_INTERVALO, textos(237) + " (min)"},
      {CONFIG_ESCALA1, textos(57) + " 1 (221-222)"},
      {CONFIG_ESCALA2, textos(57) + " 2 (223-224)"},
      {CONFIG_RELES, textos(75)},
      {CONFIG_ETHERNET, textos(385)},
      {CONFIG_ACEPTAR, textos(10)},
      {CONFIG_SALIR, textos(5)},
  };
  // Each fixed caption is set first. The register loop below then names the remaining number
  // fields.
  for (const auto& [control, rotulo] : rotulos) ui::set_attr(panel, control, ui::Attr::kLabelText, rotulo);
  for (const auto& [numero, control] : kRegistros16) {
    // The interval field already carries its own caption from the table above, so the loop skips
    // it. Every other field reads as text 82 plus its number, for example "<text 82> 214".
    if (control != CONFIG_INTERVALO) {
      ui::set_attr(panel, control, ui::Attr::kLabelText, registro + std::to_string(numero));
    }
  }
}

int Vexa_ORB41QX_VisualizarConfiguracionBasica(int panel, std::span<const unsigned char> imagen) {
  // Register 201 is decoded before anything else and copied into Tipoprot. The 32-bit scales below
  // are read with that word order, so this step has to come first.
  const unsigned orden = ORB41QX_Registro16(imagen, byte_de(201));
  ui::set_ctrl_val(panel, CONFIG_ORDEN, orden);
  Tipoprot = static_cast<int>(orden);
  for (const auto& [registro, control] : kRegistros16) {
    // Each plain register is shown as it stands in the image, from 0 to 65535.
    ui::set_ctrl_val(panel, control, static_cast<unsigned>(ORB41QX_Registro16(imagen, byte_de(registro))));
  }
  // Scale 1 spans registers 221-222 at byte 22. Scale 2 spans 223-224 at byte 26.
  ui::set_ctrl_val(panel, CONFIG_ESCALA1, static_cast<unsigned>(ORB41QX_Registro32(imagen, byte_de(221), Tipoprot)));
  ui::set_ctrl_val(panel, CONFIG_ESCALA2, static_cast<unsigned>(ORB41QX_Registro32(imagen, byte_de(223), Tipoprot)));
  return 0;
}

int ORB41QX_Configuracion(int panel, int, int event, void*, int, int) {
  // Every other event on the control is ignored.
  if (event != ui::kCommit) return 0;
  // The opener is remembered before anything can fail, so each exit path below can hand control
  // back to it.
  panel_llamador_qx = panel;
  panel_configuracion_qx = ui::load_panel(0, kArchivoPanelesQX, PANEL_CONFIGURACION_QX);
  // When loading fails, the opener has not yet been hidden, so showing it again leaves the user
  // where they were.
  if (panel_configuracion_qx < 0) {
    panel_configuracion_qx = 0;
    volver_al_llamante();
    return 0;
  }
  ui::hide_panel(panel);
  ORB41QX_Poner_Etiquetas_CONFIGURACION(panel_configuracion_qx, etiqueta);
  // The image is filled once here. If the read does not return 1, the new panel is dropped before
  // it is ever displayed.
  if (Vexa_ORB41QX_LeerConfiguracionBasica(Puerto, Identidad, Imagen_Configuracion_QX, Telefono, TCP_Puerto, IP) != 1) {
    ui::discard_panel(panel_configuracion_qx);
    panel_configuracion_qx = 0;
    volver_al_llamante();
    return 0;
  }
  // The panel is displayed only after every field holds the value just read.
  Vexa_ORB41QX_VisualizarConfiguracionBasica(panel_configuracion_qx, Imagen_Configuracion_QX);
  ui::display_panel(panel_configuracion_qx);
  return 0;
}

int ORB41QX_Validar_Configuracion(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // The dialog title combines text 10 and text 1. The question it asks is text 151.
  const std::string titulo = etiqueta(10) + " " + etiqueta(1);
  // Any answer other than 1 leaves both the image and the device untouched.
  if (ui::confirm_popup(titulo, etiqueta(151)) != 1) return 0;
  auto& imagen = Imagen_Configuracion_QX;
  // Each of the eight registers is masked to 16 bits and stored in the image. It is then sent on
  // its own, and every send is followed by a pause of kPausaEscritura. The image takes the value
  // whatever the send returns.
  for (const auto& [registro, control] : kRegistros16) {
    unsigned valor = 0;
    ui::get_ctrl_val(panel, control, valor);
    ORB41QX_Poner_Registro16(imagen, byte_de(registro), valor & 0xFFFF);
    Vexa_Escribir_Comando_6(Puerto, Identidad, registro, static_cast<int>(valor & 0xFFFF), 0, Telefono, TCP_Puerto, IP);
    sys::delay(kPausaEscritura);
  }
  // The scales go out in the word order that holds before the change.
  unsigned escala1 = 0;
  unsigned escala2 = 0;
  ui::get_ctrl_val(panel, CONFIG_ESCALA1, escala1);
  ui::get_ctrl_val(panel, CONFIG_ESCALA2, escala2);
  ORB41QX_Poner_Registro32(imagen, byte_de(221), escala1, Tipoprot);
  ORB41QX_Poner_Registro32(imagen, byte_de(223), escala2, Tipoprot);
  // The span covers 8 bytes from byte 22, which is registers 221-224: both scales in the order
  // just used.
  const std::span<const unsigned char> escalas(imagen.data() + byte_de(221), 8);
  // If the scale write does not return 1, the handler stops here. Register 201 is then left
  // unwritten, and Tipoprot keeps the order the scales were sent in.
  if (Vexa_ORB41QX_EscribirConfigEscalas(Puerto, Identidad, escalas, Telefono, TCP_Puerto, IP) != 1) return 0;
  unsigned orden = 0;
  ui::get_ctrl_val(panel, CONFIG_ORDEN, orden);
  orden &= 0xFFFF;
  // The image and Tipoprot follow the new word order only when the device accepted it. This keeps
  // the next display decoding the scales the way the device holds them.
  if (Vexa_Escribir_Comando_6(Puerto, Identidad, 201, static_cast<int>(orden), 0, Telefono, TCP_Puerto, IP) == 1) {
    ORB41QX_Poner_Registro16(imagen, byte_de(201), orden);
    Tipoprot = static_cast<int>(orden);
  }
  sys::delay(kPausaOrden);
  return 0;
}

int ORB41QX_Terminar_Configuracion(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ui::discard_panel(panel);
  // The global is cleared only when it refers to the panel being closed.
  if (panel == panel_configuracion_qx) panel_configuracion_qx = 0;
  // The main panel's ring knows orders 0 and 1; any other counts as 0.
  if (panel_principal_qx > 0) {
    // Only the low 16 bits of Tipoprot count here. For example, 0x10001 selects 1.
    ui::set_ctrl_val(panel_principal_qx, PRINCIPAL_ORDEN, static_cast<std::int16_t>(Tipoprot) == 1 ? 1 : 0);
  }
  volver_al_llamante();
  return 0;
}

// The names must match the callback names stored in the panel file. Each name is bound to the
// handler of the same name.
void ORB41QX_Registrar_Manejadores_Configuracion() {
  ui::register_ctrl_callback("ORB41QX_Validar_Configuracion", ORB41QX_Validar_Configuracion);
  ui::register_ctrl_callback("ORB41QX_Terminar_Configuracion", ORB41QX_Terminar_Configuracion);
  ui::register_ctrl_callback("ORB41QX_Configurar_Reles", ORB41QX_Configurar_Reles);
  ui::register_ctrl_callback("ORB41QX_Validar_Config_Reles", ORB41QX_Validar_Config_Reles);
  ui::register_ctrl_callback("ORB41QX_Terminar_Config_Reles", ORB41QX_Terminar_Config_Reles);
  ui::register_ctrl_callback("ORB41QX_ConfigRelesCambiaVarUnidades_DO1", ORB41QX_ConfigRelesCambiaVarUnidades_DO1);
  ui::register_ctrl_callback("ORB41QX_ConfigRelesCambiaVarUnidades_DO2", ORB41QX_ConfigRelesCambiaVarUnidades_DO2);
  ui::register_ctrl_callback("ORB41QX_ConfigRelesCambiaModo_DO1", ORB41QX_ConfigRelesCambiaModo_DO1);
  ui::register_ctrl_callback("ORB41QX_Config_Cambia_Estado_DO1", ORB41QX_Config_Cambia_Estado_DO1);
  ui::register_ctrl_callback("ORB41QX_Config_Cambia_Estado_DO2", ORB41QX_Config_Cambia_Estado_DO2);
  ui::register_ctrl_callback("ORB41QX_Configurar_Ethernet", ORB41QX_Configurar_Ethernet);
  ui::register_ctrl_callback("ORB41QX_Ethernet_Timer", ORB41QX_Ethernet_Timer);
  ui::register_ctrl_callback("ORB41QX_Ethernet_Validar", ORB41QX_Ethernet_Validar);
  ui::register_ctrl_callback("ORB41QX_Ethernet_Terminar", ORB41QX_Ethernet_Terminar);
}
