// The program-wide link settings of ORB41QX: what the main panel's
// communications switch took when it last changed, passed by every screen
// to the device functions and the transport.
#pragma once

#include <cstddef>
#include <string>

inline constexpr std::size_t kMaxIP = 15;  // a dotted address text

extern int Puerto;     // COM port number, or 99 for the TCP client; 0 at start
extern int Velocidad;  // baud rate of the serial line
extern int Modo;       // serial frame: 0 8N1, 1 8O1, 2 8E1, 3 8N2
extern int Bits;
extern int Paridad;  // 0 none, 1 odd, 2 even
extern int Stops;
extern unsigned char Identidad;  // the meter's unit address
extern std::string IP;           // host of the TCP client, at most kMaxIP characters
extern int TCP_Puerto;           // 502: Modbus TCP framing
extern std::string Telefono;     // carried with every request, always empty
extern int Tipoprot;             // word order of 32-bit values: 1 low word first, else high first

// Back to the values at start (tests start runs this way).
void ORB41QX_Reiniciar_Enlace();

// The link of one device call, as the screens pass it: what every request
// on it carries to the transport.
struct Vexa_QX_Enlace {
  int puerto;
  unsigned char identidad;
  const std::string& telefono;
  int puerto_tcp;
  const std::string& ip;
};
