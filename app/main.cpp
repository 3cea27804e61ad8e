// Process entry: what this start was asked for, one copy per data folder,
// then the application object, its start-up and UI loop, and an immediate
// exit with status 0 that never waits for background threads.
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QStringList>

#include "app/application.h"
#include "app/closing_command.h"
#include "system/log_file.h"
#include "system/process_guard.h"
#include "system/display.h"
#include "system/request.h"
#include "system/single_instance.h"
#include "ui/widgets.h"

namespace {
// A second start hands its request over within this, so it ends well inside
// half a second.
constexpr std::chrono::milliseconds kPrazoEntrega{350};
// "--sair" gives a copy still starting (at logon) this long to take it; it
// asks nobody anything, so an installer run with nobody at the screen never
// waits on a window.
constexpr std::chrono::seconds kPrazoEntregaSair{5};
constexpr std::chrono::seconds kPrazoFimDaCopia{10};
// "--sair"'s exit statuses (the installer reads them).
constexpr int kSairTerminou = 0;
constexpr int kSairNenhumaAberta = 1;
constexpr int kSairAindaAberta = 3;
constexpr int kSairSemResposta = 4;
}  // namespace

namespace {
std::vector<std::string> argumentos_de(int argc, char** argv) {
  std::vector<std::string> r;
  for (int i = 1; i < argc; ++i) r.push_back(argv[i]);
  return r;
}

// A later start whose command line is one of ours alone (no Qt options)
// hands it over before the window system is set up, which costs a start
// more than the hand-over itself; true when the running copy took it. No
// answer is for the whole start to judge: with the lock refused to this
// user and no copy of its own answering, it runs and watches.
bool entregar_cedo(int argc, char** argv, const orvek::Ambiente& ambiente) {
  const auto pedido = orvek::ler_pedido(argumentos_de(argc, argv));
  if (!pedido) return false;
  int n = argc;
  QCoreApplication qt(n, argv);
  orvek::CopiaUnica copia(orvek::canal_copia(ambiente.pasta_dados_prevista()));
  return copia.tomar_ou_entregar(*pedido, kPrazoEntrega, true) == orvek::CopiaUnica::Papel::Entregue;
}

// "--sair": the running copy is asked to end and the very process that took
// it is awaited, so an installer replaces no file under it. Never a window,
// never a question: 0 once it has ended; 1 when none runs; 3, said, when it
// still runs after 10 s; 4, said, when it did not take the request.
int sair_da_copia(const orvek::Ambiente& ambiente) {
  orvek::CopiaUnica copia(orvek::canal_copia(ambiente.pasta_dados_prevista()));
  switch (copia.tomar_ou_entregar(orvek::Pedido::Sair, kPrazoEntregaSair, true)) {
    case orvek::CopiaUnica::Papel::Primeira: return kSairNenhumaAberta;
    case orvek::CopiaUnica::Papel::SemResposta:
      std::cerr << "orvek: o Orvek aberto não respondeu ao pedido de sair em " << kPrazoEntregaSair.count()
                << " s (travado, ou ainda iniciando); nada foi fechado" << std::endl;
      return kSairSemResposta;
    case orvek::CopiaUnica::Papel::Entregue: break;
  }
  if (copia.esperar_fim_de_quem_recebeu(kPrazoFimDaCopia)) return kSairTerminou;
  std::cerr << "orvek: o Orvek aberto recebeu o pedido de sair, mas ainda não fechou" << std::endl;
  return kSairAindaAberta;
}

// A copy runs but did not take the request: said where a person sees it
// (started from a shortcut, standard error shows nowhere), never silently.
void avisar_sem_resposta(int argc, char** argv) {
  const char* texto =
      "O Orvek já está aberto, mas não respondeu. Feche-o (no Windows, pelo Gerenciador de Tarefas) e abra de novo.";
  std::cerr << "orvek: " << texto << std::endl;
  std::unique_ptr<QApplication> proprio;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) proprio = std::make_unique<QApplication>(argc, argv);
  orvek::preparar_fontes();
  QMessageBox::warning(nullptr, QStringLiteral("Orvek"), QString::fromUtf8(texto));
}
}  // namespace

int main(int argc, char** argv) {
  orvek::proteger_processo();  // before the environment is read or any thread starts
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << orvek::texto_ajuda();
    return 0;
  }
  std::unique_ptr<QCoreApplication> qt;
  orvek::Ambiente ambiente = orvek::Ambiente::do_processo(argc > 0 ? argv[0] : nullptr);
  // "--sair" needs no window system, and must never open a window.
  if (orvek::ler_pedido(argumentos_de(argc, argv)) == orvek::Pedido::Sair) {
    int n = argc;
    QCoreApplication sem_janela(n, argv);
    return sair_da_copia(ambiente);
  }
  orvek::escolher_plataforma();
  const bool janela = orvek::janela_disponivel();
  // The closing's PDF needs no window, and its start waits for the outcome.
  if (const auto pdf = orvek::ler_pedido(argumentos_de(argc, argv)); pdf && pdf->tipo == orvek::Pedido::FechamentoPdf)
    orvek::fechamento_em_pdf(argc, argv, std::move(ambiente), *pdf);
  if (janela) {
    if (entregar_cedo(argc, argv, ambiente)) return 0;
    qt = std::make_unique<QApplication>(argc, argv);
    orvek::preparar_fontes();
    QApplication::setQuitOnLastWindowClosed(false);
  } else {
    qt = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("ORVEK");

  // Qt has taken out its own arguments by now.
  std::vector<std::string> argumentos;
  const QStringList lista = QCoreApplication::arguments();
  for (qsizetype i = 1; i < lista.size(); ++i) argumentos.push_back(lista[i].toStdString());
  std::string erro;
  const auto pedido = orvek::ler_pedido(argumentos, &erro);
  if (!pedido) {
    std::cerr << "orvek: " << erro << " (use --configurar-token, --status, --recebidos-hoje, --fechamento[=AAAA-MM-DD] [--pdf=ARQUIVO], --conferir-pix[=VALOR_OU_ID], --repetir, --falar-valor=sim|nao, --iniciar-com-o-sistema=sim|nao, --sair ou --help)" << std::endl;
    return 2;
  }
  if (*pedido == orvek::Pedido::Sair) return sair_da_copia(ambiente);

  std::unique_ptr<orvek::CopiaUnica> copia;
  if (janela) {
    copia = std::make_unique<orvek::CopiaUnica>(orvek::canal_copia(ambiente.pasta_dados_prevista()));
    using Papel = orvek::CopiaUnica::Papel;
    switch (copia->tomar_ou_entregar(*pedido, kPrazoEntrega)) {
      case Papel::Entregue: return 0;
      case Papel::SemResposta:
        avisar_sem_resposta(argc, argv);
        return 0;
      case Papel::Primeira: break;
    }
  } else {
    std::cerr << orvek::aviso_sem_janela() << std::endl;
  }
#ifdef _WIN32
  // No journal to read there: a small file in the data folder a person can send.
  orvek::gravar_registro_em(ambiente.pasta_dados_prevista());
#endif
  // Never destroyed: the process ends under it.
  auto* app = new orvek::DazuredUzevAvovivu(std::move(ambiente));
  app->receber_pedidos(std::move(copia), *pedido);
  app->executar();
  orvek::encerrar_processo();
}
