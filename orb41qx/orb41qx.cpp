// ORB41QX: start-up, the main panel's handlers and the exit.
#include "orb41qx/orb41qx.h"

#include "orb41qx/configuracion_qx.h"
#include "orb41qx/enlace.h"
#include "orb41qx/idioma_qx.h"
#include "orb41qx/medidas.h"
#include "orb41qx/orb41qx_uir.h"
#include "orb41qx/transporte.h"
#include "platform/serial.h"
#include "platform/ui/menu.h"
#include "platform/ui/panel_file.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/idioma.h"
#include "vexa/mensajes.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/textos.h"
#include "vexa/textos_qt.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;

// Main panel handle, 0 before its load and after the exit; it has external linkage, unlike the
// helpers below.
int panel_principal_qx = 0;

namespace {

// The main panel's communication controls, the set Vexa_Comunicaciones_On_Off reads and dims.
constexpr Controles_Comunicaciones kControlesPrincipal {PRINCIPAL_PUERTO,     PRINCIPAL_IDENTIDAD, PRINCIPAL_IP,
                                                        PRINCIPAL_PUERTO_TCP, PRINCIPAL_VELOCIDAD, PRINCIPAL_MODO,
                                                        PRINCIPAL_INTERRUPTOR};

// Character size, parity code and stop bits of one frame mode.
struct Trama {
  int bits;
  int paridad;
  int stops;
};
// By frame mode: 8N1, 8O1, 8E1, 8N2.
constexpr Trama kTramas[] = {{8, 0, 1}, {8, 1, 1}, {8, 2, 1}, {8, 0, 2}};

void atenuar(int panel, std::initializer_list<int> controles, bool atenuado) {
  for (const int c : controles) ui::set_attr(panel, c, ui::Attr::kDimmed, atenuado ? 1 : 0);
}

// Switches the panel to TCP: serial controls dimmed, address and port enabled. The address is cut
// to kMaxIP characters and the port to 16 bits, so 70000 opens 4464; a failed connection only
// shows a popup.
void abrir_tcp(int panel, const Controles_Comunicaciones& c) {
  atenuar(panel, {c.modo, c.velocidad, c.puerto}, true);
  atenuar(panel, {c.ip, c.puerto_tcp}, false);
  std::string ip;
  ui::get_ctrl_val(panel, c.ip, ip);
  IP = ip.substr(0, kMaxIP);
  ui::get_ctrl_val(panel, c.puerto_tcp, TCP_Puerto);
  if (Vexa_Abrir_Puerto(Puerto, Velocidad, Bits, Paridad, Stops, TCP_Puerto & 0xFFFF, IP) < 0) {
    ui::message_popup("TCP Client", "Connection to server failed !");
  }
}

void abrir_serie(int panel, const Controles_Comunicaciones& c) {
  // A mode outside 0-3 keeps the previous Bits, Paridad and Stops; mode 2 gives 8 bits, parity
  // code 2 and 1 stop bit.
  if (Modo >= 0 && Modo < static_cast<int>(std::size(kTramas))) {
    const Trama& t = kTramas[Modo];
    Bits = t.bits;
    Paridad = t.paridad;
    Stops = t.stops;
  }
  // The TCP port and address are cleared so the serial open gets none.
  TCP_Puerto = 0;
  IP.clear();
  const int rc = Vexa_Abrir_Puerto(Puerto, Velocidad, Bits, Paridad, Stops, 0, IP);
  if (rc < 0) ui::message_popup("Apertura del Puerto", plat::serial::error_text(rc));
  // The serial controls are enabled again even when the open failed.
  atenuar(panel, {c.modo, c.velocidad, c.puerto}, false);
  atenuar(panel, {c.ip, c.puerto_tcp}, true);
}

}  // namespace

// The identity is read on every call, switch off included, and cut to 8 bits: 300 becomes 44. Off
// undims every control and closes the port; on reads port, speed and mode, and the port value
// kPuertoTCP picks TCP.
void Vexa_Comunicaciones_On_Off(int panel, const Controles_Comunicaciones& c) {
  unsigned identidad = 0;
  ui::get_ctrl_val(panel, c.identidad, identidad);
  Identidad = static_cast<unsigned char>(identidad);
  int encendido = 0;
  ui::get_ctrl_val(panel, c.interruptor, encendido);
  if (encendido == 0) {
    atenuar(panel, {c.modo, c.velocidad, c.puerto, c.ip, c.puerto_tcp}, false);
    Vexa_Cerrar_Puerto(Puerto);
    return;
  }
  ui::get_ctrl_val(panel, c.puerto, Puerto);
  ui::get_ctrl_val(panel, c.velocidad, Velocidad);
  ui::get_ctrl_val(panel, c.modo, Modo);
  if (Puerto == kPuertoTCP) {
    abrir_tcp(panel, c);
  } else {
    abrir_serie(panel, c);
  }
}

void ORB41QX_Comunicaciones_On_Off(int panel) { Vexa_Comunicaciones_On_Off(panel, kControlesPrincipal); }

int ORB41QX_Seleccionar_Puerto(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ORB41QX_Comunicaciones_On_Off(panel);
  // Read after the port is switched; the measurement and Ethernet screens take it as their word
  // order.
  ui::get_ctrl_val(panel, PRINCIPAL_ORDEN, Tipoprot);
  return 0;
}

void ORB41QX_Poner_Etiquetas_PRINCIPAL(int panel, ORB41QX_Tabla_Textos textos) {
  constexpr std::pair<int, int> kEtiquetas[] = {
      {PRINCIPAL_PUERTO, 17},       {PRINCIPAL_IDENTIDAD, 7},     {PRINCIPAL_IP, 280},
      {PRINCIPAL_PUERTO_TCP, 393},  {PRINCIPAL_VELOCIDAD, 225},   {PRINCIPAL_MODO, 406},
      {PRINCIPAL_INTERRUPTOR, 300}, {PRINCIPAL_CONFIGURACION, 1}, {PRINCIPAL_TOMA_DATOS, 2},
      {PRINCIPAL_MAX_DEMANDA, 319}, {PRINCIPAL_MAX_MIN, 250},     {PRINCIPAL_ENERGIAS, 15},
      {PRINCIPAL_VERSIONES, 405},
  };
  // Each caption is looked up by index in the text table.
  for (const auto& [control, texto] : kEtiquetas) ui::set_attr(panel, control, ui::Attr::kLabelText, textos(texto));
  // The exit button speaks the user's language too.
  ui::set_attr(panel, PRINCIPAL_SALIR, ui::Attr::kLabelText, textos(TXT_SALIR));
  // The two menus of the main panel's bar are named too.
  const int barra = ui::get_panel_menu_bar(panel);
  ui::set_menu_bar_attr(barra, MENU_IDIOMA, ui::MenuAttr::kName, textos(341));
  ui::set_menu_bar_attr(barra, MENU_INFORMACION_QX, ui::MenuAttr::kName, textos(18));
}

// Closing the main panel ends the user interface loop, as the exit button does.
int panelCB(int, int event, void*, int, int) {
  if (event == ui::kClose) ui::quit_user_interface(0);
  return 0;
}

int Terminar_Programa(int, int, int event, void*, int, int) {
  if (event == ui::kCommit) ui::quit_user_interface(0);
  return 0;
}

// Called in ORB41QX_main before any panel is loaded.
void ORB41QX_Registrar_Manejadores() {
  ui::register_panel_callback("panelCB", panelCB);
  ui::register_ctrl_callback("Terminar_Programa", Terminar_Programa);
  ui::register_ctrl_callback("ORB41QX_Seleccionar_Puerto", ORB41QX_Seleccionar_Puerto);
  ui::register_ctrl_callback("ORB41QX_Configuracion", ORB41QX_Configuracion);
  ORB41QX_Registrar_Manejadores_Configuracion();
  ui::register_ctrl_callback("ORB41QX_Toma_Datos", ORB41QX_Toma_Datos);
  ui::register_ctrl_callback("ORB41QX_MaxDemanda", ORB41QX_MaxDemanda);
  ui::register_ctrl_callback("ORB41QX_MaxMin", ORB41QX_MaxMin);
  ui::register_ctrl_callback("ORB41QX_Energias", ORB41QX_Energias);
  ui::register_ctrl_callback("ORB41QX_Versiones", ORB41QX_Versiones);
  ui::register_menu_callback("ORB41QX_Cambia_Idioma_ESP", ORB41QX_Cambia_Idioma_ESP);
  ui::register_menu_callback("ORB41QX_Cambia_Idioma_ENG", ORB41QX_Cambia_Idioma_ENG);
  ui::register_menu_callback("ORB41QX_Cambia_Idioma_ALE", ORB41QX_Cambia_Idioma_ALE);
  ui::register_menu_callback("ORB41QX_Cambia_Idioma_POR", ORB41QX_Cambia_Idioma_POR);
  ui::register_menu_callback("ORB41QX_Cambia_Idioma_ITA", ORB41QX_Cambia_Idioma_ITA);
  ui::register_menu_callback("ORB41QX_Pantalla_HELP", ORB41QX_Pantalla_HELP);
  ORB41QX_Registrar_Medidas();
  ORB41QX_Registrar_Idioma();
}

// Order: globals, user interface, handlers, link reset, main panel, language, captions, icons,
// then the event loop; a failed init, load or language choice returns -1.
int ORB41QX_main(int argc, char** argv) {
  NOMBRE_PROGRAMA = kNombreProgramaQX;
  VEXA_CLIENTE = 0;
  VEXA_Idioma_RUSO = 0;
  // No panel exists yet, so nothing needs undoing.
  if (ui::init(argc, argv) != ui::kOk) return -1;
  ORB41QX_Registrar_Manejadores();
  ORB41QX_Reiniciar_Enlace();
  panel_principal_qx = ui::load_panel(0, kArchivoPanelesQX, PANEL_PRINCIPAL_QX);
  if (panel_principal_qx < 0) {
    panel_principal_qx = 0;
    return -1;
  }
  // The switch starts off, so no port is open until the user turns it on.
  ui::set_ctrl_val(panel_principal_qx, PRINCIPAL_INTERRUPTOR, 0);
  // A language that cannot be set ends the program after discarding the panel.
  if (!Vexa_AsignarIdioma()) {
    ui::discard_panel(panel_principal_qx);
    panel_principal_qx = 0;
    return -1;
  }
  // Qt's own texts too; without Qt's catalogue they stay English.
  Vexa_Traducir_Textos_Qt();
  // A settings file that keeps nothing is said before anything is chosen.
  Vexa_GEN_Revisar_Ajustes();
  ORB41QX_Poner_Etiquetas_PRINCIPAL(panel_principal_qx, etiqueta);
  Vexa_GEN_Presenta_iconos_comunicaciones();
  ui::display_panel(panel_principal_qx);
  ui::run_user_interface();

  // Reached when the loop ends: the port is closed, both tray icons are removed, and their handles
  // and the panel handle are cleared.
  Vexa_Cerrar_Puerto(Puerto);
  plat::tray::remove_icon(icono_comunicaciones_barra_tareas);
  plat::tray::remove_icon(icono_modem_barra_tareas);
  icono_comunicaciones_barra_tareas = 0;
  icono_modem_barra_tareas = 0;
  ui::discard_panel(panel_principal_qx);
  panel_principal_qx = 0;
  return 0;
}
