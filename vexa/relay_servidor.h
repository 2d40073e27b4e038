// The relay server: serves the request lines of relay clients on this
// program's own COM ports and modem, one transaction at a time and a line of
// each client in turn, and queues each answer back: a client that takes
// none of its answers for 7.5 s, or leaves too many unsent, is let go
// without holding up the others. A client that stops sending after a whole
// line still gets its answer, and then the conversation ends. It listens on loopback unless the setting ListenAddress
// (under the program's key "Servers") names another address, and talks only
// to the peers of the setting AllowedPeers (addresses separated by blanks,
// commas or semicolons, as many as are written; by default the loopback
// addresses); with a setting it cannot use it does not start. In the relay
// log what a client sent is written escaped, on the line that quotes it; a
// client's first refused line (no request, or too long) is written in full
// and the rest of its refused input only counted: a line with the count and
// the client's address at most once a second, before its next line logged
// and when it leaves. An address that comes more than five times within a
// second is summed up instead: its conversations from then on have no lines
// of their own, and a line at most once a second names the address and
// counts its arrivals, lines served and refused and bytes refused, with the
// times of the first and the last; after a second of five arrivals at most
// the conversations that come from it are logged again.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "platform/tcp.h"

// Registers the server on `puerto_tcp` (0: one the system picks, told
// through `puerto_real`); 0, or -1 after the message window "TCP/IP" / text
// 272, or after a message that waits for OK and names the setting to mend
// (`por_ajuste` is then set): the servers' settings cannot be used, or
// this machine has not the address they name.
int Vexa_Servidor_TCPIP_conectar(int puerto_tcp, int* puerto_real = nullptr, bool* por_ajuste = nullptr);
void Vexa_Servidor_TCPIP_desconectar(int puerto_tcp);
// The server conversations' events: a client's arrival and leaving (text
// 274 and 275 in the message window) and its request lines.
int Vexa_Servidor_TCPIP_recibir_de_cliente(int conversacion, int evento, int error, void* datos);

// The program's servers' settings under its key "Servers", read whole (a
// list of any length): ListenAddress, the address they listen on, and
// AllowedPeers, the peers they talk to.
struct Vexa_Ajustes_Servidores {
  std::string direccion = "127.0.0.1";
  // The peers' addresses as tcp::peer_address() writes them, each looked
  // up at one cost whatever their number; none: any loopback address.
  std::unordered_set<std::string> pares;
  // Why the settings cannot be used: the key, the setting as the file
  // writes it (a byte other than printable ASCII as \xHH), why (not text,
  // a word that is no address or is the any-address, the file unreadable)
  // and the file; empty when they can. A server does not start then, and
  // takes no peer.
  std::string error;
};
// Reads them from the store now.
Vexa_Ajustes_Servidores Vexa_Leer_Ajustes_Servidores();
// How often they have been read: the servers read them again only once the
// settings store has changed, not for each client.
std::uint64_t Vexa_Lecturas_Ajustes_Servidores();
// Whether a peer at `direccion` may talk to the program's servers: none
// may while their settings cannot be used, which standard error says once
// for each spoilt value, naming it.
bool Vexa_Par_Permitido(const std::string& direccion);
// Registers a server of the program on `puerto` at the address of its
// settings: tcp::kOk, or the run time's code. When the settings cannot be
// used, or this machine has not the address they name, a message that
// waits for OK (titled "TCP/IP") names the setting and says why, and
// `ajuste` is set; the caller tells any other failure.
int Vexa_Registrar_Servidor(int puerto, plat::tcp::Callback callback, int* puerto_real, bool& ajuste);
