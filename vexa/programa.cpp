/*
 * Holds the start-up switches and the transaction lock, which Vexa_Lock creates once on first use;
 * Vexa_Bloqueo takes it when built and releases it once.
 */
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

Vexa_Bloqueo::Vexa_Bloqueo() { plat::sys::lock_take(Vexa_Lock()); }

Vexa_Bloqueo::~Vexa_Bloqueo() { soltar(); }

void Vexa_Bloqueo::soltar() {
  // The flag keeps the destructor from releasing the lock again after an earlier soltar().
  if (!tomado_) return;
  tomado_ = false;
  plat::sys::lock_release(Vexa_Lock());
}
