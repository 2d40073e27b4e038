// The maximum-demand screen: the demand of the interval in progress and the
// recorded maxima, polled every 2 s; the demand interval and the clearing of
// the maxima are written behind the user password.
#include "orb41/maxima_demanda.h"

#include <cstddef>
#include <string>

#include "drivers/modbus.h"
#include "drivers/orb41_ajustes.h"
#include "drivers/orb41_medidas.h"
#include "orb41/constructor.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/password.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

// Control handles of the maximum-demand panel, assigned while it is built and read by the handlers
// and the read cycle; after the window closes they keep the values of the last panel built.
int ORB41_MAXDEM_RESET, ORB41_MAXDEM_SALIR, ORB41_MAXDEM_INTERVALO, ORB41_MAXDEM_TIMER;
int ORB41_MAXDEM_COM, ORB41_MAXDEM_VELOCIDAD, ORB41_MAXDEM_ID, ORB41_MAXDEM_TELEFONO;
int ORB41_MAXDEM_TEXTMSG_14, ORB41_MAXDEM_TEXTMSG_18, ORB41_MAXDEM_TEXTMSG_19, ORB41_MAXDEM_TEXTMSG_20,
    ORB41_MAXDEM_TEXTMSG_21, ORB41_MAXDEM_TEXTMSG_22;
int ORB41_MAXDEM_TXT_ACT_1, ORB41_MAXDEM_TXT_MAX_1, ORB41_MAXDEM_TXT_ACT_2, ORB41_MAXDEM_TXT_MAX_2;
int ORB41_MAXDEM_P_ACT, ORB41_MAXDEM_P_ANT, ORB41_MAXDEM_P_MAX, ORB41_MAXDEM_P_MAX_N;
int ORB41_MAXDEM_Q_ACT, ORB41_MAXDEM_Q_ANT, ORB41_MAXDEM_Q_MAX, ORB41_MAXDEM_Q_MAX_N;
int ORB41_MAXDEM_S_ACT, ORB41_MAXDEM_S_MAX;
int ORB41_MAXDEM_L1_ACT, ORB41_MAXDEM_L1_MAX, ORB41_MAXDEM_L2_ACT, ORB41_MAXDEM_L2_MAX, ORB41_MAXDEM_L3_ACT,
    ORB41_MAXDEM_L3_MAX;

namespace {

// Handle of the open panel, taken from Vexa_ORB41_MAXDEM_Carga_pantalla; timer() and the read
// cycle act on it, so it must be set before either runs.
int panel_maxdem = 0;
// The timer callback only sets tick to 1; tick and corriendo go by reference to ORB41_Bucle_Sondeo
// and ORB41_Cerrar_Pantalla, which share them.
int tick = 0;
int corriendo = 0;
// The interval the ring goes back to when a change is not written: the
// ring's value at the last press on it, the interval read at the opening or
// the last one written, whichever came last.
int intervalo_guardado = 0;

// Background of the value fields and of the interval ring.
constexpr int kBlanco = 0xFFFFFF;
// Timer interval, 2 s between read cycles.
constexpr double kPeriodo = 2.0;
// The builder and the label writer both take this one value, so the header texts land where its
// controls were built.
constexpr ORB41_Sitio_Cabecera kCabecera {325, 10, 80, 20};

// One ring item: its label and the minutes that the ring holds as its value and that are written
// to the meter.
struct Opcion {
  const char* texto;
  int minutos;
};
// The six intervals offered from the start; any other value read from the meter is added by
// poner_intervalo.
constexpr Opcion kIntervalos[] = {{"1 min.", 1},   {"5 min.", 5},   {"10 min.", 10},
                                  {"15 min.", 15}, {"20 min.", 20}, {"30 min.", 30}};

// Caption on the panel's grey, 15 high; fila builds on it.
int texto(ORB41_Constructor& b, const char* t, int top, int left) {
  const int c = b.control(ui::CtrlKind::kTextMsg, t, top, left);
  b.attr(c, ui::Attr::kTextBgColor, kORB41_Gris);
  b.attr(c, ui::Attr::kHeight, 15);
  return c;
}

// Column heading, bold 16 point, 85 wide and centred, so it sits over the 75-wide field 5 to its
// right.
int titulo(ORB41_Constructor& b, const char* t, int top, int left) {
  const int c = b.control(ui::CtrlKind::kTextMsg, t, top, left);
  b.attr(c, ui::Attr::kTextFont, ui::kDialogFont);
  b.attr(c, ui::Attr::kTextPointSize, 16);
  b.attr(c, ui::Attr::kTextBold, 1);
  b.attr(c, ui::Attr::kTextBgColor, kORB41_Gris);
  b.attr(c, ui::Attr::kWidth, 85);
  b.attr(c, ui::Attr::kHeight, 22);
  b.attr(c, ui::Attr::kTextJustify, ui::kCentreJustified);
  return c;
}

// A row caption, right-aligned against the fields.
int fila(ORB41_Constructor& b, const char* t, int top) {
  // At left 5 and 120 wide its right edge is at 125, where the headings start; the fields start at
  // 130.
  const int c = texto(b, t, top, 5);
  b.attr(c, ui::Attr::kWidth, 120);
  b.attr(c, ui::Attr::kTextJustify, ui::kRightJustified);
  return c;
}

// Read-only float field, 75 wide.
int valor(ORB41_Constructor& b, int top, int left) {
  const int c = b.control(ui::CtrlKind::kNumeric, "", top, left);
  b.attr(c, ui::Attr::kDataType, ui::kFloat);
  b.attr(c, ui::Attr::kCtrlMode, ui::kIndicator);
  b.attr(c, ui::Attr::kWidth, 75);
  b.attr(c, ui::Attr::kTextBgColor, kBlanco);
  b.attr(c, ui::Attr::kFrameColor, kORB41_Gris);
  b.vacio(c);
  return c;
}

// Every button sits on the row at top 325; only its left edge varies.
int boton(ORB41_Constructor& b, const char* t, int left, ui::CtrlCallback fn) {
  const int c = b.control(ui::CtrlKind::kCommandButton, t, 325, left);
  b.attr(c, ui::Attr::kWidth, 75);
  b.attr(c, ui::Attr::kHeight, 30);
  b.attr(c, ui::Attr::kBackColor, kORB41_Gris);
  b.callback(c, fn);
  return c;
}

// Enables (1) or disables (0) the timer of panel_maxdem.
void timer(int activo) { ui::set_attr(panel_maxdem, ORB41_MAXDEM_TIMER, ui::Attr::kEnabled, activo); }

// Puts the ring on `minutos`; an interval that none of the items holds gets
// an item of its own, so that the ring never shows another one than the
// meter's.
void poner_intervalo(int panel, int minutos) {
  // get_index_from_value fails when no item holds the value: a meter set to 60 gets an item "60
  // min." appended at the end with value 60, and a later call with 60 finds it, so no duplicate is
  // added.
  int indice = 0;
  if (ui::get_index_from_value(panel, ORB41_MAXDEM_INTERVALO, minutos, indice) < 0) {
    ui::insert_list_item(panel, ORB41_MAXDEM_INTERVALO, -1, std::to_string(minutos) + " min.", minutos);
  }
  ui::set_ctrl_val(panel, ORB41_MAXDEM_INTERVALO, minutos);
}

}  // namespace

int Vexa_ORB41_MAXDEM_Carga_pantalla(int padre) {
  const int panel = ui::new_panel(padre, "Máxima demanda", ui::kAutoCentre, ui::kAutoCentre, 370, 430);
  // A negative handle means no panel; it is returned before anything else is built.
  if (panel < 0) return panel;
  // Starts with error 0; the item loop below reads and sets this error field directly.
  ORB41_Constructor b {panel, 0};
  b.panel_attr(ui::Attr::kBackColor, kORB41_Gris);
  // First, so that a host too long for the panel passes under the buttons.
  b.cabecera(kCabecera, ORB41_MAXDEM_COM, ORB41_MAXDEM_ID, ORB41_MAXDEM_VELOCIDAD, ORB41_MAXDEM_TELEFONO);
  ORB41_MAXDEM_RESET = boton(b, "Reset", 240, Vexa_ORB41_MAX_DEM_resetear);
  ORB41_MAXDEM_SALIR = boton(b, "Salir", 330, Vexa_ORB41_MAX_DEM_salir);
  ORB41_MAXDEM_INTERVALO = b.control(ui::CtrlKind::kRing, "Intervalo", 30, 20);
  b.attr(ORB41_MAXDEM_INTERVALO, ui::Attr::kWidth, 60);
  b.attr(ORB41_MAXDEM_INTERVALO, ui::Attr::kTextBgColor, kBlanco);
  for (const Opcion& o : kIntervalos) {
    // List items are added through ui, not the builder, so their failure is copied into b.error by
    // hand; after the first failure no more are inserted.
    if (b.error < 0) break;
    const int rc = ui::insert_list_item(panel, ORB41_MAXDEM_INTERVALO, -1, o.texto, o.minutos);
    if (rc < 0) b.error = rc;
  }
  // 15 min is only a default: the opening puts the meter's own interval on the ring.
  b.valor(ORB41_MAXDEM_INTERVALO, 15);
  b.callback(ORB41_MAXDEM_INTERVALO, Vexa_ORB41_MAX_DEM_cambia_intervalo);
  // Created disabled, so no tick arrives before the labels and the interval are set; the opening
  // enables it last.
  ORB41_MAXDEM_TIMER = b.control(ui::CtrlKind::kTimer, "", 0, 0);
  b.attr(ORB41_MAXDEM_TIMER, ui::Attr::kInterval, kPeriodo);
  b.attr(ORB41_MAXDEM_TIMER, ui::Attr::kEnabled, 0);
  b.callback(ORB41_MAXDEM_TIMER, Vexa_ORB41_MAX_DEM_timer);

  ORB41_MAXDEM_TEXTMSG_20 = titulo(b, "P (kW)", 30, 125);
  ORB41_MAXDEM_TEXTMSG_21 = titulo(b, "Q (kvar)", 30, 225);
  ORB41_MAXDEM_TEXTMSG_22 = titulo(b, "S (kVA)", 30, 325);
  ORB41_MAXDEM_TEXTMSG_14 = titulo(b, "I L1 (A)", 195, 125);
  ORB41_MAXDEM_TEXTMSG_18 = titulo(b, "I L2 (A)", 195, 225);
  ORB41_MAXDEM_TEXTMSG_19 = titulo(b, "I L3 (A)", 195, 325);
  ORB41_MAXDEM_TXT_ACT_1 = fila(b, "Actual", 62);
  ORB41_MAXDEM_TXT_MAX_1 = fila(b, "Punta", 122);
  ORB41_MAXDEM_TXT_ACT_2 = fila(b, "Actual", 227);
  ORB41_MAXDEM_TXT_MAX_2 = fila(b, "Punta", 287);

  // P and Q have four rows (tops 60, 90, 120, 150), S only two (60 and 120); the currents' rows
  // are at 225 and 285.
  ORB41_MAXDEM_P_ACT = valor(b, 60, 130);
  ORB41_MAXDEM_P_ANT = valor(b, 90, 130);
  ORB41_MAXDEM_P_MAX = valor(b, 120, 130);
  ORB41_MAXDEM_P_MAX_N = valor(b, 150, 130);
  ORB41_MAXDEM_Q_ACT = valor(b, 60, 230);
  ORB41_MAXDEM_Q_ANT = valor(b, 90, 230);
  ORB41_MAXDEM_Q_MAX = valor(b, 120, 230);
  ORB41_MAXDEM_Q_MAX_N = valor(b, 150, 230);
  ORB41_MAXDEM_S_ACT = valor(b, 60, 330);
  ORB41_MAXDEM_S_MAX = valor(b, 120, 330);
  ORB41_MAXDEM_L1_ACT = valor(b, 225, 130);
  ORB41_MAXDEM_L1_MAX = valor(b, 285, 130);
  ORB41_MAXDEM_L2_ACT = valor(b, 225, 230);
  ORB41_MAXDEM_L2_MAX = valor(b, 285, 230);
  ORB41_MAXDEM_L3_ACT = valor(b, 225, 330);
  ORB41_MAXDEM_L3_MAX = valor(b, 285, 330);
  // The exit button is the window's close control.
  b.panel_attr(ui::Attr::kCloseCtrl, ORB41_MAXDEM_SALIR);
  return b.fin();
}

void ORB41_Etiquetas_panel_Maxima_Demanda() {
  // Reads panel_maxdem, so it is called only after the panel has been built.
  const int p = panel_maxdem;
  ORB41_Escribir_Cabecera(p, kCabecera, ORB41_MAXDEM_COM, ORB41_MAXDEM_ID, ORB41_MAXDEM_VELOCIDAD,
                          ORB41_MAXDEM_TELEFONO, etiqueta(TXT_MAXIMA_DEMANDA));
  ui::set_attr(p, ORB41_MAXDEM_SALIR, ui::Attr::kLabelText, etiqueta(TXT_SALIR));
  ui::set_attr(p, ORB41_MAXDEM_RESET, ui::Attr::kLabelText, etiqueta(TXT_RESET));
  ui::set_attr(p, ORB41_MAXDEM_INTERVALO, ui::Attr::kLabelText, etiqueta(TXT_INTERVALO));
  ui::set_ctrl_val(p, ORB41_MAXDEM_TXT_ACT_1, etiqueta(TXT_ACTUAL));
  ui::set_ctrl_val(p, ORB41_MAXDEM_TXT_MAX_1, etiqueta(TXT_PUNTA));
  ui::set_ctrl_val(p, ORB41_MAXDEM_TXT_ACT_2, etiqueta(TXT_ACTUAL));
  ui::set_ctrl_val(p, ORB41_MAXDEM_TXT_MAX_2, etiqueta(TXT_PUNTA));
}

int Vexa_ORB41_MAX_DEM_Funcion_Leer_Datos() {
  auto& s = ORB41_Sesion;
  ORB41_Datos_Max_Demanda datos {};
  {
    // The lock lives only in this block: it covers the meter read and is released before the
    // fields are written.
    const Vexa_Bloqueo bloqueo;
    if (Vexa_ORB41_Leer_MAX_ACT_PUNT(s.puerto, s.identidad, datos, s.velocidad, s.telefono, s.dir_base, 1, s.protocolo,
                                     s.direccion_tcp, s.puerto_tcp) != 0) {
      // A failed read writes no field and leaves the timer as it is.
      return -1;
    }
  }
  const int p = panel_maxdem;
  // Record layout: the currents take 0–5 as actual/maximum pairs (L1 0 and 1, L2 2 and 3, L3 4 and
  // 5), P takes 6–9, Q 10–13, S 14 (actual) and 15 (maximum), 16 values in all.
  const struct {
    int control;
    std::size_t indice;
  } campos[] = {
      {ORB41_MAXDEM_P_ACT, 6},  {ORB41_MAXDEM_Q_ACT, 10}, {ORB41_MAXDEM_S_ACT, 14},  {ORB41_MAXDEM_L1_ACT, 0},
      {ORB41_MAXDEM_L2_ACT, 2}, {ORB41_MAXDEM_L3_ACT, 4}, {ORB41_MAXDEM_P_ANT, 7},   {ORB41_MAXDEM_Q_ANT, 11},
      {ORB41_MAXDEM_P_MAX, 8},  {ORB41_MAXDEM_Q_MAX, 12}, {ORB41_MAXDEM_S_MAX, 15},  {ORB41_MAXDEM_L1_MAX, 1},
      {ORB41_MAXDEM_L2_MAX, 3}, {ORB41_MAXDEM_L3_MAX, 5}, {ORB41_MAXDEM_P_MAX_N, 9}, {ORB41_MAXDEM_Q_MAX_N, 13},
  };
  // The fields hold floats, so each record value is converted to double.
  for (const auto& c : campos) ui::set_ctrl_val(p, c.control, static_cast<double>(datos[c.indice]));
  // The next cycle comes one period after this one ended.
  ui::reset_timer(p, ORB41_MAXDEM_TIMER);
  return 0;
}

// No read happens here; the tick only sets the flag that the polling loop acts on, and resetting
// restarts the count.
int Vexa_ORB41_MAX_DEM_timer(int panel, int control, int event, void*, int, int) {
  if (event != ui::kTimerTick) return 0;
  ui::reset_timer(panel, control);
  tick = 1;
  return 0;
}

int Vexa_ORB41_MAX_DEM_resetear(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // The reset goes as a lambda that gets the session; its result is not checked, and the next read
  // shows what the meter holds.
  ORB41_Orden_Con_Password([](ORB41_Sesion_t& s) {
    Vexa_ORB41_Reset_Maxima_Demanda(s.puerto, s.identidad, s.velocidad, s.telefono, s.dir_base, 1, s.direccion_tcp,
                                    s.puerto_tcp);
  });
  return 0;
}

int Vexa_ORB41_MAX_DEM_cambia_intervalo(int panel, int control, int event, void*, int, int) {
  // The value before the change is kept on the press, so that a refused or failed change can put
  // it back.
  if (event == ui::kLeftClick) {
    ui::get_ctrl_val(panel, control, intervalo_guardado);
    return 0;
  }
  if (event != ui::kCommit) return 0;
  // Whatever is not written, the ring goes back to what the meter holds.
  if (Vexa_GEN_Verificar_Password() != 0) {
    poner_intervalo(panel, intervalo_guardado);
    return 0;
  }
  // The busy cursor spans the lock and the write.
  ui::set_mouse_cursor(ui::kCursorBusy);
  {
    const Vexa_Bloqueo bloqueo;
    // Starts from the saved interval, so if reading the ring fails the saved value is the one
    // written.
    int nuevo = intervalo_guardado;
    ui::get_ctrl_val(panel, control, nuevo);
    auto& s = ORB41_Sesion;
    // The minutes go to the meter as a single byte.
    if (Vexa_ORB41_EscribirIntervalo(s.puerto, s.identidad, static_cast<unsigned char>(nuevo), s.velocidad, s.telefono,
                                     s.dir_base, 1, s.direccion_tcp, s.puerto_tcp) == 0) {
      // Only a successful write moves the saved value, so the next refusal returns to it.
      intervalo_guardado = nuevo;
    } else {
      poner_intervalo(panel, intervalo_guardado);
    }
  }
  ui::set_mouse_cursor(ui::kCursorDefault);
  return 0;
}

int Vexa_ORB41_MAX_DEM_salir(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ORB41_Cerrar_Pantalla(panel, ORB41_MAXDEM_TIMER, tick, corriendo);
  return 0;
}

int Vexa_ORB41_Maxima_Demanda(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                              const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  // The session is stored first: every read and write below takes its parameters from
  // ORB41_Sesion.
  ORB41_Guardar_Sesion(puerto, identidad, velocidad, telefono, descripcion, direccion_tcp, puerto_tcp);
  if (!ORB41_Leer_Base()) return -1;
  auto& s = ORB41_Sesion;
  int intervalo = 0;
  int leido = 0;
  {
    const Vexa_Bloqueo bloqueo;
    // The interval is read before the panel exists, so a failed read opens nothing.
    leido = Vexa_ORB41_LeerIntervalo(s.puerto, s.identidad, intervalo, s.velocidad, s.telefono, s.dir_base, 1,
                                     s.direccion_tcp, s.puerto_tcp);
  }
  if (leido != 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    return -1;
  }

  // Parent 0: a top-level window.
  panel_maxdem = Vexa_ORB41_MAXDEM_Carga_pantalla(0);
  if (panel_maxdem < 0) {
    // Nothing of a half-built window is left; the screen simply does not open.
    ui::set_mouse_cursor(ui::kCursorDefault);
    return -1;
  }
  timer(0);
  ORB41_Etiquetas_panel_Maxima_Demanda();
  // Saved before the ring is set, so a refusal on the very first change goes back to the meter's
  // interval.
  intervalo_guardado = intervalo;
  poner_intervalo(panel_maxdem, intervalo);
  // Polling begins only once labels and interval are in place.
  timer(1);
  ui::install_popup(panel_maxdem);
  ui::set_mouse_cursor(ui::kCursorDefault);

  // The lambda is one cycle; whatever it returns, 0 is returned here once ORB41_Bucle_Sondeo comes
  // back.
  ORB41_Bucle_Sondeo(tick, corriendo, [] {
    if (Vexa_ORB41_MAX_DEM_Funcion_Leer_Datos() == 0) return 0;
    // Polling stops for good; the window stays with its last values.
    timer(0);
    return -1;
  });
  return 0;
}
