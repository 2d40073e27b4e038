// The main window's menu bar: port, speed, modem, identity, language and
// information.
#include <string>

#include "orb41/orb41.h"
#include "orb41/orb41_uir.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/idioma.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/selectores.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

// The port items follow each other, COM 1 first and TCP/IP last; the speed
// items in the order of kVelocidades.
static_assert(MENU_PUERTO_COM16 == MENU_PUERTO_COM1 + 15 && MENU_PUERTO_TCPIP == MENU_PUERTO_COM16 + 1);
// These checks stop the build if the menu resource reorders its items, since the code below finds
// an item by adding an offset to the first one.
static_assert(MENU_VELOCIDAD_19200 == MENU_VELOCIDAD_1200 + 4);
// Indexed by item offset: kVelocidades[i] is the speed of MENU_VELOCIDAD_1200 + i, so offset 3
// means 9600.
constexpr int kVelocidades[] = {1200, 2400, 4800, 9600, 19200};

// These three helpers act on the main window's menu bar held in principal.barra_de_menu; nombrar
// takes its caption from the current language table.
void marcar(int item, bool si) { ui::set_menu_bar_attr(principal.barra_de_menu, item, ui::MenuAttr::kChecked, si); }
void atenuar(int id, bool si) { ui::set_menu_bar_attr(principal.barra_de_menu, id, ui::MenuAttr::kDimmed, si); }
void nombrar(int id, int texto) {
  ui::set_menu_bar_attr(principal.barra_de_menu, id, ui::MenuAttr::kName, etiqueta(texto));
}

// Clears all 17 port items, COM 1 to COM 16 and TCP/IP, which the static_assert keeps contiguous.
void desmarcar_puertos() {
  for (int item = MENU_PUERTO_COM1; item <= MENU_PUERTO_TCPIP; ++item) marcar(item, false);
}

}  // namespace

// Rewrites every menu caption in the current language and sets each check and dimmed state from
// principal. It therefore also moves a check mark back when it no longer matches the stored port.
void actualiza_barra_de_menu() {
  nombrar(MENU_PUERTO, TXT_PUERTO);
  nombrar(MENU_INFORMACION, TXT_INFORMACION);
  nombrar(MENU_INFORMACION_ACERCA_DE, TXT_ACERCA_DE);
  nombrar(MENU_INFORMACION_IDIOMA, TXT_IDIOMA);
  nombrar(MENU_MODEM, TXT_MODEM);
  nombrar(MENU_VELOCIDAD, TXT_BAUDIOS);
  nombrar(MENU_MODEM_HABILITADO, TXT_HABILITADO);
  nombrar(MENU_MODEM_TELEFONO, TXT_TELEFONO);
  nombrar(MENU_MODEM_COLGAR, TXT_COLGAR);

  desmarcar_puertos();
  nombrar(MENU_IDENTIDAD, TXT_IDENTIDAD);
  nombrar(MENU_IDENTIDAD_VALOR, TXT_VALOR);
  // Port 3, for example, checks MENU_PUERTO_COM1 + 2. A port outside 1..16 that is not TCP/IP
  // leaves no port checked.
  if (principal.puerto >= 1 && principal.puerto <= 16) marcar(MENU_PUERTO_COM1 + principal.puerto - 1, true);
  if (principal.puerto == VEXA_PUERTO_TCPIP) marcar(MENU_PUERTO_TCPIP, true);

  // Only an exact match checks a speed item; a speed missing from kVelocidades leaves all five
  // unchecked.
  for (int i = 0; i < 5; ++i) marcar(MENU_VELOCIDAD_1200 + i, principal.velocidad == kVelocidades[i]);
  marcar(MENU_MODEM_HABILITADO, principal.modem_habilitado == 1);
  // While the modem is off, every refresh flushes the serial port both ways, closes it and drops
  // the telephone number.
  if (principal.modem_habilitado == 0) {
    plat::serial::flush_input(principal.puerto);
    plat::serial::flush_output(principal.puerto);
    plat::serial::close(principal.puerto);
    principal.telefono.clear();
  }
  atenuar(MENU_MODEM_TELEFONO, principal.modem_habilitado == 0);
  atenuar(MENU_MODEM_COLGAR, principal.modem_habilitado == 0);
}

// Asks for a TCP host. On accept it stores the host, switches the port to TCP/IP and asks for the
// TCP port in 1..65535, starting from the current value. On cancel it clears host and TCP port and
// leaves principal.puerto unchanged.
bool pedir_enlace_tcp(int panel) {
  std::string host;
  // Its buttons speak the language of the program's other dialogs.
  const int boton =
      ui::generic_message_popup("TCP/IP", "TCP/IP\nxxx.xxx.xxx.xxx // meter01.plant.local", etiqueta(TXT_ACEPTAR),
                                etiqueta(TXT_CANCELAR), "", &host, 199, ui::kFocusInput, 1, 2);
  if (boton != 1) {
    principal.direccion_tcp.clear();
    principal.puerto_tcp = 0;
    return false;
  }
  principal.direccion_tcp = host;
  principal.puerto = VEXA_PUERTO_TCPIP;
  Vexa_Seleccionar_Numero_Int_Generico(principal.puerto_tcp, &principal.puerto_tcp, "TCP/IP Port", 1, 65535, panel);
  return true;
}

// A TCP link has no baud rate or modem, so both menus are dimmed and the modem state and telephone
// are cleared.
void aplicar_estado_tcp() {
  atenuar(MENU_VELOCIDAD, true);
  atenuar(MENU_MODEM, true);
  marcar(MENU_MODEM_HABILITADO, false);
  principal.modem_habilitado = 0;
  principal.telefono.clear();
  atenuar(MENU_MODEM_TELEFONO, true);
  atenuar(MENU_MODEM_COLGAR, true);
}

// TCP settings are cleared first, so choosing a COM port drops any previous TCP link. If the TCP
// dialog is cancelled, principal.puerto keeps the old port, and the refresh at the end moves the
// check mark back to it.
void seleccion_de_puerto(int, int item, void*, int panel) {
  principal.direccion_tcp.clear();
  principal.puerto_tcp = 0;
  desmarcar_puertos();
  marcar(item, true);
  // Undimmed here; aplicar_estado_tcp dims them again only when a TCP link is accepted.
  atenuar(MENU_MODEM, false);
  atenuar(MENU_VELOCIDAD, false);
  if (item >= MENU_PUERTO_COM1 && item <= MENU_PUERTO_COM16) principal.puerto = item - MENU_PUERTO_COM1 + 1;
  if (item == MENU_PUERTO_TCPIP && pedir_enlace_tcp(panel)) aplicar_estado_tcp();
  actualiza_pantalla_principal();
}

void cambiar_velocidad(int, int item, void*, int) {
  for (int i = 0; i < 5; ++i) marcar(MENU_VELOCIDAD_1200 + i, false);
  marcar(item, true);
  // An item outside the five speeds keeps the stored speed. MENU_VELOCIDAD_1200 + 4 gives 19200.
  if (item >= MENU_VELOCIDAD_1200 && item <= MENU_VELOCIDAD_19200) {
    principal.velocidad = kVelocidades[item - MENU_VELOCIDAD_1200];
  }
  actualiza_pantalla_principal();
}

void numero_de_telefono(int, int, void*, int) {
  const std::string mensaje = etiqueta(TXT_TELEFONO) + " : " + principal.telefono;
  std::string numero;
  const int boton =
      ui::generic_message_popup(etiqueta(TXT_TELEFONO), mensaje, etiqueta(TXT_ACEPTAR), etiqueta(TXT_CANCELAR), "",
                                &numero, static_cast<int>(kMaxTelefono), ui::kFocusInput, 1, 2);
  // Cancel or an empty entry keeps the old number; a longer entry is cut to kMaxTelefono
  // characters.
  if (boton == 1 && !numero.empty()) {
    principal.telefono = numero.substr(0, kMaxTelefono);
    actualiza_pantalla_principal();
  }
}

// Toggles the modem by the item's check state as read back from the menu bar, not by
// principal.modem_habilitado. Turning it off hangs up, clears the number and refreshes; turning it
// on asks for the number at once.
void habilitar_deshabilitar_modem(int menu_bar, int item, void* data, int panel) {
  int marcado = 0;
  ui::get_menu_bar_attr(menu_bar, MENU_MODEM_HABILITADO, ui::MenuAttr::kChecked, marcado);
  const bool habilitar = marcado == 0;
  marcar(MENU_MODEM_HABILITADO, habilitar);
  principal.modem_habilitado = habilitar ? 1 : 0;
  if (!habilitar) {
    Vexa_Colgar_Modem();
    principal.telefono.clear();
    actualiza_pantalla_principal();
  }
  atenuar(MENU_MODEM_TELEFONO, !habilitar);
  atenuar(MENU_MODEM_COLGAR, !habilitar);
  if (habilitar) numero_de_telefono(menu_bar, item, data, panel);
}

void colgar_modem(int, int, void*, int) {
  Vexa_Colgar_Modem();
  actualiza_pantalla_principal();
}

void cambiar_identidad(int, int, void*, int) {
  Vexa_Seleccionar_Identidad(principal.identidad, &principal.identidad);
  actualiza_pantalla_principal();
}

void cambia_idioma(int, int, void*, int) {
  // -1 means no language was chosen, so nothing is stored.
  const int n = Vexa_Modificar_Idioma_Seleccionado();
  if (n == -1) return;
  // Used from the next start; the table in force stays.
  plat::registry::write_string("SOFTWARE\\" + NOMBRE_PROGRAMA + "\\Language", "Language", std::to_string(n));
}
