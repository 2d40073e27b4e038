// Switches that each program fixes at start-up and the common library reads.
#pragma once

#include <string>

// Program name and version: message titles, tray tooltips, registry key.
extern std::string NOMBRE_PROGRAMA;
// 1: requests without a TCP host go through the relay client.
extern int VEXA_CLIENTE;
// 1: the built-in Russian text table instead of the language file.
extern int VEXA_Idioma_RUSO;
// 0: communication errors are not shown.
extern int VEXA_Visualiza_errores_comunicacion;
// 1: communication errors are appended to "comm.log".
extern int VEXA_Loggea_errores_comunicacion;
// 1: the line echoes what is sent; the engine reads the echo back first.
extern int Quitar_ECO_232;
// The lock around meter transactions (re-entrant; created at first use).
int Vexa_Lock();

// Holds Vexa_Lock() from its construction to the end of its scope, or until
// soltar() where a path goes on without the lock.
class Vexa_Bloqueo {
 public:
  Vexa_Bloqueo();
  ~Vexa_Bloqueo();
  Vexa_Bloqueo(const Vexa_Bloqueo&) = delete;
  Vexa_Bloqueo& operator=(const Vexa_Bloqueo&) = delete;
  void soltar();

 private:
  bool tomado_ = true;
};
