// A PostgreSQL server of the test's own: a cluster in a temporary directory,
// listening on a Unix socket only, with the role "admin" and no password
// (trust). Run as the invoking user, or as the package's "postgres" account
// when the tests run as root.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace orbtest {

class ServidorPostgres {
 public:
  ServidorPostgres() = default;
  ~ServidorPostgres();
  ServidorPostgres(const ServidorPostgres&) = delete;
  ServidorPostgres& operator=(const ServidorPostgres&) = delete;

  // Makes the cluster (first call) and starts the server; false with the
  // reason in `error`.
  bool arrancar(std::string& error);
  // Stops it at once, ending every session.
  void parar();
  // The data-source lines of odbc.ini for a source named `dsn`.
  std::string fuente_odbc(const std::string& dsn) const;

 private:
  bool ejecutar(const std::vector<std::string>& orden, double limite_s) const;

  TempDir dir_;
  bool creado_ = false;
  bool en_marcha_ = false;
};

}  // namespace orbtest
