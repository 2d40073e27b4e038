// ORB41: start-up, the handlers of its panel file, and the exit.
#include "orb41/orb41.h"

#include <string>

#include "orb41/orb41_uir.h"
#include "orb_version.h"
#include "platform/ui/menu.h"
#include "platform/ui/panel_file.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/idioma.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/selectores.h"
#include "vexa/textos.h"
#include "vexa/textos_qt.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;

// The single main-window state for the run. The menu handlers and screens read it and change it,
// and salida_general zeroes its panel and menu-bar handles as it tears them down.
ORB41_Principal_t principal;

// ORB41_main calls this after ui::init and before any panel or menu bar is loaded. That way every
// handler name in ORB41.uir is already bound when the file is read.
void ORB41_Registrar_Manejadores() {
  ui::register_ctrl_callback("salida_general", salida_general);
  ui::register_ctrl_callback("visualiza_pantalla_de_configuracion", visualiza_pantalla_de_configuracion);
  ui::register_ctrl_callback("visualiza_pantalla_de_toma_de_datos", visualiza_pantalla_de_toma_de_datos);
  ui::register_ctrl_callback("visualiza_pantalla_de_salidas_digitales", visualiza_pantalla_de_salidas_digitales);
  ui::register_ctrl_callback("visualiza_pantalla_de_maximos_y_minimos", visualiza_pantalla_de_maximos_y_minimos);
  ui::register_ctrl_callback("visualiza_pantalla_de_MAX_DEM", visualiza_pantalla_de_MAX_DEM);
  ui::register_ctrl_callback("visualiza_pantalla_de_THD", visualiza_pantalla_de_THD);
  ui::register_ctrl_callback("desactivar_mensaje_presentacion", desactivar_mensaje_presentacion);
  ui::register_menu_callback("seleccion_de_puerto", seleccion_de_puerto);
  ui::register_menu_callback("cambiar_velocidad", cambiar_velocidad);
  ui::register_menu_callback("habilitar_deshabilitar_modem", habilitar_deshabilitar_modem);
  ui::register_menu_callback("numero_de_telefono", numero_de_telefono);
  ui::register_menu_callback("colgar_modem", colgar_modem);
  ui::register_menu_callback("cambiar_identidad", cambiar_identidad);
  ui::register_menu_callback("cambia_idioma", cambia_idioma);
  ui::register_menu_callback("visualiza_pantalla_de_informacion", visualiza_pantalla_de_informacion);
}

// Only a commit acts. The popup's 1 is Yes, the first button, and any other answer leaves the
// program running.
int salida_general(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // The focus on No, Enter for Yes.
  if (ui::generic_message_popup(etiqueta(TXT_SALIR), etiqueta(TXT_CONFIRMAR_SALIDA), etiqueta(TXT_SI), etiqueta(TXT_NO),
                                "", nullptr, 0, 2, 1, 2) != 1) {
    return 0;
  }
  // The modem is hung up while the windows still exist. The main panel is then discarded and the
  // event loop is told to stop last.
  Vexa_Colgar_Modem();
  ui::discard_panel(principal.panel_principal);
  // The handles are zeroed so that no later handler reaches a discarded panel or menu bar.
  principal.panel_principal = 0;
  principal.panel_informacion = 0;
  principal.barra_de_menu = 0;
  plat::tray::remove_icon(icono_comunicaciones_barra_tareas);
  plat::tray::remove_icon(icono_modem_barra_tareas);
  icono_comunicaciones_barra_tareas = 0;
  icono_modem_barra_tareas = 0;
  ui::quit_user_interface(0);
  return 0;
}

// Sets the program name and the communication-error flags before the platform starts. A failure in
// ui::init, in loading the main panel or in assigning the language returns -1 before the event
// loop; otherwise the result is the event loop's.
int ORB41_main(int argc, char** argv) {
  NOMBRE_PROGRAMA = std::string("ORB41 v ") + kOrbVersion;
  VEXA_Visualiza_errores_comunicacion = 1;
  VEXA_Loggea_errores_comunicacion = 0;
  VEXA_CLIENTE = 0;
  VEXA_Idioma_RUSO = 0;

  if (ui::init(argc, argv) != ui::kOk) return -1;
  ORB41_Registrar_Manejadores();
  // Starts from the struct's defaults: COM 1, identity 1, 9600 baud, modem off, no phone and no
  // host.
  principal = ORB41_Principal_t {};
  principal.panel_principal = ui::load_panel(0, kArchivoPaneles, PANEL_PRINCIPAL);
  if (principal.panel_principal < 0) return -1;
  if (!Vexa_AsignarIdioma()) return -1;
  // Qt's own texts too; without Qt's catalogue they stay English.
  Vexa_Traducir_Textos_Qt();
  // A settings file that keeps nothing is said before anything is chosen.
  Vexa_GEN_Revisar_Ajustes();

  Vexa_Seleccionar_Puerto(&principal.puerto);
  // A TCP/IP link needs its host and port from the start.
  const bool tcp = principal.puerto == VEXA_PUERTO_TCPIP && pedir_enlace_tcp(principal.panel_principal);
  Vexa_Seleccionar_Identidad(principal.identidad, &principal.identidad);
  Vexa_GEN_Presenta_iconos_comunicaciones();

  principal.barra_de_menu = ui::load_menu_bar(principal.panel_principal, kArchivoPaneles, BARRA_DE_MENU);
  // The TCP/IP menu state is applied to the menu bar, so it has to wait until load_menu_bar has
  // run.
  if (tcp) aplicar_estado_tcp();
  actualiza_pantalla_principal();
  ui::display_panel(principal.panel_principal);

  // The about panel appears for 1.5 seconds as a child of the main window. A load that gives no
  // positive handle skips it, and the program goes straight to the event loop.
  principal.panel_informacion = ui::load_panel(principal.panel_principal, kArchivoPaneles, PANEL_INFORMACION);
  if (principal.panel_informacion > 0) {
    rellena_pantalla_de_informacion();
    ui::display_panel(principal.panel_informacion);
    ui::delay_while_painting(1.5);
    ui::discard_panel(principal.panel_informacion);
    principal.panel_informacion = 0;
  }
  // Blocks until quit_user_interface is called, as salida_general does, and returns the loop's
  // result.
  return ui::run_user_interface();
}
