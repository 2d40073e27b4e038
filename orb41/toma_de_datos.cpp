#include "orb41/pantallas.h"
int Vexa_ORB41_toma_de_datos(int, unsigned char, int, const std::string&, const std::string&, const std::string&,
                             const std::string&, const std::string&, int) {
  return 0;
}
