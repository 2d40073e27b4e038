#include "vexa/programa.h"

#include "platform/sys.h"

std::string NOMBRE_PROGRAMA;
int VEXA_CLIENTE = 0;
int VEXA_Idioma_RUSO = 0;
int VEXA_Visualiza_errores_comunicacion = 0;
int VEXA_Loggea_errores_comunicacion = 0;
int Quitar_ECO_232 = 0;

int Vexa_Lock() {
  static const int lock = plat::sys::lock_new();
  return lock;
}
