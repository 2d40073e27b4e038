#include "vexa/relay.h"

#include <cstdio>

#include "vexa/catalogo.h"
#include "vexa/mensajes.h"
#include "vexa/textos.h"

int Vexa_handle_tcpip = 0;

// The relay conversation itself (request lines, answers, server) is not part
// of this build: with no relay connection a request fails as a relay
// failure does.
int Vexa_Transmitir_Relay(int puerto, std::span<unsigned char> peticion, int, Vexa_Respuesta&, int velocidad,
                          const std::string& telefono, int visualiza_errores) {
  Vexa_Semaforo(kLuzEnvio);
  Vexa_Semaforo(kLuzFallo);
  if (visualiza_errores) {
    char texto[400];
    std::snprintf(texto, sizeof texto, "%s\n(%i%i%i%s)", etiqueta(TXT_NO_RESPUESTA).c_str(), puerto, peticion[0],
                  velocidad, telefono.c_str());
    Vexa_Visualiza_mensaje_de_error("TCP/IP", texto);
  }
  Vexa_Semaforo(kLuzReposo);
  return 1;
}
