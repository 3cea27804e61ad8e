#include "system/request.h"

#include <array>
#include <utility>

namespace orvek {

namespace {
constexpr std::array<std::pair<Pedido::Tipo, const char*>, 11> kPalavras{{
    {Pedido::Abrir, "abrir"},
    {Pedido::ConfigurarToken, "configurar-token"},
    {Pedido::Status, "status"},
    {Pedido::RecebidosHoje, "recebidos-hoje"},
    {Pedido::ConferirPix, "conferir-pix"},
    {Pedido::RepetirUltimo, "repetir"},
    {Pedido::Sair, "sair"},
    {Pedido::FalarValorSim, "falar-valor=sim"},
    {Pedido::FalarValorNao, "falar-valor=nao"},
    {Pedido::IniciarComSistemaSim, "iniciar-com-o-sistema=sim"},
    {Pedido::IniciarComSistemaNao, "iniciar-com-o-sistema=nao"},
}};
constexpr const char* kConferirCom = "conferir-pix=";

// The text a request may carry: one line, printable, bounded, so it can
// neither split the channel's line nor grow it.
bool texto_aceitavel(const std::string& t) {
  if (t.size() > kTextoPedidoMaximo || t.find_first_not_of(' ') == std::string::npos) return false;
  for (unsigned char c : t)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

std::optional<Pedido> ler_pedido(const std::vector<std::string>& argumentos, std::string* erro) {
  auto falhar = [&](std::string texto) -> std::optional<Pedido> {
    if (erro) *erro = std::move(texto);
    return std::nullopt;
  };
  if (argumentos.empty()) return Pedido(Pedido::Abrir);
  // What was given is never repeated: it may be a token pasted in the wrong place.
  if (argumentos.size() > 1) return falhar("um pedido de cada vez");
  const std::string& a = argumentos[0];
  if (a.rfind("--", 0) == 0 && a != "--abrir")
    if (auto p = pedido_da_palavra(a.substr(2))) return p;
  if (a.rfind(std::string("--") + kConferirCom, 0) == 0)
    return falhar("o valor ou ID a conferir deve ter de 1 a " + std::to_string(kTextoPedidoMaximo) +
                  " caracteres, numa linha só");
  return falhar("argumento desconhecido");
}

std::string texto_ajuda() {
  return "Uso: orvek [OPÇÃO]\n"
         "Avisa cada Pix aprovado da conta do Mercado Pago. Só uma cópia roda por usuário: um início\n"
         "com o Orvek já aberto entrega a opção a ele e termina.\n"
         "\n"
         "  --configurar-token               o diálogo do token\n"
         "  --status                         a caixa de status\n"
         "  --recebidos-hoje                 os Pix de hoje (\"Recebidos hoje\")\n"
         "  --conferir-pix[=VALOR_OU_ID]     \"Conferir um Pix\", buscando o valor (12,50) ou o fim do ID\n"
         "  --repetir                        o último alerta de novo\n"
         "  --falar-valor=sim|nao            a voz ligada ou desligada\n"
         "  --iniciar-com-o-sistema=sim|nao  iniciar com o sistema, ou não\n"
         "  --sair                           fecha o Orvek aberto e espera que ele termine\n"
         "  --help                           este texto\n"
         "\n"
         "Estado de saída:\n"
         "  0  terminou; com --sair, o Orvek aberto terminou\n"
         "  1  --sair sem nenhum Orvek aberto: nada foi fechado\n"
         "  2  opção desconhecida, ou mais de uma\n"
         "  3  --sair foi aceito, mas o Orvek aberto ainda roda após 10 s\n"
         "  4  --sair: o Orvek aberto não respondeu em 5 s (travado, ou ainda iniciando); nada foi fechado\n";
}

std::string palavra_pedido(const Pedido& p) {
  if (p.tipo == Pedido::ConferirPix && !p.texto.empty()) return kConferirCom + p.texto;
  for (const auto& [q, palavra] : kPalavras)
    if (q == p.tipo) return palavra;
  return "abrir";
}

std::optional<Pedido> pedido_da_palavra(const std::string& palavra) {
  for (const auto& [p, w] : kPalavras)
    if (palavra == w) return Pedido(p);
  if (palavra.rfind(kConferirCom, 0) == 0) {
    std::string texto = palavra.substr(std::string(kConferirCom).size());
    if (texto_aceitavel(texto)) return Pedido(Pedido::ConferirPix, std::move(texto));
  }
  return std::nullopt;
}


}  // namespace orvek
