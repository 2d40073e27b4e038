#include "vexa/base_de_datos.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string_view>

#include "platform/sys.h"
#include "platform/text_file.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;
namespace sql = plat::sql;

int hdbc = 0;

namespace {

constexpr const char* kFicheroDsn = "distsupp.dsn";
// Far more than the eight lines the program writes.
constexpr std::size_t kMaxFicheroDsn = std::size_t {64} * 1024;
// Log-in and request time-outs of the connection, and the SQLite driver's
// wait for a locked file, so that no call waits without bound.
constexpr int kEsperaConexionS = 10;
constexpr int kEsperaPeticionS = 30;
constexpr const char* kEsperaBloqueoMs = "10000";

// Statement limits (the statement buffers' sizes): longer statements are refused,
// never cut.
constexpr std::size_t kMaxSentenciaLista = 399;
constexpr std::size_t kMaxSentenciaFila = 351;
constexpr std::size_t kMaxSentenciaTabla = 367;
constexpr int kMaxAncho = 304;

std::string ajuste(const char* nombre, const char* por_defecto) {
  std::string valor;
  if (Vexa_GEN_Leer_char_REG("Database", nombre, valor) != 0) return por_defecto;
  return valor;
}

bool es_control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// What in `valor` a driver could read as the end of the value and the start
// of another connection attribute: one of `separadores` (a separator, a
// brace, an equals sign) or a control character. Empty when nothing.
std::string caracter_de_atributo(const std::string& valor, std::string_view separadores = ";{}=") {
  for (char c : valor) {
    if (separadores.find(c) != std::string_view::npos) return std::string("\"") + c + "\"";
    if (es_control(c)) return "a control character";
  }
  return {};
}

bool hay_control(const std::string& valor) { return std::any_of(valor.begin(), valor.end(), es_control); }

// A data-source name goes into connection strings and odbc.ini as it is.
bool nombre_dsn_valido(const std::string& dsn) { return !dsn.empty() && caracter_de_atributo(dsn).empty(); }

// A value of a connection string, braced when it holds a blank.
std::string valor_conexion(const std::string& valor) {
  if (valor.find(' ') == std::string::npos) return valor;
  return "{" + valor + "}";
}

// The log-in given to the driver, from the settings.
struct Credenciales {
  std::string usuario;
  std::string clave;
  ~Credenciales() { clave.assign(clave.size(), '\0'); }
};

// Reads the log-in; false, with the reason, when a value could add an
// attribute to the connection string (or a line to distsupp.dsn).
bool leer_credenciales(Credenciales& c, std::string& motivo) {
  c.usuario = ajuste("User", "admin");
  c.clave = ajuste("Password", "");
  for (const auto& [nombre, valor] : {std::pair<const char*, const std::string*> {"User", &c.usuario},
                                      std::pair<const char*, const std::string*> {"Password", &c.clave}}) {
    const std::string caracter = caracter_de_atributo(*valor);
    if (caracter.empty()) continue;
    motivo = std::string("The setting Database\\") + nombre + " holds " + caracter +
             ", which could add an attribute to the connection: it is refused.";
    return false;
  }
  return true;
}

int conectar(const std::string& dsn, bool dialogo, const Credenciales& c) {
  std::string cadena = "DSN=" + dsn;
  if (dialogo) cadena += ";DLG=2";
  cadena += ";UID=" + valor_conexion(c.usuario);
  cadena += ";PWD=" + valor_conexion(c.clave);
  sql::set_timeouts(kEsperaConexionS, kEsperaPeticionS);
  const int h = sql::connect(cadena);
  cadena.assign(cadena.size(), '\0');
  return h;
}

// The lines of "distsupp.dsn": a driver name, then name=value items.
struct FicheroDsn {
  std::string driver;
  std::string nombre;
  std::vector<std::pair<std::string, std::string>> atributos;
};

// The keys the program writes into the file, and no other.
constexpr std::string_view kClavesDsn[] = {"DSN", "FIL", "DBQ", "DefaultDir", "Description", "PWD", "UID"};

bool misma_clave(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string no_es_driver(const std::string& driver) {
  return "\"" + driver + "\" is not a driver of the driver manager's list (odbcinst -q -d)";
}

// Reads "distsupp.dsn". False when it is missing, and with the reason, which
// names the line, when it holds anything the program does not write there:
// its driver must be a name of the driver manager's list, never a library's
// path, and its items only the program's own keys, once each.
bool leer_fichero_dsn(const std::string& ruta, FicheroDsn& f, std::string& motivo) {
  std::string texto;
  if (!plat::detail::read_regular_file(ruta, kMaxFicheroDsn, texto)) {
    if (plat::sys::file_exists(ruta)) motivo = std::string(kFicheroDsn) + " is no regular file of a sane size.";
    return false;
  }
  const auto rechazar = [&](int numero, const std::string& por_que) {
    motivo = std::string(kFicheroDsn) + ", line " + std::to_string(numero) + ": " + por_que + ".";
    return false;
  };
  std::vector<std::string_view> vistas;
  std::string_view resto = texto;
  int numero = 0;
  while (!resto.empty()) {
    const std::size_t fin = resto.find('\n');
    std::string_view linea = resto.substr(0, fin);
    resto.remove_prefix(fin == std::string_view::npos ? resto.size() : fin + 1);
    ++numero;
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    const std::string valor_linea(linea);
    if (hay_control(valor_linea)) return rechazar(numero, "a control character");
    if (numero == 1) {
      f.driver = valor_linea;
      if (!sql::is_installed_driver(f.driver)) return rechazar(numero, no_es_driver(f.driver));
      continue;
    }
    if (linea.empty()) continue;
    const std::size_t igual = linea.find('=');
    const std::string_view clave = linea.substr(0, igual);
    const auto conocida = std::find_if(std::begin(kClavesDsn), std::end(kClavesDsn),
                                       [&](std::string_view k) { return misma_clave(k, clave); });
    if (igual == std::string_view::npos || conocida == std::end(kClavesDsn)) {
      return rechazar(numero, "\"" + std::string(clave) + "\" is not an item the program writes");
    }
    if (std::find_if(vistas.begin(), vistas.end(), [&](std::string_view k) { return misma_clave(k, clave); }) !=
        vistas.end()) {
      return rechazar(numero, "\"" + std::string(clave) + "\" comes twice");
    }
    vistas.push_back(*conocida);
    const std::string valor(linea.substr(igual + 1));
    if (*conocida == "DSN") {
      // The name, and the dialog switch the program writes after it.
      const std::size_t punto_y_coma = valor.find(';');
      f.nombre = valor.substr(0, punto_y_coma);
      if (!nombre_dsn_valido(f.nombre) ||
          (punto_y_coma != std::string::npos && valor.substr(punto_y_coma) != ";DLG=2")) {
        return rechazar(numero, "the data source must be a plain name, followed only by \";DLG=2\"");
      }
    } else if (*conocida != "PWD") {
      // A value that could end early where the driver reads it (a database
      // path holding ";") is refused here, with the reason, not by a failed
      // connection.
      if (const std::string caracter = caracter_de_atributo(valor, ";{}"); !caracter.empty()) {
        return rechazar(numero, "the " + std::string(*conocida) + " value holds " + caracter +
                                    ", which could add an attribute to the data source");
      }
      // A password never goes into odbc.ini.
      f.atributos.emplace_back(std::string(*conocida), valor);
    }
  }
  if (f.nombre.empty()) {
    motivo = std::string(kFicheroDsn) + " names no data source (DSN line).";
    return false;
  }
  return true;
}

// The installer step: the data source of "distsupp.dsn" written as a user
// data source. The database file's path also goes in under the name the
// SQLite driver reads, with a bounded wait for a locked file.
int instalar_dsn(const std::string& ruta, std::string& motivo) {
  FicheroDsn f;
  if (!leer_fichero_dsn(ruta, f, motivo)) return -1;
  auto atributos = f.atributos;
  for (const auto& [clave, valor] : f.atributos) {
    if (clave == "DBQ") {
      atributos.emplace_back("Database", valor);
      atributos.emplace_back("NoCreat", "1");
      atributos.emplace_back("Timeout", kEsperaBloqueoMs);
    }
  }
  if (sql::install_user_data_source(f.nombre, f.driver, atributos) == sql::kOk) return 0;
  motivo = sql::last_error_text();
  return -1;
}

bool escribir_fichero_dsn(const std::string& ruta, const std::string& dsn, const std::string& archivo_bd,
                          const std::string& directorio, const Credenciales& c, std::string& motivo) {
  const std::string driver = ajuste("Driver", VEXA_BD_DRIVER);
  if (!sql::is_installed_driver(driver)) {
    motivo = "The setting Database\\Driver, " + no_es_driver(driver) + ": it is refused.";
    return false;
  }
  std::string dir = directorio;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (const std::string caracter = caracter_de_atributo(dir + "/" + archivo_bd, ";{}"); !caracter.empty()) {
    motivo =
        "The database's path holds " + caracter + ", which could add an attribute to the data source: it is refused.";
    return false;
  }
  plat::sys::delete_file(ruta);
  std::ofstream salida(ruta, std::ios::trunc);
  if (!salida) return false;
  salida << driver << "\n"
         << "DSN=" << dsn << ";DLG=2\n"
         << "FIL=MS Access\n"
         << "DBQ=" << dir << "/" << archivo_bd << "\n"
         << "DefaultDir=" << dir << "\n"
         << "Description=DSN for SQL Toolkit\n"
         << "PWD=\n"
         << "UID=" << c.usuario << "\n";
  salida.close();
  return !salida.fail();
}

// Text 163, and below it why, when a setting or a file was refused.
int fallo_conexion(const std::string& motivo = {}) {
  ui::set_mouse_cursor(ui::kCursorDefault);
  std::string texto = etiqueta(TXT_ERROR_BASE_DE_DATOS);
  if (!motivo.empty()) texto += "\n" + motivo;
  ui::message_popup(etiqueta(TXT_ERROR), texto);
  return -1;
}

int conectado(int* conexion, int h) {
  *conexion = h;
  ui::set_mouse_cursor(ui::kCursorDefault);
  return 0;
}

}  // namespace

int Vexa_Comprobar_Conexion_dBase(const std::string& dsn, int* conexion, const std::string& archivo_bd,
                                  const std::string& directorio, int rehacer_dsn) {
  if (conexion == nullptr) return -1;
  ui::set_mouse_cursor(ui::kCursorBusy);
  if (*conexion > 0 && sql::is_connection(*conexion)) sql::disconnect(*conexion);
  *conexion = 0;
  // What could add an attribute to the connection is refused before any
  // driver is loaded.
  if (!nombre_dsn_valido(dsn)) {
    const std::string caracter = caracter_de_atributo(dsn);
    return fallo_conexion("The data source name " + (caracter.empty() ? std::string("is empty") : "holds " + caracter) +
                          ": it is refused.");
  }
  std::string motivo;
  Credenciales c;
  if (!leer_credenciales(c, motivo)) return fallo_conexion(motivo);
  std::string dir = plat::sys::executable_dir();
  if (dir.empty() || dir.back() != '/') dir += '/';
  const std::string ruta = dir + kFicheroDsn;

  int h = conectar(dsn, true, c);
  if (h > 0) return conectado(conexion, h);
  instalar_dsn(ruta, motivo);
  h = conectar(dsn, true, c);
  if (h > 0) return conectado(conexion, h);
  if (plat::sys::file_exists(ruta) && rehacer_dsn == 0) return fallo_conexion(motivo);
  motivo.clear();
  if (escribir_fichero_dsn(ruta, dsn, archivo_bd, directorio, c, motivo)) instalar_dsn(ruta, motivo);
  h = conectar(dsn, false, c);
  if (h > 0) return conectado(conexion, h);
  return fallo_conexion(motivo);
}

// --- Queries ---------------------------------------------------------------

namespace {

// Ends a call that met a broken connection: the handle is released so that
// the next Vexa_Comprobar_Conexion_dBase connects anew.
int vigilar(int codigo) {
  if (codigo == sql::kConnectionLost && hdbc > 0) {
    sql::disconnect(hdbc);
    hdbc = 0;
  }
  return codigo;
}

bool tiene(const std::vector<std::string>& nombres, const std::string& nombre) {
  return std::find(nombres.begin(), nombres.end(), nombre) != nombres.end();
}

// A name of the catalogue in the driver's quotes, a quote inside doubled.
std::string citar(const std::string& nombre, const std::string& comilla) {
  if (comilla.empty()) return nombre;
  std::string salida = comilla;
  for (char c : nombre) {
    salida += c;
    if (comilla.size() == 1 && c == comilla[0]) salida += c;
  }
  return salida + comilla;
}

struct Nombres {
  std::string tabla;
  std::vector<std::string> columnas;
};

// Checks `tabla` and each of `campos` against the catalogue and quotes them:
// 0, kInvalidArgument for a name the catalogue does not hold, or the failure
// of the catalogue call.
int nombres_del_catalogo(const std::string& tabla, const std::vector<std::string>& campos, Nombres& n) {
  if (hdbc <= 0) return sql::kInvalidHandle;
  if (tabla.empty()) return sql::kInvalidArgument;
  std::vector<sql::Table> tablas;
  if (const int rc = vigilar(sql::list_tables(hdbc, tablas)); rc != sql::kOk) return rc;
  // The SQLite driver lists nothing, and says nothing, while another program
  // holds the file locked: no table at all is a failure, not a wrong name.
  if (tablas.empty()) return sql::kStatementFailed;
  const bool existe = std::any_of(tablas.begin(), tablas.end(), [&](const sql::Table& t) { return t.name == tabla; });
  if (!existe) return sql::kInvalidArgument;
  std::string comilla;
  if (const int rc = vigilar(sql::identifier_quote(hdbc, comilla)); rc != sql::kOk) return rc;
  n.tabla = citar(tabla, comilla);
  if (campos.empty()) return sql::kOk;
  std::vector<std::string> columnas;
  if (const int rc = vigilar(sql::list_columns(hdbc, tabla, columnas)); rc != sql::kOk) return rc;
  for (const std::string& campo : campos) {
    if (!tiene(columnas, campo)) return sql::kInvalidArgument;
    n.columnas.push_back(citar(campo, comilla));
  }
  return sql::kOk;
}

// The clause when it is empty or a WHERE clause of one statement whose "?"
// markers (outside quoted literals) match the values.
bool condicion_valida(const Vexa_Condicion& c) {
  const std::string_view t = c.clausula.texto();
  if (t.empty()) return c.valores.empty();
  if (t.size() < 6) return false;
  std::string inicio(t.substr(0, 6));
  std::transform(inicio.begin(), inicio.end(), inicio.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  if (inicio != "WHERE ") return false;
  std::size_t marcas = 0;
  bool en_literal = false;
  for (char ch : t) {
    if (ch == '\'') en_literal = !en_literal;
    if (en_literal) continue;
    if (ch == ';') return false;
    if (ch == '?') ++marcas;
  }
  return !en_literal && marcas == c.valores.size();
}

std::string con_condicion(std::string sentencia, const Vexa_Condicion& c) {
  if (!c.clausula.texto().empty()) sentencia += " " + std::string(c.clausula.texto());
  return sentencia;
}

// Runs a checked query; the statement handle, or a negative code.
int consultar(const std::string& sentencia, std::size_t limite, const std::vector<sql::Value>& valores) {
  if (sentencia.size() > limite) return sql::kInvalidArgument;
  return vigilar(sql::query(hdbc, sentencia, valores));
}

void insertar(const std::string& modificador, const std::string& campo, int ancho, const std::string* campo_valor,
              const std::string& tabla, const Vexa_Condicion& condicion, int panel, int control) {
  if (!modificador.empty() && modificador != "DISTINCT") return;
  if (!condicion_valida(condicion)) return;
  std::vector<std::string> campos {campo};
  if (campo_valor != nullptr) campos.push_back(*campo_valor);
  Nombres n;
  if (nombres_del_catalogo(tabla, campos, n) != sql::kOk) return;
  std::string sentencia = "SELECT ";
  if (!modificador.empty()) sentencia += modificador + " ";
  sentencia += n.columnas[0];
  if (campo_valor != nullptr) sentencia += ", " + n.columnas[1];
  sentencia = con_condicion(sentencia + " FROM " + n.tabla, condicion) + " ORDER BY " + n.columnas[0];
  const int consulta = consultar(sentencia, kMaxSentenciaLista, condicion.valores);
  if (consulta <= 0) return;
  std::string texto;
  std::int64_t valor = 0;
  // The bound buffer holds the text and its terminator.
  sql::bind_text(consulta, 1, &texto, std::clamp(ancho, 1, kMaxAncho) + 1);
  if (campo_valor != nullptr) sql::bind_int(consulta, 2, &valor);
  int rc = sql::kOk;
  while ((rc = sql::fetch(consulta)) == sql::kOk) {
    Vexa_GEN_recortar_texto(texto);
    const int v = campo_valor == nullptr ? 0 : static_cast<int>(std::clamp<std::int64_t>(valor, INT_MIN, INT_MAX));
    ui::insert_list_item(panel, control, -1, texto, v);
    texto.clear();
  }
  sql::close_statement(consulta);
  vigilar(rc);
}

}  // namespace

void Vexa_GEN_Inserta_Descripciones(const std::string& modificador, const std::string& campo, int ancho,
                                    const std::string& tabla, const Vexa_Condicion& condicion, int panel, int control) {
  insertar(modificador, campo, ancho, nullptr, tabla, condicion, panel, control);
}

void Vexa_GEN_Inserta_Descripciones_con_valor(const std::string& modificador, const std::string& campo, int ancho,
                                              const std::string& campo_valor, const std::string& tabla,
                                              const Vexa_Condicion& condicion, int panel, int control) {
  insertar(modificador, campo, ancho, &campo_valor, tabla, condicion, panel, control);
}

int Vexa_GEN_Borrar_elemento_de_dBase(const std::string& tabla, const Vexa_Condicion& condicion) {
  Nombres n;
  if (!condicion_valida(condicion)) return sql::kInvalidArgument;
  if (const int rc = nombres_del_catalogo(tabla, {}, n); rc != sql::kOk) return rc;
  const std::string sentencia = con_condicion("DELETE FROM " + n.tabla, condicion);
  if (sentencia.size() > kMaxSentenciaFila) return sql::kInvalidArgument;
  const int rc = vigilar(sql::execute(hdbc, sentencia, condicion.valores));
  return rc < 0 ? rc : 0;
}

int Vexa_GEN_Ver_condicion_en_dBase(const std::string& tabla, const Vexa_Condicion& condicion) {
  Nombres n;
  if (!condicion_valida(condicion) || nombres_del_catalogo(tabla, {}, n) != sql::kOk) return VEXA_BD_FALLO;
  const int consulta =
      consultar(con_condicion("SELECT * FROM " + n.tabla, condicion), kMaxSentenciaFila, condicion.valores);
  if (consulta <= 0) return VEXA_BD_FALLO;
  const int rc = vigilar(sql::fetch(consulta));
  sql::close_statement(consulta);
  if (rc == sql::kOk) return -1;
  return rc == sql::kNoData ? 0 : VEXA_BD_FALLO;
}

int Vexa_GEN_Existe_tabla(const std::string& tabla) {
  Nombres n;
  if (nombres_del_catalogo(tabla, {}, n) != sql::kOk) return 0;
  const int consulta = consultar("SELECT * FROM " + n.tabla, kMaxSentenciaTabla, {});
  if (consulta <= 0) return 0;
  sql::close_statement(consulta);
  return 1;
}

int Vexa_GEN_trae_orden_siguiente(const std::string& campo, const std::string& tabla) {
  Nombres n;
  if (nombres_del_catalogo(tabla, {campo}, n) != sql::kOk) return VEXA_BD_FALLO;
  const int consulta =
      consultar("SELECT " + n.columnas[0] + " FROM " + n.tabla + " ORDER BY " + n.columnas[0], kMaxSentenciaFila, {});
  if (consulta <= 0) return VEXA_BD_FALLO;
  std::int64_t leido = 0;
  std::int64_t valor = 0;
  std::int64_t anterior = 1;
  bool primero = true;
  sql::bind_int(consulta, 1, &leido);
  int rc = sql::kOk;
  while ((rc = sql::fetch(consulta)) == sql::kOk) {
    if (sql::column_is_null(consulta, 1)) continue;
    valor = leido;
    if (primero && valor > 1) {
      valor = 0;
      break;
    }
    primero = false;
    if (valor > anterior + 1) {
      valor = anterior;
      break;
    }
    anterior = valor;
  }
  sql::close_statement(consulta);
  if (rc != sql::kOk && rc != sql::kNoData) {
    vigilar(rc);
    return VEXA_BD_FALLO;
  }
  if (valor >= INT_MAX || valor < INT_MIN) return VEXA_BD_FALLO;
  return static_cast<int>(valor + 1);
}

// --- Table picker ------------------------------------------------------------

namespace {

struct DialogoTablas {
  int panel = 0;
  int lista = 0;
  int aceptar = 0;
  int cancelar = 0;
};

int construir_dialogo_tablas(DialogoTablas& d) {
  d.panel = ui::new_panel(0, etiqueta(TXT_BUSCAR_BASE_DE_DATOS), ui::kAutoCentre, ui::kAutoCentre, 200, 300);
  if (d.panel < 0) return d.panel;
  int rc = d.lista = ui::new_ctrl(d.panel, ui::CtrlKind::kListBox, "", 20, 20);
  if (rc > 0) rc = ui::set_attr(d.panel, d.lista, ui::Attr::kWidth, 260);
  const struct {
    int* control;
    int texto;
    int izquierda;
  } botones[] = {{&d.aceptar, TXT_ACEPTAR, 110}, {&d.cancelar, TXT_CANCELAR, 205}};
  for (const auto& b : botones) {
    if (rc < 0) break;
    rc = *b.control = ui::new_ctrl(d.panel, ui::CtrlKind::kCommandButton, etiqueta(b.texto), 150, b.izquierda);
    if (rc > 0) rc = ui::set_attr(d.panel, *b.control, ui::Attr::kWidth, 75);
    if (rc >= 0) rc = ui::set_attr(d.panel, *b.control, ui::Attr::kHeight, 30);
  }
  // The window's close box is Cancel.
  if (rc >= 0) rc = ui::set_panel_attr(d.panel, ui::Attr::kCloseCtrl, d.cancelar);
  if (rc >= 0) rc = ui::display_panel(d.panel);
  if (rc < 0) {
    ui::discard_panel(d.panel);
    return rc;
  }
  return d.panel;
}

}  // namespace

int Vexa_GEN_Selecciona_Tabla_de_base_de_datos(int conexion, std::string& tabla, const std::string& excluir,
                                               const std::string& incluir) {
  tabla.clear();
  std::vector<sql::Table> tablas;
  if (sql::list_tables(conexion, tablas) == sql::kConnectionLost && conexion == hdbc) vigilar(sql::kConnectionLost);
  DialogoTablas d;
  for (const sql::Table& t : tablas) {
    if (t.type != "TABLE" || t.name.find(excluir) != std::string::npos || t.name.find(incluir) == std::string::npos) {
      continue;
    }
    if (d.panel == 0 && construir_dialogo_tablas(d) < 0) return -1;
    ui::insert_list_item(d.panel, d.lista, -1, t.name, 0);
  }
  if (d.panel == 0) return 1;
  ui::set_mouse_cursor(ui::kCursorDefault);
  int resultado = -1;
  for (;;) {
    int panel = 0;
    int control = 0;
    if (ui::get_user_event(true, &panel, &control) < 0 || !ui::panel_exists(d.panel)) break;
    if (panel != d.panel || (control != d.aceptar && control != d.cancelar)) continue;
    int indice = -1;
    if (control == d.aceptar && ui::get_ctrl_index(d.panel, d.lista, indice) == ui::kOk && indice >= 0 &&
        ui::get_label_from_index(d.panel, d.lista, indice, tabla) == ui::kOk) {
      resultado = 0;
    }
    break;
  }
  ui::discard_panel(d.panel);
  return resultado;
}
