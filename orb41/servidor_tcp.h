// Meter readings over TCP beside the main window: a reader that sends
// ORB41 read requests as RTU frames over a TCP client conversation and keeps
// two sign flags, a builder of text answers from the database table
// "datos_server", and the handler of an answer server that serves one client
// at a time. No screen calls them; ORB41_Registrar_Servidor_Respuestas
// registers the answer server on a port the caller gives.
#pragma once

#include <string>

// 1 when the first (second) 32-bit value of the last block read at
// register 180 was negative.
extern int valor_negativo_1;
extern int valor_negativo_2;
// The one client conversation the answer server serves (0: none), and the
// result of its last TCP call (negative: the TCP library's code).
extern int cliente_conectado;
extern int error_tcp;
// The served client's address and name (its numeric address: no name is
// looked up on the user-interface thread).
extern std::string direccion_cliente;
extern std::string nombre_cliente;

// Reads, over `conversacion`, the base (when dir_base is -1) and the nine
// blocks of the phase-values reader; each answer must come whole within
// 10 s, from `identidad`, of function 4, with the byte count asked for and a
// CRC that holds. 0, or -1 at the first failure (no message).
int leer_datos_orb41_por_tcp(int conversacion, unsigned char identidad, int, int, int, int dir_base);

// The answer to a message "<7 characters><device name>,<10 characters>
// <number><1 character>": the first row of "datos_server" of that device
// type and number, as "V1=%f;V2=%f;...;FR=%f", else all zeros. Returns 0.
int responde_mensaje_servidor(const std::string& mensaje, std::string& respuesta);

// The answer server's TCP events: one client at a time, a further one
// disconnected at once; what the client sends is read and dropped.
int servidor_tcp_respuestas(int conversacion, int evento, int error, void* datos);
// Shows the TCP error of error_tcp, when there is one.
void muestra_error_tcp();
int control_sin_accion(int panel, int control, int event, void* data, int data1, int data2);

// Registers the answer server on `puerto` (0: one the system picks, told
// through `puerto_real`) at the servers' listening address; 0 or -1 (after
// muestra_error_tcp, or the message that names a setting to mend).
int ORB41_Registrar_Servidor_Respuestas(int puerto, int* puerto_real = nullptr);
// Unregisters it and lets its client go.
void ORB41_Quitar_Servidor_Respuestas(int puerto);
