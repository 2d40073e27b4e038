/*
 * Defines the program-wide link settings, each starting at zero or empty, and puts every one of
 * them back to those start values on reset.
 */
#include "orb41qx/enlace.h"

int Puerto = 0;
int Velocidad = 0;
int Modo = 0;
int Bits = 0;
int Paridad = 0;
int Stops = 0;
unsigned char Identidad = 0;
std::string IP;
int TCP_Puerto = 0;
std::string Telefono;
int Tipoprot = 0;

void ORB41QX_Reiniciar_Enlace() {
  Puerto = 0;
  Velocidad = 0;
  Modo = 0;
  Bits = 0;
  Paridad = 0;
  Stops = 0;
  Identidad = 0;
  IP.clear();
  TCP_Puerto = 0;
  Telefono.clear();
  Tipoprot = 0;
}
