// The digital-output screen is not built yet: this stand-in keeps what the
// main window relies on (the link settings go into the shared state and the
// register base is read) and tells the user so.
#include "orb41/pantalla_pendiente.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

int Vexa_ORB41_salidas_digitales(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                                 const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  ORB41_Guardar_Sesion(puerto, identidad, velocidad, telefono, descripcion, direccion_tcp, puerto_tcp);
  if (!ORB41_Leer_Base()) return 0;
  ORB41_Pantalla_Pendiente(etiqueta(TXT_SALIDAS_DIGITALES));
  return 0;
}
