// The hour-counter screen: a popup over the configuration screen whose
// events that screen's wait dispatches. It reads the two counters before it
// shows and then on each tick of its timer; a failed read closes it.
#include "orb41/cuentahoras.h"

#include <cstdint>

#include "drivers/orb41_medidas.h"
#include "orb41/configuracion.h"
#include "orb41/constructor.h"
#include "orb41/sesion.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

// Control handles, each set by Vexa_ORB41_HORA_Carga_pantalla and read by the labelling, timer and
// close code below.
int ORB41_HORA_SALIR, ORB41_HORA_TEXTMAIN, ORB41_HORA_TEXTGEN, ORB41_HORA_TIMER;
int ORB41_HORA_TEXT_IMP, ORB41_HORA_HORA_IMP, ORB41_HORA_MIN_IMP, ORB41_HORA_SEG_IMP;
int ORB41_HORA_TEXT_EXP, ORB41_HORA_HORA_EXP, ORB41_HORA_MIN_EXP, ORB41_HORA_SEG_EXP;
int ORB41_HORA_TEXT_GIMP, ORB41_HORA_HORA_GIMP, ORB41_HORA_MIN_GIMP, ORB41_HORA_SEG_GIMP;
int ORB41_HORA_TEXT_GEXP, ORB41_HORA_HORA_GEXP, ORB41_HORA_MIN_GEXP, ORB41_HORA_SEG_GEXP;
int ORB41_HORA_COM, ORB41_HORA_ID, ORB41_HORA_VELOCIDAD, ORB41_HORA_TELEFONO;

// Set by Vexa_ORB41_CONFIG_visualiza_pantalla_de_cuentahoras before the first read, and reset to 0
// by cerrar, so the timer can tell the screen is gone.
int panel_cuentahoras = 0;

namespace {

constexpr int kAlto = 360;
constexpr int kAncho = 278;
constexpr int kPantallaAncho = 1366;
constexpr int kPantallaAlto = 728;
constexpr double kPeriodo = 2.0;

constexpr int kIzquierda = 10;
constexpr int kFilaCabecera = 16;
constexpr int kArribaCabecera = 268;
// Where ORB41_Escribir_Cabecera puts the four header lines; Vexa_ORB41_HORA_Etiquetas then stacks
// them again at left 10, 16 apart.
constexpr ORB41_Sitio_Cabecera kCabecera {kArribaCabecera, kIzquierda, kIzquierda, kFilaCabecera};

// Whether panel_cuentahoras is up as a popup (the first read comes before).
bool instalado = false;

// A caption from the text table, with titulo set for the two group titles.
int texto(ORB41_Constructor& b, int numero, int top, bool titulo) {
  const int c = b.control(ui::CtrlKind::kTextMsg, etiqueta(numero), top, kIzquierda);
  if (titulo) b.attr(c, ui::Attr::kTextBold, 1);
  return c;
}

// An indicator and its unit letter to its right. Hours reach 65535 and the
// minutes and seconds bytes 255: every value read shows as it is.
int contador(ORB41_Constructor& b, const char* unidad, int top, int left, int ancho, double maximo) {
  // Unsigned short indicators, so the user cannot type into them; the unit letter sits 3 right of
  // the field and 3 lower to line up with its text.
  const int c = b.control(ui::CtrlKind::kNumeric, "", top, left);
  b.attr(c, ui::Attr::kDataType, static_cast<int>(ui::kUShort));
  b.attr(c, ui::Attr::kMinValue, 0.0);
  b.attr(c, ui::Attr::kMaxValue, maximo);
  b.attr(c, ui::Attr::kIncrement, 1.0);
  b.attr(c, ui::Attr::kCtrlMode, static_cast<int>(ui::kIndicator));
  b.attr(c, ui::Attr::kWidth, ancho);
  b.vacio(c);
  b.control(ui::CtrlKind::kTextMsg, unidad, top + 3, left + ancho + 3);
  return c;
}

// A caption row above its hours, minutes and seconds.
void fila(ORB41_Constructor& b, int top, int& caption, int numero, int& horas, int& minutos, int& segundos) {
  caption = texto(b, numero, top, false);
  // Fields sit 17 below their caption: the row at 32 has its fields at 49, before the next row at
  // 77.
  const int campos = top + 17;
  horas = contador(b, "H", campos, kIzquierda, 70, 65535);
  minutos = contador(b, "M", campos, 105, 50, 255);
  segundos = contador(b, "S", campos, 180, 50, 255);
}

// The timer stops first so that no tick reaches a discarded panel. The popup is removed only once
// it is installed, since a failed first read closes the panel before it is shown.
void cerrar(int panel) {
  ui::set_attr(panel, ORB41_HORA_TIMER, ui::Attr::kEnabled, 0);
  if (instalado) ui::remove_popup(panel);
  instalado = false;
  ui::discard_panel(panel);
  if (panel == panel_cuentahoras) panel_cuentahoras = 0;
}

// The word splits as high 16 bits hours, next byte minutes, low byte seconds: 0x00640A05 shows 100
// H, 10 M, 5 S.
void mostrar(int panel, std::uint32_t palabra, int horas, int minutos, int segundos) {
  ui::set_ctrl_val(panel, horas, static_cast<int>(palabra >> 16));
  ui::set_ctrl_val(panel, minutos, static_cast<int>((palabra >> 8) & 0xFF));
  ui::set_ctrl_val(panel, segundos, static_cast<int>(palabra & 0xFF));
}

}  // namespace

// Each step is skipped after the first failure, and fin discards whatever was built and returns
// that code.
int Vexa_ORB41_HORA_Carga_pantalla(int padre) {
  const int panel = ui::new_panel(padre, "Contadores de Horas", ui::kAutoCentre, ui::kAutoCentre, kAlto, kAncho);
  if (panel < 0) return panel;
  ORB41_Constructor b {panel, 0};
  b.panel_attr(ui::Attr::kConstantName, "ORB41_HORA");
  // Vexa_ORB41_HORA_Etiquetas replaces this caption with TXT_SALIR.
  ORB41_HORA_SALIR = b.control(ui::CtrlKind::kCommandButton, "__OK", 310, 190);
  b.attr(ORB41_HORA_SALIR, ui::Attr::kWidth, 75);
  b.attr(ORB41_HORA_SALIR, ui::Attr::kHeight, 30);
  b.callback(ORB41_HORA_SALIR, Vexa_ORB41_HORA_salir);
  ORB41_HORA_TEXTMAIN = texto(b, TXT_CONTADORES_RED, 10, true);
  fila(b, 32, ORB41_HORA_TEXT_IMP, TXT_IMPORTACION, ORB41_HORA_HORA_IMP, ORB41_HORA_MIN_IMP, ORB41_HORA_SEG_IMP);
  fila(b, 77, ORB41_HORA_TEXT_EXP, TXT_EXPORTACION, ORB41_HORA_HORA_EXP, ORB41_HORA_MIN_EXP, ORB41_HORA_SEG_EXP);
  ORB41_HORA_TEXTGEN = texto(b, TXT_CONTADORES_GENERADOR, 135, true);
  fila(b, 157, ORB41_HORA_TEXT_GIMP, TXT_IMPORTACION, ORB41_HORA_HORA_GIMP, ORB41_HORA_MIN_GIMP, ORB41_HORA_SEG_GIMP);
  fila(b, 202, ORB41_HORA_TEXT_GEXP, TXT_EXPORTACION, ORB41_HORA_HORA_GEXP, ORB41_HORA_MIN_GEXP, ORB41_HORA_SEG_GEXP);
  ORB41_HORA_COM = b.linea_de_cabecera(kArribaCabecera, kIzquierda);
  ORB41_HORA_ID = b.linea_de_cabecera(kArribaCabecera + kFilaCabecera, kIzquierda);
  ORB41_HORA_VELOCIDAD = b.linea_de_cabecera(kArribaCabecera + 2 * kFilaCabecera, kIzquierda);
  ORB41_HORA_TELEFONO = b.linea_de_cabecera(kArribaCabecera + 3 * kFilaCabecera, kIzquierda);
  // Started once the popup is up, so that no tick comes inside the first read.
  ORB41_HORA_TIMER = b.control(ui::CtrlKind::kTimer, "", 0, 0);
  b.attr(ORB41_HORA_TIMER, ui::Attr::kInterval, kPeriodo);
  b.attr(ORB41_HORA_TIMER, ui::Attr::kEnabled, 0);
  b.callback(ORB41_HORA_TIMER, Vexa_ORB41_HORA_timer);
  // Closing the window acts on SALIR, so it goes through Vexa_ORB41_HORA_salir and cerrar.
  b.panel_attr(ui::Attr::kCloseCtrl, ORB41_HORA_SALIR);
  // Scaling runs only on a complete panel; its failure is stored in the error so that fin still
  // discards the panel.
  if (b.error == 0) {
    if (const int rc = ui::scale_for_resolution(panel, kPantallaAncho, kPantallaAlto, false, true); rc < 0) {
      b.error = rc;
    }
  }
  return b.fin();
}

// Runs after the load, once panel_cuentahoras holds the new panel. It always returns 0.
int Vexa_ORB41_HORA_Etiquetas() {
  const int p = panel_cuentahoras;
  ORB41_Escribir_Cabecera(p, kCabecera, ORB41_HORA_COM, ORB41_HORA_ID, ORB41_HORA_VELOCIDAD, ORB41_HORA_TELEFONO,
                          etiqueta(TXT_CUENTAHORAS));
  // One under the other, whatever the shared placing did with them.
  const int lineas[] = {ORB41_HORA_COM, ORB41_HORA_ID, ORB41_HORA_VELOCIDAD, ORB41_HORA_TELEFONO};
  for (int i = 0; i < 4; ++i) {
    ui::set_attr(p, lineas[i], ui::Attr::kLeft, kIzquierda);
    ui::set_attr(p, lineas[i], ui::Attr::kTop, kArribaCabecera + i * kFilaCabecera);
  }
  ui::set_attr(p, ORB41_HORA_SALIR, ui::Attr::kLabelText, etiqueta(TXT_SALIR));
  return 0;
}

int Vexa_ORB41_HORA_timer(int, int, int event, void*, int, int) {
  if (event != ui::kTimerTick) return 0;
  const int panel = panel_cuentahoras;
  // Any tick still queued after cerrar finds panel_cuentahoras at 0 and does nothing.
  if (panel <= 0 || !ui::panel_exists(panel)) return 0;
  auto& s = ORB41_Sesion;
  ORB41_Datos_Cuentahoras datos {};
  int rc = 0;
  {
    // The lock is held only for the meter read, not while the controls are written.
    const Vexa_Bloqueo bloqueo;
    rc = Vexa_ORB41_LeerCuentahoras(s.puerto, s.identidad, datos, s.velocidad, s.telefono, s.dir_base, 1,
                                    s.direccion_tcp, s.puerto_tcp);
  }
  // The engine's message window waits for events: the screen may be gone.
  if (panel != panel_cuentahoras || !ui::panel_exists(panel)) return 0;
  // On the first read, called from visualiza, the popup is not yet installed, so cerrar only stops
  // the timer and discards the panel.
  if (rc != 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    cerrar(panel);
    return 0;
  }
  mostrar(panel, datos[0], ORB41_HORA_HORA_IMP, ORB41_HORA_MIN_IMP, ORB41_HORA_SEG_IMP);
  mostrar(panel, datos[1], ORB41_HORA_HORA_EXP, ORB41_HORA_MIN_EXP, ORB41_HORA_SEG_EXP);
  // Focus goes back to the exit button after each refresh.
  ui::set_active_ctrl(panel, ORB41_HORA_SALIR);
  return 0;
}

int Vexa_ORB41_HORA_salir(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // Closes whatever live panel the event came from, not only panel_cuentahoras.
  if (panel > 0 && ui::panel_exists(panel)) cerrar(panel);
  return 0;
}

int Vexa_ORB41_CONFIG_visualiza_pantalla_de_cuentahoras(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ui::set_mouse_cursor(ui::kCursorBusy);
  const int panel = Vexa_ORB41_HORA_Carga_pantalla(0);
  if (panel < 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    return 0;
  }
  // Must be set before the first tick below, which reads the panel from this variable.
  panel_cuentahoras = panel;
  instalado = false;
  Vexa_ORB41_HORA_Etiquetas();
  // A direct call makes the first read happen before the popup is shown.
  Vexa_ORB41_HORA_timer(0, 0, ui::kTimerTick, nullptr, 0, 0);
  // A failed first read has discarded the panel unseen.
  if (panel_cuentahoras == panel && ui::panel_exists(panel)) {
    ui::install_popup(panel);
    instalado = true;
    // The timer starts only after install_popup, so that the first timed read comes after the
    // popup is up.
    ui::set_attr(panel, ORB41_HORA_TIMER, ui::Attr::kEnabled, 1);
  }
  // Restored whether or not the screen opened.
  ui::set_mouse_cursor(ui::kCursorDefault);
  return 0;
}
