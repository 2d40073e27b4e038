// DIALSET run headless against the simulated Hayes modem on COM 1: a
// settings store and an INI directory per test, pauses on the manual clock
// (each one noted), the wizard walked as a person would and every dialog
// the program opens noted and answered.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/serial.h"
#include "tests/support/modem_sim.h"
#include "tests/support/temp_dir.h"

namespace orbtest {

// What the person chooses on the pages (ring values).
struct Eleccion {
  int modem = 0;  // ring index on MODEM; -1 leaves an empty ring as it is
  int puerto = 1;
  int volumen = -1;
  int altavoz = -1;
  int modo = 1;  // 1 Transmit, 2 Recieve
  int velocidad = 9600;
  int paridad = 0;
  int datos = 8;
  int stop = 1;
};

// A dialog the program opened.
struct Dialogo {
  std::string titulo;
  std::string mensaje;
  bool con_entrada = false;
};

// An answer to the next dialog: text typed into its field and Return, or
// Escape, or a click on button 1..3.
struct Respuesta {
  enum Como { kReturn, kEscape, kBoton } como = kBoton;
  std::string texto;
  int boton = 1;
};
Respuesta teclear(const std::string& texto);  // typed, then Return
Respuesta escape();
Respuesta boton(int n);

class Dialset : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs DIALSET_main as the program runs it; returns its result. Dialogs
  // are answered from the answers given in order; once they are used up a
  // text entry gets Escape and any other dialog its first button.
  int correr_main();
  void responder_con(std::vector<Respuesta> respuestas);
  // Queues the walk through the pages with these choices (TERCERA's role
  // taken by the page named `tercera`).
  void recorrer(const Eleccion& e, const std::string& tercera = "TERCERA");
  // Both, with these answers.
  int correr(const Eleccion& e, std::vector<Respuesta> respuestas = {});
  // The pages seen on screen, in order.
  const std::vector<std::string>& paginas_vistas() const { return paginas_vistas_; }

  // Does `accion` with the page on screen once its constant name is
  // `nombre` (from inside the program's loop).
  void en_pagina(const std::string& nombre, std::function<void(int panel)> accion);
  // Does `accion` once `listo` holds, from inside the program's loop.
  void cuando(std::function<bool()> listo, std::function<void()> accion, int intentos = 2000);
  // Sets a ring as a person does: opens it and picks the item of `valor`.
  static bool elegir(int panel, int control, int valor);

  // Each pause of the manual clock, in milliseconds, in order.
  const std::vector<long>& pausas() const { return pausas_; }
  // Called after each pause with its number (from 0) and length in ms.
  void al_pausar(std::function<void(std::size_t n, long ms)> f) { al_pausar_ = std::move(f); }
  // Waits (real time, bounded) until at least `bytes` wait on COM 1.
  static bool esperar_entrada(int bytes);

  // Dialogs seen, in order; the port's format while the last one was up
  // (0 baud when the port was not open).
  const std::vector<Dialogo>& dialogos() const { return dialogos_; }
  std::vector<plat::serial::Format> formatos_en_dialogos() const { return formatos_; }
  std::vector<bool> puerto_abierto_en_dialogos() const { return abierto_; }

  // A modem in the settings store under the modem class key of `sistema`.
  static void poner_modem(int sistema, int indice, const std::string& modelo);
  static void poner_ajuste(int sistema, int indice, const std::string& nombre, const std::string& valor);

  std::string ini(const std::string& nombre) const { return ini_dir_.file(nombre); }

  ModemSim sim_;
  TempDir ini_dir_;

 private:
  void responder();

  std::vector<long> pausas_;
  double reloj_ = 0;
  int escucha_ = 0;
  std::function<void(std::size_t, long)> al_pausar_;
  std::deque<Respuesta> respuestas_;
  std::vector<Dialogo> dialogos_;
  std::vector<plat::serial::Format> formatos_;
  std::vector<bool> abierto_;
  std::vector<int> vistos_;
  std::vector<std::string> paginas_vistas_;
  int ultima_pagina_ = 0;
  bool respondiendo_ = false;
};

// The commands after the check ("AT"), each with the pause after it in ms
// (0: none).
using Secuencia = std::vector<std::pair<std::string, long>>;

}  // namespace orbtest
