/*
 * Builds each wizard page in code with the plat::ui calls and stores the control identifiers that
 * the dialset handlers read back. A Pagina carries the panel handle and the first failing code
 * through a chain of control, ring and botones calls. Once error is negative, each later step does
 * nothing. fin then either scales the finished panel or discards the partial one and returns the
 * code. Every OK button gets its page's validar handler and every Cancel button gets salir.
 */
#include "dialset/paneles.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "dialset/dialset.h"
#include "platform/ui/ui.h"

namespace ui = plat::ui;

// Each stays 0 until its page's builder assigns it; the validar handlers read the page's values
// through these.
int MODEM_MODEM = 0;
int MODEM_VALIDAR = 0;
int MODEM_CANCELAR = 0;
int PRIMERA_PUERTO = 0;
int PRIMERA_VALIDAR = 0;
int PRIMERA_CANCELAR = 0;
int SEGUNDA_VOLUMEN = 0;
int SEGUNDA_FUNCIONAMIENTO = 0;
int SEGUNDA_VALIDAR = 0;
int SEGUNDA_CANCELAR = 0;
int TERCERA_MODO = 0;
int TERCERA_VALIDAR = 0;
int TERCERA_CANCELAR = 0;
int CUARTA_CONEXION = 0;
int CUARTA_VALIDAR = 0;
int CUARTA_CANCELAR = 0;
int QUINTA_VELOCIDAD = 0;
int QUINTA_PARIDAD = 0;
int QUINTA_DATABITS = 0;
int QUINTA_STOPBITS = 0;
int QUINTA_VALIDAR = 0;
int QUINTA_CANCELAR = 0;

namespace {

constexpr const char* kTitulo = "Modem setup";
// Width of every ring but the modem list, in the design screen's pixels.
constexpr int kAnchoRing = 100;
// Width of both buttons; botones spaces them with it.
constexpr int kAnchoBoton = 80;

using Items = std::initializer_list<std::pair<std::string_view, int>>;

// A page built call by call: the first call that fails stops the build and
// keeps its code.
struct Pagina {
  // Negative after a failed new_panel, which is why fin discards only a panel above 0.
  int panel = 0;
  // 0 while every call has succeeded, otherwise the first negative code, which fin returns.
  int error = 0;

  Pagina(int parent, std::string_view nombre, int alto, int ancho) {
    panel = ui::new_panel(parent, kTitulo, ui::kAutoCentre, ui::kAutoCentre, alto, ancho);
    // Without a panel no other step has anything to build on, so the code is kept and the
    // constructor stops here.
    if (panel < 0) {
      error = panel;
      return;
    }
    comprobar(ui::set_panel_attr(panel, ui::Attr::kConstantName, nombre));
  }

  // Only the first failure counts: a later negative rc leaves error as it was.
  void comprobar(int rc) {
    if (error >= 0 && rc < 0) error = rc;
  }

  int control(ui::CtrlKind kind, std::string_view etiqueta, std::string_view nombre, int top, int left, int ancho) {
    // After a failure no control is made and 0 is returned, so callers may store the result
    // without checking it.
    if (error < 0) return 0;
    const int c = ui::new_ctrl(panel, kind, etiqueta, top, left);
    if (c < 0) {
      error = c;
      return 0;
    }
    comprobar(ui::set_attr(panel, c, ui::Attr::kConstantName, nombre));
    // The width is set only when naming succeeded, so no call follows a failed one.
    if (error >= 0) comprobar(ui::set_attr(panel, c, ui::Attr::kWidth, ancho));
    return c;
  }

  // A ring of integer values, showing `primero` first.
  int ring(std::string_view etiqueta, std::string_view nombre, int top, int left, int ancho, Items items, int primero) {
    // If control failed, c is 0, but error is then negative and the loop inserts nothing.
    const int c = control(ui::CtrlKind::kRing, etiqueta, nombre, top, left, ancho);
    for (const auto& [texto, valor] : items) {
      if (error < 0) break;
      comprobar(ui::insert_list_item(panel, c, -1, texto, valor));
    }
    // primero is set only after every item is in, and never on an empty list.
    if (error >= 0 && items.size() > 0) comprobar(ui::set_ctrl_val(panel, c, primero));
    return c;
  }

  // "OK" on the left and "Cancel" on the right, at `top`.
  void botones(int top, int ancho_pagina, ui::CtrlCallback validar, int& ok, int& cancelar) {
    // Three equal gaps around the two buttons: a 250-wide page gives (250 - 160) / 3 = 30, OK at
    // 30 and Cancel at 140; the 365-wide MODEM page gives 68 by integer division.
    const int hueco = (ancho_pagina - 2 * kAnchoBoton) / 3;
    ok = control(ui::CtrlKind::kCommandButton, "OK", "VALIDAR", top, hueco, kAnchoBoton);
    cancelar = control(ui::CtrlKind::kCommandButton, "Cancel", "CANCELAR", top, 2 * hueco + kAnchoBoton, kAnchoBoton);
    if (error >= 0) comprobar(ui::install_ctrl_callback(panel, ok, validar, nullptr));
    // Cancel on every page runs salir with no data.
    if (error >= 0) comprobar(ui::install_ctrl_callback(panel, cancelar, salir, nullptr));
  }

  // Sized for the screen and centred; the panel, or the failure's code.
  int fin() {
    if (error >= 0) {
      // Scaling runs only once every control is in place.
      comprobar(ui::scale_for_resolution(panel, kDIALSET_Pantalla_Ancho, kDIALSET_Pantalla_Alto, false, true));
    }
    if (error >= 0) return panel;
    // A partial page is discarded so that a failed build leaves no panel behind; a panel that
    // never got a handle is skipped.
    if (panel > 0) ui::discard_panel(panel);
    return error;
  }
};

// A page of one ring above the buttons, 150 x 250.
int pagina_de_un_ring(int parent, std::string_view nombre_pagina, std::string_view etiqueta,
                      std::string_view nombre_ring, Items items, int primero, ui::CtrlCallback validar, int& ring,
                      int& ok, int& cancelar) {
  constexpr int kAncho = 250;
  // Every one-ring page is 150 high and 250 wide, with the ring at left (250 - 100) / 2 = 75 and
  // the buttons at 100.
  Pagina p(parent, nombre_pagina, 150, kAncho);
  ring = p.ring(etiqueta, nombre_ring, 40, (kAncho - kAnchoRing) / 2, kAnchoRing, items, primero);
  p.botones(100, kAncho, validar, ok, cancelar);
  return p.fin();
}

}  // namespace

int BuildMODEM(int parent) {
  constexpr int kAncho = 365;
  constexpr int kAnchoModem = 300;
  // The 300-wide list is centred on the 365-wide page: left (365 - 300) / 2 = 32.
  Pagina p(parent, "MODEM", 150, kAncho);
  // main fills the ring with the installed modems.
  MODEM_MODEM = p.control(ui::CtrlKind::kRing, "Modem", "MODEM", 40, (kAncho - kAnchoModem) / 2, kAnchoModem);
  // The modem control has no items at build time, so no value is set on it here.
  p.botones(100, kAncho, validar_modem, MODEM_VALIDAR, MODEM_CANCELAR);
  return p.fin();
}

int BuildPRIMERA(int parent) {
  // COM 1 is shown first; the values 1..4 go into puerto.
  return pagina_de_un_ring(parent, "PRIMERA", "COM Port", "PUERTO",
                           {{"COM 1", 1}, {"COM 2", 2}, {"COM 3", 3}, {"COM 4", 4}}, 1, validar_puerto, PRIMERA_PUERTO,
                           PRIMERA_VALIDAR, PRIMERA_CANCELAR);
}

int BuildSEGUNDA(int parent) {
  constexpr int kAncho = 250;
  // Two rings in three gaps: (250 - 200) / 3 = 16, so the rings sit at 16 and 132.
  constexpr int kHueco = (kAncho - 2 * kAnchoRing) / 3;
  Pagina p(parent, "SEGUNDA", 150, kAncho);
  // Both rings open on "No modify" (-1), which secuencia_fija takes as leaving that setting out.
  SEGUNDA_VOLUMEN = p.ring("Volume", "VOLUMEN", 40, kHueco, kAnchoRing,
                           {{"No modify", -1}, {"Low", 1}, {"Medium", 2}, {"High", 3}}, -1);
  SEGUNDA_FUNCIONAMIENTO = p.ring("Speaker", "FUNCIONAMIENTO", 40, 2 * kHueco + kAnchoRing, kAnchoRing,
                                  {{"No modify", -1}, {"OFF", 0}, {"ON until CD", 1}, {"ON", 2}}, -1);
  p.botones(100, kAncho, validar_altavoz, SEGUNDA_VALIDAR, SEGUNDA_CANCELAR);
  return p.fin();
}

int BuildTERCERA(int parent) {
  // "Recieve" (2) is shown first; validar_modo runs the calling-modem writer only on 1.
  return pagina_de_un_ring(parent, "TERCERA", "Modem is going to", "MODO", {{"Transmit", 1}, {"Recieve", 2}}, 2,
                           validar_modo, TERCERA_MODO, TERCERA_VALIDAR, TERCERA_CANCELAR);
}

int BuildCUARTA(int parent) {
  // "PC" (1) is shown first.
  return pagina_de_un_ring(parent, "CUARTA", "Connected to", "CONEXION", {{"PC", 1}, {"Terminals", 2}}, 1,
                           validar_conexion, CUARTA_CONEXION, CUARTA_VALIDAR, CUARTA_CANCELAR);
}

int BuildQUINTA(int parent) {
  constexpr int kAncho = 250;
  constexpr int kIzquierda = (kAncho - kAnchoRing) / 2;
  // The page is 285 high to hold four rings 50 apart from 30, all at left 75, and the buttons at
  // 235.
  Pagina p(parent, "QUINTA", 285, kAncho);
  // The defaults shown (9600, None, 8 and 1) are the same values DIALSET_Estado_Inicial sets.
  QUINTA_VELOCIDAD =
      p.ring("Baud rate", "VELOCIDAD", 30, kIzquierda, kAnchoRing,
             {{"300", 300}, {"1200", 1200}, {"2400", 2400}, {"4800", 4800}, {"9600", 9600}, {"19200", 19200}}, 9600);
  QUINTA_PARIDAD = p.ring("Parity", "PARIDAD", 80, kIzquierda, kAnchoRing, {{"None", 0}, {"Odd", 1}, {"Even", 2}}, 0);
  QUINTA_DATABITS =
      p.ring("Data bits", "DATABITS", 130, kIzquierda, kAnchoRing, {{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}, 8);
  QUINTA_STOPBITS = p.ring("Stop bits", "STOPBITS", 180, kIzquierda, kAnchoRing, {{"1", 1}, {"2", 2}}, 1);
  p.botones(235, kAncho, validar_velocidad, QUINTA_VALIDAR, QUINTA_CANCELAR);
  return p.fin();
}
