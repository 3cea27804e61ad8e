#include "system/request.h"

#include <array>
#include <utility>

namespace orvek {

namespace {
constexpr std::array<std::pair<Pedido, const char*>, 9> kPalavras{{
    {Pedido::Abrir, "abrir"},
    {Pedido::ConfigurarToken, "configurar-token"},
    {Pedido::Status, "status"},
    {Pedido::RecebidosHoje, "recebidos-hoje"},
    {Pedido::Sair, "sair"},
    {Pedido::FalarValorSim, "falar-valor=sim"},
    {Pedido::FalarValorNao, "falar-valor=nao"},
    {Pedido::IniciarComSistemaSim, "iniciar-com-o-sistema=sim"},
    {Pedido::IniciarComSistemaNao, "iniciar-com-o-sistema=nao"},
}};
}  // namespace

std::optional<Pedido> ler_pedido(const std::vector<std::string>& argumentos, std::string* erro) {
  auto falhar = [&](std::string texto) -> std::optional<Pedido> {
    if (erro) *erro = std::move(texto);
    return std::nullopt;
  };
  if (argumentos.empty()) return Pedido::Abrir;
  // What was given is never repeated: it may be a token pasted in the wrong place.
  if (argumentos.size() > 1) return falhar("um pedido de cada vez");
  const std::string& a = argumentos[0];
  for (const auto& [p, palavra] : kPalavras)
    if (p != Pedido::Abrir && a == std::string("--") + palavra) return p;
  return falhar("argumento desconhecido");
}

std::string palavra_pedido(Pedido p) {
  for (const auto& [q, palavra] : kPalavras)
    if (q == p) return palavra;
  return "abrir";
}

std::optional<Pedido> pedido_da_palavra(const std::string& palavra) {
  for (const auto& [p, w] : kPalavras)
    if (palavra == w) return p;
  return std::nullopt;
}

}  // namespace orvek
