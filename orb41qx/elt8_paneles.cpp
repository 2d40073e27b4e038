// The ELT8 panels' captions, the ELT8 main panel's communications switch and
// the ELT8 about box.
#include "orb41qx/elt8_paneles.h"

#include <array>
#include <utility>

#include "orb41qx/orb41qx.h"
#include "platform/ui/menu.h"
#include "platform/ui/panel_file.h"
#include "platform/ui/ui.h"
#include "vexa/programa.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

// Marks an absent second text: componer adds nothing for a "%s" that draws this number, so the
// default format gives just the first text.
constexpr int kSinTexto = -1;

// The about panel on show (0: none).
int panel_acerca_elt8 = 0;

// Writes one panel's captions from the text table.
class Rotulador {
 public:
  // Holds only the panel number and the text table; no setter checks that the panel is loaded or
  // that a control exists on it.
  Rotulador(int panel, ELT8_Tabla_Textos textos) : panel_(panel), textos_(textos) {}

  // Sets the panel's own title, not a control's caption.
  void titulo(int texto) const { ui::set_panel_attr(panel_, ui::Attr::kTitle, textos_(texto)); }
  // Each "%s" of the format takes the next of the two texts; a composed
  // caption has no length limit.
  void etiqueta(int control, int texto, const char* formato = "%s", int texto2 = kSinTexto) const {
    // With the defaults the caption is exactly text `texto`; a format such as "%s (min)" adds its
    // fixed characters around it.
    ui::set_attr(panel_, control, ui::Attr::kLabelText, componer(formato, texto, texto2));
  }
  // Composes like etiqueta but writes the result as the control's value instead of its label.
  void muestra(int control, int texto, const char* formato = "%s") const {
    ui::set_ctrl_val(panel_, control, componer(formato, texto, kSinTexto));
  }
  // The index says which existing item to replace and the value is passed apart from it, so the
  // two may differ, as KT9's ring shows.
  void item(int ring, int indice, int texto, int valor) const {
    ui::replace_list_item(panel_, ring, indice, textos_(texto), valor);
  }
  // A ring of the modules' input functions, items 0-4 in place.
  void funciones_de_entrada(int ring) const {
    // Pairs of (text number, item value); here each value equals its index, 0 to 4.
    constexpr std::array<std::pair<int, int>, 5> kFunciones {{{300, 0}, {72, 1}, {410, 2}, {92, 3}, {319, 4}}};
    for (std::size_t i = 0; i < kFunciones.size(); ++i) {
      item(ring, static_cast<int>(i), kFunciones[i].first, kFunciones[i].second);
    }
  }
  // A server / client switch of a communication module.
  void interruptor_funcion(int control) const {
    // The switch's caption, its off text and its on text come from three separate table entries.
    etiqueta(control, 381);
    ui::set_attr(panel_, control, ui::Attr::kOffText, textos_(277));
    ui::set_attr(panel_, control, ui::Attr::kOnText, textos_(282));
  }
  // Fetches the panel's menu bar on each call, so every call renames one entry of whatever bar the
  // panel has then.
  void menu(int entrada, int texto) const {
    ui::set_menu_bar_attr(ui::get_panel_menu_bar(panel_), entrada, ui::MenuAttr::kName, textos_(texto));
  }

 private:
  std::string componer(const char* formato, int texto, int texto2) const {
    // The two texts in the order the format's "%s" takes them.
    const std::array<int, 2> numeros {texto, texto2};
    std::size_t siguiente = 0;
    std::string out;
    for (const char* p = formato; *p != '\0'; ++p) {
      // Only "%s" is special; any other '%' is copied as is, and a '%' at the end stops at the
      // terminator because p[1] is then '\0'.
      if (p[0] == '%' && p[1] == 's') {
        // The index wraps modulo 2, so a third "%s" takes the first text again.
        const int n = numeros[siguiente++ % numeros.size()];
        if (n != kSinTexto) out += textos_(n);
        // Skips the 's' as well; the loop's own increment then moves past it.
        ++p;
      } else {
        out += *p;
      }
    }
    return out;
  }

  int panel_;
  ELT8_Tabla_Textos textos_;
};

// Control numbers in the order the communications routine's structure takes its fields; all of
// them refer to the main panel.
constexpr Controles_Comunicaciones kControlesELT8 {
    ELT8_PRINCIPAL_PUERTO,    ELT8_PRINCIPAL_IDENTIDAD, ELT8_PRINCIPAL_IP,         ELT8_PRINCIPAL_PUERTO_TCP,
    ELT8_PRINCIPAL_VELOCIDAD, ELT8_PRINCIPAL_MODO,      ELT8_PRINCIPAL_INTERRUPTOR};

}  // namespace

void ELT8_Poner_Etiquetas_PRINCIPAL(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  // Pairs of (control, text number), each applied as a plain caption.
  constexpr std::array<std::pair<int, int>, 16> kEtiquetas {{{2, 17},
                                                             {3, 7},
                                                             {4, 280},
                                                             {5, 393},
                                                             {7, 1},
                                                             {8, 2},
                                                             {9, 319},
                                                             {10, 250},
                                                             {11, 402},
                                                             {12, 403},
                                                             {13, 15},
                                                             {14, 404},
                                                             {15, 405},
                                                             {16, 225},
                                                             {17, 406},
                                                             {18, 300}}};
  for (const auto& [control, texto] : kEtiquetas) r.etiqueta(control, texto);
  // Menu entries are named apart from the controls, through the panel's menu bar.
  r.menu(ELT8_MENU_IDIOMA, 341);
  r.menu(ELT8_MENU_INFORMACION, 18);
}

void ELT8_Poner_Etiquetas_CALIDAD(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.titulo(402);
  // These three controls show their text as a value, not as a label.
  r.muestra(17, 407);
  r.muestra(16, 408);
  r.muestra(19, 409);
}

void ELT8_Poner_Etiquetas_CONFIGURACION(int panel, ELT8_Tabla_Textos textos) { Rotulador(panel, textos).titulo(1); }

void ELT8_Poner_Etiquetas_Config_RELES(int panel, ELT8_Tabla_Textos textos) { Rotulador(panel, textos).titulo(1); }

void ELT8_Poner_Etiquetas_DEMANDA(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.titulo(319);
  r.muestra(21, 258);
  r.muestra(22, 320);
  r.muestra(27, 252);
  r.etiqueta(28, 406);
}

void ELT8_Poner_Etiquetas_ENERGIAS(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.titulo(15);
  r.muestra(32, 400);
  r.muestra(34, 410);
  // "%s %s" with 253 and 394 gives text 253, a space, then text 394.
  r.etiqueta(2, 253, "%s %s", 394);
  r.etiqueta(3, 253, "%s %s", 15);
  r.etiqueta(30, 92);
}

void ELT8_Poner_Etiquetas_Energias_TARIFAS(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.titulo(92);
  // Gives text 15 followed by text 92 in brackets.
  r.etiqueta(5, 15, "%s (%s)", 92);
}

void ELT8_Poner_Etiquetas_Energia_COSTES(int panel, ELT8_Tabla_Textos textos) { Rotulador(panel, textos).titulo(15); }

void ELT8_Poner_Etiquetas_Energias_CO2(int panel, ELT8_Tabla_Textos textos) { Rotulador(panel, textos).titulo(15); }

void ELT8_Poner_Etiquetas_HARMONICOS(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.titulo(403);
  // The "%)" is copied literally, so the caption is text 403 followed by " (%)".
  r.etiqueta(5, 403, "%s (%)");
}

void ELT8_Poner_Etiquetas_Harmonicos_HARMGRAPH(int panel, ELT8_Tabla_Textos textos) {
  Rotulador(panel, textos).titulo(403);
}

void ELT8_Poner_Etiquetas_MAXMIN(int panel, ELT8_Tabla_Textos textos) { Rotulador(panel, textos).titulo(250); }

void ELT8_Poner_Etiquetas_MODULOS(int panel, ELT8_Tabla_Textos textos) { Rotulador(panel, textos).titulo(404); }

void ELT8_Poner_Etiquetas_TOMADATOS(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.titulo(2);
  // The unit is fixed in the format; only the name before it comes from the table.
  r.muestra(5, 12, "%s (V)");
  r.muestra(20, 13, "%s (A)");
  r.muestra(19, 166);
}

void ELT8_Poner_Etiquetas_VERSION(int panel, ELT8_Tabla_Textos textos) { Rotulador(panel, textos).titulo(405); }

void ELT8_Poner_Etiquetas_KT1(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.muestra(11, 45);
  r.muestra(15, 46);
  r.etiqueta(16, 237, "%s (min)");
}

void ELT8_Poner_Etiquetas_KT5(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.etiqueta(11, 406);
  r.etiqueta(5, 406);
}

void ELT8_Poner_Etiquetas_KT6(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.funciones_de_entrada(4);
  r.funciones_de_entrada(3);
  // All three controls take the same caption.
  for (const int c : {12, 11, 25}) r.etiqueta(c, 72);
}

void ELT8_Poner_Etiquetas_KT7(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  // Each of the four rings gets the same five items.
  for (const int ring : {14, 11, 8, 5}) r.funciones_de_entrada(ring);
  for (const int c : {13, 10, 7, 4}) r.etiqueta(c, 72);
  for (const int c : {12, 9, 6, 3}) r.etiqueta(c, 300);
  r.etiqueta(15, 72);
}

void ELT8_Poner_Etiquetas_KT9(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  // Only items 0 and 1 are replaced; the second carries value 2, the value the five-item rings
  // give their third item.
  r.item(4, 0, 300, 0);
  r.item(4, 1, 410, 2);
  r.etiqueta(6, 300);
}

void ELT8_Poner_Etiquetas_KT11(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.interruptor_funcion(29);
  r.etiqueta(5, 393);
  // The caption reads "IP " followed by text 412.
  r.etiqueta(27, 412, "IP %s");
  r.etiqueta(23, 411, "IP %s");
  r.etiqueta(19, 413);
}

void ELT8_Poner_Etiquetas_KT12(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.interruptor_funcion(13);
  r.etiqueta(5, 393);
  r.etiqueta(17, 406);
  // Items 0-2 of control 17 are replaced after its caption is set.
  r.item(17, 0, 414, 0);
  r.item(17, 1, 415, 1);
  r.item(17, 2, 416, 2);
  r.etiqueta(16, 406, "%s IO1");
  r.etiqueta(15, 417);
}

void ELT8_Poner_Etiquetas_KT13(int panel, ELT8_Tabla_Textos textos) {
  const Rotulador r(panel, textos);
  r.interruptor_funcion(10);
  r.etiqueta(5, 393);
  // The prefix "GPRS. " is fixed text, not taken from the table.
  r.etiqueta(7, 406, "GPRS. %s");
  r.etiqueta(8, 381, "GPRS. %s");
  r.etiqueta(22, 418);
  r.etiqueta(21, 419);
  // The three controls share text 420, told apart by the numbers "#1" to "#3" after it.
  r.etiqueta(13, 420, "%s #1");
  r.etiqueta(12, 420, "%s #2");
  r.etiqueta(11, 420, "%s #3");
  constexpr std::array<std::pair<int, int>, 8> kResto {
      {{23, 421}, {20, 422}, {19, 423}, {18, 424}, {17, 425}, {16, 426}, {15, 427}, {14, 211}}};
  for (const auto& [control, texto] : kResto) r.etiqueta(control, texto);
}

// Uses the ELT8 main panel's control numbers, so `panel` must be a loaded ELT8 main panel.
void ELT8_Comunicaciones_On_Off(int panel) { Vexa_Comunicaciones_On_Off(panel, kControlesELT8); }

int ELT8_Seleccionar_Puerto(int panel, int, int event, void*, int, int) {
  // Only the commit event applies the switch; every event returns 0.
  if (event == ui::kCommit) ELT8_Comunicaciones_On_Off(panel);
  return 0;
}

// The first argument is ignored; the about panel is loaded as a child of `panel`.
int ELT8_Visualiza_Pantalla_AcercaDe(int, int panel) {
  // Each opening loads the panel anew.
  if (panel_acerca_elt8 > 0) ui::discard_panel(panel_acerca_elt8);
  panel_acerca_elt8 = ui::load_panel(panel, kArchivoPanelesELT8, PANEL_ELT8_ACERCA);
  // A negative result is a load error: it is returned, and the stored number goes back to 0 so no
  // later discard acts on an error code.
  if (panel_acerca_elt8 < 0) {
    const int error = panel_acerca_elt8;
    panel_acerca_elt8 = 0;
    return error;
  }
  // Title text 18 is the same number the main panel's information menu entry uses.
  ui::set_panel_attr(panel_acerca_elt8, ui::Attr::kTitle, etiqueta(18));
  ui::set_ctrl_val(panel_acerca_elt8, ELT8_ACERCA_NOMBRE, NOMBRE_PROGRAMA);
  ui::set_ctrl_val(panel_acerca_elt8, ELT8_ACERCA_EMPRESA, kEmpresaELT8);
  ui::set_ctrl_val(panel_acerca_elt8, ELT8_ACERCA_FABRICANTE, kFabricanteELT8);
  return ui::install_popup(panel_acerca_elt8);
}

int ELT8_Terminar_Visualizar_AcercaDe() {
  // The popup is removed before the about panel is discarded, and the removal's result is what the
  // caller gets.
  const int rc = ui::remove_popup(0);
  // Nothing keeps a removed about box: the next opening loads a new one.
  if (panel_acerca_elt8 > 0) ui::discard_panel(panel_acerca_elt8);
  // Reset even when no about panel was loaded, so a repeated call discards nothing.
  panel_acerca_elt8 = 0;
  return rc;
}

int ELT8_Terminar_Help(int, int event, void*, int, int) {
  // Only the close event ends the about box; its result is not passed on.
  if (event == ui::kClose) ELT8_Terminar_Visualizar_AcercaDe();
  return 0;
}

void ELT8_Registrar_Manejadores() {
  // The names are the ones ELT8.uir binds; each must match its entry there for the handler to be
  // found.
  ui::register_ctrl_callback("ELT8_Seleccionar_Puerto", ELT8_Seleccionar_Puerto);
  ui::register_panel_callback("ELT8_Terminar_Help", ELT8_Terminar_Help);
}
