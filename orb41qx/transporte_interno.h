// What the parts of ORB41QX's transport share: the light's steps, the
// checks of a request and its answer, the TCP client's receive state and
// each framing's exchange.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "vexa/lector_rtu.h"
#include "vexa/linea_rtu.h"

// The light's pause after each exchange.
void Vexa_QX_Pausa();
// A failure: trffc_d, the pause, trffc_a; returns `codigo`.
int Vexa_QX_Fallo(int codigo);
// A success: the pause, trffc_a; returns 1.
int Vexa_QX_Exito();

// Whether the request and its largest answer fit the caller's arrays and
// an RTU frame.
bool Vexa_QX_Cabe(std::span<const unsigned char> peticion, int longitud, std::span<unsigned char> respuesta,
                  int longitud_respuesta);
// Whether the whole answer respuesta[0 .. n-1] (no CRC, no MBAP header)
// answers this request: 0 it does, -3 an exception to it, -1 it does not.
int Vexa_QX_Comprobar(std::span<const unsigned char> peticion, std::span<const unsigned char> respuesta, int n);

// The TCP client's receive state beside the program-wide TCP_* variables.
struct Vexa_QX_Recepcion {
  bool servidor_cerrado = false;  // nothing more can come until the switch connects again
  int tomados = 0;                // bytes taken from the connection since the request was sent
};
Vexa_QX_Recepcion& Vexa_QX_Recepcion_TCP();
// Takes what has come on the connection into TCP_Buffer_Rx as far as it
// has room.
void Vexa_QX_Recibir_TCP(int handle);
// Takes the TCP events that came while no request waited; with
// `conservar` false what came is dropped. The receive state starts anew.
void Vexa_QX_Preparar_Recepcion(bool conservar);
// Waits up to `rondas` rounds of up to 0.01 s on the connection, each over
// as soon as bytes come, processing TCP events only, until `completa` says
// 1 (the buffer holds the answer) or a failure: 1, or the failure's code
// (-4 nothing came, -1 too little, -5 the server closed; the light not yet
// shown).
int Vexa_QX_Esperar_TCP(int rondas, const std::function<int()>& completa);

// The exchanges of Vexa_Transmitir_Modbus: RTU frames on the serial line
// or over TCP, and Modbus TCP.
int Vexa_QX_Transmitir_Serie(int puerto, std::span<unsigned char> peticion, int longitud,
                             std::span<unsigned char> respuesta);
int Vexa_QX_Transmitir_RTU_TCP(std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta,
                               Vexa_Linea_Rtu& linea);
int Vexa_QX_Transmitir_MBAP(std::span<unsigned char> peticion, int longitud, std::span<unsigned char> respuesta);

// The raw transmit's two lines.
int Vexa_QX_Libre_Serie(std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int traza);
int Vexa_QX_Libre_TCP(std::span<const unsigned char> datos, std::span<unsigned char> respuesta, int traza,
                      const std::string& ip);

// RTU frames over the TCP client connection, written whole without a pause
// and taken as they come in TCP_Buffer_Rx (TCP events are processed
// meanwhile).
class Vexa_QX_Via_TCP final : public Vexa_Via_Rtu {
 public:
  int recibir(unsigned char* destino, int max, Instante hasta) override;
  double hueco() const override { return kVexa_Hueco_Tcp; }

 protected:
  bool escribir(const unsigned char* bytes, int n) override;
};
