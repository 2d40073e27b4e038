// The screens the main window opens. Each returns when it has closed, when
// it could not open, or (the polling screens) when its polling stopped after
// a failed read, its window then staying until the user leaves it.
#pragma once

#include <string>

int Vexa_ORB41_toma_de_datos(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                             const std::string& descripcion, const std::string& alarma1, const std::string& alarma2,
                             const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_armonicos(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                         const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_Max_Min(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                       const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_Maxima_Demanda(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                              const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp);
int Vexa_ORB41_salidas_digitales(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                                 const std::string& descripcion, const std::string& direccion_tcp, int puerto_tcp);
// Hands back the identity, baud rate, protocol flag, TCP port and host
// through the five outputs on every normal exit; 0, or -1 when a read failed
// while opening (then nothing is written).
int Vexa_ORB41_Configuracion(int puerto, unsigned char identidad, int velocidad, const std::string& telefono,
                             const std::string& descripcion, unsigned char* identidad_salida, int* velocidad_salida,
                             int* protocolo_salida, int* puerto_tcp_salida, std::string* direccion_tcp_salida,
                             int variante, const std::string& direccion_tcp, int puerto_tcp);
