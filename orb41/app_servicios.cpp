// The main panel: its status line, captions and logos, the screens its
// buttons open, and the about panel.

#include "orb41/orb41.h"
#include "orb41/orb41_uir.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

constexpr const char* kEmpresaFabricante = "VEXA Metering Systems\nVEXA 2026";
constexpr const char* kEmpresaDistribuidor = "Meter Distribution Services\nMDS 2026";

// Shows exactly one of the two logos by edition: 1 shows the maker's logo and 2 the distributor's.
// Any other edition leaves both logos as the panel file loaded them.
void logos(int panel, int fabricante, int distribuidor) {
  if (edicion != 1 && edicion != 2) return;
  ui::set_attr(panel, fabricante, ui::Attr::kVisible, edicion == 1 ? 1 : 0);
  ui::set_attr(panel, distribuidor, ui::Attr::kVisible, edicion == 2 ? 1 : 0);
}

}  // namespace

// Refreshes the main window from the shared link state in principal: the four header lines, the
// title, the button captions in the current language, the logos and then the menu bar. It must run
// again after any change to port, identity, speed, telephone or TCP link.
void actualiza_pantalla_principal() {
  const int p = principal.panel_principal;
  const ORB41_Lineas_Cabecera c = ORB41_Cabecera(principal.puerto, principal.identidad, principal.velocidad,
                                                 principal.telefono, principal.direccion_tcp, principal.puerto_tcp);
  ui::set_ctrl_val(p, PRINCIPAL_COM, c.com);
  ui::set_ctrl_val(p, PRINCIPAL_ID, c.id);
  ui::set_ctrl_val(p, PRINCIPAL_VELOCIDAD, c.velocidad);
  ui::set_ctrl_val(p, PRINCIPAL_TELEFONO, c.telefono);
  ui::set_panel_attr(p, ui::Attr::kTitle, NOMBRE_PROGRAMA);
  ui::set_attr(p, PRINCIPAL_CONFIGURACION, ui::Attr::kLabelText, etiqueta(TXT_CONFIGURACION));
  ui::set_attr(p, PRINCIPAL_TOMA_DE_DATOS, ui::Attr::kLabelText, etiqueta(TXT_TOMA_DE_DATOS));
  ui::set_attr(p, PRINCIPAL_SALIR, ui::Attr::kLabelText, etiqueta(TXT_SALIR));
  ui::set_attr(p, PRINCIPAL_SALIDAS_DIGITALES, ui::Attr::kLabelText, etiqueta(TXT_SALIDAS_DIGITALES));
  ui::set_attr(p, PRINCIPAL_MAXIMOS_Y_MINIMOS, ui::Attr::kLabelText, etiqueta(TXT_MAXIMOS_Y_MINIMOS));
  ui::set_attr(p, PRINCIPAL_MAXIMA_DEMANDA, ui::Attr::kLabelText, etiqueta(TXT_MAXIMA_DEMANDA));
  logos(p, PRINCIPAL_LOGO_FABRICANTE, PRINCIPAL_LOGO_DISTRIBUIDOR);
  // While the modem is off, this also flushes and closes the serial port and clears the telephone
  // number, which actualiza_barra_de_menu does on every call.
  actualiza_barra_de_menu();
}

void rellena_pantalla_de_informacion() {
  const int p = principal.panel_informacion;
  ui::set_ctrl_val(p, INFORMACION_NOMBRE, NOMBRE_PROGRAMA);
  logos(p, INFORMACION_LOGO_FABRICANTE, INFORMACION_LOGO_DISTRIBUIDOR);
  // Any edition but 2 gets the maker's company text.
  ui::set_ctrl_val(p, INFORMACION_EMPRESA, edicion == 2 ? kEmpresaDistribuidor : kEmpresaFabricante);
}

// Left-click callback of the about panel: it closes and frees the panel. Only the info panel's
// handle is zeroed, so nothing later reuses a discarded handle.
int desactivar_mensaje_presentacion(int panel, int, int event, void*, int, int) {
  if (event != ui::kLeftClick) return 0;
  ui::remove_popup(panel);
  ui::discard_panel(panel);
  if (panel == principal.panel_informacion) principal.panel_informacion = 0;
  return 0;
}

void visualiza_pantalla_de_informacion(int, int, void*, int) {
  // Loaded as a child of the main panel. A negative handle is a load error; it is stored as it is,
  // and no popup opens.
  principal.panel_informacion = ui::load_panel(principal.panel_principal, kArchivoPaneles, PANEL_INFORMACION);
  if (principal.panel_informacion < 0) return;
  rellena_pantalla_de_informacion();
  ui::install_popup(principal.panel_informacion);
}

int visualiza_pantalla_de_toma_de_datos(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // Each screen opener takes the link as it stands in principal and passes empty strings for its
  // text arguments. Nothing comes back into principal.
  Vexa_ORB41_toma_de_datos(principal.puerto, principal.identidad, principal.velocidad, principal.telefono, "", "", "",
                           principal.direccion_tcp, principal.puerto_tcp);
  return 0;
}

int visualiza_pantalla_de_THD(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  Vexa_ORB41_armonicos(principal.puerto, principal.identidad, principal.velocidad, principal.telefono, "",
                       principal.direccion_tcp, principal.puerto_tcp);
  return 0;
}

int visualiza_pantalla_de_salidas_digitales(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  Vexa_ORB41_salidas_digitales(principal.puerto, principal.identidad, principal.velocidad, principal.telefono, "",
                               principal.direccion_tcp, principal.puerto_tcp);
  return 0;
}

int visualiza_pantalla_de_maximos_y_minimos(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  Vexa_ORB41_Max_Min(principal.puerto, principal.identidad, principal.velocidad, principal.telefono, "",
                     principal.direccion_tcp, principal.puerto_tcp);
  return 0;
}

int visualiza_pantalla_de_MAX_DEM(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  Vexa_ORB41_Maxima_Demanda(principal.puerto, principal.identidad, principal.velocidad, principal.telefono, "",
                            principal.direccion_tcp, principal.puerto_tcp);
  return 0;
}

int visualiza_pantalla_de_configuracion(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  int protocolo = 0;  // handed back and dropped
  // The host is both an input and the buffer the screen writes back into.
  const std::string host = principal.direccion_tcp;
  // The identity, speed, TCP port and host are output arguments that point into principal, so the
  // main window's link is replaced by what the screen hands back. On a -1 return none of them is
  // written.
  Vexa_ORB41_Configuracion(principal.puerto, principal.identidad, principal.velocidad, principal.telefono, "",
                           &principal.identidad, &principal.velocidad, &protocolo, &principal.puerto_tcp,
                           &principal.direccion_tcp, variante, host, principal.puerto_tcp);
  // Redrawn so the header and menu show whatever link the screen left.
  actualiza_pantalla_principal();
  return 0;
}
