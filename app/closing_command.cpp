#include "app/closing_command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

#include <QCoreApplication>
#include <QGuiApplication>

#include "app/application.h"
#include "system/single_instance.h"
#include "watch/closing_day.h"

namespace orvek {

namespace {
// The copy writes what takes minutes when the searches wait their share.
constexpr std::chrono::milliseconds kPrazoEntrega{350};
constexpr std::chrono::minutes kPrazoPdf{20};

[[noreturn]] void terminar(int status, const std::string& mensagem) {
  if (!mensagem.empty()) (status == 0 ? std::cout : std::cerr) << "orvek: " << mensagem << std::endl;
  std::cout.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
}  // namespace

void fechamento_em_pdf(int argc, char** argv, Ambiente ambiente, Pedido pedido) {
  // The day is judged here first, so a wrong one is said at once (the copy judges it again).
  const DataDia hoje = data_local(std::chrono::system_clock::now());
  if (!pedido.texto.empty()) {
    const DataPedida d = ler_data_fechamento(pedido.texto, hoje);
    if (!d.data) terminar(2, d.erro);
  } else {
    pedido.texto = texto_data(hoje);
  }
  // The running copy has another working folder: the path goes absolute.
  std::error_code e;
  const std::u8string u8(pedido.arquivo.begin(), pedido.arquivo.end());
  const std::filesystem::path caminho = std::filesystem::absolute(std::filesystem::path(u8), e);
  if (e) terminar(1, "o caminho do PDF não pôde ser lido: " + e.message());
  const std::u8string absoluto = caminho.u8string();
  pedido.arquivo.assign(absoluto.begin(), absoluto.end());
  if (pedido.arquivo.size() > kCaminhoPedidoMaximo) terminar(1, "o caminho do PDF é longo demais");

  const CanalCopia canal = canal_copia(ambiente.pasta_dados_prevista());
  {
    int n = argc;
    QCoreApplication qt(n, argv);
    CopiaUnica copia(canal);
    if (const auto r = copia.entregar_e_aguardar(pedido, kPrazoEntrega, kPrazoPdf)) {
      if (r->papel == CopiaUnica::Papel::SemResposta)
        terminar(1, "o Orvek já está aberto, mas não respondeu: " + r->mensagem);
      terminar(r->status, r->mensagem);
    }
  }
  // None runs: this process alone, with no window (fonts and the PDF need Qt's GUI, not a screen).
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int n = argc;
  QGuiApplication qt(n, argv);
  QCoreApplication::setApplicationName("ORVEK");
  auto* app = new DazuredUzevAvovivu(std::move(ambiente));  // ends with the process
  std::string mensagem;
  const int status = app->escrever_fechamento_pdf_sozinho(pedido.texto, pedido.arquivo, mensagem);
  terminar(status, mensagem);
}

}  // namespace orvek
