/*
 * Turns a start's command line into a Pedido, and a Pedido into the one-line text sent over the
 * local socket and back. ler_pedido handles the closing with a PDF itself, since that takes two
 * arguments, and passes other options without their dashes to pedido_da_palavra, so the command
 * line and the channel share one table of words and the same limits. palavra_pedido writes the
 * form that pedido_da_palavra reads, so the two must change together. Text is checked here only
 * for length and characters, and no state is kept between calls.
 */
#include "system/request.h"

#include <array>
#include <utility>

namespace orvek {

namespace {
// Read in both directions, by type in palavra_pedido and by word in pedido_da_palavra, so a new
// plain option needs one row here and a larger array size. FechamentoPdf has no row because it
// cannot travel without its path.
constexpr std::array<std::pair<Pedido::Tipo, const char*>, 12> kPalavras{{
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
    {Pedido::Fechamento, "fechamento"},
}};
constexpr const char* kConferirCom = "conferir-pix=";
constexpr const char* kFechamentoDe = "fechamento=";
// On the channel: "fechamento-pdf=" the day, a space, the path.
constexpr const char* kFechamentoPdf = "fechamento-pdf=";
// Carries its dashes, unlike the prefixes above, because it is compared with the raw argument and
// is not sent on the channel.
constexpr const char* kPdf = "--pdf=";

bool comeca(const std::string& s, const char* prefixo) { return s.rfind(prefixo, 0) == 0; }

// A day as the command line gives it: ten characters of digits and dashes
// at most (what it means is judged later), or none.
bool dia_aceitavel(const std::string& t) {
  // Only the shape is limited: "2025-13-99" passes, "31/01/2025" fails on its slashes, and an
  // empty day passes.
  return t.size() <= 10 && t.find_first_not_of("0123456789-") == std::string::npos;
}

bool caminho_aceitavel(const std::string& t) {
  if (t.empty() || t.size() > kCaminhoPedidoMaximo) return false;
  // The unsigned type matters: where plain char is signed, the UTF-8 bytes of an accented name
  // would be negative, fall below 0x20 and be refused.
  for (unsigned char c : t)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The text a request may carry: one line, printable, bounded, so it can
// neither split the channel's line nor grow it.
bool texto_aceitavel(const std::string& t) {
  // The search for a non-space refuses both an empty text and one of spaces alone.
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
  // The closing's PDF: the day and the file, in either order.
  if (argumentos.size() == 2 || (argumentos.size() == 1 && comeca(argumentos[0], kPdf))) {
    // Unset means the option was not given, while an empty day means today. The same option given
    // twice finds its value already set and falls to the error.
    std::optional<std::string> dia, arquivo;
    for (const auto& a : argumentos) {
      if (comeca(a, kPdf) && !arquivo) arquivo = a.substr(std::string(kPdf).size());
      else if (a == "--fechamento" && !dia) dia = "";
      else if (comeca(a, "--fechamento=") && !dia) dia = a.substr(std::string("--fechamento=").size());
      else return falhar("um pedido de cada vez (só o fechamento do dia vai com o arquivo do PDF)");
    }
    if (!dia) return falhar("o arquivo do PDF vai com o fechamento do dia (AAAA-MM-DD)");
    if (!arquivo || !caminho_aceitavel(*arquivo))
      return falhar("o arquivo do PDF deve ter de 1 a " + std::to_string(kCaminhoPedidoMaximo) +
                    " caracteres, numa linha só");
    if (!dia_aceitavel(*dia)) return falhar("a data do fechamento deve ser AAAA-MM-DD");
    return Pedido(Pedido::FechamentoPdf, *dia, *arquivo);
  }
  // What was given is never repeated: it may be a token pasted in the wrong place.
  if (argumentos.size() > 1) return falhar("um pedido de cada vez");
  const std::string& a = argumentos[0];
  // Two forms the channel knows are kept off the command line: "--abrir", which a bare start
  // already means, and "--fechamento-pdf", which is asked for with --fechamento and --pdf=
  // instead. Both end as an unknown argument.
  if (a.rfind("--", 0) == 0 && a != "--abrir" && !comeca(a, "--fechamento-pdf"))
    if (auto p = pedido_da_palavra(a.substr(2))) return p;
  // Reached only when pedido_da_palavra refused the day, for example an empty one or one with
  // slashes.
  if (comeca(a, "--fechamento=")) return falhar("a data do fechamento deve ser AAAA-MM-DD");
  if (a.rfind(std::string("--") + kConferirCom, 0) == 0)
    return falhar("o valor ou ID a conferir deve ter de 1 a " + std::to_string(kTextoPedidoMaximo) +
                  " caracteres, numa linha só");
  return falhar("argumento desconhecido");
}

// The limits and exit statuses in this text are typed by hand, so a change to them elsewhere must
// be repeated here.
std::string texto_ajuda() {
  return "Uso: orvek [OPÇÃO]\n"
         "Avisa cada Pix aprovado da conta do Mercado Pago. Só uma cópia roda por usuário: um início\n"
         "com o Orvek já aberto entrega a opção a ele e termina.\n"
         "\n"
         "  --configurar-token               o diálogo do token\n"
         "  --status                         a caixa de status\n"
         "  --recebidos-hoje                 os Pix de hoje (\"Recebidos hoje\")\n"
         "  --fechamento[=AAAA-MM-DD]        \"Fechamento do dia\" de hoje, ou daquele dia (até 90 dias atrás)\n"
         "  --fechamento[=AAAA-MM-DD] --pdf=ARQUIVO\n"
         "                                   o fechamento gravado em PDF, sem janela, pelo Orvek aberto ou,\n"
         "                                   sem nenhum, por este início com o token guardado\n"
         "  --conferir-pix[=VALOR_OU_ID]     \"Conferir um Pix\", buscando o valor (12,50) ou o fim do ID\n"
         "  --repetir                        o último alerta de novo\n"
         "  --falar-valor=sim|nao            a voz ligada ou desligada\n"
         "  --iniciar-com-o-sistema=sim|nao  iniciar com o sistema, ou não\n"
         "  --sair                           fecha o Orvek aberto e espera que ele termine\n"
         "  --help                           este texto\n"
         "\n"
         "Estado de saída:\n"
         "  0  terminou; com --sair, o Orvek aberto terminou; com --pdf, o fechamento inteiro foi gravado\n"
         "  1  --sair sem nenhum Orvek aberto: nada foi fechado; --pdf: o PDF não foi gravado, ou o\n"
         "     fechamento está incompleto (uma linha diz por quê)\n"
         "  2  opção desconhecida, ou mais de uma; --fechamento com uma data que não é um dia, futura\n"
         "     ou de mais de 90 dias atrás\n"
         "  3  --sair foi aceito, mas o Orvek aberto ainda roda após 10 s\n"
         "  4  --sair: o Orvek aberto não respondeu em 5 s (travado, ou ainda iniciando); nada foi fechado\n";
}

std::string palavra_pedido(const Pedido& p) {
  if (p.tipo == Pedido::ConferirPix && !p.texto.empty()) return kConferirCom + p.texto;
  if (p.tipo == Pedido::Fechamento && !p.texto.empty()) return kFechamentoDe + p.texto;
  if (p.tipo == Pedido::FechamentoPdf) return kFechamentoPdf + p.texto + " " + p.arquivo;
  for (const auto& [q, palavra] : kPalavras)
    if (q == p.tipo) return palavra;
  // A fallback for a value outside the enum: the other types are in the table or have returned
  // above.
  return "abrir";
}

std::optional<Pedido> pedido_da_palavra(const std::string& palavra) {
  // Whole words come first, so a bare "fechamento" or "conferir-pix" gives a request with empty
  // text.
  for (const auto& [p, w] : kPalavras)
    if (palavra == w) return Pedido(p);
  if (comeca(palavra, kFechamentoDe)) {
    std::string dia = palavra.substr(std::string(kFechamentoDe).size());
    if (!dia.empty() && dia_aceitavel(dia)) return Pedido(Pedido::Fechamento, std::move(dia));
    return std::nullopt;
  }
  if (comeca(palavra, kFechamentoPdf)) {
    const std::string resto = palavra.substr(std::string(kFechamentoPdf).size());
    // The first space ends the day, which can hold none, so the path may have its own: "2025-01-31
    // /tmp/my file.pdf" gives the path "/tmp/my file.pdf". A space in first place leaves the day
    // empty, for today.
    const auto espaco = resto.find(' ');
    if (espaco == std::string::npos) return std::nullopt;
    std::string dia = resto.substr(0, espaco), arquivo = resto.substr(espaco + 1);
    if (!dia_aceitavel(dia) || !caminho_aceitavel(arquivo)) return std::nullopt;
    return Pedido(Pedido::FechamentoPdf, std::move(dia), std::move(arquivo));
  }
  if (palavra.rfind(kConferirCom, 0) == 0) {
    std::string texto = palavra.substr(std::string(kConferirCom).size());
    if (texto_aceitavel(texto)) return Pedido(Pedido::ConferirPix, std::move(texto));
  }
  return std::nullopt;
}


}  // namespace orvek
