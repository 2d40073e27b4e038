// The energy-counter screen: a popup over the configuration screen whose
// events that screen's wait dispatches. It reads the counters before it
// shows and on each tick of its timer; a failed read closes it. An edit
// writes the four counters back, the one edited with its new count.
#include "orb41/contadores.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

#include "drivers/orb41_ajustes.h"
#include "drivers/orb41_medidas.h"
#include "orb41/configuracion.h"
#include "orb41/constructor.h"
#include "orb41/sesion.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/password.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

int ORB41_CONT_SALIR, ORB41_CONT_TIMER;
int ORB41_CONT_EPMAS, ORB41_CONT_EPMENOS, ORB41_CONT_EQMAS, ORB41_CONT_EQMENOS;
int ORB41_CONT_GEPMAS, ORB41_CONT_GEPMENOS, ORB41_CONT_GEQMAS, ORB41_CONT_GEQMENOS;
int ORB41_CONT_TEXTMSG, ORB41_CONT_TEXTMSG_2, ORB41_CONT_TEXTMSG_3, ORB41_CONT_TEXTMSG_4;
int ORB41_CONT_TEXTMSG_5, ORB41_CONT_TEXTMSG_6, ORB41_CONT_TEXTMSG_7, ORB41_CONT_TEXTMSG_8;
int ORB41_CONT_COM, ORB41_CONT_ID, ORB41_CONT_VELOCIDAD, ORB41_CONT_TELEFONO;

int panel_contadores = 0;

namespace {

constexpr int kAlto = 375;
constexpr int kAncho = 250;
constexpr int kPantallaAncho = 1366;
constexpr int kPantallaAlto = 728;
constexpr double kPeriodo = 2.0;
constexpr int kMaxRespuesta = 19;
constexpr std::int64_t kMaxUnidades = 999999999999;

constexpr int kIzquierda = 10;
constexpr int kFilaCabecera = 16;
constexpr int kArribaCabecera = 278;
constexpr ORB41_Sitio_Cabecera kCabecera {kArribaCabecera, kIzquierda, kIzquierda, kFilaCabecera};

const char* const kUnidades[] = {"kWh+", "kWh-", "kvarLh", "kvarCh"};

// Whether panel_contadores is up as a popup (the first read comes before).
bool instalado = false;

int campo(ORB41_Constructor& b, int top) {
  const int c = b.control(ui::CtrlKind::kNumeric, "", top, kIzquierda);
  b.attr(c, ui::Attr::kDataType, static_cast<int>(ui::kDouble));
  b.attr(c, ui::Attr::kMinValue, -1e18);
  b.attr(c, ui::Attr::kMaxValue, 1e18);
  b.attr(c, ui::Attr::kIncrement, 1.0);
  b.attr(c, ui::Attr::kPrecision, 3);
  b.attr(c, ui::Attr::kWidth, 130);
  b.vacio(c);
  return c;
}

int unidad(ORB41_Constructor& b, const char* texto, int top) {
  return b.control(ui::CtrlKind::kTextMsg, texto, top + 3, kIzquierda + 136);
}

int fila(int n) { return 12 + n * 32; }

void timer(int panel, int activo) { ui::set_attr(panel, ORB41_CONT_TIMER, ui::Attr::kEnabled, activo); }

void cerrar(int panel) {
  timer(panel, 0);
  if (instalado && panel == panel_contadores) ui::remove_popup(panel);
  if (panel == panel_contadores) {
    instalado = false;
    panel_contadores = 0;
  }
  ui::discard_panel(panel);
}

bool abierta(int panel) { return panel > 0 && panel == panel_contadores && ui::panel_exists(panel); }

// The counter of a field of either group, 0..3; -1 for any other control.
int indice(int control, const std::array<int, 4>& campos) {
  for (std::size_t i = 0; i < campos.size(); ++i) {
    if (campos[i] == control) return static_cast<int>(i);
  }
  return -1;
}

// Asks for the new value of counter `i`; nothing when the user leaves the
// prompt or answers nothing, after text 97 for a value that is not taken.
std::optional<std::int64_t> pedir_valor(int i) {
  char texto[112];
  // The limit as it is taken: to the meter unit, three decimals.
  std::snprintf(texto, sizeof texto, "%s (%s)\n0 - %.3f", etiqueta(TXT_INTRODUZCA_VALOR).c_str(),
                kUnidades[static_cast<std::size_t>(i)], static_cast<double>(kMaxUnidades) / 1000.0);
  ui::set_mouse_cursor(ui::kCursorDefault);
  std::string respuesta;
  const int boton =
      ui::generic_message_popup(etiqueta(TXT_CONTADORES), texto, etiqueta(TXT_ACEPTAR), etiqueta(TXT_CANCELAR), "",
                                &respuesta, kMaxRespuesta, ui::kFocusInput, 1, 2);
  if (boton != 1 || respuesta.empty()) return std::nullopt;
  const auto unidades = ORB41_CONT_Unidades_De_Texto(respuesta);
  if (!unidades) Vexa_Visualiza_mensaje_de_error(etiqueta(TXT_ERROR), etiqueta(TXT_DATOS_INCORRECTOS));
  return unidades;
}

// Reads the four counters of a group as whole units under the lock.
int leer(bool generador, std::array<std::int64_t, 4>& cuentas) {
  auto& s = ORB41_Sesion;
  const Vexa_Bloqueo bloqueo;
  if (generador) {
    ORB41_Datos_Contadores_Gen g {};
    if (Vexa_ORB41_LeerContImpGen(s.puerto, s.identidad, g, s.velocidad, s.telefono, s.dir_base, 1, s.protocolo,
                                  s.direccion_tcp, s.puerto_tcp) != 0) {
      return -1;
    }
    cuentas = g;
    return 0;
  }
  ORB41_Datos_Contadores d {};
  if (Vexa_ORB41_LeerContImp(s.puerto, s.identidad, d, s.velocidad, s.telefono, s.dir_base, 1, s.protocolo,
                             s.direccion_tcp, s.puerto_tcp) != 0) {
    return -1;
  }
  for (std::size_t i = 0; i < d.size(); ++i) cuentas[i] = static_cast<std::int64_t>(d[i]);
  return 0;
}

void escribir(bool generador, const std::array<std::int64_t, 4>& c) {
  auto& s = ORB41_Sesion;
  const Vexa_Bloqueo bloqueo;
  if (generador) {
    Vexa_ORB41_EscribirContImpGen(s.puerto, s.identidad, c[0], c[1], c[2], c[3], s.velocidad, s.telefono, s.dir_base, 1,
                                  s.protocolo, s.direccion_tcp, s.puerto_tcp);
  } else {
    Vexa_ORB41_EscribirContImp(s.puerto, s.identidad, c[0], c[1], c[2], c[3], s.velocidad, s.telefono, s.dir_base, 1,
                               s.protocolo, s.direccion_tcp, s.puerto_tcp);
  }
}

// The edit of counter `i`, the refresh held all along so that no read
// starts inside its nested waits. Each wait may have closed the screen.
void editar(int panel, int i, bool generador) {
  if (Vexa_GEN_Verificar_Password() != 0 || !abierta(panel)) return;
  ui::set_mouse_cursor(ui::kCursorBusy);
  ui::set_active_ctrl(panel, ORB41_CONT_SALIR);
  const auto unidades = pedir_valor(i);
  if (!unidades || !abierta(panel)) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    return;
  }
  ui::set_mouse_cursor(ui::kCursorBusy);
  std::array<std::int64_t, 4> cuentas {};
  if (leer(generador, cuentas) != 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    if (abierta(panel)) cerrar(panel);
    return;
  }
  if (!abierta(panel)) return;
  cuentas[static_cast<std::size_t>(i)] = *unidades;
  escribir(generador, cuentas);
  ui::set_mouse_cursor(ui::kCursorDefault);
}

int cambia_valor(int panel, int control, int event, bool generador) {
  if (event != ui::kLeftDoubleClick || !abierta(panel)) return 0;
  const int i = generador
                    ? indice(control, {ORB41_CONT_GEPMAS, ORB41_CONT_GEPMENOS, ORB41_CONT_GEQMAS, ORB41_CONT_GEQMENOS})
                    : indice(control, {ORB41_CONT_EPMAS, ORB41_CONT_EPMENOS, ORB41_CONT_EQMAS, ORB41_CONT_EQMENOS});
  if (i < 0) return 0;
  timer(panel, 0);
  editar(panel, i, generador);
  if (abierta(panel)) timer(panel, 1);
  return 0;
}

}  // namespace

namespace {

bool es_cifra(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool es_blanco(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The digits from `p` on without their decimal separator, and how many
// follow it. The point and the comma both separate (the languages of the
// text table write one or the other); one of them at most.
void leer_cifras(std::string_view texto, std::size_t& p, std::string& cifras, int& decimales) {
  bool separador = false;
  for (; p < texto.size(); ++p) {
    const char c = texto[p];
    if ((c == '.' || c == ',') && !separador) {
      separador = true;
      continue;
    }
    if (!es_cifra(c)) return;
    cifras += c;
    decimales += separador ? 1 : 0;
  }
}

// An exponent at `p` ("e", a sign, digits), `p` moved past it; 0 when there
// is none. False for an "e" without digits.
bool leer_exponente(std::string_view texto, std::size_t& p, long& exponente) {
  exponente = 0;
  if (p >= texto.size() || (texto[p] != 'e' && texto[p] != 'E')) return true;
  std::size_t q = p + 1;
  bool negativo = false;
  if (q < texto.size() && (texto[q] == '+' || texto[q] == '-')) negativo = texto[q++] == '-';
  if (q >= texto.size() || !es_cifra(texto[q])) return false;
  // Far past any digit count: only the side it lies on matters.
  for (; q < texto.size() && es_cifra(texto[q]); ++q) {
    if (exponente < 100000) exponente = exponente * 10 + (texto[q] - '0');
  }
  if (negativo) exponente = -exponente;
  p = q;
  return true;
}

// digits x 10^desplazamiento, truncated, when it holds at most 12 digits.
std::optional<std::int64_t> escalar(std::string cifras, long desplazamiento) {
  if (desplazamiento < 0) {
    const auto quitar = static_cast<std::size_t>(-desplazamiento);
    if (quitar >= cifras.size()) return 0;
    cifras.erase(cifras.size() - quitar);
  } else {
    if (static_cast<long>(cifras.size()) + desplazamiento > 12) return std::nullopt;
    cifras.append(static_cast<std::size_t>(desplazamiento), '0');
  }
  const std::int64_t unidades = std::stoll(cifras);
  if (unidades > kMaxUnidades) return std::nullopt;
  return unidades;
}

}  // namespace

std::optional<std::int64_t> ORB41_CONT_Unidades_De_Texto(std::string_view texto) {
  std::size_t p = 0;
  while (p < texto.size() && es_blanco(texto[p])) ++p;
  bool negativo = false;
  if (p < texto.size() && (texto[p] == '+' || texto[p] == '-')) negativo = texto[p++] == '-';
  std::string cifras;
  int decimales = 0;
  leer_cifras(texto, p, cifras, decimales);
  long exponente = 0;
  if (cifras.empty() || !leer_exponente(texto, p, exponente)) return std::nullopt;
  // Only blanks may follow the number: "12,5 kWh", "1,234.5" or "12,5,1" are
  // not a value, and no part of them is taken for one.
  while (p < texto.size() && es_blanco(texto[p])) ++p;
  if (p != texto.size()) return std::nullopt;
  const auto primera = cifras.find_first_not_of('0');
  if (primera == std::string::npos) return 0;
  if (negativo) return std::nullopt;
  cifras.erase(0, primera);
  // Units are the value times 1000.
  return escalar(cifras, exponente - decimales + 3);
}

int Vexa_ORB41_CONT_Carga_pantalla(int padre) {
  const int panel = ui::new_panel(padre, "Contadores de Energía", ui::kAutoCentre, ui::kAutoCentre, kAlto, kAncho);
  if (panel < 0) return panel;
  ORB41_Constructor b {panel, 0};
  b.panel_attr(ui::Attr::kConstantName, "ORB41_CONT");
  ORB41_CONT_SALIR = b.control(ui::CtrlKind::kCommandButton, "Salir", 330, 165);
  b.attr(ORB41_CONT_SALIR, ui::Attr::kWidth, 75);
  b.attr(ORB41_CONT_SALIR, ui::Attr::kHeight, 30);
  b.callback(ORB41_CONT_SALIR, Vexa_ORB41_CONT_salir);
  ORB41_CONT_GEQMENOS = campo(b, fila(7));
  ORB41_CONT_GEQMAS = campo(b, fila(6));
  ORB41_CONT_GEPMENOS = campo(b, fila(5));
  ORB41_CONT_GEPMAS = campo(b, fila(4));
  ORB41_CONT_TEXTMSG_5 = unidad(b, "Gen. kWh+", fila(4));
  ORB41_CONT_TEXTMSG_6 = unidad(b, "Gen. kWh-", fila(5));
  ORB41_CONT_TEXTMSG_7 = unidad(b, "Gen. kvarLh", fila(6));
  ORB41_CONT_TEXTMSG_8 = unidad(b, "Gen. kvarCh", fila(7));
  ORB41_CONT_EQMENOS = campo(b, fila(3));
  ORB41_CONT_EQMAS = campo(b, fila(2));
  ORB41_CONT_EPMENOS = campo(b, fila(1));
  ORB41_CONT_EPMAS = campo(b, fila(0));
  for (const int c : {ORB41_CONT_EQMENOS, ORB41_CONT_EQMAS, ORB41_CONT_EPMENOS, ORB41_CONT_EPMAS}) {
    b.callback(c, Vexa_ORB41_CONT_cambia_valor_del_contador_de_energia);
  }
  ORB41_CONT_TEXTMSG = unidad(b, kUnidades[0], fila(0));
  ORB41_CONT_TEXTMSG_2 = unidad(b, kUnidades[1], fila(1));
  ORB41_CONT_TEXTMSG_3 = unidad(b, kUnidades[2], fila(2));
  ORB41_CONT_TEXTMSG_4 = unidad(b, kUnidades[3], fila(3));
  ORB41_CONT_ID = b.linea_de_cabecera(kArribaCabecera + kFilaCabecera, kIzquierda);
  ORB41_CONT_TELEFONO = b.linea_de_cabecera(kArribaCabecera + 3 * kFilaCabecera, kIzquierda);
  ORB41_CONT_COM = b.linea_de_cabecera(kArribaCabecera, kIzquierda);
  ORB41_CONT_VELOCIDAD = b.linea_de_cabecera(kArribaCabecera + 2 * kFilaCabecera, kIzquierda);
  // Started once the popup is up, so that no tick comes inside the first read.
  ORB41_CONT_TIMER = b.control(ui::CtrlKind::kTimer, "", 0, 0);
  b.attr(ORB41_CONT_TIMER, ui::Attr::kInterval, kPeriodo);
  b.attr(ORB41_CONT_TIMER, ui::Attr::kEnabled, 0);
  b.callback(ORB41_CONT_TIMER, Vexa_ORB41_CONT_timer);
  b.panel_attr(ui::Attr::kCloseCtrl, ORB41_CONT_SALIR);
  if (b.error == 0) {
    if (const int rc = ui::scale_for_resolution(panel, kPantallaAncho, kPantallaAlto, false, true); rc < 0) {
      b.error = rc;
    }
  }
  return b.fin();
}

void Vexa_ORB41_CONT_Etiquetas() {
  const int p = panel_contadores;
  ORB41_Escribir_Cabecera(p, kCabecera, ORB41_CONT_COM, ORB41_CONT_ID, ORB41_CONT_VELOCIDAD, ORB41_CONT_TELEFONO,
                          etiqueta(TXT_CONTADORES));
  // One under the other, whatever the shared placing did with them.
  const int lineas[] = {ORB41_CONT_COM, ORB41_CONT_ID, ORB41_CONT_VELOCIDAD, ORB41_CONT_TELEFONO};
  for (int i = 0; i < 4; ++i) {
    ui::set_attr(p, lineas[i], ui::Attr::kLeft, kIzquierda);
    ui::set_attr(p, lineas[i], ui::Attr::kTop, kArribaCabecera + i * kFilaCabecera);
  }
  ui::set_attr(p, ORB41_CONT_SALIR, ui::Attr::kLabelText, etiqueta(TXT_SALIR));
}

int Vexa_ORB41_CONT_timer(int, int, int event, void*, int, int) {
  if (event != ui::kTimerTick) return 0;
  const int panel = panel_contadores;
  if (!abierta(panel)) return 0;
  auto& s = ORB41_Sesion;
  ORB41_Datos_Contadores datos {};
  int rc = 0;
  {
    const Vexa_Bloqueo bloqueo;
    rc = Vexa_ORB41_LeerContImp(s.puerto, s.identidad, datos, s.velocidad, s.telefono, s.dir_base, 1, s.protocolo,
                                s.direccion_tcp, s.puerto_tcp);
  }
  // The engine's message window waits for events: the screen may be gone.
  if (!abierta(panel)) return 0;
  if (rc != 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    cerrar(panel);
    return 0;
  }
  const int campos[] = {ORB41_CONT_EPMAS, ORB41_CONT_EPMENOS, ORB41_CONT_EQMAS, ORB41_CONT_EQMENOS};
  for (std::size_t i = 0; i < datos.size(); ++i) ui::set_ctrl_val(panel, campos[i], datos[i] / 1000.0);
  ui::set_active_ctrl(panel, ORB41_CONT_SALIR);
  return 0;
}

int Vexa_ORB41_CONT_cambia_valor_del_contador_de_energia(int panel, int control, int event, void*, int, int) {
  return cambia_valor(panel, control, event, false);
}

int Vexa_ORB41_CONT_cambia_valor_del_contador_del_generador(int panel, int control, int event, void*, int, int) {
  return cambia_valor(panel, control, event, true);
}

int Vexa_ORB41_CONT_salir(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  if (panel > 0 && ui::panel_exists(panel)) cerrar(panel);
  return 0;
}

int Vexa_ORB41_CONFIG_visualiza_pantalla_de_contadores(int, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ui::set_mouse_cursor(ui::kCursorBusy);
  const int panel = Vexa_ORB41_CONT_Carga_pantalla(0);
  if (panel < 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    return 0;
  }
  panel_contadores = panel;
  instalado = false;
  Vexa_ORB41_CONT_Etiquetas();
  Vexa_ORB41_CONT_timer(0, 0, ui::kTimerTick, nullptr, 0, 0);
  // A failed first read has discarded the panel unseen.
  if (abierta(panel)) {
    ui::install_popup(panel);
    instalado = true;
    timer(panel, 1);
  }
  ui::set_mouse_cursor(ui::kCursorDefault);
  return 0;
}
