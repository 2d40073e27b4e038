// The digital-outputs screen: a modal popup over the main window that reads
// the meter when it opens, after a change of the output type to digital and
// when another alarm relay is picked; it never polls. Every write passes the
// user password first.
#include "orb41/salidas_digitales.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "drivers/modbus.h"
#include "drivers/orb41_ajustes.h"
#include "orb41/constructor.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/password.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

// Control ids of the screen, set by Vexa_ORB41_DIGITAL_Crear_pantalla as each control is made and
// read by every handler. CHECKBOX_2 is the box captioned "RL 0" and CHECKBOX_1 is the one
// captioned "RL 1".
int ORB41_DIGITAL_SALIR, ORB41_DIGITAL_TIPO_SALIDA, ORB41_DIGITAL_CHECKBOX_2, ORB41_DIGITAL_CHECKBOX_1;
int ORB41_DIGITAL_DECORATION, ORB41_DIGITAL_PROGRAMACION, ORB41_DIGITAL_DECORATION_2;
int ORB41_DIGITAL_SELECCION_RELE, ORB41_DIGITAL_VALOR_ALARMA, ORB41_DIGITAL_SELEC_MULT, ORB41_DIGITAL_TEXTMSG_2;
int ORB41_DIGITAL_VARIABLE, ORB41_DIGITAL_MAXIMO_MINIMO, ORB41_DIGITAL_VALIDAR;
int ORB41_DIGITAL_COM, ORB41_DIGITAL_ID, ORB41_DIGITAL_VELOCIDAD, ORB41_DIGITAL_TELEFONO;

// The open screen's handle, or 0 when there is none. abierta compares each handler's panel against
// it, so an event for a closed or replaced screen does nothing.
int panel_salidas_digitales = 0;
// The output type the meter holds, as last read or written. A refused or failed change puts the
// type ring back to this value.
int tipo_salida_anterior = 0;

namespace {

// Panel height and width. new_panel takes height before width, so the panel is 290 high and 400
// wide.
constexpr int kAlto = 290;
constexpr int kAncho = 400;

// Layout: the type ring and the relay frame on the left, the alarm block on
// the right, the header lines bottom left and Exit bottom right.
constexpr int kIzquierda = 12;
constexpr int kAlarmas = 158;           // left edge of the alarm frame
constexpr int kRotulos = kAlarmas + 8;  // captions of the alarm fields
constexpr int kCampos = 244;            // the alarm fields
constexpr int kFilaAlarma = 34;
constexpr int kArribaAlarma = 40;
constexpr int kFilaCabecera = 16;
constexpr int kArribaCabecera = 214;
// The header's four lines start at top 214 and step by 16, so the last line sits at 262, above the
// panel's bottom at 290.
constexpr ORB41_Sitio_Cabecera kCabecera {kArribaCabecera, kIzquierda, kIzquierda, kFilaCabecera};

// Top of alarm row n: row 0 is at 40, row 1 at 74, row 2 at 108 and row 3 at 142.
int fila_alarma(int n) { return kArribaAlarma + n * kFilaAlarma; }

// The handlers test this again after every call that can wait on the user or on the meter. The
// screen may close during such a wait, and its controls must not be touched afterwards.
bool abierta(int panel) { return panel > 0 && panel == panel_salidas_digitales && ui::panel_exists(panel); }

void dimmed(int panel, std::initializer_list<int> controles, bool atenuado) {
  for (const int c : controles) ui::set_attr(panel, c, ui::Attr::kDimmed, atenuado ? 1 : 0);
}

// Also switches the multiplier ring and the unit text, which creation left enabled.
void bloque_de_alarma(int panel, bool activo) {
  dimmed(panel,
         {ORB41_DIGITAL_SELECCION_RELE, ORB41_DIGITAL_VALOR_ALARMA, ORB41_DIGITAL_VARIABLE, ORB41_DIGITAL_MAXIMO_MINIMO,
          ORB41_DIGITAL_VALIDAR, ORB41_DIGITAL_TEXTMSG_2, ORB41_DIGITAL_SELEC_MULT},
         !activo);
}

// The two relay boxes, which are active only while the type is digital.
void cajas_de_reles(int panel, bool activas) {
  dimmed(panel, {ORB41_DIGITAL_CHECKBOX_2, ORB41_DIGITAL_CHECKBOX_1}, !activas);
}

// A ring captioned to its left.
int anillo_con_rotulo(ORB41_Constructor& b, int texto, int fila, int ancho) {
  // The ring is placed at the field column, and its caption is moved to the caption column, 3
  // pixels lower, to line up with the text. For row 2, the ring's top is 108 and the caption's top
  // is 111.
  const int c = b.control(ui::CtrlKind::kRing, etiqueta(texto), fila_alarma(fila), kCampos);
  b.attr(c, ui::Attr::kWidth, ancho);
  b.attr(c, ui::Attr::kLabelLeft, kRotulos);
  b.attr(c, ui::Attr::kLabelTop, fila_alarma(fila) + 3);
  return c;
}

// Appends the item at the end of the list (-1). After the builder's first error it does nothing,
// and a failure of its own is kept in b.error, the same as b.control's.
void elemento(ORB41_Constructor& b, int control, std::string_view texto, int valor) {
  if (b.error < 0) return;
  if (const int rc = ui::insert_list_item(b.panel, control, -1, texto, valor); rc < 0) b.error = rc;
}

void crear_salidas(ORB41_Constructor& b) {
  // The ring is made without items. Vexa_ORB41_DIGITAL_Etiquetas adds them once the meter has been
  // read.
  ORB41_DIGITAL_TIPO_SALIDA = b.control(ui::CtrlKind::kRing, etiqueta(TXT_TIPO_SALIDA), 30, kIzquierda);
  b.attr(ORB41_DIGITAL_TIPO_SALIDA, ui::Attr::kWidth, 136);
  b.callback(ORB41_DIGITAL_TIPO_SALIDA, Vexa_ORB41_DIGITAL_cambia_tipo_salida_digital);
  // Both boxes start unchecked and dimmed until the meter reports the digital type.
  ORB41_DIGITAL_CHECKBOX_2 = b.control(ui::CtrlKind::kCheckBox, "RL 0", 86, kIzquierda + 16);
  ORB41_DIGITAL_CHECKBOX_1 = b.control(ui::CtrlKind::kCheckBox, "RL 1", 116, kIzquierda + 16);
  for (const int c : {ORB41_DIGITAL_CHECKBOX_2, ORB41_DIGITAL_CHECKBOX_1}) {
    b.valor(c, 0);
    b.attr(c, ui::Attr::kDimmed, 1);
    b.callback(c, Vexa_ORB41_DIGITAL_activa_rele_digital_manualmente);
  }
  // The frame around the boxes runs from 72 to 148, which encloses the box tops at 86 and 116.
  ORB41_DIGITAL_DECORATION = b.control(ui::CtrlKind::kDecoration, "", 72, kIzquierda);
  b.attr(ORB41_DIGITAL_DECORATION, ui::Attr::kWidth, 136);
  b.attr(ORB41_DIGITAL_DECORATION, ui::Attr::kHeight, 76);
}

void crear_alarma(ORB41_Constructor& b) {
  ORB41_DIGITAL_PROGRAMACION = b.control(ui::CtrlKind::kTextMsg, etiqueta(TXT_PROGRAMACION_ALARMAS), 8, kAlarmas);
  b.attr(ORB41_DIGITAL_PROGRAMACION, ui::Attr::kTextBold, 1);
  ORB41_DIGITAL_DECORATION_2 = b.control(ui::CtrlKind::kDecoration, "", 28, kAlarmas);
  // 400 - 158 - 6 = 236 wide, so the alarm frame stops 6 pixels short of the panel's right edge.
  b.attr(ORB41_DIGITAL_DECORATION_2, ui::Attr::kWidth, kAncho - kAlarmas - 6);
  b.attr(ORB41_DIGITAL_DECORATION_2, ui::Attr::kHeight, 176);

  // Each item's value is the relay number, which leer_alarma and escribir_alarma receive: 0 for
  // alarm 1, 1 for alarm 2.
  ORB41_DIGITAL_SELECCION_RELE = anillo_con_rotulo(b, TXT_RELE, 0, 70);
  elemento(b, ORB41_DIGITAL_SELECCION_RELE, "RL 0", 0);
  elemento(b, ORB41_DIGITAL_SELECCION_RELE, "RL 1", 1);
  b.valor(ORB41_DIGITAL_SELECCION_RELE, 0);
  b.callback(ORB41_DIGITAL_SELECCION_RELE, Vexa_ORB41_DIGITAL_seleccion_rele_de_alarma);

  // A double: a single-precision field cannot hold every hundredth of its
  // range.
  ORB41_DIGITAL_VALOR_ALARMA = b.control(ui::CtrlKind::kNumeric, etiqueta(TXT_VALOR), fila_alarma(1), kCampos);
  // The value is shown with 2 decimals and may range from 0 to 1000000.
  b.attr(ORB41_DIGITAL_VALOR_ALARMA, ui::Attr::kDataType, static_cast<int>(ui::kDouble));
  b.attr(ORB41_DIGITAL_VALOR_ALARMA, ui::Attr::kMinValue, 0.0);
  b.attr(ORB41_DIGITAL_VALOR_ALARMA, ui::Attr::kMaxValue, 1000000.0);
  b.attr(ORB41_DIGITAL_VALOR_ALARMA, ui::Attr::kIncrement, 1.0);
  b.attr(ORB41_DIGITAL_VALOR_ALARMA, ui::Attr::kPrecision, 2);
  b.attr(ORB41_DIGITAL_VALOR_ALARMA, ui::Attr::kWidth, 72);
  b.attr(ORB41_DIGITAL_VALOR_ALARMA, ui::Attr::kLabelLeft, kRotulos);
  b.attr(ORB41_DIGITAL_VALOR_ALARMA, ui::Attr::kLabelTop, fila_alarma(1) + 3);
  b.valor(ORB41_DIGITAL_VALOR_ALARMA, 0.0);

  // The multiplier sits right of the value field. Its item values 0, 1 and 2 (none, K, M) are the
  // code written with the count and read back from the meter.
  ORB41_DIGITAL_SELEC_MULT = b.control(ui::CtrlKind::kRing, "", fila_alarma(1), kCampos + 76);
  b.attr(ORB41_DIGITAL_SELEC_MULT, ui::Attr::kWidth, 36);
  elemento(b, ORB41_DIGITAL_SELEC_MULT, "", 0);
  elemento(b, ORB41_DIGITAL_SELEC_MULT, "K", 1);
  elemento(b, ORB41_DIGITAL_SELEC_MULT, "M", 2);
  b.valor(ORB41_DIGITAL_SELEC_MULT, 0);
  // The unit text shows "var" until a read finds a variable that ORB41_DIGITAL_Unidad knows.
  ORB41_DIGITAL_TEXTMSG_2 = b.control(ui::CtrlKind::kTextMsg, "var", fila_alarma(1) + 3, kCampos + 116);

  // The variable ring is 400 - 16 - 244 = 140 wide. Its items come from the meter in
  // Vexa_ORB41_DIGITAL_Etiquetas.
  ORB41_DIGITAL_VARIABLE = anillo_con_rotulo(b, TXT_VARIABLE, 2, kAncho - 16 - kCampos);
  ORB41_DIGITAL_MAXIMO_MINIMO = anillo_con_rotulo(b, TXT_ACTIVACION, 3, 110);

  ORB41_DIGITAL_VALIDAR = b.control(ui::CtrlKind::kCommandButton, etiqueta(TXT_ACEPTAR), 168, kAncho - 102);
  b.attr(ORB41_DIGITAL_VALIDAR, ui::Attr::kWidth, 80);
  b.callback(ORB41_DIGITAL_VALIDAR, Vexa_ORB41_DIGITAL_validar);
  // All of the block but the multiplier and the unit waits for the type.
  for (const int c : {ORB41_DIGITAL_SELECCION_RELE, ORB41_DIGITAL_VALOR_ALARMA, ORB41_DIGITAL_VARIABLE,
                      ORB41_DIGITAL_MAXIMO_MINIMO, ORB41_DIGITAL_VALIDAR}) {
    b.attr(c, ui::Attr::kDimmed, 1);
  }
}

// Shows a relay state the meter reported (1 on, 0 off) in its box; any
// other leaves the box as it is.
void mostrar_rele(int panel, int caja, int estado) {
  if (estado == 0 || estado == 1) ui::set_ctrl_val(panel, caja, estado);
}

// Reads both relays into their boxes; -1 when the read failed.
int leer_reles(int panel) {
  // Both states start at -1, which mostrar_rele ignores.
  auto& s = ORB41_Sesion;
  int rl0 = -1;
  int rl1 = -1;
  if (Vexa_ORB41_EstadSalDigital(s.puerto, s.identidad, rl0, rl1, s.velocidad, s.telefono, s.dir_base, 1,
                                 s.direccion_tcp, s.puerto_tcp) != 0) {
    return -1;
  }
  // A screen that closed during the read counts as success, with nothing shown.
  if (!abierta(panel)) return 0;
  mostrar_rele(panel, ORB41_DIGITAL_CHECKBOX_2, rl0);
  mostrar_rele(panel, ORB41_DIGITAL_CHECKBOX_1, rl1);
  return 0;
}

// Reads the alarm of relay `rele` (0: alarm 1, else alarm 2) into the block:
// the value as soon as it comes, then multiplier, variable, level and unit.
// -1 at the first failed read.
int leer_alarma(int panel, int rele) {
  auto& s = ORB41_Sesion;
  float valor = 0;
  int mult = 0;
  const int rc = rele == 0 ? Vexa_ORB41_LeerValAlarma1(s.puerto, s.identidad, valor, mult, s.velocidad, s.telefono,
                                                       s.dir_base, 1, s.protocolo, s.direccion_tcp, s.puerto_tcp)
                           : Vexa_ORB41_LeerValAlarma2(s.puerto, s.identidad, valor, mult, s.velocidad, s.telefono,
                                                       s.dir_base, 1, s.protocolo, s.direccion_tcp, s.puerto_tcp);
  // A failed read returns -1. A screen closed meanwhile returns 0, and its controls are left
  // alone.
  if (rc != 0 || !abierta(panel)) return rc != 0 ? -1 : 0;
  // The meter gives the value in hundredths, so 12345 is shown as 123.45.
  ui::set_ctrl_val(panel, ORB41_DIGITAL_VALOR_ALARMA, static_cast<double>(valor) / 100.0);
  int variable = 0;
  int nivel = 0;
  const int rc2 = rele == 0 ? Vexa_ORB41_LeerVarLevlAlarma1(s.puerto, s.identidad, variable, nivel, s.velocidad,
                                                            s.telefono, s.dir_base, 1, s.direccion_tcp, s.puerto_tcp)
                            : Vexa_ORB41_LeerVarLevlAlarma2(s.puerto, s.identidad, variable, nivel, s.velocidad,
                                                            s.telefono, s.dir_base, 1, s.direccion_tcp, s.puerto_tcp);
  if (rc2 != 0 || !abierta(panel)) return rc2 != 0 ? -1 : 0;
  // A value no item holds leaves its ring where it was.
  if (nivel == 1 || nivel == 2) ui::set_ctrl_val(panel, ORB41_DIGITAL_MAXIMO_MINIMO, nivel);
  ui::set_ctrl_val(panel, ORB41_DIGITAL_SELEC_MULT, mult);
  ui::set_ctrl_val(panel, ORB41_DIGITAL_VARIABLE, variable);
  // A variable with no known unit leaves the unit text from before.
  if (const auto unidad = ORB41_DIGITAL_Unidad(variable)) ui::set_ctrl_val(panel, ORB41_DIGITAL_TEXTMSG_2, *unidad);
  return 0;
}

// The opening reads after the base, into the built panel; -1 at the first
// that fails.
int leer_pantalla(int panel) {
  auto& s = ORB41_Sesion;
  int tipo = 0;
  // The type is read first. If that read fails, -1 comes back before any item is added.
  if (Vexa_ORB41_LeerTipoSalDigital(s.puerto, s.identidad, tipo, s.velocidad, s.telefono, s.dir_base, 1,
                                    s.direccion_tcp, s.puerto_tcp) != 0) {
    return -1;
  }
  tipo_salida_anterior = tipo;
  // The items are added only now, because the variable list is read from the meter. The function
  // works on panel_salidas_digitales, which the caller has set to this panel.
  Vexa_ORB41_DIGITAL_Etiquetas();
  ui::set_ctrl_val(panel, ORB41_DIGITAL_TIPO_SALIDA, tipo);
  // Alarms enables the alarm block. Digital enables the relay boxes and reads the relays into
  // them. Pulses leaves both dimmed. Relay 0's alarm is read whatever the type, so the block shows
  // it even when dimmed.
  if (tipo == ORB41_SALIDA_ALARMAS) bloque_de_alarma(panel, true);
  if (tipo == ORB41_SALIDA_DIGITAL) {
    cajas_de_reles(panel, true);
    if (leer_reles(panel) != 0) return -1;
  }
  return leer_alarma(panel, 0);
}

// Runs the user-password check; false when refused, or when the screen went
// while the password window waited.
bool password_aceptada(int panel) { return Vexa_GEN_Verificar_Password() == 0 && abierta(panel); }

void tipo_cambiado(int panel) {
  int tipo = 0;
  ui::get_ctrl_val(panel, ORB41_DIGITAL_TIPO_SALIDA, tipo);
  // A refused password or a failed write puts back what the meter holds.
  if (!password_aceptada(panel)) {
    if (abierta(panel)) ui::set_ctrl_val(panel, ORB41_DIGITAL_TIPO_SALIDA, tipo_salida_anterior);
    return;
  }
  auto& s = ORB41_Sesion;
  int rc = 0;
  {
    // Only the write itself runs under this Vexa_Bloqueo, and it ends before the panel is touched.
    const Vexa_Bloqueo bloqueo;
    rc = Vexa_ORB41_EscribirTipoSalDigital(s.puerto, s.identidad, static_cast<unsigned char>(tipo), s.velocidad,
                                           s.telefono, s.dir_base, 1, s.direccion_tcp, s.puerto_tcp);
  }
  if (!abierta(panel)) return;
  if (rc != 0) {
    ui::set_ctrl_val(panel, ORB41_DIGITAL_TIPO_SALIDA, tipo_salida_anterior);
    return;
  }
  tipo_salida_anterior = tipo;
  bloque_de_alarma(panel, tipo == ORB41_SALIDA_ALARMAS);
  // Leaving the digital type dims both boxes and unchecks them.
  if (tipo != ORB41_SALIDA_DIGITAL) {
    cajas_de_reles(panel, false);
    ui::set_ctrl_val(panel, ORB41_DIGITAL_CHECKBOX_2, 0);
    ui::set_ctrl_val(panel, ORB41_DIGITAL_CHECKBOX_1, 0);
    return;
  }
  cajas_de_reles(panel, true);
  const Vexa_Bloqueo bloqueo;
  // The result is not checked here. A failed read leaves the boxes as they were.
  leer_reles(panel);
}

// The accept's writes, the first that fails ending them.
int escribir_alarma(int rele, std::int32_t cuenta, int mult, int variable, int nivel) {
  auto& s = ORB41_Sesion;
  // The variable and the level go to the meter as single bytes.
  const auto var = static_cast<unsigned char>(variable);
  const auto niv = static_cast<unsigned char>(nivel);
  // Relay 0 writes alarm 1, and any other relay writes alarm 2. The value goes first and the
  // variable and level second, and the second write's result is returned.
  if (rele == 0) {
    if (Vexa_ORB41_EscribeValAlarma1(s.puerto, s.identidad, cuenta, mult, s.velocidad, s.telefono, s.dir_base, 1,
                                     s.protocolo, s.direccion_tcp, s.puerto_tcp) != 0) {
      return -1;
    }
    return Vexa_ORB41_EscribirVarLevlAlarma1(s.puerto, s.identidad, var, niv, s.velocidad, s.telefono, s.dir_base, 1,
                                             s.direccion_tcp, s.puerto_tcp);
  }
  if (Vexa_ORB41_EscribeValAlarma2(s.puerto, s.identidad, cuenta, mult, s.velocidad, s.telefono, s.dir_base, 1,
                                   s.protocolo, s.direccion_tcp, s.puerto_tcp) != 0) {
    return -1;
  }
  return Vexa_ORB41_EscribirVarLevlAlarma2(s.puerto, s.identidad, var, niv, s.velocidad, s.telefono, s.dir_base, 1,
                                           s.direccion_tcp, s.puerto_tcp);
}

}  // namespace

// Works from the value's shortest decimal text rather than multiplying by 100, because the double
// 0.29 times 100 falls just under 29. Digits past the second decimal are dropped, not rounded:
// 1.239 gives 123. A sign carries through: -1.5 gives -150. Non-finite values and values over 1e9
// in size give nothing, and so does a count outside int32: 30000000.0 gives 3000000000, which is
// too large.
std::optional<std::int32_t> ORB41_DIGITAL_Cuenta_De_Valor(double valor) {
  // The 1e9 bound keeps the text well within 64 characters and the int64 count, at most 1e11, far
  // from overflow.
  if (!std::isfinite(valor) || std::fabs(valor) > 1e9) return std::nullopt;
  char texto[64];
  const auto [fin, ec] = std::to_chars(texto, texto + sizeof texto, valor, std::chars_format::fixed);
  if (ec != std::errc {}) return std::nullopt;
  const std::string_view t(texto, static_cast<std::size_t>(fin - texto));
  const bool negativo = !t.empty() && t.front() == '-';
  const std::string_view cifras = negativo ? t.substr(1) : t;
  const std::size_t punto = cifras.find('.');
  std::int64_t cuenta = 0;
  for (const char c : cifras.substr(0, punto)) cuenta = cuenta * 10 + (c - '0');
  const std::string_view decimales = punto == std::string_view::npos ? std::string_view {} : cifras.substr(punto + 1);
  // Exactly two decimal digits are appended, padded with zeros: "12.5" gives 1250 and "7" gives
  // 700.
  for (std::size_t i = 0; i < 2; ++i) cuenta = cuenta * 10 + (i < decimales.size() ? decimales[i] - '0' : 0);
  if (negativo) cuenta = -cuenta;
  if (cuenta < INT32_MIN || cuenta > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(cuenta);
}

// Voltages, currents and powers are matched as ranges of the alarm codes. The power factor's unit
// is empty. Any other code gives nothing, and the caller then keeps the unit it had.
std::optional<const char*> ORB41_DIGITAL_Unidad(int variable) {
  if (variable >= ORB41_ALARMA_V12 && variable <= ORB41_ALARMA_V31) return "V";
  if (variable >= ORB41_ALARMA_I1 && variable <= ORB41_ALARMA_I3) return "A";
  if (variable >= ORB41_ALARMA_P1 && variable <= ORB41_ALARMA_P_TOTAL) return "W";
  if (variable == ORB41_ALARMA_Q_TOTAL) return "var";
  if (variable == ORB41_ALARMA_COSENO) return "";
  if (variable == ORB41_ALARMA_FRECUENCIA) return "Hz";
  return std::nullopt;
}

int Vexa_ORB41_DIGITAL_Crear_pantalla(int padre) {
  const int panel = ui::new_panel(padre, "Salidas Digitales", ui::kAutoCentre, ui::kAutoCentre, kAlto, kAncho);
  // A failed new_panel returns its negative result as is. Every later creation error is kept in
  // b.error and passed on through b.fin.
  if (panel < 0) return panel;
  ORB41_Constructor b {panel, 0};
  b.panel_attr(ui::Attr::kConstantName, "ORB41_DIGITAL");
  ORB41_DIGITAL_SALIR = b.control(ui::CtrlKind::kCommandButton, etiqueta(TXT_SALIR), kAlto - 40, kAncho - 102);
  b.attr(ORB41_DIGITAL_SALIR, ui::Attr::kWidth, 80);
  b.attr(ORB41_DIGITAL_SALIR, ui::Attr::kHeight, 28);
  crear_salidas(b);
  crear_alarma(b);
  // The four header lines sit at tops 214, 230, 246 and 262.
  ORB41_DIGITAL_COM = b.linea_de_cabecera(kArribaCabecera, kIzquierda);
  ORB41_DIGITAL_ID = b.linea_de_cabecera(kArribaCabecera + kFilaCabecera, kIzquierda);
  ORB41_DIGITAL_VELOCIDAD = b.linea_de_cabecera(kArribaCabecera + 2 * kFilaCabecera, kIzquierda);
  ORB41_DIGITAL_TELEFONO = b.linea_de_cabecera(kArribaCabecera + 3 * kFilaCabecera, kIzquierda);
  // Exit becomes the panel's close control.
  b.panel_attr(ui::Attr::kCloseCtrl, ORB41_DIGITAL_SALIR);
  // The panel is centred only when every control was made.
  if (b.error == 0) {
    if (const int rc = ui::centre_panel(panel); rc < 0) b.error = rc;
  }
  return b.fin();
}

void Vexa_ORB41_DIGITAL_Etiquetas() {
  const int p = panel_salidas_digitales;
  // ORB41_Escribir_Cabecera reads the session and draws the four lines. Line i then sits at 214 +
  // 16 × i, so the telephone line is at 262.
  ORB41_Escribir_Cabecera(p, kCabecera, ORB41_DIGITAL_COM, ORB41_DIGITAL_ID, ORB41_DIGITAL_VELOCIDAD,
                          ORB41_DIGITAL_TELEFONO, etiqueta(TXT_SALIDAS_DIGITALES));
  // One under the other, whatever the shared placing did with them.
  const int lineas[] = {ORB41_DIGITAL_COM, ORB41_DIGITAL_ID, ORB41_DIGITAL_VELOCIDAD, ORB41_DIGITAL_TELEFONO};
  for (int i = 0; i < 4; ++i) {
    ui::set_attr(p, lineas[i], ui::Attr::kLeft, kIzquierda);
    ui::set_attr(p, lineas[i], ui::Attr::kTop, kArribaCabecera + i * kFilaCabecera);
  }
  // Each item's value is the ORB41_SALIDA_* code, so the ring's value is the type as read from and
  // written to the meter.
  ui::insert_list_item(p, ORB41_DIGITAL_TIPO_SALIDA, -1, etiqueta(TXT_DIGITAL), ORB41_SALIDA_DIGITAL);
  ui::insert_list_item(p, ORB41_DIGITAL_TIPO_SALIDA, -1, etiqueta(TXT_ALARMAS), ORB41_SALIDA_ALARMAS);
  ui::insert_list_item(p, ORB41_DIGITAL_TIPO_SALIDA, -1, etiqueta(TXT_IMPULSOS), ORB41_SALIDA_PULSOS);
  {
    auto& s = ORB41_Sesion;
    const Vexa_Bloqueo bloqueo;
    // The variable items are read from the meter under the lock, which needs the base already
    // read.
    Vexa_ORB41_Etiquetas_Lista_Variables(s.puerto, s.identidad, s.velocidad, s.telefono, p, ORB41_DIGITAL_VARIABLE,
                                         s.dir_base, 1, s.direccion_tcp, s.puerto_tcp);
  }
  // Level 2 is the minimum and level 1 the maximum, the only levels leer_alarma puts into this
  // ring.
  ui::insert_list_item(p, ORB41_DIGITAL_MAXIMO_MINIMO, -1, etiqueta(TXT_POR_MINIMO), 2);
  ui::insert_list_item(p, ORB41_DIGITAL_MAXIMO_MINIMO, -1, etiqueta(TXT_POR_MAXIMO), 1);
}

// A commit on either box sends both boxes' states in one call, RL 1 first and then RL 0. A refused
// password or a failed write toggles back the box that was clicked.
int Vexa_ORB41_DIGITAL_activa_rele_digital_manualmente(int panel, int control, int event, void*, int, int) {
  if (event != ui::kCommit || !abierta(panel_salidas_digitales)) return 0;
  const int p = panel_salidas_digitales;
  // The box that raised the event goes back to what the meter holds when
  // nothing reaches it.
  const auto deshacer = [panel, control] {
    int marcada = 0;
    ui::get_ctrl_val(panel, control, marcada);
    ui::set_ctrl_val(panel, control, marcada != 0 ? 0 : 1);
  };
  if (!password_aceptada(p)) {
    if (abierta(p)) deshacer();
    return 0;
  }
  int rl1 = 0;
  int rl0 = 0;
  ui::get_ctrl_val(p, ORB41_DIGITAL_CHECKBOX_1, rl1);
  ui::get_ctrl_val(p, ORB41_DIGITAL_CHECKBOX_2, rl0);
  auto& s = ORB41_Sesion;
  const Vexa_Bloqueo bloqueo;
  const int rc = Vexa_ORB41_ActivaReleDigMan(s.puerto, s.identidad, rl1 != 0 ? 1 : 0, rl0 != 0 ? 1 : 0, s.velocidad,
                                             s.telefono, s.dir_base, 1, s.direccion_tcp, s.puerto_tcp);
  if (rc != 0 && abierta(p)) deshacer();
  return 0;
}

// A left click, before the list opens, records the ring's current value as the type to restore. A
// commit then tries the change, and other events are ignored.
int Vexa_ORB41_DIGITAL_cambia_tipo_salida_digital(int, int, int event, void*, int, int) {
  const int p = panel_salidas_digitales;
  if (!abierta(p)) return 0;
  if (event == ui::kLeftClick) {
    ui::get_ctrl_val(p, ORB41_DIGITAL_TIPO_SALIDA, tipo_salida_anterior);
  } else if (event == ui::kCommit) {
    tipo_cambiado(p);
  }
  return 0;
}

// Picking relay 0 or 1 reloads the alarm block from the meter, under the lock.
int Vexa_ORB41_DIGITAL_seleccion_rele_de_alarma(int, int, int event, void*, int, int) {
  const int p = panel_salidas_digitales;
  if (event != ui::kCommit || !abierta(p)) return 0;
  const Vexa_Bloqueo bloqueo;
  int rele = 0;
  ui::get_ctrl_val(p, ORB41_DIGITAL_SELECCION_RELE, rele);
  // A failed read leaves what was already shown.
  leer_alarma(p, rele);
  return 0;
}

int Vexa_ORB41_DIGITAL_validar(int, int, int event, void*, int, int) {
  const int p = panel_salidas_digitales;
  if (event != ui::kCommit || !abierta(p)) return 0;
  // The lock is held through the password check and every write.
  const Vexa_Bloqueo bloqueo;
  if (!password_aceptada(p)) return 0;
  ui::set_mouse_cursor(ui::kCursorBusy);
  int rele = 0;
  double valor = 0;
  int variable = 0;
  int nivel = 0;
  int mult = 0;
  ui::get_ctrl_val(p, ORB41_DIGITAL_SELECCION_RELE, rele);
  ui::get_ctrl_val(p, ORB41_DIGITAL_VALOR_ALARMA, valor);
  ui::get_ctrl_val(p, ORB41_DIGITAL_VARIABLE, variable);
  ui::get_ctrl_val(p, ORB41_DIGITAL_MAXIMO_MINIMO, nivel);
  ui::get_ctrl_val(p, ORB41_DIGITAL_SELEC_MULT, mult);
  // A value that does not convert skips every write. With the K multiplier, 123.45 writes the
  // count 12345 with code 1.
  const auto cuenta = ORB41_DIGITAL_Cuenta_De_Valor(valor);
  const int rc = cuenta ? escribir_alarma(rele, *cuenta, mult, variable, nivel) : -1;
  ui::set_mouse_cursor(ui::kCursorDefault);
  // Focus goes back to the relay ring only when both writes succeeded.
  if (rc == 0 && abierta(p)) ui::set_active_ctrl(p, ORB41_DIGITAL_SELECCION_RELE);
  return 0;
}

// Works on the panel that raised the commit. The global handle is cleared only when that panel is
// this screen's.
int Vexa_ORB41_DIGITAL_salir(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  // By its handle: the topmost popup may be another screen's.
  ui::remove_popup(panel);
  ui::discard_panel(panel);
  if (panel == panel_salidas_digitales) panel_salidas_digitales = 0;
  return 0;
}

// The session is stored first, because every read and write takes its link from it. The lock
// covers the base read, creation and the opening reads, and it is released before the popup goes
// up and the user works.
int Vexa_ORB41_salidas_digitales(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                                 const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  ORB41_Guardar_Sesion(puerto, identidad, velocidad, telefono, descripcion, direccion_tcp, puerto_tcp);
  // Not const, so that it can be released early with soltar.
  Vexa_Bloqueo bloqueo;
  if (!ORB41_Leer_Base()) return 0;
  const int panel = Vexa_ORB41_DIGITAL_Crear_pantalla(0);
  // Nothing to show: the screen beneath stays as it was.
  if (panel < 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    return 0;
  }
  // Set before leer_pantalla, because Vexa_ORB41_DIGITAL_Etiquetas and abierta read this handle.
  panel_salidas_digitales = panel;
  // A failed opening read discards the panel before it is ever shown.
  if (leer_pantalla(panel) != 0) {
    bloqueo.soltar();
    ui::discard_panel(panel);
    panel_salidas_digitales = 0;
    ui::set_mouse_cursor(ui::kCursorDefault);
    return 0;
  }
  bloqueo.soltar();
  ui::install_popup(panel);
  ui::set_mouse_cursor(ui::kCursorDefault);

  int p = 0;
  int c = 0;
  // Each user event is waited for in turn. A commit on this panel's Exit, or the panel
  // disappearing, ends the wait.
  while (ui::panel_exists(panel) &&
         !(ui::get_user_event(true, &p, &c) == ui::kCommit && p == panel && c == ORB41_DIGITAL_SALIR)) {
  }
  ui::remove_popup(panel);
  ui::discard_panel(panel);
  // Cleared only while it still names this panel, so a newer screen's handle is kept.
  if (panel_salidas_digitales == panel) panel_salidas_digitales = 0;
  return 0;
}
