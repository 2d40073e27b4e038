// The database services against real databases through unixODBC: a SQLite
// file (the default driver) and a PostgreSQL server of the test's own, each
// reached through a data source of the test's own odbc.ini.
#include "vexa/base_de_datos.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/sql.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_driver.h"
#include "tests/support/vexa_program.h"
#include "tests/vexa/servidor_postgres.h"
#include "vexa/utilidades.h"

namespace {

namespace sql = plat::sql;
namespace ui = plat::ui;
using orbtest::read_file;
using orbtest::write_file;

class BaseDeDatos : public orbtest::VexaProgram {
 protected:
  void SetUp() override {
    VexaProgram::SetUp();
    with_texts({{10, "Accept"},
                {21, "Error"},
                {86, "Cancel"},
                {163, "Error when connecting to the database"},
                {367, "Look for database"}});
    // A name of its own for each test: the driver manager remembers a
    // source's driver for the rest of the process.
    kDsn = "orb_prueba_" + std::to_string(generation());
    ::setenv("ODBCINI", odbc_ini().c_str(), 1);
    write_file(odbc_ini(), "");
    plat::sys::delete_file(fichero_dsn());
  }
  void TearDown() override {
    if (hdbc > 0) sql::disconnect(hdbc);
    hdbc = 0;
    plat::sys::delete_file(fichero_dsn());
    ::unsetenv("ODBCINI");
    VexaProgram::TearDown();
  }

  std::string kDsn;

  std::string odbc_ini() const { return dir_.file("odbc.ini"); }
  static std::string fichero_dsn() { return plat::sys::executable_dir() + "/distsupp.dsn"; }
  std::string base() const { return dir_.file("datos.db"); }

  // A SQLite file with `sentencias` run on it, through the driver itself.
  void crear_sqlite(const std::vector<std::string>& sentencias) const {
    const int h = sql::connect("Driver=SQLite3;Database=" + base());
    ASSERT_GT(h, 0) << sql::last_error_text();
    for (const std::string& s : sentencias) ASSERT_GE(sql::execute(h, s), 0) << s << ": " << sql::last_error_text();
    sql::disconnect(h);
  }
  void fuente_sqlite(const std::string& extra = {}) const {
    write_file(odbc_ini(), "[" + kDsn + "]\nDriver=SQLite3\nDatabase=" + base() + "\nNoCreat=1\n" + extra);
  }

  // Runs `accion` while the first popup that opens is read and closed.
  static std::string mensaje_durante(const std::function<void()>& accion) {
    std::string visto;
    when_popup([](int) { return true; },
               [&visto](int popup) {
                 visto = orbtest::ui::popup_title(popup) + ": " + orbtest::ui::popup_message(popup);
                 orbtest::ui::key("Return");
               });
    accion();
    return visto;
  }
};

const std::string kError163 = "Error: Error when connecting to the database";

// --- The data source ---------------------------------------------------------

TEST_F(BaseDeDatos, AnInstalledSourceIsUsedAsItIs) {
  crear_sqlite({"CREATE TABLE t (n INTEGER)"});
  fuente_sqlite();
  EXPECT_EQ(Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "otra.db", "/nada", 1), 0);
  EXPECT_GT(hdbc, 0);
  EXPECT_FALSE(plat::sys::file_exists(fichero_dsn()));
  EXPECT_EQ(Vexa_GEN_Existe_tabla("t"), 1);
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
}

TEST_F(BaseDeDatos, AMissingSourceIsInstalledFromANewDescriptionFile) {
  crear_sqlite({"CREATE TABLE t (n INTEGER)"});
  ASSERT_EQ(Vexa_GEN_Escribir_char_REG("Database", "Password", "s3cr3t-Clave"), 0);
  EXPECT_EQ(Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", dir_.path() + "/", 0), 0);
  EXPECT_GT(hdbc, 0);
  EXPECT_EQ(read_file(fichero_dsn()), "SQLite3\nDSN=" + kDsn + ";DLG=2\nFIL=MS Access\nDBQ=" + base() +
                                          "\nDefaultDir=" + dir_.path() +
                                          "\nDescription=DSN for SQL Toolkit\nPWD=\nUID=admin\n");
  const std::string ini = read_file(odbc_ini());
  EXPECT_NE(ini.find("[" + kDsn + "]"), std::string::npos) << ini;
  EXPECT_NE(ini.find(base()), std::string::npos) << ini;
  EXPECT_EQ(ini.find("s3cr3t"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("PWD"), std::string::npos) << ini;
  EXPECT_EQ(Vexa_GEN_Existe_tabla("t"), 1);
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
}

TEST_F(BaseDeDatos, TheFirstInstallerStepUsesAnExistingDescriptionFile) {
  crear_sqlite({"CREATE TABLE t (n INTEGER)"});
  const std::string fichero = "SQLite3\nDSN=" + kDsn + ";DLG=2\nFIL=MS Access\nDBQ=" + base() +
                              "\nDefaultDir=" + dir_.path() + "\nDescription=DSN for SQL Toolkit\nPWD=\nUID=admin\n";
  write_file(fichero_dsn(), fichero);
  EXPECT_EQ(Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "otra.db", "/nada", 0), 0);
  EXPECT_EQ(read_file(fichero_dsn()), fichero);
}

TEST_F(BaseDeDatos, AnExistingFileIsKeptWhenBothConnectionsFail) {
  crear_sqlite({"CREATE TABLE t (n INTEGER)"});
  const std::string fichero = "SQLite3\nDSN=otra_fuente;DLG=2\nDBQ=" + base() + "\n";
  write_file(fichero_dsn(), fichero);
  int resultado = 0;
  EXPECT_EQ(mensaje_durante([&] { resultado = Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", "/x", 0); }),
            kError163);
  EXPECT_EQ(resultado, -1);
  EXPECT_EQ(hdbc, 0);
  EXPECT_EQ(read_file(fichero_dsn()), fichero);
  EXPECT_EQ(ui::mouse_cursor(), ui::kCursorDefault);
}

TEST_F(BaseDeDatos, RehacerRewritesAnExistingFile) {
  crear_sqlite({"CREATE TABLE t (n INTEGER)"});
  write_file(fichero_dsn(), "SQLite3\nDSN=otra_fuente;DLG=2\n");
  EXPECT_EQ(Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", dir_.path(), 1), 0);
  EXPECT_NE(read_file(fichero_dsn()).find("DBQ=" + base() + "\n"), std::string::npos);
}

TEST_F(BaseDeDatos, AMissingDatabaseFileIsAFailureNotANewEmptyFile) {
  int resultado = 0;
  EXPECT_EQ(
      mensaje_durante([&] { resultado = Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", dir_.path(), 1); }),
      kError163);
  EXPECT_EQ(resultado, -1);
  EXPECT_FALSE(plat::sys::file_exists(base()));
}

TEST_F(BaseDeDatos, ANameThatCouldChangeTheConnectionStringIsRefused) {
  crear_sqlite({"CREATE TABLE t (n INTEGER)"});
  fuente_sqlite();
  for (const std::string& nombre :
       {kDsn + ";Database=/tmp/x", std::string("{a}"), std::string("a=b"), std::string("a\nb"), std::string()}) {
    int resultado = 0;
    const std::string visto =
        mensaje_durante([&] { resultado = Vexa_Comprobar_Conexion_dBase(nombre, &hdbc, "datos.db", "/x", 1); });
    EXPECT_EQ(visto.rfind(kError163 + "\nThe data source name ", 0), 0U) << visto;
    EXPECT_EQ(resultado, -1);
    EXPECT_FALSE(plat::sys::file_exists(fichero_dsn()));
  }
}

// --- Settings and files that would have a library loaded ----------------------

// The marker library leaves its file when anything loads it.
class Marcador : public BaseDeDatos {
 protected:
  void SetUp() override {
    BaseDeDatos::SetUp();
    marca_ = dir_.file("marcador-cargado");
    ::setenv("ORB_MARCADOR_CARGA", marca_.c_str(), 1);
    crear_sqlite({"CREATE TABLE t (n INTEGER)"});
  }
  void TearDown() override {
    ::unsetenv("ORB_MARCADOR_CARGA");
    BaseDeDatos::TearDown();
  }
  // Connects as the program does, and checks that it was refused with the
  // reason, before any library was loaded and with odbc.ini as it was.
  void rechazado(int rehacer, const std::string& motivo) {
    plat::sys::delete_file(marca_);
    const std::string ini = read_file(odbc_ini());
    int resultado = 0;
    const std::string visto = mensaje_durante(
        [&] { resultado = Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", dir_.path(), rehacer); });
    EXPECT_EQ(resultado, -1);
    EXPECT_EQ(hdbc, 0);
    EXPECT_EQ(visto.rfind(kError163 + "\n", 0), 0U) << visto;
    EXPECT_NE(visto.find(motivo), std::string::npos) << visto;
    EXPECT_FALSE(plat::sys::file_exists(marca_)) << "a library was loaded";
    EXPECT_EQ(read_file(odbc_ini()), ini);
  }
  std::string marca_;
  const std::string kMarcador = ORB_MARCADOR_CARGA;
};

TEST_F(Marcador, TheMarkerLeavesItsFileWhenLoaded) {
  // What the tests below count on: loaded as a driver or an extension
  // would load it, the marker leaves its file.
  void* marcador = ::dlopen(kMarcador.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(marcador, nullptr) << ::dlerror();
  ::dlclose(marcador);
  EXPECT_TRUE(plat::sys::file_exists(marca_));
}

TEST_F(Marcador, ALogInThatCouldAddAnAttributeIsRefusedBeforeConnecting) {
  fuente_sqlite();
  struct Caso {
    const char* ajuste;
    std::string valor;
    std::string motivo;
  };
  const Caso casos[] = {
      {"Password", "x;LoadExt=" + kMarcador + ";", "Database\\Password holds \";\""},
      {"Password", "{x};LoadExt=" + kMarcador, "Database\\Password holds \"{\""},
      {"Password", "x}", "Database\\Password holds \"}\""},
      {"Password", "x;Database=" + dir_.file("otra.db"), "Database\\Password holds \";\""},
      {"Password", "x\nLoadExt=" + kMarcador, "Database\\Password holds a control character"},
      {"User", "admin;LoadExt=" + kMarcador, "Database\\User holds \";\""},
      {"User", "a=b", "Database\\User holds \"=\""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.ajuste) + " " + c.valor);
    ASSERT_EQ(Vexa_GEN_Escribir_char_REG("Database", c.ajuste, c.valor), 0);
    rechazado(1, c.motivo);
    EXPECT_FALSE(plat::sys::file_exists(fichero_dsn()));
    EXPECT_FALSE(plat::sys::file_exists(dir_.file("otra.db")));
    // Back to what an unset value gives.
    Vexa_GEN_Escribir_char_REG("Database", c.ajuste, std::string(c.ajuste) == "User" ? "admin" : "");
  }
  // Blanks are no separator: such a password still connects.
  ASSERT_EQ(Vexa_GEN_Escribir_char_REG("Database", "Password", "una clave"), 0);
  EXPECT_EQ(Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", dir_.path(), 1), 0);
}

TEST_F(Marcador, ADriverSettingThatIsNoDriverNameIsRefused) {
  for (const std::string& driver : {kMarcador, "SQLite3;LoadExt=" + kMarcador, std::string("No Such Driver")}) {
    SCOPED_TRACE(driver);
    ASSERT_EQ(Vexa_GEN_Escribir_char_REG("Database", "Driver", driver), 0);
    rechazado(1, "Database\\Driver, \"" + driver + "\" is not a driver of the driver manager's list");
    EXPECT_FALSE(plat::sys::file_exists(fichero_dsn()));
  }
}

TEST_F(Marcador, ADescriptionFileWithAnythingTheProgramDoesNotWriteIsRefused) {
  const std::string principio = "SQLite3\nDSN=" + kDsn + ";DLG=2\nDBQ=" + base() + "\n";
  struct Caso {
    std::string fichero;
    std::string motivo;
  };
  const Caso casos[] = {
      {kMarcador + "\nDSN=" + kDsn + ";DLG=2\nDBQ=" + base() + "\n",
       "distsupp.dsn, line 1: \"" + kMarcador + "\" is not a driver of the driver manager's list"},
      {principio + "LoadExt=" + kMarcador + "\n", "distsupp.dsn, line 4: \"LoadExt\" is not an item"},
      {principio + "Driver=" + kMarcador + "\n", "distsupp.dsn, line 4: \"Driver\" is not an item"},
      {principio + "Setup=" + kMarcador + "\n", "distsupp.dsn, line 4: \"Setup\" is not an item"},
      {"SQLite3\nDSN=" + kDsn + ";LoadExt=" + kMarcador + "\nDBQ=" + base() + "\n",
       "distsupp.dsn, line 2: the data source must be a plain name"},
      {principio + "DBQ=" + dir_.file("otra.db") + "\n", "distsupp.dsn, line 4: \"DBQ\" comes twice"},
      {"SQLite3\nDSN=" + kDsn + ";DLG=2\nDBQ=" + base() + "\rLoadExt=" + kMarcador + "\n",
       "distsupp.dsn, line 3: a control character"},
      {principio + "not an item\n", "distsupp.dsn, line 4: \"not an item\" is not an item"},
      {"SQLite3\nDSN=" + kDsn + ";DLG=2\nDBQ=" + base() + ";LoadExt=" + kMarcador + "\n",
       "distsupp.dsn, line 3: the DBQ value holds \";\", which could add an attribute to the data source"},
      {principio + "DefaultDir={" + dir_.path() + "}\n", "distsupp.dsn, line 4: the DefaultDir value holds \"{\""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.fichero);
    write_file(fichero_dsn(), c.fichero);
    rechazado(0, c.motivo);
    EXPECT_EQ(read_file(fichero_dsn()), c.fichero) << "kept as it was";
  }
  // Asked to, the program writes the file anew from its settings.
  write_file(fichero_dsn(), principio + "LoadExt=" + kMarcador + "\n");
  EXPECT_EQ(Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", dir_.path(), 1), 0);
  EXPECT_FALSE(plat::sys::file_exists(marca_));
  EXPECT_EQ(read_file(fichero_dsn()).find("LoadExt"), std::string::npos);
}

TEST_F(BaseDeDatos, DiagnosticsNeverShowThePassword) {
  const int h = sql::connect("DSN=no_existe;UID=admin;PWD={una;clave}");
  EXPECT_LT(h, 0);
  EXPECT_EQ(sql::last_error_text().find("una;clave"), std::string::npos) << sql::last_error_text();
  EXPECT_EQ(sql::last_error_text().find("PWD"), std::string::npos) << sql::last_error_text();
}

// --- Queries on SQLite and PostgreSQL ---------------------------------------

enum class Motor { kSqlite, kPostgres };
void PrintTo(Motor m, std::ostream* os) { *os << (m == Motor::kSqlite ? "SQLite" : "PostgreSQL"); }

class Consultas : public BaseDeDatos, public ::testing::WithParamInterface<Motor> {
 protected:
  void SetUp() override {
    BaseDeDatos::SetUp();
    if (GetParam() == Motor::kSqlite) {
      crear_sqlite({});
      fuente_sqlite("Timeout=1000\n");
    } else {
      std::string error;
      ASSERT_TRUE(servidor_.arrancar(error)) << error;
      write_file(odbc_ini(), servidor_.fuente_odbc(kDsn));
    }
    ASSERT_EQ(Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", dir_.path(), 0), 0) << sql::last_error_text();
  }

  void ejecutar(const std::string& s) const {
    ASSERT_GE(sql::execute(hdbc, s), 0) << s << ": " << sql::last_error_text();
  }

  // A list box on a panel of its own.
  int lista() {
    if (panel_ <= 0) panel_ = ui::new_panel(0, "", 0, 0, 300, 300);
    if (control_ > 0) ui::discard_ctrl(panel_, control_);
    control_ = ui::new_ctrl(panel_, ui::CtrlKind::kListBox, "", 0, 0);
    return control_;
  }
  std::vector<std::pair<std::string, int>> items() const {
    std::vector<std::pair<std::string, int>> salida;
    int n = 0;
    ui::get_num_list_items(panel_, control_, n);
    for (int i = 0; i < n; ++i) {
      std::string texto;
      int valor = 0;
      ui::get_label_from_index(panel_, control_, i, texto);
      ui::get_value_from_index(panel_, control_, i, valor);
      salida.emplace_back(texto, valor);
    }
    return salida;
  }
  void TearDown() override {
    if (panel_ > 0) ui::discard_panel(panel_);
    BaseDeDatos::TearDown();
  }

  orbtest::ServidorPostgres servidor_;
  int panel_ = 0;
  int control_ = 0;
};

using Items = std::vector<std::pair<std::string, int>>;

TEST_P(Consultas, ListsHoldTrimmedOrderedTextsAndTheirValues) {
  ejecutar("CREATE TABLE articulos (id INTEGER, nombre VARCHAR(400), grupo INTEGER)");
  const std::string largo(350, 'L');
  for (const std::string& fila :
       {std::string("(3, 'Tuerca   ', 1)"), std::string("(1, 'Arandela', 2)"), std::string("(2, 'Tuerca', 1)"),
        std::string("(4, 'O''Brien; --', 2)"), "(5, '" + largo + "', 3)", std::string("(6, 'abcd\xc3\xb1z', 3)")}) {
    ejecutar("INSERT INTO articulos VALUES " + fila);
  }
  struct Caso {
    const char* nombre;
    std::string modificador;
    std::string campo;
    int ancho;
    const char* campo_valor;
    std::string tabla;
    Vexa_Condicion condicion;
    Items esperado;
  };
  const Caso casos[] = {
      {"every row, ordered and trimmed",
       "",
       "nombre",
       20,
       nullptr,
       "articulos",
       {},
       {{"Arandela", 0},
        {std::string(20, 'L'), 0},
        {"O'Brien; --", 0},
        {"Tuerca", 0},
        {"Tuerca", 0},
        {"abcd\xc3\xb1z", 0}}},
      {"DISTINCT with a condition",
       "DISTINCT",
       "grupo",
       10,
       nullptr,
       "articulos",
       Vexa_Condicion {"WHERE grupo < ?", {std::int64_t {3}}},
       {{"1", 0}, {"2", 0}}},
      {"values from the second column",
       "",
       "nombre",
       20,
       "id",
       "articulos",
       Vexa_Condicion {"WHERE grupo = ?", {std::int64_t {1}}},
       {{"Tuerca", 2}, {"Tuerca", 3}}},
      {"a bound value with a quote, ';' and '--' matches literally",
       "",
       "nombre",
       40,
       "id",
       "articulos",
       Vexa_Condicion {"WHERE nombre = ?", {std::string("O'Brien; --")}},
       {{"O'Brien; --", 4}}},
      {"an injection attempt is only a value",
       "",
       "nombre",
       40,
       nullptr,
       "articulos",
       Vexa_Condicion {"WHERE nombre = ?", {std::string("x' OR '1'='1")}},
       {}},
      {"a long bound value",
       "",
       "id",
       10,
       nullptr,
       "articulos",
       Vexa_Condicion {"WHERE nombre = ?", {largo}},
       {{"5", 0}}},
      {"ancho above 304 reads 304 bytes",
       "",
       "nombre",
       5000,
       nullptr,
       "articulos",
       Vexa_Condicion {"WHERE id = ?", {std::int64_t {5}}},
       {{std::string(304, 'L'), 0}}},
      {"ancho below 1 reads one byte",
       "",
       "nombre",
       0,
       nullptr,
       "articulos",
       Vexa_Condicion {"WHERE id = ?", {std::int64_t {1}}},
       {{"A", 0}}},
      {"a text is cut on a character boundary",
       "",
       "nombre",
       5,
       nullptr,
       "articulos",
       Vexa_Condicion {"WHERE id = ?", {std::int64_t {6}}},
       {{"abcd", 0}}},
      {"an unknown table runs nothing", "", "nombre", 20, nullptr, "no_existe", {}, {}},
      {"an unknown column runs nothing", "", "precio", 20, nullptr, "articulos", {}, {}},
      {"a column name with SQL in it runs nothing", "", "nombre FROM articulos; --", 20, nullptr, "articulos", {}, {}},
      {"a modifier other than DISTINCT runs nothing", "TOP 1", "nombre", 20, nullptr, "articulos", {}, {}},
      {"too few values for the markers run nothing",
       "",
       "nombre",
       20,
       nullptr,
       "articulos",
       Vexa_Condicion {"WHERE id = ? OR id = ?", {std::int64_t {1}}},
       {}},
      {"a clause that is not a WHERE clause runs nothing",
       "",
       "nombre",
       20,
       nullptr,
       "articulos",
       Vexa_Condicion {"ORDER BY id", {}},
       {}},
      {"two statements run nothing",
       "",
       "nombre",
       20,
       nullptr,
       "articulos",
       Vexa_Condicion {"WHERE id = 1; DELETE FROM articulos", {}},
       {}},
      {"a statement over 399 characters is refused, not cut",
       "",
       "nombre",
       20,
       nullptr,
       "articulos",
       Vexa_Condicion {"WHERE id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? "
                       "OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? "
                       "OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? "
                       "OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? OR id = ? "
                       "OR id = ? OR id = ? OR id = ? OR id = ? OR id = ?",
                       std::vector<plat::sql::Value>(39, std::int64_t {1})},
       {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    lista();
    ui::insert_list_item(panel_, control_, -1, "previous", 7);
    if (c.campo_valor == nullptr) {
      Vexa_GEN_Inserta_Descripciones(c.modificador, c.campo, c.ancho, c.tabla, c.condicion, panel_, control_);
    } else {
      Vexa_GEN_Inserta_Descripciones_con_valor(c.modificador, c.campo, c.ancho, c.campo_valor, c.tabla, c.condicion,
                                               panel_, control_);
    }
    Items esperado {{"previous", 7}};
    esperado.insert(esperado.end(), c.esperado.begin(), c.esperado.end());
    EXPECT_EQ(items(), esperado);
  }
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("articulos", {}), -1) << "the table is whole";
}

TEST_P(Consultas, RowTestsDeletesAndTables) {
  ejecutar("CREATE TABLE articulos (id INTEGER, nombre VARCHAR(400))");
  ejecutar("INSERT INTO articulos VALUES (1, 'a'), (2, 'O''Brien; --'), (3, 'c')");
  const Vexa_Condicion por_nombre {"WHERE nombre = ?", {std::string("O'Brien; --")}};
  const Vexa_Condicion otro_nombre {"WHERE nombre = ?", {std::string("O'Brien")}};
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("articulos", por_nombre), -1);
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("articulos", otro_nombre), 0);
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("no_existe", {}), VEXA_BD_FALLO);
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("articulos", Vexa_Condicion {"WHERE id = ?", {}}), VEXA_BD_FALLO);

  EXPECT_LT(Vexa_GEN_Borrar_elemento_de_dBase("articulos", Vexa_Condicion {"WHERE id = ? OR 1=1", {}}), 0);
  EXPECT_LT(Vexa_GEN_Borrar_elemento_de_dBase("articulos; DROP TABLE articulos", {}), 0);
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("articulos", por_nombre), -1);
  EXPECT_EQ(Vexa_GEN_Borrar_elemento_de_dBase("articulos", por_nombre), 0);
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("articulos", por_nombre), 0);
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("articulos", {}), -1) << "the other rows stay";
  EXPECT_EQ(Vexa_GEN_Borrar_elemento_de_dBase("articulos", {}), 0) << "an empty condition means every row";
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("articulos", {}), 0);

  EXPECT_EQ(Vexa_GEN_Existe_tabla("articulos"), 1);
  EXPECT_EQ(Vexa_GEN_Existe_tabla("no_existe"), 0);
  EXPECT_EQ(Vexa_GEN_Existe_tabla("articulos; --"), 0);
  EXPECT_EQ(Vexa_GEN_Existe_tabla(""), 0);
}

TEST_P(Consultas, TheNextOrderNumberIsTheFirstGap) {
  struct Caso {
    const char* filas;
    int esperado;
  };
  const Caso casos[] = {{"", 1},
                        {"(1),(2),(3)", 4},
                        {"(1),(2),(4)", 3},
                        {"(2),(3)", 1},
                        {"(0),(1),(2)", 3},
                        {"(1),(1),(2),(2),(3)", 4},
                        {"(NULL),(1),(NULL),(2)", 3},
                        {"(1),(3),(3)", 2}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.filas);
    ejecutar("CREATE TABLE orden (n INTEGER)");
    if (*c.filas != '\0') ejecutar(std::string("INSERT INTO orden VALUES ") + c.filas);
    EXPECT_EQ(Vexa_GEN_trae_orden_siguiente("n", "orden"), c.esperado);
    ejecutar("DROP TABLE orden");
  }
  ejecutar("CREATE TABLE orden (n INTEGER)");
  EXPECT_EQ(Vexa_GEN_trae_orden_siguiente("m", "orden"), VEXA_BD_FALLO);
  EXPECT_EQ(Vexa_GEN_trae_orden_siguiente("n", "no_existe"), VEXA_BD_FALLO);
}

INSTANTIATE_TEST_SUITE_P(Motores, Consultas, ::testing::Values(Motor::kSqlite, Motor::kPostgres),
                         [](const ::testing::TestParamInfo<Motor>& i) {
                           return i.param == Motor::kSqlite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

// --- Failures of the connection ---------------------------------------------

class ServidorCaido : public Consultas {};

TEST_P(ServidorCaido, AStoppedServerGivesTheFailureResultsThenANewConnectionWorks) {
  ejecutar("CREATE TABLE orden (n INTEGER)");
  ejecutar("INSERT INTO orden VALUES (1), (2)");
  ASSERT_EQ(Vexa_GEN_trae_orden_siguiente("n", "orden"), 3);
  // The server stays down until the calls have failed: a call that waited
  // for it would never end (the test's time limit would stop it).
  servidor_.parar();
  EXPECT_EQ(Vexa_GEN_trae_orden_siguiente("n", "orden"), VEXA_BD_FALLO);
  EXPECT_EQ(hdbc, 0) << sql::last_error_text();
  EXPECT_EQ(Vexa_GEN_Ver_condicion_en_dBase("orden", {}), VEXA_BD_FALLO);
  std::string error;
  ASSERT_TRUE(servidor_.arrancar(error)) << error;
  ASSERT_EQ(Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", dir_.path(), 0), 0);
  EXPECT_EQ(Vexa_GEN_trae_orden_siguiente("n", "orden"), 3);
}

INSTANTIATE_TEST_SUITE_P(Motores, ServidorCaido, ::testing::Values(Motor::kPostgres),
                         [](const ::testing::TestParamInfo<Motor>&) { return std::string("PostgreSQL"); });

class FicheroBloqueado : public Consultas {};

// The lock is held until the calls have failed: a call that waited for it
// to go would never end (the test's time limit would stop it).
TEST_P(FicheroBloqueado, AWriteLockHeldByAnotherProcessGivesTheFailureResult) {
  ejecutar("CREATE TABLE orden (n INTEGER)");
  ejecutar("INSERT INTO orden VALUES (1), (2)");
  int tubo[2];
  int suelta[2];
  ASSERT_EQ(::pipe(tubo), 0);
  ASSERT_EQ(::pipe(suelta), 0);
  const pid_t hijo = ::fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    // Another program holds an exclusive lock on the file until the test
    // lets it go (or is gone).
    ::close(tubo[0]);
    ::close(suelta[1]);
    const int h = sql::connect("Driver=SQLite3;Database=" + base());
    const bool ok =
        h > 0 && sql::execute(h, "PRAGMA locking_mode=EXCLUSIVE") >= 0 && sql::execute(h, "BEGIN EXCLUSIVE") >= 0;
    const char listo = ok ? '1' : '0';
    if (::write(tubo[1], &listo, 1) != 1) ::_exit(2);
    char nada = 0;
    static_cast<void>(::read(suelta[0], &nada, 1));
    ::_exit(0);
  }
  ::close(tubo[1]);
  ::close(suelta[0]);
  char listo = 0;
  ASSERT_EQ(::read(tubo[0], &listo, 1), 1);
  ::close(tubo[0]);
  EXPECT_EQ(listo, '1');
  EXPECT_EQ(Vexa_GEN_trae_orden_siguiente("n", "orden"), VEXA_BD_FALLO);
  const int borrado = Vexa_GEN_Borrar_elemento_de_dBase("orden", {});
  EXPECT_LT(borrado, 0);
  EXPECT_NE(borrado, sql::kInvalidArgument) << "a lock is no refused statement";
  EXPECT_EQ(::waitpid(hijo, nullptr, WNOHANG), 0) << "the lock was let go";
  ::close(suelta[1]);
  ::waitpid(hijo, nullptr, 0);
  EXPECT_EQ(Vexa_GEN_trae_orden_siguiente("n", "orden"), 3) << "the rows are still there";
}

INSTANTIATE_TEST_SUITE_P(Motores, FicheroBloqueado, ::testing::Values(Motor::kSqlite),
                         [](const ::testing::TestParamInfo<Motor>&) { return std::string("SQLite"); });

}  // namespace

// --- The table picker ----------------------------------------------------------

class SelectorDeTablas : public BaseDeDatos {
 protected:
  void SetUp() override {
    BaseDeDatos::SetUp();
    crear_sqlite({"CREATE TABLE clientes (n INTEGER)", "CREATE TABLE clientes_hist (n INTEGER)",
                  "CREATE TABLE facturas (n INTEGER)", "CREATE VIEW vista_clientes AS SELECT n FROM clientes"});
    fuente_sqlite();
    ASSERT_EQ(Vexa_Comprobar_Conexion_dBase(kDsn, &hdbc, "datos.db", dir_.path(), 0), 0);
  }

  // The dialog as it was shown, and what the person did on it.
  struct Visto {
    std::string titulo;
    int ancho = 0;
    int alto = 0;
    std::vector<std::string> tablas;
    std::vector<int> lista;    // top, left, width
    std::vector<int> botones;  // top, left, width, height of each
    std::vector<std::string> textos;
  };
  static int dialogo() {
    for (int p : orbtest::ui::visible_panels()) {
      std::string titulo;
      ui::get_panel_attr(p, ui::Attr::kTitle, titulo);
      if (titulo == "Look for database") return p;
    }
    return 0;
  }
  // Queues the person's answer: pick the list item `indice` (-1: none), then
  // "Accept", "Cancel" or "close".
  static void responder(Visto& v, int indice, const std::string& accion) {
    when([] { return dialogo() > 0; },
         [&v, indice, accion] {
           const int p = dialogo();
           ui::get_panel_attr(p, ui::Attr::kTitle, v.titulo);
           ui::get_panel_attr(p, ui::Attr::kWidth, v.ancho);
           ui::get_panel_attr(p, ui::Attr::kHeight, v.alto);
           const std::vector<int> controles = orbtest::ui::controls_of(p);
           const int lista = controles.at(0);
           int n = 0;
           ui::get_num_list_items(p, lista, n);
           for (int i = 0; i < n; ++i) {
             std::string t;
             ui::get_label_from_index(p, lista, i, t);
             v.tablas.push_back(t);
           }
           for (ui::Attr a : {ui::Attr::kTop, ui::Attr::kLeft, ui::Attr::kWidth}) {
             int x = 0;
             ui::get_attr(p, lista, a, x);
             v.lista.push_back(x);
           }
           for (std::size_t b = 1; b < controles.size(); ++b) {
             v.textos.push_back(orbtest::ui::label_of(p, controles[b]));
             for (ui::Attr a : {ui::Attr::kTop, ui::Attr::kLeft, ui::Attr::kWidth, ui::Attr::kHeight}) {
               int x = 0;
               ui::get_attr(p, controles[b], a, x);
               v.botones.push_back(x);
             }
           }
           if (indice >= 0) ui::set_ctrl_index(p, lista, indice);
           if (accion == "close") {
             orbtest::ui::close_window(p);
           } else {
             orbtest::ui::click(p, orbtest::ui::find_control(p, accion));
           }
         });
  }
};

TEST_F(SelectorDeTablas, OffersTablesByTheRulesAndGivesTheOneChosen) {
  struct Caso {
    const char* excluir;
    const char* incluir;
    int indice;
    const char* accion;
    std::vector<std::string> ofrecidas;
    int resultado;
    const char* tabla;
  };
  const Caso casos[] = {
      {"hist", "", 1, "Accept", {"clientes", "facturas"}, 0, "facturas"},
      {"zzz", "cli", 1, "Accept", {"clientes", "clientes_hist"}, 0, "clientes_hist"},
      // Untouched, the list's current item is its first.
      {"zzz", "", -1, "Accept", {"clientes", "clientes_hist", "facturas"}, 0, "clientes"},
      {"zzz", "", 0, "Cancel", {"clientes", "clientes_hist", "facturas"}, -1, ""},
      {"zzz", "", 0, "close", {"clientes", "clientes_hist", "facturas"}, -1, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.excluir) + "/" + c.incluir + "/" + c.accion);
    Visto v;
    responder(v, c.indice, c.accion);
    std::string tabla = "previous";
    EXPECT_EQ(Vexa_GEN_Selecciona_Tabla_de_base_de_datos(hdbc, tabla, c.excluir, c.incluir), c.resultado);
    EXPECT_EQ(tabla, c.tabla);
    EXPECT_EQ(v.tablas, c.ofrecidas);
    EXPECT_EQ(dialogo(), 0) << "the dialog is gone";
    EXPECT_EQ(v.titulo, "Look for database");
    EXPECT_EQ(v.ancho, 300);
    EXPECT_EQ(v.alto, 200);
    EXPECT_EQ(v.lista, (std::vector<int> {20, 20, 260}));
    EXPECT_EQ(v.textos, (std::vector<std::string> {"Accept", "Cancel"}));
    EXPECT_EQ(v.botones, (std::vector<int> {150, 110, 75, 30, 150, 205, 75, 30}));
  }
}

TEST_F(SelectorDeTablas, NothingToOfferGivesOneWithoutADialog) {
  for (const auto& [excluir, incluir] : {std::pair<std::string, std::string> {"", ""}, {"zzz", "nada"}}) {
    std::string tabla = "previous";
    EXPECT_EQ(Vexa_GEN_Selecciona_Tabla_de_base_de_datos(hdbc, tabla, excluir, incluir), 1);
    EXPECT_EQ(tabla, "");
    EXPECT_EQ(dialogo(), 0);
  }
}
