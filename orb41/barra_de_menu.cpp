// The main window's menu bar: port, speed, modem, identity, language and
// information.
#include <string>

#include "orb41/orb41.h"
#include "platform/registry.h"
#include "platform/serial.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"
#include "vexa/idioma.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/selectores.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

constexpr int kMenuPuerto = 2;
constexpr int kPrimerCom = 3;  // items 3..18: COM 1..COM 16
constexpr int kTcpIp = 19;
constexpr int kMenuVelocidad = 20;
constexpr int kPrimeraVelocidad = 21;  // items 21..25
constexpr int kMenuModem = 26;
constexpr int kModemHabilitado = 27;
constexpr int kTelefono = 28;
constexpr int kColgar = 29;
constexpr int kMenuIdentidad = 30;
constexpr int kValorIdentidad = 31;
constexpr int kMenuInformacion = 32;
constexpr int kIdioma = 33;
constexpr int kAcercaDe = 34;
constexpr int kVelocidades[] = {1200, 2400, 4800, 9600, 19200};

void marcar(int item, bool si) { ui::set_menu_bar_attr(principal.barra_de_menu, item, ui::MenuAttr::kChecked, si); }
void atenuar(int id, bool si) { ui::set_menu_bar_attr(principal.barra_de_menu, id, ui::MenuAttr::kDimmed, si); }
void nombrar(int id, int texto) {
  ui::set_menu_bar_attr(principal.barra_de_menu, id, ui::MenuAttr::kName, etiqueta(texto));
}

void desmarcar_puertos() {
  for (int item = kPrimerCom; item <= kTcpIp; ++item) marcar(item, false);
}

}  // namespace

void actualiza_barra_de_menu() {
  nombrar(kMenuPuerto, 17);
  nombrar(kMenuInformacion, 18);
  nombrar(kAcercaDe, 19);
  nombrar(kIdioma, 341);
  nombrar(kMenuModem, 138);
  nombrar(kMenuVelocidad, 225);
  nombrar(kModemHabilitado, 223);
  nombrar(kTelefono, 108);
  nombrar(kColgar, 224);

  desmarcar_puertos();
  nombrar(kMenuIdentidad, 7);
  nombrar(kValorIdentidad, 77);
  if (principal.puerto >= 1 && principal.puerto <= 16) marcar(principal.puerto + 2, true);
  if (principal.puerto == VEXA_PUERTO_TCPIP) marcar(kTcpIp, true);

  for (int i = 0; i < 5; ++i) marcar(kPrimeraVelocidad + i, principal.velocidad == kVelocidades[i]);
  marcar(kModemHabilitado, principal.modem_habilitado == 1);
  if (principal.modem_habilitado == 0) {
    plat::serial::flush_input(principal.puerto);
    plat::serial::flush_output(principal.puerto);
    plat::serial::close(principal.puerto);
    principal.telefono.clear();
  }
  atenuar(kTelefono, principal.modem_habilitado == 0);
  atenuar(kColgar, principal.modem_habilitado == 0);
}

bool pedir_enlace_tcp(int panel) {
  std::string host;
  const int boton = ui::generic_message_popup("TCP/IP", "TCP/IP\nxxx.xxx.xxx.xxx // meter01.plant.local", "OK",
                                              "Cancel", "", &host, 199, ui::kFocusInput, 1, 2);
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

void aplicar_estado_tcp() {
  atenuar(kMenuVelocidad, true);
  atenuar(kMenuModem, true);
  marcar(kModemHabilitado, false);
  principal.modem_habilitado = 0;
  principal.telefono.clear();
  atenuar(kTelefono, true);
  atenuar(kColgar, true);
}

void seleccion_de_puerto(int, int item, void*, int panel) {
  principal.direccion_tcp.clear();
  principal.puerto_tcp = 0;
  desmarcar_puertos();
  marcar(item, true);
  atenuar(kMenuModem, false);
  atenuar(kMenuVelocidad, false);
  if (item >= kPrimerCom && item < kTcpIp) principal.puerto = item - 2;
  if (item == kTcpIp && pedir_enlace_tcp(panel)) aplicar_estado_tcp();
  actualiza_pantalla_principal();
}

void cambiar_velocidad(int, int item, void*, int) {
  for (int i = 0; i < 5; ++i) marcar(kPrimeraVelocidad + i, false);
  marcar(item, true);
  if (item >= kPrimeraVelocidad && item < kPrimeraVelocidad + 5) {
    principal.velocidad = kVelocidades[item - kPrimeraVelocidad];
  }
  actualiza_pantalla_principal();
}

void numero_de_telefono(int, int, void*, int) {
  const std::string mensaje = etiqueta(108) + " : " + principal.telefono;
  std::string numero;
  const int boton = ui::generic_message_popup(etiqueta(108), mensaje, etiqueta(10), etiqueta(86), "", &numero,
                                              static_cast<int>(kMaxTelefono), ui::kFocusInput, 1, 2);
  if (boton == 1 && !numero.empty()) {
    principal.telefono = numero.substr(0, kMaxTelefono);
    actualiza_pantalla_principal();
  }
}

void habilitar_deshabilitar_modem(int menu_bar, int item, void* data, int panel) {
  int marcado = 0;
  ui::get_menu_bar_attr(menu_bar, kModemHabilitado, ui::MenuAttr::kChecked, marcado);
  const bool habilitar = marcado == 0;
  marcar(kModemHabilitado, habilitar);
  principal.modem_habilitado = habilitar ? 1 : 0;
  if (!habilitar) {
    Vexa_Colgar_Modem();
    principal.telefono.clear();
    actualiza_pantalla_principal();
  }
  atenuar(kTelefono, !habilitar);
  atenuar(kColgar, !habilitar);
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
  const int n = Vexa_Modificar_Idioma_Seleccionado();
  if (n == -1) return;
  // Used from the next start; the table in force stays.
  plat::registry::write_string("SOFTWARE\\" + NOMBRE_PROGRAMA + "\\Language", "Language", std::to_string(n));
}
