// The configuration and digital-output screens are not built yet: these
// stand-ins keep what the main window relies on (the link settings go into
// the shared state, the register base is read, the configuration hands its
// settings back on a normal exit) and tell the user so.
#include "drivers/modbus.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

// A modal window that says the screen is not there yet; returns when the
// user has left it.
void pantalla_pendiente(const std::string& titulo) {
  const int panel = ui::new_panel(0, titulo, ui::kAutoCentre, ui::kAutoCentre, 110, 320);
  ui::new_ctrl(panel, ui::CtrlKind::kTextMsg, "This screen is not available in this version.", 20, 20);
  const int salir = ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, etiqueta(5), 65, 220);
  ui::set_panel_attr(panel, ui::Attr::kCloseCtrl, salir);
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
  pantalla_pendiente(etiqueta(3));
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
  pantalla_pendiente(etiqueta(1));
  const auto& s = ORB41_Sesion;
  *identidad_salida = s.identidad;
  *velocidad_salida = s.velocidad;
  *protocolo_salida = s.protocolo;
  *puerto_tcp_salida = s.puerto_tcp;
  *direccion_tcp_salida = s.direccion_tcp;
  return 0;
}
