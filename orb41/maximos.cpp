#include "orb41/pantallas.h"
int Vexa_ORB41_Max_Min(int, unsigned char, int, const std::string&, const std::string&, const std::string&, int) {
  return 0;
}
