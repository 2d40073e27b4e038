/*
 * Shows messages to the user and runs the tray's traffic light. Error messages go to a modal
 * window that closes itself, and notices go to a window that waits for its OK. Either goes to
 * standard error instead when the flags set by Vexa_Sin_Ventanas or Vexa_Avisos_En_Salida_De_Error
 * say so. A message that holds one of the communication error texts is appended to comm.log when
 * logging is on, and is dropped when showing those errors is off. The traffic light's handle is
 * set once its icon is installed, and until then Vexa_Semaforo does nothing.
 */
#include "vexa/mensajes.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/sys.h"
#include "platform/ui/tray.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/modem.h"
#include "vexa/programa.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;
namespace tray = plat::tray;

// Zero until the icon is installed; Vexa_Semaforo only changes the image when this is positive.
int icono_comunicaciones_barra_tareas = 0;

namespace {

// Seconds the error window stays up, and also its timer's interval, so the wait wakes at least
// that often.
constexpr double kDuracionMensaje = 2.0;

// Appends "date hh:mm:ss message" to comm.log in the working directory, for example "... 09:05:03
// ...". If the file cannot be opened, the message is not logged and nothing reports it.
void escribir_log(const std::string& texto) {
  std::ofstream log("comm.log", std::ios::app);
  if (!log) return;
  std::string fecha;
  Vexa_Trae_Fecha_dd_mm_aaaa(fecha);
  const plat::sys::LocalTime ahora = plat::sys::local_time();
  char hora[16];
  std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", ahora.hour, ahora.minute, ahora.second);
  // One line per error: the breaks inside the message become blanks, the
  // line itself always ends.
  std::string mensaje = texto;
  for (auto& c : mensaje) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  log << fecha << ' ' << hora << ' ' << mensaje << '\n';
}

}  // namespace

bool Vexa_Es_Error_Comunicacion(const std::string& texto) {
  // Walks every text id from TXT_ERROR_PUERTO_COM to TXT_ERROR_CRC inclusive. An empty label is
  // skipped, because find("") would match any text at position 0.
  for (int n = TXT_ERROR_PUERTO_COM; n <= TXT_ERROR_CRC; ++n) {
    const std::string& t = etiqueta(n);
    if (!t.empty() && texto.find(t) != std::string::npos) return true;
  }
  return false;
}

// On OK it removes and discards the panel, and the wait loop in Vexa_Visualiza_mensaje_de_error
// ends when it sees the panel gone.
int valida_error_COM(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ui::remove_popup(panel);
  ui::discard_panel(panel);
  return 0;
}

int Vexa_Ventana_Aviso(const std::string& titulo, const std::string& texto, const std::string& boton, double tic,
                       int& ok) {
  const int panel = ui::new_panel(0, titulo, ui::kAutoCentre, ui::kAutoCentre, 95, 130);
  if (panel < 0) return panel;
  const int mensaje = ui::new_ctrl(panel, ui::CtrlKind::kTextMsg, texto, 18, 20);
  // The window fits the screen: 20 either side of the text, 18 above it
  // and, below, 6, the button's 25 and 15.
  ui::fit_message_to_screen(panel, mensaje, 40, 18 + 6 + 25 + 15);
  int ancho = 0;
  int alto = 0;
  ui::get_attr(panel, mensaje, ui::Attr::kWidth, ancho);
  ui::get_attr(panel, mensaje, ui::Attr::kHeight, alto);
  // Example: a text 200 wide gives a window 240 wide, and the button's left edge at 240/2 - 37.5 =
  // 82.5, truncated to 82.
  ancho = std::max(ancho, 90);
  ui::set_panel_attr(panel, ui::Attr::kWidth, ancho + 40);
  // A text of more lines than the window's 95 hold (two) pushes the button
  // down and the window grows with it: the button never covers the text.
  const int arriba = std::max(55, 18 + alto + 6);
  if (arriba > 55) ui::set_panel_attr(panel, ui::Attr::kHeight, arriba + 40);
  // The button's left edge: half the width in whole pixels, less half the
  // button's 75.
  const int mitad = (ancho + 40) / 2;
  ok = ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, boton, arriba, static_cast<int>(mitad - 37.5));
  ui::set_attr(panel, ok, ui::Attr::kWidth, 75);
  ui::set_attr(panel, ok, ui::Attr::kHeight, 25);
  // No callback is installed on this timer; its ticks only give wait_for_event an event to return
  // on, so the loop can check the clock.
  const int reloj = ui::new_ctrl(panel, ui::CtrlKind::kTimer, "", 0, 0);
  ui::set_attr(panel, reloj, ui::Attr::kInterval, tic);
  ui::centre_panel(panel);
  return panel;
}

namespace {
bool g_avisos_en_salida_de_error = false;
bool g_sin_ventanas = false;

void decir_en_salida_de_error(const std::string& titulo, const std::string& texto) {
  std::fprintf(stderr, "%s: %s\n", titulo.c_str(), texto.c_str());
  std::fflush(stderr);
}
}  // namespace

void Vexa_Sin_Ventanas(bool si) { g_sin_ventanas = si; }
bool Vexa_Con_Ventanas() { return !g_sin_ventanas; }

void Vexa_Visualiza_mensaje_de_error(const std::string& titulo, const std::string& texto) {
  ui::process_system_events();
  // Other messages are still shown when communication errors are hidden; only those matching the
  // error texts are dropped.
  const bool de_comunicacion = Vexa_Es_Error_Comunicacion(texto);
  if (VEXA_Loggea_errores_comunicacion == 1 && de_comunicacion) escribir_log(texto);
  if (VEXA_Visualiza_errores_comunicacion == 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    if (de_comunicacion) return;
  }
  if (g_sin_ventanas) {
    decir_en_salida_de_error(titulo, texto);
    return;
  }

  int ok = 0;
  // The timer wakes the wait when the window's time is up.
  const int panel = Vexa_Ventana_Aviso(titulo, texto, "OK", kDuracionMensaje, ok);
  // If the panel cannot be made, the message is not shown at all.
  if (panel < 0) return;
  ui::install_ctrl_callback(panel, ok, valida_error_COM, nullptr);

  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::install_popup(panel);
  const double inicio = plat::sys::clock_now();
  // OK closes the window at once; otherwise it goes after two seconds.
  while (ui::panel_exists(panel) && plat::sys::clock_now() - inicio < kDuracionMensaje) ui::wait_for_event();
  // The two seconds ran out before OK was pressed, so the window is closed here.
  if (ui::panel_exists(panel)) {
    ui::remove_popup(panel);
    ui::discard_panel(panel);
  }
}

void Vexa_Visualiza_fallo_enlace(int visualiza_errores, const std::string& texto) {
  if (visualiza_errores) Vexa_Visualiza_mensaje_de_error(etiqueta(TXT_ERROR) + " - " + NOMBRE_PROGRAMA, texto);
}

void Vexa_Avisos_En_Salida_De_Error(bool si) { g_avisos_en_salida_de_error = si; }

void Vexa_Visualiza_aviso(const std::string& titulo, const std::string& texto) {
  if (g_avisos_en_salida_de_error || g_sin_ventanas) {
    decir_en_salida_de_error(titulo, texto);
    return;
  }
  ui::generic_message_popup(titulo, texto, etiqueta(TXT_OK), "", "", nullptr, 0, 1, 1, 1);
}

void Vexa_Semaforo(const char* imagen) {
  if (icono_comunicaciones_barra_tareas > 0) tray::set_image(icono_comunicaciones_barra_tareas, imagen);
}

// The handle is stored only on success; a negative result is returned unchanged.
int Vexa_GEN_Presenta_iconos_comunicaciones_solo_semaforo() {
  const int icono = tray::install_icon(kLuzReposo, NOMBRE_PROGRAMA, Hace_nada_con_el_icono_de_tareas);
  if (icono < 0) return icono;
  icono_comunicaciones_barra_tareas = icono;
  return 0;
}

int Vexa_GEN_Presenta_iconos_comunicaciones() {
  // For VEXA_CLIENTE only the traffic light's result is returned; otherwise the result of
  // installing the modem icon is returned.
  const int rc = Vexa_GEN_Presenta_iconos_comunicaciones_solo_semaforo();
  if (VEXA_CLIENTE) return rc;
  return Vexa_GEN_Presenta_icono_modem();
}
