// The program's database through ODBC: the connection (installing the data
// source when it is missing), list controls filled from a column, rows
// deleted and tested, the next free order number, and a table picker.
//
// No statement is built from input: table and column names must be names of
// the data source's catalogue and are quoted with the driver's quote; a
// condition is a program constant with "?" markers and the values bound to
// them. Connection strings and passwords are never logged or shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql.h"

// The library's connection to the program's database (0: none). A program
// passes its address to Vexa_Comprobar_Conexion_dBase. A call that finds the
// connection broken closes it and sets it to 0.
extern int hdbc;

// SQL text fixed in the program: only a string literal makes one.
class Vexa_Texto_SQL {
 public:
  constexpr Vexa_Texto_SQL() = default;
  template <std::size_t N>
  consteval Vexa_Texto_SQL(const char (&texto)[N])  // NOLINT(google-explicit-constructor)
      : texto_(texto, N - 1) {}
  constexpr std::string_view texto() const { return texto_; }

 private:
  std::string_view texto_;
};

// A restriction clause with its WHERE keyword ("WHERE nombre = ? AND n > ?")
// and one value per "?" marker, bound as parameters. An empty clause means
// every row of the table.
struct Vexa_Condicion {
  Vexa_Texto_SQL clausula;
  std::vector<plat::sql::Value> valores;
};

// Result of the row test and the next-number function when the query cannot
// run (an unknown table or column, a refused condition, a database failure).
constexpr int VEXA_BD_FALLO = -2;

// Settings under SOFTWARE\<program>\Database: "Driver" (default
// VEXA_BD_DRIVER), "User" ("admin"), "Password" (empty).
inline constexpr const char* VEXA_BD_DRIVER = "SQLite3";

// Connects to the data source `dsn` and stores the handle in *conexion (> 0).
// When the source is missing it is installed from "distsupp.dsn" in the
// program's directory, which is written anew (database `archivo_bd` in
// `directorio`) unless it exists and `rehacer_dsn` is 0. 0 connected, -1 not
// (after text 163).
int Vexa_Comprobar_Conexion_dBase(const std::string& dsn, int* conexion, const std::string& archivo_bd,
                                  const std::string& directorio, int rehacer_dsn);

// Appends to list control `control` of `panel` one item per row: the text of
// `campo` (at most `ancho` bytes, 1..304, trailing blanks trimmed), ordered by
// `campo`; the value is 0, or with _con_valor the integer of `campo_valor`.
// `modificador` is "" or "DISTINCT". A query that cannot run adds nothing.
void Vexa_GEN_Inserta_Descripciones(const std::string& modificador, const std::string& campo, int ancho,
                                    const std::string& tabla, const Vexa_Condicion& condicion, int panel, int control);
void Vexa_GEN_Inserta_Descripciones_con_valor(const std::string& modificador, const std::string& campo, int ancho,
                                              const std::string& campo_valor, const std::string& tabla,
                                              const Vexa_Condicion& condicion, int panel, int control);
// Deletes the rows matching the condition: 0, or a negative code of
// plat::sql (kInvalidArgument when the statement was refused).
int Vexa_GEN_Borrar_elemento_de_dBase(const std::string& tabla, const Vexa_Condicion& condicion);
// -1 at least one row matches, 0 none, VEXA_BD_FALLO when the query cannot run.
int Vexa_GEN_Ver_condicion_en_dBase(const std::string& tabla, const Vexa_Condicion& condicion);
// 1 the table can be queried, 0 not.
int Vexa_GEN_Existe_tabla(const std::string& tabla);
// The first free number of `campo` counting from 1 (NULLs skipped,
// duplicates no gap), or VEXA_BD_FALLO.
int Vexa_GEN_trae_orden_siguiente(const std::string& campo, const std::string& tabla);

// Offers the tables of `conexion` whose names hold `incluir` and not
// `excluir` (so an empty `excluir` offers nothing) in a dialog. 0 chosen
// (name in `tabla`), -1 cancelled or nothing selected, 1 nothing to offer.
int Vexa_GEN_Selecciona_Tabla_de_base_de_datos(int conexion, std::string& tabla, const std::string& excluir,
                                               const std::string& incluir);
