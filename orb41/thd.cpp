// The THD screen: per phase the voltage and the current with their total
// harmonic distortion, polled every 0.2 s.
#include "orb41/thd.h"
#include "drivers/modbus.h"
#include "drivers/orb41_medidas.h"
#include "orb41/constructor.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

// Handles of the panel's controls, set while Vexa_ORB41_ARMONICOS_Crear_pantalla builds it and
// then used by the labels, the reader and the callbacks; they keep the values of the last panel
// built.
int ORB41_ARMO_SALIR, ORB41_ARMO_COM, ORB41_ARMO_VELOCIDAD, ORB41_ARMO_ID, ORB41_ARMO_TELEFONO, ORB41_ARMO_TIMER;
int ORB41_ARMO_V_1, ORB41_ARMO_V_2, ORB41_ARMO_V_3, ORB41_ARMO_I_1, ORB41_ARMO_I_2, ORB41_ARMO_I_3;
int ORB41_ARMO_P_V_1, ORB41_ARMO_P_V_2, ORB41_ARMO_P_V_3, ORB41_ARMO_P_I_1, ORB41_ARMO_P_I_2, ORB41_ARMO_P_I_3;
int ORB41_ARMO_P_VTHD_1, ORB41_ARMO_P_VTHD_2, ORB41_ARMO_P_VTHD_3;
int ORB41_ARMO_P_ITHD_1, ORB41_ARMO_P_ITHD_2, ORB41_ARMO_P_ITHD_3;

namespace {

// The open screen's panel, which the labels and the reader write to. tick and corriendo are shared
// with ORB41_Bucle_Sondeo: the timer callback sets tick, the loop clears it and runs one read, and
// salir clears corriendo to end the loop.
int panel_armonicos = 0;
int tick = 0;
int corriendo = 0;

constexpr int kAzul = 0x0000FF;
constexpr int kRojo = 0xFF0000;
// Left edges of the three phase columns, 175 pixels apart; each holds a display at x, the
// fundamental bar at x+120 and the THD bar at x+140.
constexpr int kColumnas[3] = {65, 240, 415};
// Header at top 365: port line at left 15, baud line from left 75 at least, identity row 15 pixels
// lower unless a line is taller.
constexpr ORB41_Sitio_Cabecera kCabecera {365, 15, 75, 15};

// A grey-backed label. With puntos above zero it uses the bold dialog font at that size; with fijo
// it gets width ancho and centred text, otherwise ancho is not applied. Its height is always alto.
int texto(ORB41_Constructor& b, const char* t, int top, int left, int ancho, int alto, int puntos, bool fijo) {
  const int c = b.control(ui::CtrlKind::kTextMsg, t, top, left);
  b.attr(c, ui::Attr::kTextBgColor, kORB41_Gris);
  if (puntos > 0) {
    b.attr(c, ui::Attr::kTextFont, ui::kDialogFont);
    b.attr(c, ui::Attr::kTextPointSize, puntos);
    b.attr(c, ui::Attr::kTextBold, 1);
  }
  if (fijo) {
    b.attr(c, ui::Attr::kWidth, ancho);
    b.attr(c, ui::Attr::kTextJustify, ui::kCentreJustified);
  }
  b.attr(c, ui::Attr::kHeight, alto);
  return c;
}

// A display with its unit to the right.
int valor(ORB41_Constructor& b, const char* unidad, int top, int left) {
  // A read-only float display 60 wide; its label, the unit, goes 2 pixels below its top and 62
  // pixels right of its left edge, just past the display's right edge.
  const int c = b.control(ui::CtrlKind::kNumeric, unidad, top, left);
  b.attr(c, ui::Attr::kCtrlMode, ui::kIndicator);
  b.attr(c, ui::Attr::kDataType, ui::kFloat);
  b.attr(c, ui::Attr::kWidth, 60);
  b.attr(c, ui::Attr::kTextJustify, ui::kRightJustified);
  b.attr(c, ui::Attr::kFrameColor, kAzul);
  b.attr(c, ui::Attr::kLabelTop, top + 2);
  b.attr(c, ui::Attr::kLabelLeft, left + 62);
  b.vacio(c);
  return c;
}

// A read-only vertical bar, 9 by 110, scaled 0..100 (its label is "%"). With con_lectura a 60 by
// 19 readout sits at (lectura_top, lectura_left) with the label beside it; without one the label
// goes under the bar, at top+112. Only red bars get a red frame.
int barra(ORB41_Constructor& b, int top, int left, double inicial, int color, bool con_lectura, int lectura_top,
          int lectura_left) {
  const int c = b.control(ui::CtrlKind::kSlide, "%", top, left);
  b.attr(c, ui::Attr::kCtrlMode, ui::kIndicator);
  b.attr(c, ui::Attr::kWidth, 9);
  b.attr(c, ui::Attr::kHeight, 110);
  b.attr(c, ui::Attr::kMinValue, 0.0);
  b.attr(c, ui::Attr::kMaxValue, 100.0);
  b.attr(c, ui::Attr::kFillColor, color);
  if (color == kRojo) b.attr(c, ui::Attr::kFrameColor, kRojo);
  if (con_lectura) {
    b.attr(c, ui::Attr::kDigitalDisplayVisible, 1);
    b.attr(c, ui::Attr::kDigDispTop, lectura_top);
    b.attr(c, ui::Attr::kDigDispLeft, lectura_left);
    b.attr(c, ui::Attr::kDigDispWidth, 60);
    b.attr(c, ui::Attr::kDigDispHeight, 19);
    b.attr(c, ui::Attr::kLabelTop, lectura_top + 2);
    b.attr(c, ui::Attr::kLabelLeft, lectura_left + 62);
  } else {
    b.attr(c, ui::Attr::kLabelTop, top + 112);
    b.attr(c, ui::Attr::kLabelLeft, left - 2);
  }
  // A THD bar waits for its reading; a fundamental's bar stays full.
  if (con_lectura) {
    b.vacio(c);
  } else {
    b.valor(c, inicial);
  }
  return c;
}

}  // namespace

int Vexa_ORB41_ARMONICOS_Crear_pantalla(int padre) {
  // A negative result is the platform's error code and is passed straight back.
  const int panel = ui::new_panel(padre, "Armónicos ORB41", ui::kAutoCentre, ui::kAutoCentre, 410, 585);
  if (panel < 0) return panel;
  ORB41_Constructor b {panel, 0};
  // First, so that a host too long for the panel passes under the button.
  b.cabecera(kCabecera, ORB41_ARMO_COM, ORB41_ARMO_ID, ORB41_ARMO_VELOCIDAD, ORB41_ARMO_TELEFONO);
  ORB41_ARMO_SALIR = b.control(ui::CtrlKind::kCommandButton, "Salir", 365, 485);
  b.attr(ORB41_ARMO_SALIR, ui::Attr::kWidth, 80);
  b.attr(ORB41_ARMO_SALIR, ui::Attr::kHeight, 30);
  ORB41_ARMO_TIMER = b.control(ui::CtrlKind::kTimer, "", 0, 0);
  // Polls every 0.2 s, but stays off until the screen is shown.
  b.attr(ORB41_ARMO_TIMER, ui::Attr::kInterval, 0.2);
  b.attr(ORB41_ARMO_TIMER, ui::Attr::kEnabled, 0);

  const char* columnas_v[3] = {"VL1", "VL2", "VL3"};
  const char* columnas_i[3] = {"IL1", "IL2", "IL3"};
  // Column headings at top 20 (voltages) and top 190 (currents), each 149 wide and centred over
  // its column.
  for (int i = 0; i < 3; ++i) {
    texto(b, columnas_v[i], 20, kColumnas[i], 149, 26, 21, true);
    texto(b, columnas_i[i], 190, kColumnas[i], 149, 26, 21, true);
  }
  texto(b, "V", 51, 10, 0, 26, 21, false);
  texto(b, "THD", 131, 10, 0, 26, 21, false);
  texto(b, "I", 221, 10, 0, 26, 21, false);
  texto(b, "THD", 301, 10, 0, 26, 21, false);

  int* v[3] = {&ORB41_ARMO_V_1, &ORB41_ARMO_V_2, &ORB41_ARMO_V_3};
  int* corr[3] = {&ORB41_ARMO_I_1, &ORB41_ARMO_I_2, &ORB41_ARMO_I_3};
  int* pv[3] = {&ORB41_ARMO_P_V_1, &ORB41_ARMO_P_V_2, &ORB41_ARMO_P_V_3};
  int* pi[3] = {&ORB41_ARMO_P_I_1, &ORB41_ARMO_P_I_2, &ORB41_ARMO_P_I_3};
  int* vthd[3] = {&ORB41_ARMO_P_VTHD_1, &ORB41_ARMO_P_VTHD_2, &ORB41_ARMO_P_VTHD_3};
  int* ithd[3] = {&ORB41_ARMO_P_ITHD_1, &ORB41_ARMO_P_ITHD_2, &ORB41_ARMO_P_ITHD_3};
  // For phase 2, x is 240: the display at left 240, the full fundamental bar at 360, the THD bar
  // at 380, with its readout at (146, 240) for voltage or (316, 240) for current.
  for (int i = 0; i < 3; ++i) {
    const int x = kColumnas[i];
    *v[i] = valor(b, "V", 55, x);
    *corr[i] = valor(b, "A", 225, x);
    *pv[i] = barra(b, 55, x + 120, 100.0, kAzul, false, 0, 0);
    *pi[i] = barra(b, 225, x + 120, 100.0, kAzul, false, 0, 0);
    *vthd[i] = barra(b, 55, x + 140, 0.0, kRojo, true, 146, x);
    *ithd[i] = barra(b, 225, x + 140, 0.0, kRojo, true, 316, x);
  }
  // Closing the window acts as the Salir button, so both ways go through
  // Vexa_ORB41_ARMONICOS_salir.
  b.panel_attr(ui::Attr::kCloseCtrl, ORB41_ARMO_SALIR);
  b.callback(ORB41_ARMO_SALIR, Vexa_ORB41_ARMONICOS_salir);
  b.callback(ORB41_ARMO_TIMER, Vexa_ORB41_ARMONICOS_timer_muestreo);
  // A half-built window is not left behind.
  return b.fin();
}

void Vexa_ORB41_ARMONICOS_Etiquetas() {
  ORB41_Escribir_Cabecera(panel_armonicos, kCabecera, ORB41_ARMO_COM, ORB41_ARMO_ID, ORB41_ARMO_VELOCIDAD,
                          ORB41_ARMO_TELEFONO, "THD");
  ui::set_attr(panel_armonicos, ORB41_ARMO_SALIR, ui::Attr::kLabelText, etiqueta(TXT_SALIR));
}

// One polling cycle, run under the lock. A failed read releases the lock, stops the timer and
// returns -1, which makes ORB41_Bucle_Sondeo end the loop.
int Vexa_ORB41_ARMONICOS_Funcion_Leer_Datos() {
  Vexa_Bloqueo bloqueo;
  auto& s = ORB41_Sesion;
  ORB41_Datos_Fase datos {};
  if (Vexa_ORB41_ARMO_Leer_VF_PRIM(s.puerto, s.identidad, datos, s.velocidad, s.telefono, s.dir_base, 1, s.protocolo,
                                   s.direccion_tcp, s.puerto_tcp) != 0) {
    bloqueo.soltar();
    ui::set_attr(panel_armonicos, ORB41_ARMO_TIMER, ui::Attr::kEnabled, 0);
    return -1;
  }
  const int p = panel_armonicos;
  // Each value is taken by phase (0..2) and quantity through ORB41_Slot. The fundamental bars are
  // not written here and stay at their initial 100.
  ui::set_ctrl_val(p, ORB41_ARMO_V_1, static_cast<double>(datos[ORB41_Slot(0, ORB41_SLOT_TENSION)]));
  ui::set_ctrl_val(p, ORB41_ARMO_V_2, static_cast<double>(datos[ORB41_Slot(1, ORB41_SLOT_TENSION)]));
  ui::set_ctrl_val(p, ORB41_ARMO_V_3, static_cast<double>(datos[ORB41_Slot(2, ORB41_SLOT_TENSION)]));
  ui::set_ctrl_val(p, ORB41_ARMO_I_1, static_cast<double>(datos[ORB41_Slot(0, ORB41_SLOT_CORRIENTE)]));
  ui::set_ctrl_val(p, ORB41_ARMO_I_2, static_cast<double>(datos[ORB41_Slot(1, ORB41_SLOT_CORRIENTE)]));
  ui::set_ctrl_val(p, ORB41_ARMO_I_3, static_cast<double>(datos[ORB41_Slot(2, ORB41_SLOT_CORRIENTE)]));
  ui::set_ctrl_val(p, ORB41_ARMO_P_VTHD_1, static_cast<double>(datos[ORB41_Slot(0, ORB41_SLOT_THD_TENSION)]));
  ui::set_ctrl_val(p, ORB41_ARMO_P_VTHD_2, static_cast<double>(datos[ORB41_Slot(1, ORB41_SLOT_THD_TENSION)]));
  ui::set_ctrl_val(p, ORB41_ARMO_P_VTHD_3, static_cast<double>(datos[ORB41_Slot(2, ORB41_SLOT_THD_TENSION)]));
  ui::set_ctrl_val(p, ORB41_ARMO_P_ITHD_1, static_cast<double>(datos[ORB41_Slot(0, ORB41_SLOT_THD_CORRIENTE)]));
  ui::set_ctrl_val(p, ORB41_ARMO_P_ITHD_2, static_cast<double>(datos[ORB41_Slot(1, ORB41_SLOT_THD_CORRIENTE)]));
  ui::set_ctrl_val(p, ORB41_ARMO_P_ITHD_3, static_cast<double>(datos[ORB41_Slot(2, ORB41_SLOT_THD_CORRIENTE)]));
  // Focus goes back to Salir after every update.
  ui::set_active_ctrl(p, ORB41_ARMO_SALIR);
  return 0;
}

// Only a tick counts. The timer is reset, and tick is only set: the read runs in the polling loop,
// not in this callback.
int Vexa_ORB41_ARMONICOS_timer_muestreo(int panel, int control, int event, void*, int, int) {
  if (event != ui::kTimerTick) return 0;
  ui::reset_timer(panel, control);
  tick = 1;
  return 0;
}

// Only a commit closes. The read in progress still ends; the loop stops before the next one.
int Vexa_ORB41_ARMONICOS_salir(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ORB41_Cerrar_Pantalla(panel, ORB41_ARMO_TIMER, tick, corriendo);
  return 0;
}

// The screen's entry. If the base cannot be read, no panel is built; either way it returns 0.
int Vexa_ORB41_armonicos(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                         const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp) {
  ORB41_Guardar_Sesion(puerto, identidad, velocidad, telefono, descripcion, direccion_tcp, puerto_tcp);
  if (!ORB41_Leer_Base()) return 0;

  ui::set_mouse_cursor(ui::kCursorBusy);
  panel_armonicos = Vexa_ORB41_ARMONICOS_Crear_pantalla(0);
  if (panel_armonicos < 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    return 0;
  }
  // The timer is kept off while the labels are written and the popup is installed, so the first
  // tick comes only once the screen is shown.
  ui::set_attr(panel_armonicos, ORB41_ARMO_TIMER, ui::Attr::kEnabled, 0);
  Vexa_ORB41_ARMONICOS_Etiquetas();
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::install_popup(panel_armonicos);
  ui::set_attr(panel_armonicos, ORB41_ARMO_TIMER, ui::Attr::kEnabled, 1);

  // Blocks until Salir, or until a read fails.
  ORB41_Bucle_Sondeo(tick, corriendo, Vexa_ORB41_ARMONICOS_Funcion_Leer_Datos);
  return 0;
}
