// The configuration screen: the meter's settings read when it opens, shown
// in a panel built in code, and the link values handed back to the main
// window when it closes. Validation is in configuracion_validar.cpp.
#include "orb41/configuracion.h"

#include <array>
#include <cstdio>
#include <functional>
#include <string>

#include "drivers/modbus.h"
#include "drivers/orb41_ajustes.h"
#include "orb41/constructor.h"
#include "orb41/pantallas.h"
#include "orb41/sesion.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

// Control IDs of the configuration panel, assigned as the panel is built in code. They name
// controls only of the panel currently held in panel_configuracion.
int ORB41_CONF_IDENTIDAD, ORB41_CONF_BASE, ORB41_CONF_NUMERO_DE_SERIE, ORB41_CONF_VOLTIOS, ORB41_CONF_TIPO;
int ORB41_CONF_VOLTIOS_SEC, ORB41_CONF_AMPERIOS, ORB41_CONF_AMPERIOS_SEC, ORB41_CONF_WATIOSHORA;
int ORB41_CONF_BAUDIOS, ORB41_CONF_PASSWORD, ORB41_CONF_CONTADORES;
int ORB41_CONF_IP1_PROPIA, ORB41_CONF_IP2_PROPIA, ORB41_CONF_IP3_PROPIA, ORB41_CONF_IP4_PROPIA;
int ORB41_CONF_IP1_MASCARA, ORB41_CONF_IP2_MASCARA, ORB41_CONF_IP3_MASCARA, ORB41_CONF_IP4_MASCARA;
int ORB41_CONF_IP1_GATEWAY, ORB41_CONF_IP2_GATEWAY, ORB41_CONF_IP3_GATEWAY, ORB41_CONF_IP4_GATEWAY;
int ORB41_CONF_PUERTO_TCP, ORB41_CONF_TEXTMSG_7, ORB41_CONF_TEXTMSG_8, ORB41_CONF_TEXTMSG_9;
int ORB41_CONF_VALIDAR, ORB41_CONF_SALIR, ORB41_CONF_TEXTMSG, ORB41_CONF_PROTOCOLO;
int ORB41_CONF_TEXTMSG_4, ORB41_CONF_TEXTMSG_2, ORB41_CONF_TEXTMSG_3, ORB41_CONF_TEXTMSG_5, ORB41_CONF_TEXTMSG_6;
int ORB41_CONF_COM, ORB41_CONF_ID, ORB41_CONF_VELOCIDAD, ORB41_CONF_TELEFONO;
int ORB41_CONF_GENERADOR, ORB41_CONF_CUENTAHORAS, ORB41_CONF_BACKLIGHT, ORB41_CONF_CONTRAST;

// Handle of the open configuration panel, 0 when there is none; the helpers below that take no
// panel argument act on it.
int panel_configuracion = 0;
// The addresses and TCP port as read when the screen opened, the addresses in dotted text. They
// are set only for the Ethernet variant and otherwise keep what the last Ethernet read left.
std::string texto_gateway_inicial;
std::string texto_mascara_inicial;
std::string texto_ip_propia_inicial;
int puerto_tcp_inicial = 0;

namespace {

// Variant values that add the Ethernet read and group (3) and the generator LED read (2).
constexpr int kVarianteEthernet = 3;
constexpr int kVarianteGenerador = 2;

// Layout: a left and a right column of captioned fields, the Ethernet group
// under the right one, the header bottom left and the buttons bottom right.
// A row holds a caption and a field below it, and the field ends above the
// next row's caption: a control made later would paint over it.
constexpr int kFila = 37;
constexpr int kArriba = 20;
constexpr int kIzquierda = 12;
constexpr int kAnchoIzquierda = 110;
constexpr int kDerecha = 178;
constexpr int kAnchoDerecha = 100;
constexpr int kUnidades = kDerecha + kAnchoDerecha + 5;
constexpr int kRed = 150;
constexpr int kAnchoOcteto = 44;
constexpr int kPasoOcteto = 48;
constexpr int kFilaRed = 24;
constexpr int kArribaRed = 270;
constexpr int kAbajo = 372;
constexpr int kAnchoCabecera = 160;
// The captions of the left column end short of the Ethernet group, the
// nearest thing to their right; a longer one (a language's) is drawn
// smaller, then cut.
constexpr int kAnchoRotuloIzquierda = kRed - kIzquierda - 4;
// The header box starts at kAbajo - 2 = 370 with a line step of 17, so its two lines sit at 370
// and 387, beside the buttons at 372.
constexpr ORB41_Sitio_Cabecera kCabecera {kAbajo - 2, kIzquierda, kIzquierda + kAnchoCabecera + 4, 17};

// Ring labels. An item's value is its position counted from 1, so code 4 shows 9600, the same
// mapping as ORB41_CONF_Baudios_De_Codigo.
constexpr const char* kBaudios[] = {"1200", "2400", "4800", "9600", "19200"};

// Top of row n: fila(3) = 20 + 3 * 37 = 131.
int fila(int n) { return kArriba + n * kFila; }

// Builds a numeric field through the builder. Left-column fields get the shared caption width, and
// fields without decimals get precision 0.
int numerico(ORB41_Constructor& b, int texto, int top, int left, int ancho, ui::DataType tipo, double minimo,
             double maximo, double inicial, bool decimales) {
  const int c = b.control(ui::CtrlKind::kNumeric, etiqueta(texto), top, left);
  if (left == kIzquierda) b.attr(c, ui::Attr::kLabelWidth, kAnchoRotuloIzquierda);
  b.attr(c, ui::Attr::kDataType, static_cast<int>(tipo));
  b.attr(c, ui::Attr::kMinValue, minimo);
  b.attr(c, ui::Attr::kMaxValue, maximo);
  b.attr(c, ui::Attr::kIncrement, 1.0);
  if (!decimales) b.attr(c, ui::Attr::kPrecision, 0);
  b.attr(c, ui::Attr::kWidth, ancho);
  b.valor(c, inicial);
  return c;
}

int texto_fijo(ORB41_Constructor& b, const char* texto, int top, int left) {
  return b.control(ui::CtrlKind::kTextMsg, texto, top, left);
}

// Text fields always go in the left column; maximo caps how many characters can be typed.
int campo_de_texto(ORB41_Constructor& b, int texto, int top, int maximo) {
  const int c = b.control(ui::CtrlKind::kString, etiqueta(texto), top, kIzquierda);
  b.attr(c, ui::Attr::kLabelWidth, kAnchoRotuloIzquierda);
  b.attr(c, ui::Attr::kMaxEntryLength, maximo);
  b.attr(c, ui::Attr::kWidth, kAnchoIzquierda);
  b.valor(c, "");
  return c;
}

// Every button gets the same height of 26.
int boton(ORB41_Constructor& b, int texto, int top, int left, int ancho) {
  const int c = b.control(ui::CtrlKind::kCommandButton, etiqueta(texto), top, left);
  b.attr(c, ui::Attr::kWidth, ancho);
  b.attr(c, ui::Attr::kHeight, 26);
  return c;
}

// A row of the Ethernet group: four octet fields.
void octetos(ORB41_Constructor& b, int fila_red, const std::array<int*, 4>& campos, const std::array<int, 4>& inicial) {
  // Octet i sits at kRed + 48i, so the four fields start at 150, 198, 246 and 294, each 44 wide.
  // The ID is stored through the pointer so the globals receive the new controls.
  for (std::size_t i = 0; i < campos.size(); ++i) {
    const int left = kRed + static_cast<int>(i) * kPasoOcteto;
    *campos[i] = b.control(ui::CtrlKind::kNumeric, "", kArribaRed + fila_red * kFilaRed, left);
    b.attr(*campos[i], ui::Attr::kDataType, static_cast<int>(ui::kUChar));
    b.attr(*campos[i], ui::Attr::kMinValue, 0.0);
    b.attr(*campos[i], ui::Attr::kMaxValue, 255.0);
    b.attr(*campos[i], ui::Attr::kIncrement, 1.0);
    b.attr(*campos[i], ui::Attr::kPrecision, 0);
    b.attr(*campos[i], ui::Attr::kWidth, kAnchoOcteto);
    b.valor(*campos[i], inicial[i]);
  }
}

int linea_de_cabecera(ORB41_Constructor& b, const char* muestra, int top, bool visible) {
  const int c = texto_fijo(b, muestra, top, kIzquierda);
  // A box of its own: a host too long for it is drawn smaller, never over
  // the buttons beside it.
  b.attr(c, ui::Attr::kWidth, kAnchoCabecera);
  if (!visible) b.attr(c, ui::Attr::kVisible, 0);
  return c;
}

void crear_campos(ORB41_Constructor& b) {
  ORB41_CONF_IDENTIDAD = numerico(b, TXT_IDENTIDAD, fila(0), kIzquierda, kAnchoIzquierda, ui::kUChar, 0, 255, 0, false);
  ORB41_CONF_BASE = numerico(b, TXT_DIRECCION_BASE, fila(0), kDerecha, kAnchoDerecha, ui::kUShort, 0, 65535, 0, false);
  ORB41_CONF_NUMERO_DE_SERIE = campo_de_texto(b, TXT_NUMERO_DE_SERIE, fila(1), 20);
  ORB41_CONF_VOLTIOS =
      numerico(b, TXT_TENSION_PRIMARIA, fila(1), kDerecha, kAnchoDerecha, ui::kFloat, 0, 1000000, 0, true);
  ORB41_CONF_TIPO = campo_de_texto(b, TXT_TIPO, fila(2), 10);
  // In indicator mode the type shows the meter's reading but cannot be edited.
  b.attr(ORB41_CONF_TIPO, ui::Attr::kCtrlMode, static_cast<int>(ui::kIndicator));
  ORB41_CONF_VOLTIOS_SEC =
      numerico(b, TXT_TENSION_SECUNDARIA, fila(2), kDerecha, kAnchoDerecha, ui::kFloat, 0, 600, 0, true);
  ORB41_CONF_AMPERIOS =
      numerico(b, TXT_CORRIENTE_PRIMARIA, fila(3), kDerecha, kAnchoDerecha, ui::kFloat, 1, 20000, 5, false);
  ORB41_CONF_AMPERIOS_SEC =
      numerico(b, TXT_CORRIENTE_SECUNDARIA, fila(4), kDerecha, kAnchoDerecha, ui::kFloat, 1, 5, 5, false);
  ORB41_CONF_WATIOSHORA = numerico(b, TXT_ENERGIA, fila(5), kDerecha, kAnchoDerecha, ui::kFloat, 1, 1000000, 1, false);

  // Ring items carry codes 1..5 as values. An item that fails to go in records only the first
  // error in b.error, as the builder does.
  ORB41_CONF_BAUDIOS = b.control(ui::CtrlKind::kRing, etiqueta(TXT_BAUDIOS), fila(3), kIzquierda);
  b.attr(ORB41_CONF_BAUDIOS, ui::Attr::kWidth, 80);
  b.attr(ORB41_CONF_BAUDIOS, ui::Attr::kLabelWidth, kAnchoRotuloIzquierda);
  for (int codigo = 1; codigo <= 5; ++codigo) {
    const int rc = ui::insert_list_item(b.panel, ORB41_CONF_BAUDIOS, -1, kBaudios[codigo - 1], codigo);
    if (rc < 0 && b.error == 0) b.error = rc;
  }
  // Value 4 selects 9600 until rellenar puts in the meter's code.
  b.valor(ORB41_CONF_BAUDIOS, 4);

  ORB41_CONF_PASSWORD =
      numerico(b, TXT_CONTRASENA, fila(5), kIzquierda, kAnchoIzquierda, ui::kShort, 0, 9999, 0, false);
  b.attr(ORB41_CONF_PASSWORD, ui::Attr::kPasswordMode, 1);
  // Row 6 on the right holds two buttons: hour counter at 178..303 and counters at 310..435.
  ORB41_CONF_CONTADORES = boton(b, TXT_CONTADORES, fila(6), kDerecha + 132, 125);
}

void crear_red(ORB41_Constructor& b) {
  octetos(b, 0, {&ORB41_CONF_IP1_PROPIA, &ORB41_CONF_IP2_PROPIA, &ORB41_CONF_IP3_PROPIA, &ORB41_CONF_IP4_PROPIA},
          {255, 255, 255, 255});
  octetos(b, 1, {&ORB41_CONF_IP1_MASCARA, &ORB41_CONF_IP2_MASCARA, &ORB41_CONF_IP3_MASCARA, &ORB41_CONF_IP4_MASCARA},
          {255, 255, 255, 0});
  octetos(b, 2, {&ORB41_CONF_IP1_GATEWAY, &ORB41_CONF_IP2_GATEWAY, &ORB41_CONF_IP3_GATEWAY, &ORB41_CONF_IP4_GATEWAY},
          {255, 255, 255, 255});
  // abajo_red = 270 + 3 * 24 = 342, below the gateway row. The port field sits at top 343, left
  // 230, and its 76-wide caption sits at left 150, top 346.
  const int abajo_red = kArribaRed + 3 * kFilaRed;
  ORB41_CONF_PUERTO_TCP =
      numerico(b, TXT_PUERTO_TCP, abajo_red + 1, kRed + 80, 76, ui::kUShort, 0, 65535, 30000, false);
  b.attr(ORB41_CONF_PUERTO_TCP, ui::Attr::kLabelLeft, kRed);
  b.attr(ORB41_CONF_PUERTO_TCP, ui::Attr::kLabelTop, abajo_red + 4);
  // Beside the field, never under it.
  b.attr(ORB41_CONF_PUERTO_TCP, ui::Attr::kLabelWidth, 76);
  // captions = 150 + 4 * 48 + 4 = 346, just right of the last octet field, which ends at 338.
  const int captions = kRed + 4 * kPasoOcteto + 4;
  ORB41_CONF_TEXTMSG_7 = texto_fijo(b, "IP", kArribaRed + 3, captions);
  ORB41_CONF_TEXTMSG_8 = texto_fijo(b, "NET MASK", kArribaRed + kFilaRed + 3, captions);
  ORB41_CONF_TEXTMSG_9 = texto_fijo(b, "GATEWAY", kArribaRed + 2 * kFilaRed + 3, captions);
}

void crear_resto(ORB41_Constructor& b) {
  // Accept spans 285..360 and Exit 365..440 on the bottom row at 372; Accept runs the validation
  // callback.
  ORB41_CONF_VALIDAR = boton(b, TXT_ACEPTAR, kAbajo, 285, 75);
  b.callback(ORB41_CONF_VALIDAR, Vexa_ORB41_CONFIG_validar);
  ORB41_CONF_SALIR = boton(b, TXT_SALIR, kAbajo, 365, 75);
  // Esc acts as the Exit button.
  b.attr(ORB41_CONF_SALIR, ui::Attr::kShortcutKey, "Esc");
  ORB41_CONF_TEXTMSG = texto_fijo(b, "V", fila(1) + 3, kUnidades);

  // Off (0) shows JBus and on (1) shows ModBus. It starts off and dimmed, so it shows the protocol
  // but cannot change it here.
  ORB41_CONF_PROTOCOLO = b.control(ui::CtrlKind::kBinarySwitch, etiqueta(TXT_PROTOCOLO), fila(4), kIzquierda);
  b.attr(ORB41_CONF_PROTOCOLO, ui::Attr::kOffText, "JBus");
  b.attr(ORB41_CONF_PROTOCOLO, ui::Attr::kOnText, "ModBus");
  b.attr(ORB41_CONF_PROTOCOLO, ui::Attr::kWidth, 80);
  b.attr(ORB41_CONF_PROTOCOLO, ui::Attr::kLabelWidth, kAnchoRotuloIzquierda);
  // As tall as the fields of its column, so that it ends above the password's
  // caption.
  int alto = 0;
  // The identity field is built first, so its height is already known.
  ui::get_attr(b.panel, ORB41_CONF_IDENTIDAD, ui::Attr::kHeight, alto);
  b.attr(ORB41_CONF_PROTOCOLO, ui::Attr::kHeight, alto);
  b.valor(ORB41_CONF_PROTOCOLO, 0);
  b.attr(ORB41_CONF_PROTOCOLO, ui::Attr::kDimmed, 1);

  ORB41_CONF_TEXTMSG_4 = texto_fijo(b, "V", fila(2) + 3, kUnidades);
  ORB41_CONF_TEXTMSG_2 = texto_fijo(b, "A", fila(3) + 3, kUnidades);
  ORB41_CONF_TEXTMSG_3 = texto_fijo(b, "Wh", fila(5) + 3, kUnidades);
  ORB41_CONF_TEXTMSG_5 = texto_fijo(b, "bps", fila(3) + 3, kIzquierda + 85);
  ORB41_CONF_TEXTMSG_6 = texto_fijo(b, "A", fila(4) + 3, kUnidades);

  ORB41_CONF_COM = linea_de_cabecera(b, "192.168.1.50:30000", kCabecera.arriba, true);
  ORB41_CONF_ID = linea_de_cabecera(b, "Id : 1", kCabecera.arriba + kCabecera.fila, true);
  // The hidden speed and telephone lines share the positions of the port and identity lines.
  ORB41_CONF_VELOCIDAD = linea_de_cabecera(b, "Baud : 9600", kCabecera.arriba, false);
  ORB41_CONF_TELEFONO = linea_de_cabecera(b, "Telephone : 900000000", kCabecera.arriba + kCabecera.fila, false);

  // The LED sits at fila(8) + 3 = 319 in the left column, as an indicator only.
  ORB41_CONF_GENERADOR = b.control(ui::CtrlKind::kLed, etiqueta(TXT_GENERADOR), fila(8) + 3, kIzquierda);
  b.attr(ORB41_CONF_GENERADOR, ui::Attr::kCtrlMode, static_cast<int>(ui::kIndicator));
  b.valor(ORB41_CONF_GENERADOR, 0);
  ORB41_CONF_CUENTAHORAS = boton(b, TXT_CUENTAHORAS, fila(6), kDerecha, 125);
  ORB41_CONF_BACKLIGHT =
      numerico(b, TXT_RETROILUMINACION, fila(7), kIzquierda, kAnchoIzquierda, ui::kShort, 0, 255, 0, false);
  ORB41_CONF_CONTRAST = numerico(b, TXT_CONTRASTE, fila(6), kIzquierda, kAnchoIzquierda, ui::kShort, 0, 9, 0, false);

  b.callback(ORB41_CONF_CONTADORES, Vexa_ORB41_CONFIG_visualiza_pantalla_de_contadores);
  b.callback(ORB41_CONF_CUENTAHORAS, Vexa_ORB41_CONFIG_visualiza_pantalla_de_cuentahoras);
  // The close box is Exit, as on every screen.
  b.panel_attr(ui::Attr::kCloseCtrl, ORB41_CONF_SALIR);
}

// What the opening reads bring, before it goes into the panel.
struct Lecturas {
  std::string serie;
  std::string tipo;
  float v_primario = 0;
  float a_primario = 0;
  float constante = 0;
  float v_secundario = 0;
  float a_secundario = 0;
  float libre = 0;
  // The ring code the meter reports, not a rate in baud.
  int codigo_velocidad = 0;
  int password = 0;
  int contraste = 0;
  int backlight = 0;
  int generador = 0;
  // Indexed 0 gateway, 1 mask, 2 own address and 3 TCP port in the low 16 bits, as rellenar reads
  // it.
  ORB41_Datos_Ethernet ethernet {};
};

// The opening reads, in order, each reported by the engine; -1 at the first
// that fails.
int leer_ajustes(Lecturas& l) {
  auto& s = ORB41_Sesion;
  // A list, so the loop can stop at the first failure. Each read writes into the session or into l
  // in place, so dir_base, set to -1 before the first call, is passed in turn to every later read.
  const std::function<int()> lecturas[] = {
      [&] {
        return Vexa_MODBUS_Leer_Dir_Base(s.puerto, s.identidad, s.dir_base, s.velocidad, s.telefono, 1, s.direccion_tcp,
                                         s.puerto_tcp);
      },
      // From here on every request goes to the identity the meter reports.
      [&] {
        return Vexa_ORB41_LeerIdentidad(s.puerto, s.identidad, s.identidad, s.velocidad, s.telefono, s.dir_base, 1, 0,
                                        s.direccion_tcp, s.puerto_tcp);
      },
      [&] {
        return Vexa_ORB41_LeerNumeroSerie(s.puerto, s.identidad, l.serie, s.velocidad, s.telefono, s.dir_base, 1,
                                          s.direccion_tcp, s.puerto_tcp);
      },
      [&] {
        return Vexa_ORB41_LeerTipoAparato(s.puerto, s.identidad, l.tipo, s.velocidad, s.telefono, s.dir_base, 1,
                                          s.direccion_tcp, s.puerto_tcp);
      },
      [&] {
        return Vexa_ORB41_LeerTenCorrWh(s.puerto, s.identidad, l.v_primario, l.a_primario, l.constante, l.v_secundario,
                                        l.a_secundario, l.libre, s.velocidad, s.telefono, s.dir_base, 1, s.protocolo,
                                        s.direccion_tcp, s.puerto_tcp);
      },
      [&] {
        return Vexa_ORB41_LeerVelocidad(s.puerto, s.identidad, l.codigo_velocidad, s.velocidad, s.telefono, s.dir_base,
                                        1, s.direccion_tcp, s.puerto_tcp);
      },
      [&] {
        return Vexa_ORB41_LeerPassword(s.puerto, s.identidad, l.password, s.velocidad, s.telefono, s.dir_base, 1,
                                       s.direccion_tcp, s.puerto_tcp);
      },
      [&] {
        return Vexa_ORB41_LeerContraste(s.puerto, s.identidad, l.contraste, s.velocidad, s.telefono, s.dir_base, 1,
                                        s.direccion_tcp, s.puerto_tcp);
      },
      [&] {
        return Vexa_ORB41_LeerBacklight(s.puerto, s.identidad, l.backlight, s.velocidad, s.telefono, s.dir_base, 1,
                                        s.direccion_tcp, s.puerto_tcp);
      },
      [&] {
        // A read that does not apply to the variant counts as success, so it does not stop the
        // list.
        if (s.variante != kVarianteGenerador) return 0;
        return Vexa_ORB41_LeerEstadoGenerador(s.puerto, s.identidad, l.generador, s.velocidad, s.telefono, s.dir_base,
                                              1, s.direccion_tcp, s.puerto_tcp);
      },
      [&] {
        if (s.variante != kVarianteEthernet) return 0;
        return Vexa_ORB41_LeerEthernet(s.puerto, s.identidad, l.ethernet, s.velocidad, s.telefono, s.dir_base, 1,
                                       s.direccion_tcp, s.puerto_tcp);
      },
  };
  // Held for the whole sequence, until the function returns.
  const Vexa_Bloqueo bloqueo;
  for (const auto& leer : lecturas) {
    if (leer() != 0) return -1;
  }
  return 0;
}

// Octet i comes from bits 31 - 8i downward, highest first: 0x0A000001 shows 10, 0, 0 and 1 in the
// four fields.
void mostrar_octetos(std::uint32_t direccion, const std::array<int, 4>& campos) {
  for (std::size_t i = 0; i < campos.size(); ++i) {
    const auto octeto = static_cast<int>((direccion >> (24 - 8 * i)) & 0xFF);
    ui::set_ctrl_val(panel_configuracion, campos[i], octeto);
  }
}

void rellenar(const Lecturas& l) {
  const auto& s = ORB41_Sesion;
  const int p = panel_configuracion;
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_IDENTIDAD, s.identidad);
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_BASE, s.dir_base);
  ui::set_ctrl_val(p, ORB41_CONF_NUMERO_DE_SERIE, l.serie);
  ui::set_ctrl_val(p, ORB41_CONF_TIPO, l.tipo);
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_VOLTIOS, l.v_primario);
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_VOLTIOS_SEC, l.v_secundario);
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_AMPERIOS, l.a_primario);
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_AMPERIOS_SEC, l.a_secundario);
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_WATIOSHORA, l.constante);
  // A code the ring does not know gets an item of its own, so that it shows
  // and is written back as it is.
  int indice = 0;
  // For example, a code of 7 gets an item labelled "7" with value 7.
  if (ui::get_index_from_value(p, ORB41_CONF_BAUDIOS, l.codigo_velocidad, indice) < 0) {
    ui::insert_list_item(p, ORB41_CONF_BAUDIOS, -1, std::to_string(l.codigo_velocidad), l.codigo_velocidad);
  }
  ui::set_ctrl_val(p, ORB41_CONF_BAUDIOS, l.codigo_velocidad);
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_PASSWORD, l.password);
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_CONTRAST, l.contraste);
  ORB41_CONF_Mostrar_Valor(ORB41_CONF_BACKLIGHT, l.backlight);
  ui::set_ctrl_val(p, ORB41_CONF_PROTOCOLO, s.protocolo);
  // Any state but 0 lights the LED.
  ui::set_ctrl_val(p, ORB41_CONF_GENERADOR, s.variante == kVarianteGenerador && l.generador != 0 ? 1 : 0);
  // Outside the Ethernet variant, the octet fields keep their defaults, the initial texts are not
  // updated, and Vexa_ORB41_CONFIG_Etiquetas hides the group.
  if (s.variante != kVarianteEthernet) return;
  const auto& e = l.ethernet;
  mostrar_octetos(e[0],
                  {ORB41_CONF_IP1_GATEWAY, ORB41_CONF_IP2_GATEWAY, ORB41_CONF_IP3_GATEWAY, ORB41_CONF_IP4_GATEWAY});
  mostrar_octetos(e[1],
                  {ORB41_CONF_IP1_MASCARA, ORB41_CONF_IP2_MASCARA, ORB41_CONF_IP3_MASCARA, ORB41_CONF_IP4_MASCARA});
  mostrar_octetos(e[2], {ORB41_CONF_IP1_PROPIA, ORB41_CONF_IP2_PROPIA, ORB41_CONF_IP3_PROPIA, ORB41_CONF_IP4_PROPIA});
  // The port is the low 16 bits of the fourth word: 0x00017530 gives 30000.
  puerto_tcp_inicial = static_cast<int>(e[3] & 0xFFFF);
  ui::set_ctrl_val(p, ORB41_CONF_PUERTO_TCP, puerto_tcp_inicial);
  texto_gateway_inicial = ORB41_CONF_Texto_IP(e[0]);
  texto_mascara_inicial = ORB41_CONF_Texto_IP(e[1]);
  texto_ip_propia_inicial = ORB41_CONF_Texto_IP(e[2]);
}

// Integer data types and the widest value each holds.
bool cabe_en(int tipo, double valor) {
  switch (tipo) {
    case ui::kChar: return valor >= -128 && valor <= 127;
    case ui::kUChar: return valor >= 0 && valor <= 255;
    case ui::kShort: return valor >= -32768 && valor <= 32767;
    case ui::kUShort: return valor >= 0 && valor <= 65535;
    case ui::kInt: return valor >= -2147483648.0 && valor <= 2147483647.0;
    case ui::kUInt: return valor >= 0 && valor <= 4294967295.0;
    // Other types, such as float and double, accept any value here.
    default: return true;
  }
}

}  // namespace

int ORB41_CONF_Mostrar_Valor(int control, double valor) {
  const int p = panel_configuracion;
  int tipo = 0;
  if (const int rc = ui::get_attr(p, control, ui::Attr::kDataType, tipo); rc < 0) return rc;
  if (!cabe_en(tipo, valor)) ui::set_attr(p, control, ui::Attr::kDataType, static_cast<int>(ui::kDouble));
  double minimo = 0;
  double maximo = 0;
  ui::get_attr(p, control, ui::Attr::kMinValue, minimo);
  ui::get_attr(p, control, ui::Attr::kMaxValue, maximo);
  if (valor < minimo) ui::set_attr(p, control, ui::Attr::kMinValue, valor);
  if (valor > maximo) ui::set_attr(p, control, ui::Attr::kMaxValue, valor);
  const int rc = ui::set_ctrl_val(p, control, valor);
  return rc < 0 ? rc : 0;
}

std::string ORB41_CONF_Texto_IP(std::uint32_t direccion) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%d.%d.%d.%d", static_cast<int>(direccion >> 24),
                static_cast<int>((direccion >> 16) & 0xFF), static_cast<int>((direccion >> 8) & 0xFF),
                static_cast<int>(direccion & 0xFF));
  return texto;
}

// Packs the four fields, the first one highest: 10, 0, 0 and 1 give 0x0A000001. Only the low 8
// bits of each value are kept, and octeto starts at 0 for each field.
std::uint32_t ORB41_CONF_Leer_IP(int ip1, int ip2, int ip3, int ip4) {
  std::uint32_t direccion = 0;
  for (const int campo : {ip1, ip2, ip3, ip4}) {
    int octeto = 0;
    ui::get_ctrl_val(panel_configuracion, campo, octeto);
    direccion = (direccion << 8) | (static_cast<std::uint32_t>(octeto) & 0xFF);
  }
  return direccion;
}

// Codes 1..5 give 1200 to 19200, so code 4 gives 9600; any other code gives 0.
int ORB41_CONF_Baudios_De_Codigo(int codigo) {
  constexpr int kTasas[] = {1200, 2400, 4800, 9600, 19200};
  return codigo >= 1 && codigo <= 5 ? kTasas[codigo - 1] : 0;
}

// Builds the panel in code without showing it. The variant is unused here; the Ethernet group is
// hidden later by Vexa_ORB41_CONFIG_Etiquetas. A failed new_panel returns its error; otherwise
// b.fin() decides the result.
int Vexa_ORB41_CONFIG_Crear_pantalla(int padre, int /*variante*/) {
  ORB41_Constructor b {0, 0};
  b.panel = ui::new_panel(padre, "Configuración", ui::kAutoCentre, ui::kAutoCentre, 407, 449);
  if (b.panel < 0) {
    b.error = b.panel;
  } else {
    b.panel_attr(ui::Attr::kConstantName, "ORB41_CONF");
    crear_campos(b);
    crear_red(b);
    crear_resto(b);
    if (b.error == 0) {
      // Centred only when every control went in without error.
      if (const int rc = ui::centre_panel(b.panel); rc < 0) b.error = rc;
    }
  }
  if (b.error < 0) {
    // Prints the first error code to stdout; when a panel exists, b.fin() still decides what is
    // returned.
    std::printf("Se viene por Error: %d\n", b.error);
    std::fflush(stdout);
    if (b.panel < 0) return b.error;
  }
  return b.fin();
}

// Writes the header box. Outside the Ethernet variant it also hides the twelve octet fields, the
// TCP port field and the three address captions.
void Vexa_ORB41_CONFIG_Etiquetas() {
  const int p = panel_configuracion;
  ORB41_Escribir_Cabecera(p, kCabecera, ORB41_CONF_COM, ORB41_CONF_ID, ORB41_CONF_VELOCIDAD, ORB41_CONF_TELEFONO,
                          etiqueta(TXT_CONFIGURACION));
  if (ORB41_Sesion.variante == kVarianteEthernet) return;
  for (const int c : {ORB41_CONF_IP1_PROPIA, ORB41_CONF_IP2_PROPIA, ORB41_CONF_IP3_PROPIA, ORB41_CONF_IP4_PROPIA,
                      ORB41_CONF_IP1_MASCARA, ORB41_CONF_IP2_MASCARA, ORB41_CONF_IP3_MASCARA, ORB41_CONF_IP4_MASCARA,
                      ORB41_CONF_IP1_GATEWAY, ORB41_CONF_IP2_GATEWAY, ORB41_CONF_IP3_GATEWAY, ORB41_CONF_IP4_GATEWAY,
                      ORB41_CONF_PUERTO_TCP, ORB41_CONF_TEXTMSG_7, ORB41_CONF_TEXTMSG_8, ORB41_CONF_TEXTMSG_9}) {
    ui::set_attr(p, c, ui::Attr::kVisible, 0);
  }
}

// Installed on the baud ring when the link goes by telephone or TCP. A click resets the cursor and
// reports that the selection is not possible.
int Vexa_ORB41_visualiza_mensaje_advertencia(int, int, int event, void*, int, int) {
  if (event != ui::kLeftClick) return 0;
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::message_popup(etiqueta(TXT_ERROR), etiqueta(TXT_SELECCION_NO_POSIBLE));
  return 0;
}

// On commit it removes the popup and discards the panel; the wait loop in Vexa_ORB41_Configuracion
// ends once panel_exists turns false.
int Vexa_ORB41_CONFIG_salir(int panel, int, int event, void*, int, int) {
  if (event != ui::kCommit) return 0;
  ui::remove_popup(0);
  ui::discard_panel(panel);
  return 0;
}

// Runs the screen modally. It saves the link as the session, reads every setting, builds and fills
// the panel, and waits until Exit is committed or the panel is gone. It then discards the panel
// and hands back identity, speed, protocol and TCP link as the session holds them. If a read or
// the build fails it returns -1 and writes no output.
int Vexa_ORB41_Configuracion(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                             const std::string& descripcion, unsigned char* identidad_salida, int* velocidad_salida,
                             int* protocolo_salida, int* puerto_tcp_salida, std::string* direccion_tcp_salida,
                             int variante_pantalla, const std::string& direccion_tcp, int puerto_tcp) {
  ui::set_mouse_cursor(ui::kCursorBusy);
  auto& s = ORB41_Sesion;
  ORB41_Guardar_Sesion(puerto, identidad, velocidad, telefono, descripcion, direccion_tcp, puerto_tcp);
  s.variante = variante_pantalla;
  // Set to -1 before the first read, which fetches the base address that the later reads use.
  s.dir_base = -1;
  Lecturas lecturas;
  if (leer_ajustes(lecturas) != 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    return -1;
  }
  const int panel = Vexa_ORB41_CONFIG_Crear_pantalla(0, variante_pantalla);
  // The builder has said why; no Exit could ever come.
  if (panel < 0) {
    ui::set_mouse_cursor(ui::kCursorDefault);
    return -1;
  }
  panel_configuracion = panel;
  // A telephone number or a TCP host means the link is not a direct serial line.
  if (!s.telefono.empty() || !s.direccion_tcp.empty()) {
    // The link's speed is not the meter's to change here.
    ui::set_attr(panel, ORB41_CONF_BAUDIOS, ui::Attr::kCtrlMode, static_cast<int>(ui::kIndicator));
    ui::install_ctrl_callback(panel, ORB41_CONF_BAUDIOS, Vexa_ORB41_visualiza_mensaje_advertencia, nullptr);
  }
  rellenar(lecturas);
  Vexa_ORB41_CONFIG_Etiquetas();
  ui::install_popup(panel);
  ui::set_mouse_cursor(ui::kCursorDefault);

  int p = 0;
  int c = 0;
  // Waits on user events until Exit is committed on this panel or the panel has been discarded
  // elsewhere.
  while (ui::panel_exists(panel) &&
         !(ui::get_user_event(true, &p, &c) == ui::kCommit && p == panel && c == ORB41_CONF_SALIR)) {
  }
  ui::remove_popup(panel);
  ui::discard_panel(panel);
  // Zeroed so the helpers that use panel_configuracion do not touch the discarded panel.
  panel_configuracion = 0;

  *identidad_salida = s.identidad;
  *velocidad_salida = s.velocidad;
  *protocolo_salida = s.protocolo;
  *puerto_tcp_salida = s.puerto_tcp;
  *direccion_tcp_salida = s.direccion_tcp;
  return 0;
}
