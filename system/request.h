#pragma once
// What a start asks for: a bare start, or one of the tray menu's items given
// on the command line ("--status", "--falar-valor=nao", "--conferir-pix=12,50",
// ...) (the desktop entry's actions use them). A second start hands its
// request to the copy already running.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvek {

struct Pedido {
  enum class Tipo {
    Abrir,
    ConfigurarToken,
    Status,
    RecebidosHoje,
    ConferirPix,
    RepetirUltimo,
    Sair,
    FalarValorSim,
    FalarValorNao,
    IniciarComSistemaSim,
    IniciarComSistemaNao,
    Fechamento,     // "📄 Fechamento do dia"; `texto`: the day, AAAA-MM-DD (empty: today)
    FechamentoPdf,  // that day's PDF written to `arquivo`, with no window
  };
  using enum Tipo;
  Pedido(Tipo t = Abrir, std::string texto_ = {}, std::string arquivo_ = {})  // NOLINT: a Tipo is a Pedido
      : tipo(t), texto(std::move(texto_)), arquivo(std::move(arquivo_)) {}
  Tipo tipo;
  std::string texto;  // ConferirPix: what to search for (empty: only the window); Fechamento*: the day
  std::string arquivo;  // FechamentoPdf: the PDF's path (absolute once handed over)
  bool operator==(const Pedido&) const = default;
};

// What "--conferir-pix=" may carry: an amount or an ID, never more.
inline constexpr std::size_t kTextoPedidoMaximo = 80;
// What "--pdf=" may carry: a path of one line, at most this long.
inline constexpr std::size_t kCaminhoPedidoMaximo = 1024;

// The request of a command line without the program's name (Qt's own
// arguments already taken out); nullopt for anything else, with `erro` saying
// what was not understood. One option, or "--fechamento[=AAAA-MM-DD]" with
// "--pdf=ARQUIVO" (in either order). The day is taken as text here: whether
// it is one a closing may show is the application's to judge.
std::optional<Pedido> ler_pedido(const std::vector<std::string>& argumentos, std::string* erro = nullptr);

// What "--help" prints: the options and the exit statuses.
std::string texto_ajuda();

// The line that carries a request over the local socket, and back.
std::string palavra_pedido(const Pedido& p);
std::optional<Pedido> pedido_da_palavra(const std::string& palavra);

}  // namespace orvek
