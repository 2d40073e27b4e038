/*
 * Dials a meter through a modem on a serial port and hangs the modem up. During the dial it shows
 * a small window with a status line and a Cancel button. Vexa_Conectar_con_modem sets the dial
 * flags around marcar, which resets the modem with AT commands and waits up to 5 s for OK. marcar
 * then dials, waits up to 300 s for a result word, and turns failure words into negative codes, or
 * returns the connected speed. The window's controls, the collected reply, the cancel flag and
 * g_marcando/g_linea_perdida are file-level state shared with the callbacks. A hang-up from
 * Cancel, the tray menu or the 180 s inactivity timer therefore stops the dial from reading the
 * port again.
 */
#include "vexa/modem.h"

#include <cctype>
#include <cstdio>

#include "platform/serial.h"
#include "platform/sys.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;
namespace serial = plat::serial;
namespace tray = plat::tray;

Vexa_Linea_Modem_t Vexa_Linea_Modem;
int icono_modem_barra_tareas = 0;

namespace {

// Seconds without a call to Resetea_inactividad_modem before the hidden timer hangs up.
constexpr double kInactividad = 180.0;
constexpr double kEsperaOk = 5.0;
constexpr double kEsperaResultado = 300.0;
constexpr double kEsperaSalida = 5.0;
// Only the newest 207 characters are kept, which is enough to hold the result words being searched
// for.
constexpr std::size_t kMaxRespuesta = 207;

// The dial window and its state.
int g_ventana = 0;
int g_estado = 0;  // status text
int g_boton = 0;
int g_reloj = 0;  // wakes the exit wait
// Set by Cancel and at the end of the exit wait; marcar checks it between steps and clears it when
// each dial window opens.
int g_cancelado = 0;
std::string g_respuesta;       // what the modem said, newest characters kept
bool g_marcando = false;       // a dial is under way
bool g_linea_perdida = false;  // hung up under the dial: its port is not its own any more

// The hidden window that holds the inactivity timer.
int g_panel_inactividad = 0;
int g_timer_inactividad = 0;

void estado(const std::string& texto) {
  ui::set_ctrl_val(g_ventana, g_estado, texto);
  ui::process_system_events();
}

// Example: 50 bytes appended to 200 give 250, so the oldest 43 are erased to keep 207.
void anadir_respuesta(const char* datos, int n) {
  g_respuesta.append(datos, static_cast<std::size_t>(n));
  if (g_respuesta.size() > kMaxRespuesta) g_respuesta.erase(0, g_respuesta.size() - kMaxRespuesta);
}

// Appends what waits in the input queue. After a hang-up under the dial the
// port may already serve another exchange, so nothing is read from it.
void leer_lo_que_espera(int puerto) {
  if (g_linea_perdida) return;
  // Only what is already queued is read, so this never blocks on the port.
  const int n = serial::in_queue_length(puerto);
  if (n <= 0) return;
  std::string buf(static_cast<std::size_t>(n), '\0');
  const int r = serial::read(puerto, buf.data(), n);
  if (r > 0) anadir_respuesta(buf.data(), r);
}

// Each AT command ends with a carriage return, which is what makes the modem act on it.
void enviar(int puerto, const std::string& comando) { serial::write_text(puerto, comando + "\r"); }

// Events are processed first, so a Cancel click's callback can run and set g_cancelado before it
// is checked.
bool cancelado() {
  ui::process_system_events();
  return g_cancelado != 0;
}

bool contiene(const char* palabra) { return g_respuesta.find(palabra) != std::string::npos; }

// Any one of these words ends the dial wait; which one it was is decided afterwards in marcar.
bool hay_resultado() {
  for (const char* p : {"CONNECT", "BUSY", "NO ANSWER", "NO DIALTONE", "NO DIAL TONE", "NO CARRIER", "ERROR"}) {
    if (contiene(p)) return true;
  }
  return false;
}

// The speed digits after CONNECT may come in a later read: read on until the
// line ends, for a tenth of a second at most (real time: this waits for the
// modem, not for the program's clock).
void completar_velocidad(int puerto) {
  // Five reads at a 0.02 s timeout make the tenth of a second. marcar restores the 5 s timeout
  // afterwards.
  for (int intento = 0; intento < 5 && !g_linea_perdida; ++intento) {
    const auto pos = g_respuesta.find("CONNECT");
    if (pos == std::string::npos || g_respuesta.find_first_of("\r\n", pos) != std::string::npos) return;
    serial::set_timeout(puerto, 0.02);
    char buf[16];
    const int n = serial::read(puerto, buf, sizeof buf);
    if (n > 0) anadir_respuesta(buf, n);
  }
}

// Skips the 7 letters of CONNECT, then blanks, then reads digits from the next 8 characters.
// Example: "CONNECT 9600\r" gives 9600, while "CONNECT\r" gives 0.
int velocidad_conectada() {
  const auto pos = g_respuesta.find("CONNECT");
  if (pos == std::string::npos) return 0;
  const std::string resto = g_respuesta.substr(pos + 7, 8);
  std::size_t i = 0;
  while (i < resto.size() && resto[i] == ' ') ++i;
  int velocidad = 0;
  for (; i < resto.size() && std::isdigit(static_cast<unsigned char>(resto[i])); ++i) {
    velocidad = velocidad * 10 + (resto[i] - '0');
  }
  return velocidad;
}

// Shows a failure in the window for up to 5 s, then returns its code.
int fallo(int texto, int codigo) {
  ui::set_ctrl_val(g_ventana, g_estado, etiqueta(texto));
  // The button keeps cancelar_modem_conectado, so pressing it hangs up and closes the window at
  // once.
  ui::set_attr(g_ventana, g_boton, ui::Attr::kLabelText, etiqueta(TXT_SALIR));
  retardo_de_salida();
  return codigo;
}

void cerrar_ventana() {
  // The Cancel callback may already have discarded the window.
  if (ui::panel_exists(g_ventana)) {
    ui::remove_popup(g_ventana);
    ui::discard_panel(g_ventana);
  }
}

}  // namespace

int cancelar_modem_conectado(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // Hanging up first sets g_linea_perdida during a dial, so marcar's later reads skip the port.
  Vexa_Colgar_Modem();
  cerrar_ventana();
  g_cancelado = 1;
  return 0;
}

void retardo_de_salida() {
  // The timer wakes wait_for_event so the 5 s limit is seen even with no user events.
  ui::set_attr(g_ventana, g_reloj, ui::Attr::kEnabled, 1);
  const double inicio = plat::sys::clock_now();
  while (!g_cancelado && plat::sys::clock_now() - inicio < kEsperaSalida) ui::wait_for_event();
  // If the wait ended without Cancel, this hangs up and closes the window itself, then marks the
  // dial cancelled.
  if (!g_cancelado) {
    Vexa_Colgar_Modem();
    cerrar_ventana();
    g_cancelado = 1;
  }
}

void Vexa_Colgar_Modem() {
  // Set before the port closes, so a dial in progress stops reading a port that may soon serve
  // another exchange.
  if (g_marcando) g_linea_perdida = true;
  // marcar sets this flag when the dial starts, so a hang-up during the dial closes the port too.
  if (Vexa_Linea_Modem.modem_conectado == 1) {
    serial::flush_queues(Vexa_Linea_Modem.puerto_linea);
    serial::close(Vexa_Linea_Modem.puerto_linea);
  }
  plat::sys::delay(0.1);
  Vexa_Icono_Modem(kIconoModemColgado);
  Vexa_Linea_Modem.telefono_linea.clear();
  Vexa_Linea_Modem.modem_conectado = 0;
}

int Vexa_Estado_del_Modem() { return Vexa_Linea_Modem.modem_conectado; }

void Vexa_Icono_Modem(const char* imagen) {
  if (icono_modem_barra_tareas > 0) tray::set_image(icono_modem_barra_tareas, imagen);
}

int Hace_nada_con_el_icono_de_tareas(int, int evento, int item) {
  // Only menu item 3 acts, and it hangs up; every other event and item is ignored.
  if (evento == tray::kMenuItemSelected && item == 3) Vexa_Colgar_Modem();
  return 0;
}

int Vexa_GEN_Presenta_icono_modem() {
  const int icono = tray::install_icon(kIconoModemColgado, NOMBRE_PROGRAMA, Hace_nada_con_el_icono_de_tareas);
  // The handle is kept even if attaching the menu fails, so the icon's image can still change.
  if (icono < 0) return icono;
  icono_modem_barra_tareas = icono;
  const int rc = tray::attach_menu(icono);
  if (rc < 0) return rc;
  tray::insert_menu_item(icono, etiqueta(TXT_SALIR));
  tray::insert_menu_item(icono, "");
  tray::insert_menu_item(icono, etiqueta(TXT_COLGAR));
  return tray::set_default_item(icono, 1);
}

int deshabilita_timer_inactividad_modem(int panel, int control, int event, void*, int, int) {
  // The timer is disabled after hanging up, so it fires once until Resetea_inactividad_modem
  // enables it again.
  if (event != ui::kTimerTick) return 0;
  Vexa_Colgar_Modem();
  ui::set_attr(panel, control, ui::Attr::kEnabled, 0);
  return 0;
}

void Resetea_inactividad_modem() {
  // The panel and timer are made on the first call only; later calls reuse them.
  if (!ui::panel_exists(g_panel_inactividad)) {
    g_panel_inactividad = ui::new_panel(0, "", 0, 0, 100, 100);
    g_timer_inactividad = ui::new_ctrl(g_panel_inactividad, ui::CtrlKind::kTimer, "", 0, 0);
    ui::install_ctrl_callback(g_panel_inactividad, g_timer_inactividad, deshabilita_timer_inactividad_modem, nullptr);
  }
  ui::set_attr(g_panel_inactividad, g_timer_inactividad, ui::Attr::kEnabled, 1);
  ui::set_attr(g_panel_inactividad, g_timer_inactividad, ui::Attr::kInterval, kInactividad);
  // Resetting makes the 180 s count start again from now.
  ui::reset_timer(g_panel_inactividad, g_timer_inactividad);
}

namespace {

int marcar(int puerto, const std::string& telefono);

}  // namespace

int Vexa_Conectar_con_modem(int puerto, const std::string& telefono) {
  g_marcando = true;
  // g_linea_perdida is cleared before and after the dial, so it only speaks for the dial under
  // way.
  g_linea_perdida = false;
  const int resultado = marcar(puerto, telefono);
  g_marcando = false;
  g_linea_perdida = false;
  return resultado;
}

namespace {

// Returns -1 on cancel and -2 to -8 on the failures below; otherwise it returns the speed parsed
// from CONNECT, which may be 0.
int marcar(int puerto, const std::string& telefono) {
  Resetea_inactividad_modem();
  Vexa_Linea_Modem.modem_conectado = 1;
  Vexa_Icono_Modem(kIconoModemConectado);
  ui::set_mouse_cursor(ui::kCursorDefault);

  g_ventana = ui::new_panel(0, etiqueta(TXT_MODEM), ui::kAutoCentre, ui::kAutoCentre, 88, 298);
  const int dibujo = ui::new_ctrl(g_ventana, ui::CtrlKind::kPicture, "", 15, 20);
  ui::set_attr(g_ventana, dibujo, ui::Attr::kWidth, 48);
  ui::set_attr(g_ventana, dibujo, ui::Attr::kHeight, 48);
  ui::display_image_file(g_ventana, dibujo, kDibujoModemMarcando);
  g_estado = ui::new_ctrl(g_ventana, ui::CtrlKind::kTextMsg, "", 20, 78);
  ui::set_attr(g_ventana, g_estado, ui::Attr::kWidth, 200);
  ui::set_attr(g_ventana, g_estado, ui::Attr::kHeight, 35);
  g_boton = ui::new_ctrl(g_ventana, ui::CtrlKind::kCommandButton, etiqueta(TXT_CANCELAR), 54, 213);
  ui::set_attr(g_ventana, g_boton, ui::Attr::kWidth, 75);
  ui::install_ctrl_callback(g_ventana, g_boton, cancelar_modem_conectado, nullptr);
  g_reloj = ui::new_ctrl(g_ventana, ui::CtrlKind::kTimer, "", 0, 0);
  ui::set_attr(g_ventana, g_reloj, ui::Attr::kInterval, kEsperaSalida);
  ui::set_attr(g_ventana, g_reloj, ui::Attr::kEnabled, 0);
  ui::install_popup(g_ventana);
  g_cancelado = 0;
  estado(etiqueta(TXT_BUSCANDO_MODEM));

  // Check that a modem answers.
  serial::set_timeout(puerto, 5.0);
  // ATZ0 restores the stored profile, and ATQ0 and ATV1 turn on result codes as words. ATX4 asks
  // for the extended codes such as BUSY and NO DIALTONE.
  enviar(puerto, "ATZ0");
  plat::sys::delay(0.2);
  enviar(puerto, "ATQ0");
  plat::sys::delay(0.1);
  enviar(puerto, "ATV1");
  plat::sys::delay(0.1);
  enviar(puerto, "ATX4");
  plat::sys::delay(0.1);
  // Clears the replies to the setup commands, so only the answer to the plain AT can supply the
  // OK.
  serial::flush_queues(puerto);
  enviar(puerto, "AT");

  if (cancelado()) return -1;
  g_respuesta.clear();
  const double inicio_ok = plat::sys::clock_now();
  // One poll a second, so OK is first checked after a second, and the wait can run a little past 5
  // s.
  do {
    plat::sys::delay(1.0);
    if (cancelado()) return -1;
    leer_lo_que_espera(puerto);
  } while (!contiene("OK") && plat::sys::clock_now() - inicio_ok < kEsperaOk);
  if (!contiene("OK")) return fallo(TXT_MODEM_NO_ENCONTRADO, -2);

  Resetea_inactividad_modem();
  estado(etiqueta(TXT_MODEM_ENCONTRADO));
  serial::flush_queues(puerto);
  if (cancelado()) return -1;

  // Dial; mobile numbers (beginning with 6) without the tone prefix.
  serial::flush_queues(puerto);
  serial::set_timeout(puerto, 5.0);
  enviar(puerto, (!telefono.empty() && telefono[0] == '6' ? "ATD" : "ATDT") + telefono);
  estado(etiqueta(TXT_MARCANDO) + " " + telefono);
  g_respuesta.clear();
  Resetea_inactividad_modem();
  if (cancelado()) return -1;

  const double inicio = plat::sys::clock_now();
  bool agotado = false;
  for (;;) {
    plat::sys::delay(1.0);
    if (cancelado()) return -1;
    leer_lo_que_espera(puerto);
    if (hay_resultado()) break;
    if (plat::sys::clock_now() - inicio >= kEsperaResultado) {
      agotado = true;
      break;
    }
  }
  // A failure word wins over a CONNECT in the same reply.
  if (agotado) return fallo(TXT_ERROR_TIEMPO_ESPERA, -3);
  if (contiene("BUSY")) return fallo(TXT_NUMERO_OCUPADO, -4);
  if (contiene("NO ANSWER")) return fallo(TXT_MODEM_NO_CONTESTA, -5);
  if (contiene("NO DIALTONE") || contiene("NO DIAL TONE")) return fallo(TXT_SIN_TONO, -6);
  if (contiene("NO CARRIER")) return fallo(TXT_PORTADORA_NO_ENCONTRADA, -7);
  if (contiene("ERROR")) return fallo(TXT_ERROR_MODEM, -8);

  Resetea_inactividad_modem();
  completar_velocidad(puerto);
  // completar_velocidad left a 0.02 s timeout on the port.
  serial::set_timeout(puerto, 5.0);
  const int velocidad = velocidad_conectada();
  char texto[128];
  std::snprintf(texto, sizeof texto, "%s %i bps", etiqueta(TXT_CONECTANDO).c_str(), velocidad);
  estado(texto);
  if (g_cancelado) return -1;
  Vexa_Linea_Modem.modem_conectado = 1;
  // Drops anything left of the modem's result text before the meter exchange uses the port.
  serial::flush_queues(puerto);
  plat::sys::delay(1.0);
  cerrar_ventana();
  Resetea_inactividad_modem();
  return velocidad;
}

}  // namespace
