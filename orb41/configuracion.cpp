// The configuration and digital-output screens are not built yet: these
// stand-ins keep what the main window relies on (the link settings go into
// the shared state, the register base is read, the configuration hands its
// settings back on a normal exit) and tell the user so.
#include <algorithm>

#include "drivers/modbus.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

// A modal window that says the screen is not there yet; returns when the
// user has left it.
void pantalla_pendiente(const std::string& titulo) {
  constexpr int kMargen = 20;
  constexpr int kAnchoMinimo = 320;
  const int panel = ui::new_panel(0, titulo, ui::kAutoCentre, ui::kAutoCentre, 110, kAnchoMinimo);
  const int texto = ui::new_ctrl(panel, ui::CtrlKind::kTextMsg, etiqueta(TXT_PANTALLA_NO_DISPONIBLE), kMargen, kMargen);
  // The sentence is longer in some languages: the window grows to hold it.
  int ancho_texto = 0;
  ui::get_attr(panel, texto, ui::Attr::kWidth, ancho_texto);
  const int ancho = std::max(kAnchoMinimo, ancho_texto + 2 * kMargen);
  ui::set_panel_attr(panel, ui::Attr::kWidth, ancho);
  const int salir = ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, etiqueta(TXT_SALIR), 65, ancho - 100);
  ui::set_panel_attr(panel, ui::Attr::kCloseCtrl, salir);
  ui::centre_panel(panel);
  ui::install_popup(panel);
  ui::set_mouse_cursor(ui::kCursorDefault);
  int p = 0;
  int c = 0;
  while (ui::panel_exists(panel) && !(ui::get_user_event(true, &p, &c) == ui::kCommit && p == panel && c == salir)) {
  }
  ui::remove_popup(panel);
  ui::discard_panel(panel);
}

}  // namespace

int Vexa_ORB41_salidas_digitales(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                                 const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  ORB41_Guardar_Sesion(puerto, identidad, velocidad, telefono, descripcion, direccion_tcp, puerto_tcp);
  if (!ORB41_Leer_Base()) return 0;
  pantalla_pendiente(etiqueta(TXT_SALIDAS_DIGITALES));
  return 0;
}

int Vexa_ORB41_Configuracion(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                             const std::string& descripcion, unsigned char* identidad_salida, int* velocidad_salida,
                             int* protocolo_salida, int* puerto_tcp_salida, std::string* direccion_tcp_salida,
                             int variante_pantalla, const std::string& direccion_tcp, int puerto_tcp) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  ORB41_Guardar_Sesion(puerto, identidad, velocidad, telefono, descripcion, direccion_tcp, puerto_tcp);
  ORB41_Sesion.variante = variante_pantalla;
  ORB41_Sesion.dir_base = -1;
  if (!ORB41_Leer_Base()) return -1;
  pantalla_pendiente(etiqueta(TXT_CONFIGURACION));
  const auto& s = ORB41_Sesion;
  *identidad_salida = s.identidad;
  *velocidad_salida = s.velocidad;
  *protocolo_salida = s.protocolo;
  *puerto_tcp_salida = s.puerto_tcp;
  *direccion_tcp_salida = s.direccion_tcp;
  return 0;
}
