/*
 * Runs a temporary PostgreSQL cluster for tests through initdb and pg_ctl from a fixed install
 * directory. arrancar creates the cluster on its first successful call and starts the server;
 * parar stops it only while en_marcha_ is set, and the destructor calls parar. Every command goes
 * through ejecutar, which runs it under the postgres account via runuser when the process is root.
 */
#include "tests/vexa/servidor_postgres.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "platform/sys.h"

namespace orbtest {
namespace {

const std::string kBin = "/usr/lib/postgresql/15/bin/";

}  // namespace

ServidorPostgres::~ServidorPostgres() { parar(); }

bool ServidorPostgres::ejecutar(const std::vector<std::string>& orden, double limite_s) const {
  std::vector<std::string> argumentos;
  std::string programa = orden.front();
  if (::geteuid() == 0) {
    // The server refuses to run as root.
    argumentos = {"-u", "postgres", "--"};
    argumentos.insert(argumentos.end(), orden.begin(), orden.end());
    programa = "/usr/sbin/runuser";
  } else {
    // The argument list excludes the program itself.
    argumentos.assign(orden.begin() + 1, orden.end());
  }
  int estado = -1;
  // estado starts at -1, so a run that reports no exit status counts as failed.
  return plat::sys::run_program(programa, argumentos, estado, limite_s) == 0 && estado == 0;
}

bool ServidorPostgres::arrancar(std::string& error) {
  const std::string datos = dir_.file("datos");
  if (!creado_) {
    if (::geteuid() == 0) {
      const passwd* cuenta = ::getpwnam("postgres");
      if (cuenta == nullptr || ::chown(dir_.path().c_str(), cuenta->pw_uid, cuenta->pw_gid) != 0) {
        error = "the postgres account cannot own " + dir_.path();
        return false;
      }
    }
    if (!ejecutar(
            {kBin + "initdb", "-D", datos, "-U", "admin", "-A", "trust", "--locale=C", "-E", "UTF8", "--no-sync", "-N"},
            120.0)) {
      error = "initdb failed in " + dir_.path();
      return false;
    }
    // Set only after initdb succeeds, so a failed initialisation is retried on the next call.
    creado_ = true;
  }
  // An empty listen_addresses turns TCP off, leaving only the socket in the temporary directory.
  const std::string opciones = "-k " + dir_.path() + " -c listen_addresses= -c fsync=off";
  if (!ejecutar(
          {kBin + "pg_ctl", "start", "-w", "-t", "60", "-D", datos, "-l", dir_.file("servidor.log"), "-o", opciones},
          90.0)) {
    error = "the server did not start; see " + dir_.file("servidor.log");
    return false;
  }
  en_marcha_ = true;
  return true;
}

void ServidorPostgres::parar() {
  if (!en_marcha_) return;
  // The stop's result is ignored; the server counts as stopped either way.
  ejecutar({kBin + "pg_ctl", "stop", "-w", "-t", "60", "-m", "immediate", "-D", dir_.file("datos")}, 90.0);
  en_marcha_ = false;
}

std::string ServidorPostgres::fuente_odbc(const std::string& dsn) const {
  return "[" + dsn + "]\nDriver=PostgreSQL Unicode\nServername=" + dir_.path() + "\nPort=5432\nDatabase=postgres\n";
}

}  // namespace orbtest
