// The maxima-and-minima screen: the extremes the meter has recorded since
// they were last cleared, polled every second, cleared behind the user
// password and printed with the date and time.
#include "orb41/maximos.h"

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
#include "vexa/utilidades.h"

namespace ui = plat::ui;

// Control handles of the maxima-and-minima panel, assigned while it is built and read by the
// handlers and the read cycle.
int ORB41_MAXMIN_IMPRIMIR, ORB41_MAXMIN_RESET, ORB41_MAXMIN_SALIR;
int ORB41_MAXMIN_COM, ORB41_MAXMIN_VELOCIDAD, ORB41_MAXMIN_ID, ORB41_MAXMIN_TELEFONO, ORB41_MAXMIN_FECHA;
int ORB41_MAXMIN_TIMER;
int ORB41_MAXMIN_L1, ORB41_MAXMIN_L2, ORB41_MAXMIN_L3, ORB41_MAXMIN_L12, ORB41_MAXMIN_L23, ORB41_MAXMIN_L31;
int ORB41_MAXMIN_TEXTMSG_5, ORB41_MAXMIN_TEXTMSG_6, ORB41_MAXMIN_TEXTMSG_7, ORB41_MAXMIN_TEXTMSG_8,
    ORB41_MAXMIN_TEXTMSG_10, ORB41_MAXMIN_TEXTMSG_11, ORB41_MAXMIN_TEXTMSG_15, ORB41_MAXMIN_TEXTMSG_16, ORB41_MAXMIN_S;
int ORB41_MAXMIN_VFRM, ORB41_MAXMIN_VFRm, ORB41_MAXMIN_VFSM, ORB41_MAXMIN_VFSm, ORB41_MAXMIN_VFTM, ORB41_MAXMIN_VFTm;
int ORB41_MAXMIN_VRSM, ORB41_MAXMIN_VRSm, ORB41_MAXMIN_VSTM, ORB41_MAXMIN_VSTm, ORB41_MAXMIN_VTRM, ORB41_MAXMIN_VTRm;
int ORB41_MAXMIN_IFRM, ORB41_MAXMIN_IFRm, ORB41_MAXMIN_IFSM, ORB41_MAXMIN_IFSm, ORB41_MAXMIN_IFTM, ORB41_MAXMIN_IFTm;
int ORB41_MAXMIN_PFRM, ORB41_MAXMIN_PFRm, ORB41_MAXMIN_PFSM, ORB41_MAXMIN_PFSm, ORB41_MAXMIN_PFTM, ORB41_MAXMIN_PFTm;
int ORB41_MAXMIN_PRSTM, ORB41_MAXMIN_PRSTm, ORB41_MAXMIN_QRSTM, ORB41_MAXMIN_QRSTm, ORB41_MAXMIN_SRSTM,
    ORB41_MAXMIN_SRSTm;
int ORB41_MAXMIN_COSM, ORB41_MAXMIN_COSm, ORB41_MAXMIN_FRECM, ORB41_MAXMIN_FRECm;

namespace {

// Handle of the open panel; timer() and the read cycle act on it.
int panel_maxmin = 0;
// Set to 1 by the timer callback and shared by reference with ORB41_Bucle_Sondeo and
// ORB41_Cerrar_Pantalla.
int tick = 0;
int corriendo = 0;
// The record that each read fills; kPares indexes into it.
ORB41_Datos_MaxMin datos {};

// One second between read cycles.
constexpr double kPeriodo = 1.0;
// The builder and the label writer take the same value, so the header texts land on its controls.
constexpr ORB41_Sitio_Cabecera kCabecera {345, 10, 75, 20};

// A pair of the screen: its two fields and where the record keeps them.
struct Par {
  // Pointers, not handles: the table is set up before any panel exists, and the handles are only
  // assigned when it is built.
  int* maximo;
  int* minimo;
  std::size_t indice;  // of the maximum; the minimum follows
};
// Maxima at even indices, each minimum right after: frequency maximum 20, minimum 21; the phase
// voltages end the record at 22–27, 28 values in all. The line-voltage fields are in no pair, so
// no read writes them.
const Par kPares[] = {
    {&ORB41_MAXMIN_IFRM, &ORB41_MAXMIN_IFRm, 0},    {&ORB41_MAXMIN_IFSM, &ORB41_MAXMIN_IFSm, 2},
    {&ORB41_MAXMIN_IFTM, &ORB41_MAXMIN_IFTm, 4},    {&ORB41_MAXMIN_PFRM, &ORB41_MAXMIN_PFRm, 6},
    {&ORB41_MAXMIN_PFSM, &ORB41_MAXMIN_PFSm, 8},    {&ORB41_MAXMIN_PFTM, &ORB41_MAXMIN_PFTm, 10},
    {&ORB41_MAXMIN_PRSTM, &ORB41_MAXMIN_PRSTm, 12}, {&ORB41_MAXMIN_QRSTM, &ORB41_MAXMIN_QRSTm, 14},
    {&ORB41_MAXMIN_SRSTM, &ORB41_MAXMIN_SRSTm, 16}, {&ORB41_MAXMIN_COSM, &ORB41_MAXMIN_COSm, 18},
    {&ORB41_MAXMIN_FRECM, &ORB41_MAXMIN_FRECm, 20}, {&ORB41_MAXMIN_VFRM, &ORB41_MAXMIN_VFRm, 22},
    {&ORB41_MAXMIN_VFSM, &ORB41_MAXMIN_VFSm, 24},   {&ORB41_MAXMIN_VFTM, &ORB41_MAXMIN_VFTm, 26},
};

// A heading; one with a width is centred over its column, one without is
// sized to its text.
int titulo(ORB41_Constructor& b, const char* t, int top, int left, int ancho, int alto) {
  const int c = b.control(ui::CtrlKind::kTextMsg, t, top, left);
  b.attr(c, ui::Attr::kTextFont, ui::kDialogFont);
  b.attr(c, ui::Attr::kTextPointSize, 17);
  b.attr(c, ui::Attr::kTextBold, 1);
  b.attr(c, ui::Attr::kTextBgColor, kORB41_Gris);
  // Row headings pass 0 and keep the width of their text; column headings are centred over their
  // 75- or 85-wide column.
  if (ancho > 0) {
    b.attr(c, ui::Attr::kWidth, ancho);
    b.attr(c, ui::Attr::kTextJustify, ui::kCentreJustified);
  }
  b.attr(c, ui::Attr::kHeight, alto);
  return c;
}

// Read-only float field, 75 wide, with no colours of its own.
int valor(ORB41_Constructor& b, int top, int left) {
  const int c = b.control(ui::CtrlKind::kNumeric, "", top, left);
  b.attr(c, ui::Attr::kDataType, ui::kFloat);
  b.attr(c, ui::Attr::kCtrlMode, ui::kIndicator);
  b.attr(c, ui::Attr::kWidth, 75);
  b.vacio(c);
  return c;
}

// The minimum sits 25 below its maximum: the voltage row at top 50 puts its minima at 75.
void par(ORB41_Constructor& b, int& maximo, int& minimo, int top, int left) {
  maximo = valor(b, top, left);
  minimo = valor(b, top + 25, left);
}

// All three buttons are on the row at top 350 and 90 wide; lefts 285, 390 and 495 leave 15 between
// them.
int boton(ORB41_Constructor& b, const char* t, int left, ui::CtrlCallback fn) {
  const int c = b.control(ui::CtrlKind::kCommandButton, t, 350, left);
  b.attr(c, ui::Attr::kWidth, 90);
  b.attr(c, ui::Attr::kHeight, 30);
  b.callback(c, fn);
  return c;
}

// Enables (1) or disables (0) the timer of panel_maxmin.
void timer(int activo) { ui::set_attr(panel_maxmin, ORB41_MAXMIN_TIMER, ui::Attr::kEnabled, activo); }

}  // namespace

int Vexa_ORB41_MAXMIN_Carga_pantalla(int padre) {
  const int panel = ui::new_panel(padre, "Máximos y Mínimos", ui::kAutoCentre, ui::kAutoCentre, 390, 600);
  // A negative handle means no panel; it is returned before anything else is built.
  if (panel < 0) return panel;
  ORB41_Constructor b {panel, 0};
  // First, so that a host too long for the panel passes under the buttons.
  b.cabecera(kCabecera, ORB41_MAXMIN_COM, ORB41_MAXMIN_ID, ORB41_MAXMIN_VELOCIDAD, ORB41_MAXMIN_TELEFONO);
  ORB41_MAXMIN_IMPRIMIR = boton(b, "IMPRIMIR", 285, Vexa_ORB41_MAX_MIN_imprimir);
  ORB41_MAXMIN_RESET = boton(b, "RESET", 390, Vexa_ORB41_MAX_MIN_resetear);
  ORB41_MAXMIN_SALIR = boton(b, "SALIR", 495, Vexa_ORB41_MAX_MIN_salir);
  // Hidden; the print handler fills it with date and time and hands it to
  // ORB41_Imprimir_Con_Fecha.
  ORB41_MAXMIN_FECHA = b.control(ui::CtrlKind::kTextMsg, "", 355, 285);
  b.attr(ORB41_MAXMIN_FECHA, ui::Attr::kWidth, 300);
  b.attr(ORB41_MAXMIN_FECHA, ui::Attr::kHeight, 15);
  b.attr(ORB41_MAXMIN_FECHA, ui::Attr::kTextJustify, ui::kCentreJustified);
  b.attr(ORB41_MAXMIN_FECHA, ui::Attr::kVisible, 0);
  // Unlike the maximum-demand timer it is not created disabled; the opening disables it right
  // after the build.
  ORB41_MAXMIN_TIMER = b.control(ui::CtrlKind::kTimer, "", 0, 0);
  b.attr(ORB41_MAXMIN_TIMER, ui::Attr::kInterval, kPeriodo);
  b.callback(ORB41_MAXMIN_TIMER, Vexa_ORB41_MAX_MIN_timer);

  // Column headings 85 apart, at the same lefts as the value columns below them.
  ORB41_MAXMIN_L1 = titulo(b, "L1", 15, 80, 75, 26);
  ORB41_MAXMIN_L2 = titulo(b, "L2", 15, 165, 75, 26);
  ORB41_MAXMIN_L3 = titulo(b, "L3", 15, 250, 75, 26);
  ORB41_MAXMIN_L12 = titulo(b, "L12", 15, 335, 75, 26);
  ORB41_MAXMIN_L23 = titulo(b, "L23", 15, 420, 75, 26);
  ORB41_MAXMIN_L31 = titulo(b, "L31", 15, 505, 75, 26);
  // Row headings with width 0, so each is sized to its text.
  ORB41_MAXMIN_TEXTMSG_7 = titulo(b, "V (V)", 61, 10, 0, 22);
  ORB41_MAXMIN_TEXTMSG_6 = titulo(b, "I (A)", 121, 10, 0, 22);
  ORB41_MAXMIN_TEXTMSG_5 = titulo(b, "P (kW)", 181, 10, 0, 22);
  ORB41_MAXMIN_TEXTMSG_16 = titulo(b, "T", 286, 10, 0, 22);
  // Headings of the lower block at top 240, over the pairs at 275.
  ORB41_MAXMIN_TEXTMSG_15 = titulo(b, "P (kW)", 240, 80, 75, 26);
  ORB41_MAXMIN_TEXTMSG_8 = titulo(b, "Q (kvar)", 240, 160, 85, 26);
  ORB41_MAXMIN_S = titulo(b, "S (kVA)", 240, 250, 75, 26);
  ORB41_MAXMIN_TEXTMSG_10 = titulo(b, "Cos", 240, 335, 75, 26);
  ORB41_MAXMIN_TEXTMSG_11 = titulo(b, "F (Hz)", 240, 420, 75, 26);

  par(b, ORB41_MAXMIN_VFRM, ORB41_MAXMIN_VFRm, 50, 80);
  par(b, ORB41_MAXMIN_VFSM, ORB41_MAXMIN_VFSm, 50, 165);
  par(b, ORB41_MAXMIN_VFTM, ORB41_MAXMIN_VFTm, 50, 250);
  par(b, ORB41_MAXMIN_VRSM, ORB41_MAXMIN_VRSm, 50, 335);
  par(b, ORB41_MAXMIN_VSTM, ORB41_MAXMIN_VSTm, 50, 420);
  par(b, ORB41_MAXMIN_VTRM, ORB41_MAXMIN_VTRm, 50, 505);
  par(b, ORB41_MAXMIN_IFRM, ORB41_MAXMIN_IFRm, 110, 80);
  par(b, ORB41_MAXMIN_IFSM, ORB41_MAXMIN_IFSm, 110, 165);
  par(b, ORB41_MAXMIN_IFTM, ORB41_MAXMIN_IFTm, 110, 250);
  par(b, ORB41_MAXMIN_PFRM, ORB41_MAXMIN_PFRm, 170, 80);
  par(b, ORB41_MAXMIN_PFSM, ORB41_MAXMIN_PFSm, 170, 165);
  par(b, ORB41_MAXMIN_PFTM, ORB41_MAXMIN_PFTm, 170, 250);
  par(b, ORB41_MAXMIN_PRSTM, ORB41_MAXMIN_PRSTm, 275, 80);
  par(b, ORB41_MAXMIN_QRSTM, ORB41_MAXMIN_QRSTm, 275, 165);
  par(b, ORB41_MAXMIN_SRSTM, ORB41_MAXMIN_SRSTm, 275, 250);
  par(b, ORB41_MAXMIN_COSM, ORB41_MAXMIN_COSm, 275, 335);
  par(b, ORB41_MAXMIN_FRECM, ORB41_MAXMIN_FRECm, 275, 420);
  // The power factor shows three decimals; every other field keeps the default precision.
  b.attr(ORB41_MAXMIN_COSM, ui::Attr::kPrecision, 3);
  b.attr(ORB41_MAXMIN_COSm, ui::Attr::kPrecision, 3);
  // The meter records no extremes of the line voltages: these fields are
  // dimmed so that their zero does not pass for a reading.
  for (const int c : {ORB41_MAXMIN_VRSM, ORB41_MAXMIN_VRSm, ORB41_MAXMIN_VSTM, ORB41_MAXMIN_VSTm, ORB41_MAXMIN_VTRM,
                      ORB41_MAXMIN_VTRm}) {
    b.attr(c, ui::Attr::kDimmed, 1);
  }
  b.panel_attr(ui::Attr::kCloseCtrl, ORB41_MAXMIN_SALIR);
  return b.fin();
}

void ORB41_Etiquetas_panel_Maximos_y_minimos() {
  // Reads panel_maxmin, so it is called only after the panel has been built.
  const int p = panel_maxmin;
  ORB41_Escribir_Cabecera(p, kCabecera, ORB41_MAXMIN_COM, ORB41_MAXMIN_ID, ORB41_MAXMIN_VELOCIDAD,
                          ORB41_MAXMIN_TELEFONO, etiqueta(TXT_MAXIMOS_Y_MINIMOS));
  ui::set_attr(p, ORB41_MAXMIN_IMPRIMIR, ui::Attr::kLabelText, etiqueta(TXT_IMPRIMIR));
  ui::set_attr(p, ORB41_MAXMIN_RESET, ui::Attr::kLabelText, etiqueta(TXT_BORRAR));
  ui::set_attr(p, ORB41_MAXMIN_SALIR, ui::Attr::kLabelText, etiqueta(TXT_SALIR));
  // The date field stays hidden until a print fills it.
  ui::set_attr(p, ORB41_MAXMIN_FECHA, ui::Attr::kVisible, 0);
  ui::set_attr(p, ORB41_MAXMIN_COSM, ui::Attr::kVisible, 1);
  ui::set_attr(p, ORB41_MAXMIN_COSm, ui::Attr::kVisible, 1);
  ui::set_ctrl_val(p, ORB41_MAXMIN_TEXTMSG_10, "Cos");
}

int Vexa_ORB41_MAX_MIN_Funcion_Leer_Datos() {
  // Here the lock spans the whole cycle: the read, the field writes and, on failure, the close.
  const Vexa_Bloqueo bloqueo;
  auto& s = ORB41_Sesion;
  if (Vexa_ORB41_Leer_MAXMIN(s.puerto, s.identidad, datos, s.velocidad, s.telefono, s.dir_base, 1, s.protocolo,
                             s.direccion_tcp, s.puerto_tcp) != 0) {
    // The engine has shown the error; this screen does not stay without
    // values.
    ORB41_Cerrar_Pantalla(panel_maxmin, ORB41_MAXMIN_TIMER, tick, corriendo);
    // 0 even on failure: the screen has been closed here and the polling loop is not told of the
    // error.
    return 0;
  }
  // Fourteen pairs, each writing one maximum and one minimum field.
  for (const Par& par : kPares) {
    ui::set_ctrl_val(panel_maxmin, *par.maximo, static_cast<double>(datos[par.indice]));
    ui::set_ctrl_val(panel_maxmin, *par.minimo, static_cast<double>(datos[par.indice + 1]));
  }
  return 0;
}

// Only the flag is set; this timer is not reset on each tick.
int Vexa_ORB41_MAX_MIN_timer(int, int, int event, void*, int, int) {
  if (event == ui::kTimerTick) tick = 1;
  return 0;
}

int Vexa_ORB41_MAX_MIN_resetear(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // The next cycle shows what the meter holds, reset or not.
  ORB41_Orden_Con_Password([](ORB41_Sesion_t& s) {
    Vexa_ORB41_Reset_Max_Min(s.puerto, s.identidad, s.velocidad, s.telefono, s.dir_base, 1, s.direccion_tcp,
                             s.puerto_tcp);
  });
  return 0;
}

// Builds the text dd/mm/aaaa, five spaces and the current time, then passes the three buttons and
// the date field to ORB41_Imprimir_Con_Fecha.
int Vexa_ORB41_MAX_MIN_imprimir(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  std::string fecha;
  Vexa_Trae_Fecha_dd_mm_aaaa(fecha);
  ui::set_ctrl_val(panel, ORB41_MAXMIN_FECHA, fecha + "     " + ORB41_Hora_Actual());
  ORB41_Imprimir_Con_Fecha(panel, ORB41_MAXMIN_TIMER, {ORB41_MAXMIN_SALIR, ORB41_MAXMIN_IMPRIMIR, ORB41_MAXMIN_RESET},
                           {ORB41_MAXMIN_FECHA});
  return 0;
}

int Vexa_ORB41_MAX_MIN_salir(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ORB41_Cerrar_Pantalla(panel, ORB41_MAXMIN_TIMER, tick, corriendo);
  return 0;
}

int Vexa_ORB41_Max_Min(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                       const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  ORB41_Guardar_Sesion(puerto, identidad, velocidad, telefono, descripcion, direccion_tcp, puerto_tcp);
  // No setting is read before the build: the panel opens right after the base is read.
  if (!ORB41_Leer_Base()) return -1;

  // Parent 0: a top-level window.
  panel_maxmin = Vexa_ORB41_MAXMIN_Carga_pantalla(0);
  if (panel_maxmin < 0) {
    // Nothing of a half-built window is left; the screen simply does not open.
    ui::set_mouse_cursor(ui::kCursorDefault);
    return -1;
  }
  // The timer was created enabled, so it is stopped while the labels are written and started again
  // after.
  timer(0);
  ORB41_Etiquetas_panel_Maximos_y_minimos();
  timer(1);
  ui::install_popup(panel_maxmin);
  ui::set_mouse_cursor(ui::kCursorDefault);

  // A failed read closes the screen and clears the running flag itself.
  ORB41_Bucle_Sondeo(tick, corriendo, Vexa_ORB41_MAX_MIN_Funcion_Leer_Datos);
  return 0;
}
