#include "vexa/base_de_datos.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <fstream>

#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/textos.h"
#include "vexa/utilidades.h"

namespace ui = plat::ui;
namespace sql = plat::sql;

int hdbc = 0;

namespace {

constexpr const char* kFicheroDsn = "distsupp.dsn";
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

// A data-source name goes into connection strings and odbc.ini as it is.
bool nombre_dsn_valido(const std::string& dsn) {
  if (dsn.empty()) return false;
  return std::none_of(dsn.begin(), dsn.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == ';' || c == '{' || c == '}' || c == '=' || u < 0x20 || u == 0x7f;
  });
}

// A value of a connection string, braced when it holds a separator.
std::string valor_conexion(const std::string& valor) {
  if (valor.find_first_of(";{}= ") == std::string::npos) return valor;
  std::string salida = "{";
  for (char c : valor) {
    salida += c;
    if (c == '}') salida += '}';
  }
  return salida + "}";
}

int conectar(const std::string& dsn, bool dialogo) {
  std::string cadena = "DSN=" + dsn;
  if (dialogo) cadena += ";DLG=2";
  cadena += ";UID=" + valor_conexion(ajuste("User", "admin"));
  cadena += ";PWD=" + valor_conexion(ajuste("Password", ""));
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

bool leer_fichero_dsn(const std::string& ruta, FicheroDsn& f) {
  std::ifstream entrada(ruta);
  if (!entrada) return false;
  std::string linea;
  if (!std::getline(entrada, linea)) return false;
  if (!linea.empty() && linea.back() == '\r') linea.pop_back();
  f.driver = linea;
  while (std::getline(entrada, linea)) {
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    const std::size_t igual = linea.find('=');
    if (igual == std::string::npos || igual == 0) continue;
    std::string clave = linea.substr(0, igual);
    std::string valor = linea.substr(igual + 1);
    if (clave == "DSN") {
      f.nombre = valor.substr(0, valor.find(';'));
    } else if (clave != "PWD") {
      // A password never goes into odbc.ini.
      f.atributos.emplace_back(clave, valor);
    }
  }
  return !f.driver.empty() && nombre_dsn_valido(f.nombre);
}

// The installer step: the data source of "distsupp.dsn" written as a user
// data source. The database file's path also goes in under the name the
// SQLite driver reads, with a bounded wait for a locked file.
int instalar_dsn(const std::string& ruta) {
  FicheroDsn f;
  if (!leer_fichero_dsn(ruta, f)) return -1;
  auto atributos = f.atributos;
  for (const auto& [clave, valor] : f.atributos) {
    if (clave == "DBQ") {
      atributos.emplace_back("Database", valor);
      atributos.emplace_back("NoCreat", "1");
      atributos.emplace_back("Timeout", kEsperaBloqueoMs);
    }
  }
  return sql::install_user_data_source(f.nombre, f.driver, atributos) == sql::kOk ? 0 : -1;
}

bool escribir_fichero_dsn(const std::string& ruta, const std::string& dsn, const std::string& archivo_bd,
                          const std::string& directorio) {
  plat::sys::delete_file(ruta);
  std::ofstream salida(ruta, std::ios::trunc);
  if (!salida) return false;
  std::string dir = directorio;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  salida << ajuste("Driver", VEXA_BD_DRIVER) << "\n"
         << "DSN=" << dsn << ";DLG=2\n"
         << "FIL=MS Access\n"
         << "DBQ=" << dir << "/" << archivo_bd << "\n"
         << "DefaultDir=" << dir << "\n"
         << "Description=DSN for SQL Toolkit\n"
         << "PWD=\n"
         << "UID=" << ajuste("User", "admin") << "\n";
  salida.close();
  return !salida.fail();
}

int fallo_conexion() {
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::message_popup(etiqueta(TXT_ERROR), etiqueta(TXT_ERROR_BASE_DE_DATOS));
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
  if (!nombre_dsn_valido(dsn)) return fallo_conexion();
  std::string dir = plat::sys::executable_dir();
  if (dir.empty() || dir.back() != '/') dir += '/';
  const std::string ruta = dir + kFicheroDsn;

  int h = conectar(dsn, true);
  if (h > 0) return conectado(conexion, h);
  instalar_dsn(ruta);
  h = conectar(dsn, true);
  if (h > 0) return conectado(conexion, h);
  if (plat::sys::file_exists(ruta) && rehacer_dsn == 0) return fallo_conexion();
  if (escribir_fichero_dsn(ruta, dsn, archivo_bd, directorio)) instalar_dsn(ruta);
  h = conectar(dsn, false);
  if (h > 0) return conectado(conexion, h);
  return fallo_conexion();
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
