#include "vexa/selectores.h"

#include <algorithm>
#include <cstdio>

#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

// State of one open picker; its handlers get it as callback data, so each
// call has its own and pickers never share a variable.
struct Selector {
  int panel = 0;
  int campo = 0;  // the entry field or the port list
  int minimo = 0;
  int maximo = 0;
  bool terminado = false;
  bool cancelado = false;  // apart from the value, so that no entry reads as a cancel
  int valor = 0;
};

// The identity and port pickers that are open, if any.
Selector* g_identidad = nullptr;
Selector* g_puerto = nullptr;

// Clears a global when the call that set it returns, however it returns.
class Abierto {
 public:
  Abierto(Selector*& global, Selector& s) : global_(global) { global_ = &s; }
  ~Abierto() { global_ = nullptr; }
  Abierto(const Abierto&) = delete;
  Abierto& operator=(const Abierto&) = delete;

 private:
  Selector*& global_;
};

// Runs the picker's own loop until a handler ends it or its window is gone.
void esperar(const Selector& s) {
  while (!s.terminado && ui::panel_exists(s.panel)) ui::wait_for_event();
}

void descartar(int panel) {
  if (ui::panel_exists(panel)) ui::discard_panel(panel);
}

// A picker's window, 150 wide and 120 high, centred; the close item only
// where `cerrar` asks for it.
int nueva_ventana(int padre, const std::string& titulo, bool cerrar) {
  return Vexa_Ventana_Dialogo(padre, titulo, ui::kAutoCentre, ui::kAutoCentre, 120, 150, cerrar ? 1 : 0);
}

// A whole-number entry field at 25, 35, 75 wide, without label.
int nuevo_campo(int panel, int inicial, ui::CtrlCallback callback, void* data) {
  const int campo = ui::new_ctrl(panel, ui::CtrlKind::kNumeric, "", 25, 35);
  if (campo < 0) return campo;
  int rc = ui::set_attr(panel, campo, ui::Attr::kDataType, ui::kInt);
  if (rc >= 0) rc = ui::set_attr(panel, campo, ui::Attr::kWidth, 75);
  if (rc >= 0) rc = ui::set_ctrl_val(panel, campo, inicial);
  if (rc >= 0) rc = ui::install_ctrl_callback(panel, campo, callback, data);
  return rc < 0 ? rc : campo;
}

// The accept button at 80, 35, 75 wide.
int nuevo_aceptar(int panel, ui::CtrlCallback callback, void* data) {
  const int boton = ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, etiqueta(TXT_ACEPTAR), 80, 35);
  if (boton < 0) return boton;
  int rc = ui::set_attr(panel, boton, ui::Attr::kWidth, 75);
  if (rc >= 0) rc = ui::install_ctrl_callback(panel, boton, callback, data);
  return rc < 0 ? rc : boton;
}

// State of the self-closing message while it is shown.
struct Autodestruccion {
  bool cerrado = false;
};

int cerrar_autodestruccion(int panel, int, int event, void* data, int, int) {
  if (event != ui::kCommit) return 0;
  ui::remove_popup(panel);
  ui::discard_panel(panel);
  if (auto* a = static_cast<Autodestruccion*>(data)) a->cerrado = true;
  return 0;
}

}  // namespace

int Aceptar_Numero_Int_Generico(int panel, int, int event, void* data, int, int) {
  auto* s = static_cast<Selector*>(data);
  if (event != ui::kCommit || s == nullptr) return 0;
  int v = 0;
  // Non-negative bounds make this the unsigned comparison the callers rely
  // on; negative bounds get the plain signed range instead of one that
  // refuses every entry.
  if (ui::get_ctrl_val(panel, s->campo, v) != ui::kOk || v < s->minimo || v > s->maximo) {
    ui::set_active_ctrl(panel, s->campo);
    return 0;
  }
  ui::remove_popup(panel);
  ui::discard_panel(panel);
  s->valor = v;
  s->terminado = true;
  return 0;
}

int Cancelar_Numero_Int_Generico(int panel, int, int event, void* data, int, int) {
  auto* s = static_cast<Selector*>(data);
  if (event != ui::kCommit || s == nullptr) return 0;
  ui::remove_popup(panel);
  ui::discard_panel(panel);
  s->cancelado = true;
  s->terminado = true;
  return 0;
}

int Vexa_Seleccionar_Numero_Int_Generico(int inicial, int* valor, const std::string& titulo, int minimo, int maximo,
                                         int padre) {
  Selector s;
  s.minimo = minimo;
  s.maximo = maximo;
  s.panel = nueva_ventana(padre, titulo, true);
  bool construido = s.panel > 0;
  if (construido) {
    s.campo = nuevo_campo(s.panel, inicial, Aceptar_Numero_Int_Generico, &s);
    const int aceptar = s.campo > 0 ? nuevo_aceptar(s.panel, Aceptar_Numero_Int_Generico, &s) : -1;
    const int cancelar =
        aceptar > 0 ? ui::new_ctrl(s.panel, ui::CtrlKind::kCommandButton, etiqueta(TXT_SALIR), 90, 50) : -1;
    construido = cancelar > 0 && ui::set_attr(s.panel, cancelar, ui::Attr::kVisible, 0) >= 0 &&
                 ui::install_ctrl_callback(s.panel, cancelar, Cancelar_Numero_Int_Generico, &s) >= 0 &&
                 ui::set_panel_attr(s.panel, ui::Attr::kCloseCtrl, cancelar) >= 0;
  }
  if (construido) {
    ui::centre_panel(s.panel);
    ui::set_mouse_cursor(ui::kCursorDefault);
    ui::install_popup(s.panel);
    ui::set_active_ctrl(s.panel, s.campo);
    esperar(s);
  }
  // A window that could not be built, or that went away without an
  // answer, counts as a cancel.
  if (s.panel > 0 && ui::panel_exists(s.panel)) {
    ui::remove_popup(s.panel);
    ui::discard_panel(s.panel);
  }
  const bool aceptado = s.terminado && !s.cancelado;
  if (valor != nullptr) *valor = aceptado ? s.valor : 0;
  return aceptado ? 0 : -1;
}

int Aceptar_Identidad(int panel, int, int event, void* data, int, int) {
  auto* s = static_cast<Selector*>(data);
  if (event != ui::kCommit || s == nullptr) return 0;
  int v = 0;
  if (ui::get_ctrl_val(panel, s->campo, v) != ui::kOk || v < 0 || v > 255) {
    ui::set_active_ctrl(panel, s->campo);
    return 0;
  }
  ui::discard_panel(panel);
  s->valor = v & 0xFF;
  s->terminado = true;
  return 0;
}

int Vexa_Seleccionar_Identidad(unsigned char inicial, unsigned char* identidad) {
  if (g_identidad != nullptr) {
    ui::display_panel(g_identidad->panel);
    return -1;
  }
  Selector s;
  const Abierto abierto(g_identidad, s);
  s.panel = nueva_ventana(0, etiqueta(TXT_IDENTIDAD), false);
  if (s.panel < 0) return -1;
  s.campo = nuevo_campo(s.panel, inicial, Aceptar_Identidad, &s);
  if (s.campo < 0 || nuevo_aceptar(s.panel, Aceptar_Identidad, &s) < 0) {
    descartar(s.panel);
    return -1;
  }
  ui::centre_panel(s.panel);
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::display_panel(s.panel);
  ui::set_active_ctrl(s.panel, s.campo);
  esperar(s);
  descartar(s.panel);
  if (!s.terminado) return -1;
  if (identidad != nullptr) *identidad = static_cast<unsigned char>(s.valor);
  return 0;
}

int Aceptar_Puerto(int panel, int, int event, void* data, int, int) {
  auto* s = static_cast<Selector*>(data);
  if (event != ui::kCommit || s == nullptr) return 0;
  int v = 0;
  if (ui::get_ctrl_val(panel, s->campo, v) != ui::kOk) return 0;
  ui::discard_panel(panel);
  s->valor = v;
  s->terminado = true;
  return 0;
}

int Vexa_Seleccionar_Puerto(int* puerto) {
  if (g_puerto != nullptr) {
    ui::display_panel(g_puerto->panel);
    return -1;
  }
  Selector s;
  const Abierto abierto(g_puerto, s);
  s.panel = nueva_ventana(0, etiqueta(TXT_PUERTO), false);
  if (s.panel < 0) return -1;
  s.campo = ui::new_ctrl(s.panel, ui::CtrlKind::kRing, "", 25, 35);
  int rc = s.campo;
  if (rc >= 0) rc = ui::set_attr(s.panel, s.campo, ui::Attr::kWidth, 75);
  for (int com = 1; com <= 16 && rc >= 0; ++com) {
    rc = ui::insert_list_item(s.panel, s.campo, -1, "COM " + std::to_string(com), com);
  }
  if (rc >= 0) rc = ui::insert_list_item(s.panel, s.campo, -1, "TCP/IP", VEXA_PUERTO_TCPIP);
  // The first item, whatever the current port is.
  if (rc >= 0) rc = ui::set_ctrl_index(s.panel, s.campo, 0);
  if (rc >= 0) rc = nuevo_aceptar(s.panel, Aceptar_Puerto, &s);
  if (rc < 0) {
    descartar(s.panel);
    return -1;
  }
  ui::centre_panel(s.panel);
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::display_panel(s.panel);
  esperar(s);
  descartar(s.panel);
  if (!s.terminado) return -1;
  if (puerto != nullptr) *puerto = s.valor;
  return 0;
}

int Vexa_Ventana_Dialogo(int padre, const std::string& titulo, int arriba, int izquierda, int alto, int ancho,
                         int cerrar) {
  const int panel = ui::new_panel(padre, titulo, arriba, izquierda, alto, ancho);
  if (panel < 0) return panel;
  int rc = ui::set_panel_attr(panel, ui::Attr::kCanMinimize, 0);
  if (rc >= 0) rc = ui::set_panel_attr(panel, ui::Attr::kCanMaximize, 0);
  if (rc >= 0 && cerrar >= 0) rc = ui::set_panel_attr(panel, ui::Attr::kCloseItemVisible, cerrar);
  if (rc < 0) {
    ui::discard_panel(panel);
    return rc;
  }
  return panel;
}

int Vexa_GEN_Visualiza_mensaje_de_AUTODESTRUCCION(const std::string& titulo, const std::string& texto,
                                                  const std::string& boton, double segundos, int cuenta_atras) {
  ui::process_system_events();
  Autodestruccion estado;
  int ok = 0;
  // The timer wakes the wait every second, for the count-down and the end.
  const int panel = Vexa_Ventana_Aviso(titulo, texto, boton, std::min(1.0, segundos), ok);
  if (panel < 0) return 0;
  ui::install_ctrl_callback(panel, ok, cerrar_autodestruccion, &estado);

  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::install_popup(panel);
  const double inicio = plat::sys::clock_now();
  int mostrado = -1;
  for (;;) {
    // A window discarded by someone else is closed as well.
    if (estado.cerrado || !ui::panel_exists(panel)) return -1;
    const double pasado = plat::sys::clock_now() - inicio;
    if (pasado >= segundos) break;
    const int quedan = static_cast<int>(segundos - pasado);
    if (cuenta_atras != 0 && quedan != mostrado) {
      mostrado = quedan;
      char numero[32];
      std::snprintf(numero, sizeof numero, " (%02d s)", quedan);
      ui::set_attr(panel, ok, ui::Attr::kLabelText, boton + numero);
    }
    ui::wait_for_event();
  }
  ui::remove_popup(panel);
  ui::discard_panel(panel);
  return 0;
}
