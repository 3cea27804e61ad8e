#pragma once
// What a start asks for: a bare start, or one of the tray menu's items given
// on the command line ("--status", "--falar-valor=nao", ...) (the desktop entry's actions use them). A second start
// hands its request to the copy already running.
#include <optional>
#include <string>
#include <vector>

namespace orvek {

enum class Pedido {
  Abrir,
  ConfigurarToken,
  Status,
  RecebidosHoje,
  Sair,
  FalarValorSim,
  FalarValorNao,
  IniciarComSistemaSim,
  IniciarComSistemaNao,
};

// The request of a command line without the program's name (Qt's own
// arguments already taken out); nullopt for anything else, with `erro` saying
// what was not understood.
std::optional<Pedido> ler_pedido(const std::vector<std::string>& argumentos, std::string* erro = nullptr);

// The word that carries a request over the local socket, and back.
std::string palavra_pedido(Pedido p);
std::optional<Pedido> pedido_da_palavra(const std::string& palavra);

}  // namespace orvek
