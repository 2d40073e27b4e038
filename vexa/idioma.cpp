#include "vexa/idioma.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <memory>

#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/selectores.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

constexpr const char* kTituloReiniciar = "Restart";
constexpr const char* kTextoReiniciar = "You must restart your software\nto apply language configuration";
constexpr const char* kTituloError = "Error";
constexpr const char* kSinDefinir = "NO DEF";

// The built-in set, entry by entry, generated from vexa/textos_ruso.txt.
constexpr const char* kRuso[] = {
#include "vexa/textos_ruso.inc"
};
static_assert(std::size(kRuso) <= VEXA_NUM_ETIQUETAS_RUSO);

std::string clave_idioma() { return "SOFTWARE\\" + NOMBRE_PROGRAMA + "\\Language"; }

// Leading blanks, an optional sign, then digits up to the first other
// character; no digits is 0. Saturates instead of overflowing.
int numero_de_texto(const std::string& texto) {
  std::size_t i = 0;
  while (i < texto.size() && (texto[i] == ' ' || (texto[i] >= '\t' && texto[i] <= '\r'))) ++i;
  bool negativo = false;
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) negativo = texto[i++] == '-';
  long long n = 0;
  for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i) {
    n = n * 10 + (texto[i] - '0');
    if (n > INT_MAX) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negativo) return n > INT_MAX ? INT_MIN : static_cast<int>(-n);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// The language file, parsed once while it stays the same (start-up asks for
// it three times).
std::shared_ptr<const plat::ini::File> leer_fichero() { return plat::ini::read_shared(Vexa_Ruta_Fichero_Idiomas()); }

// Characters of a UTF-8 text, counted no further than `mas_de` + 1.
std::size_t caracteres(const std::string& texto, std::size_t mas_de) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < texto.size() && n <= mas_de; ++i) {
    if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The languages of the file: its sections in file order, as numbers of
// sections (1-based), less those whose name is longer than a caption shows.
std::vector<int> idiomas_de(const plat::ini::File& ini) {
  std::vector<int> idiomas;
  std::string nombre;
  for (int n = 1; n <= ini.section_count(); ++n) {
    if (ini.section_name(n, nombre) != plat::ini::kOk) continue;
    if (caracteres(nombre, VEXA_MAX_NOMBRE_IDIOMA) <= VEXA_MAX_NOMBRE_IDIOMA) idiomas.push_back(n);
  }
  return idiomas;
}

void error(const std::string& texto) {
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::message_popup(kTituloError, texto);
}

// True when the font change asks for a restart. When the values cannot be
// written a restart would change nothing and every start would end here, so
// the start goes on after one notice.
bool cambiar_fuentes(const std::string& fuente) {
  if (Vexa_Escribir_Fuentes(fuente) == 0) {
    ui::message_popup(kTituloReiniciar, kTextoReiniciar);
    return true;
  }
  error("The font settings of the language configuration cannot be stored");
  return false;
}

// State of one language dialog while it is open.
struct DialogoIdioma {
  int lista = 0;
  bool terminado = false;
  int valor = -1;
};

// The dialogs' common window: the list of languages and two buttons.
// Returns the panel or the first failure's code.
int construir_dialogo(const std::string& titulo, const std::string& aceptar, const std::string& salir,
                      ui::CtrlCallback al_aceptar, ui::CtrlCallback al_salir, DialogoIdioma& d) {
  std::vector<std::string> nombres;
  Vexa_ObtenerIdiomas(nombres);
  const int panel = Vexa_Ventana_Dialogo(0, titulo, ui::kAutoCentre, ui::kAutoCentre, 120, 220, 0);
  if (panel < 0) return panel;
  const auto falla = [panel](int rc) {
    ui::discard_panel(panel);
    return rc;
  };
  int rc = 0;
  d.lista = ui::new_ctrl(panel, ui::CtrlKind::kRing, "", 25, 35);
  if (d.lista < 0) return falla(d.lista);
  if ((rc = ui::set_attr(panel, d.lista, ui::Attr::kWidth, 150)) < 0) return falla(rc);
  for (std::size_t n = 0; n < nombres.size(); ++n) {
    rc = ui::insert_list_item(panel, d.lista, -1, nombres[n], static_cast<int>(n) + 1);
    if (rc < 0) return falla(rc);
  }
  const struct {
    const std::string& texto;
    int izquierda;
    ui::CtrlCallback callback;
  } botones[] = {{aceptar, 25, al_aceptar}, {salir, 120, al_salir}};
  for (const auto& b : botones) {
    const int boton = ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, b.texto, 80, b.izquierda);
    if (boton < 0) return falla(boton);
    rc = ui::set_attr(panel, boton, ui::Attr::kWidth, 75);
    if (rc >= 0) rc = ui::install_ctrl_callback(panel, boton, b.callback, &d);
    if (rc < 0) return falla(rc);
  }
  ui::centre_panel(panel);
  return panel;
}

// Waits, processing events, until a button ends the dialog or the window
// is gone.
void esperar(int panel, const DialogoIdioma& d) {
  while (!d.terminado && ui::panel_exists(panel)) ui::wait_for_event();
}

// The list's value, or `vacia` when the list holds no language.
int valor_de_lista(int panel, const DialogoIdioma& d, int vacia) {
  int valor = 0;
  return ui::get_ctrl_val(panel, d.lista, valor) == ui::kOk ? valor : vacia;
}

int aceptar_menu(int panel, int, int event, void* data, int, int) {
  auto* d = static_cast<DialogoIdioma*>(data);
  if (event != ui::kCommit || d == nullptr) return 0;
  // An empty list has no language to give: as a cancel.
  d->valor = valor_de_lista(panel, *d, -1);
  d->terminado = true;
  return 0;
}

int cancelar_menu(int, int, int event, void* data, int, int) {
  auto* d = static_cast<DialogoIdioma*>(data);
  if (event != ui::kCommit || d == nullptr) return 0;
  d->valor = -1;
  d->terminado = true;
  return 0;
}

}  // namespace

std::string Vexa_Ruta_Fichero_Idiomas() {
  std::string dir = plat::sys::executable_dir();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + VEXA_FICHERO_IDIOMAS;
}

int Vexa_NumeroDeIdiomas(int& numero) {
  numero = 0;
  if (const auto ini = leer_fichero()) numero = static_cast<int>(idiomas_de(*ini).size());
  return 0;
}

int Vexa_ObtenerIdiomas(std::vector<std::string>& nombres) {
  nombres.clear();
  const auto ini = leer_fichero();
  if (!ini) return 0;
  for (const int seccion : idiomas_de(*ini)) {
    if (nombres.size() >= static_cast<std::size_t>(VEXA_MAX_IDIOMAS)) break;
    std::string nombre;
    if (ini->section_name(seccion, nombre) == plat::ini::kOk) nombres.push_back(nombre);
  }
  return 0;
}

int Vexa_Leer_Idioma_Registro(int& idioma) {
  idioma = 0;
  std::string texto;
  const int rc = plat::registry::read_string(clave_idioma(), "Language", texto);
  if (rc != plat::registry::kOk) return rc;
  idioma = numero_de_texto(texto);
  return 0;
}

int Vexa_Escribir_Idioma_Registro(int idioma) {
  return plat::registry::write_string(clave_idioma(), "Language", std::to_string(idioma));
}

int Vexa_Leer_Tabla_Idioma(int idioma, std::vector<std::string>& textos) {
  textos.clear();
  const auto ini = leer_fichero();
  if (!ini) return -1;
  const std::vector<int> idiomas = idiomas_de(*ini);
  std::string seccion;
  if (idioma < 1 || static_cast<std::size_t>(idioma) > idiomas.size() ||
      ini->section_name(idiomas[static_cast<std::size_t>(idioma - 1)], seccion) != plat::ini::kOk) {
    return -1;
  }
  const int numero = std::max(ini->item_count(seccion), 0);
  textos.assign(static_cast<std::size_t>(numero), std::string());
  for (int i = 0; i < numero; ++i) {
    char clave[16];
    std::snprintf(clave, sizeof clave, "%04d", i);
    if (ini->get_string(seccion, clave, textos[static_cast<std::size_t>(i)]) != plat::ini::kOk) break;
  }
  return 0;
}

std::string Vexa_Leer_Fuente_Dialogo() {
  std::string fuente;
  if (plat::registry::read_string(VEXA_CLAVE_FUENTES, "DialogFontName", fuente) != plat::registry::kOk) fuente.clear();
  return fuente;
}

int Vexa_Escribir_Fuentes(const std::string& fuente) {
  int primero = 0;
  for (const char* valor : VEXA_VALORES_FUENTE) {
    const int rc = plat::registry::write_string(VEXA_CLAVE_FUENTES, valor, fuente);
    if (rc != plat::registry::kOk && primero == 0) primero = rc;
  }
  return primero;
}

std::vector<std::string> Vexa_Etiquetas_Ruso() {
  std::vector<std::string> textos(VEXA_NUM_ETIQUETAS_RUSO, kSinDefinir);
  std::copy(std::begin(kRuso), std::end(kRuso), textos.begin());
  return textos;
}

bool Vexa_AsignarIdioma() {
  if (VEXA_Idioma_RUSO == 1) {
    // Any font at all lets the built-in set go on; only none asks for one.
    if (Vexa_Leer_Fuente_Dialogo().empty() && cambiar_fuentes(VEXA_FUENTE_RUSO)) return false;
    Vexa_Establecer_Etiquetas(Vexa_Etiquetas_Ruso());
    return true;
  }

  if (!Vexa_Leer_Fuente_Dialogo().empty() && cambiar_fuentes("")) return false;

  const std::string ruta = Vexa_Ruta_Fichero_Idiomas();
  if (!plat::sys::file_exists(ruta)) {
    error("File not found : " + ruta);
    return false;
  }
  if (!leer_fichero()) {
    error("File cannot be read : " + plat::ini::last_error_text());
    return false;
  }
  int numero = 0;
  Vexa_NumeroDeIdiomas(numero);
  int idioma = 0;
  if (Vexa_Leer_Idioma_Registro(idioma) != 0 || idioma < 1 || idioma > numero) {
    if (Vexa_SeleccionarIdioma(idioma) == -1) return false;
    // 0: the file lists no language; the section look-up below says so.
    if (idioma >= 1) Vexa_Escribir_Idioma_Registro(idioma);
  }

  std::vector<std::string> textos;
  if (Vexa_Leer_Tabla_Idioma(idioma, textos) != 0) {
    error("Language section not found at : " + ruta);
    return false;
  }
  Vexa_Establecer_Etiquetas(std::move(textos));
  return true;
}

int AceptarIdioma(int panel, int, int event, void* data, int, int) {
  auto* d = static_cast<DialogoIdioma*>(data);
  if (event != ui::kCommit || d == nullptr) return 0;
  // With an empty list there is no language: 0, which the loader refuses.
  d->valor = valor_de_lista(panel, *d, 0);
  d->terminado = true;
  ui::discard_panel(panel);
  return 0;
}

int Salir_de_Instalacion(int panel, int control, int event, void* data, int data1, int data2) {
  return cancelar_menu(panel, control, event, data, data1, data2);
}

int Vexa_SeleccionarIdioma(int& idioma) {
  idioma = -1;
  DialogoIdioma d;
  const int panel = construir_dialogo("Idioma / Language", "OK", "Quit", AceptarIdioma, Salir_de_Instalacion, d);
  if (panel < 0) return idioma;
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::display_panel(panel);
  esperar(panel, d);
  // Quit leaves the window too: nothing of the dialog outlives its answer.
  if (ui::panel_exists(panel)) ui::discard_panel(panel);
  idioma = d.terminado ? d.valor : -1;
  return idioma;
}

int Vexa_Modificar_Idioma_Seleccionado() {
  DialogoIdioma d;
  const int panel = construir_dialogo(etiqueta(TXT_IDIOMA), etiqueta(TXT_ACEPTAR), etiqueta(TXT_CANCELAR), aceptar_menu,
                                      cancelar_menu, d);
  if (panel < 0) return -1;
  // The list opens on the language chosen for the program, so that Accept
  // alone changes nothing; a choice the file does not hold leaves the first.
  int idioma = 0;
  int numero = 0;
  Vexa_NumeroDeIdiomas(numero);
  if (Vexa_Leer_Idioma_Registro(idioma) == 0 && idioma >= 1 && idioma <= std::min(numero, VEXA_MAX_IDIOMAS)) {
    ui::set_ctrl_val(panel, d.lista, idioma);
  }
  ui::install_popup(panel);
  ui::set_mouse_cursor(ui::kCursorDefault);
  esperar(panel, d);
  if (ui::panel_exists(panel)) {
    ui::remove_popup(panel);
    ui::discard_panel(panel);
  }
  return d.terminado ? d.valor : -1;
}
