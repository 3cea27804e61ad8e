// Construction, start-up sequence, UI loop and exit.
#include "app/application.h"
#include "ui/sound.h"
#include "system/log_sink.h"
#include "store/log.h"
#include "system/single_instance.h"
#include "system/token_store.h"
#include "store/atomic_file.h"
#include "ui/alert_window.h"
#include "ui/check_window.h"
#include "ui/closing_window.h"
#include "ui/received_window.h"
#include "ui/status_text.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace orvek {

namespace {
constexpr std::chrono::milliseconds kPrazoSaida{500};
// The exit's last save, at most: what is left of the bound closes the windows.
constexpr std::chrono::milliseconds kPrazoGravacaoSaida{400};

void iniciar_temporizador_saida(std::function<void()> encerrar) {
  std::thread([encerrar = std::move(encerrar)] {
    std::this_thread::sleep_for(kPrazoSaida);
    if (encerrar) encerrar();
  }).detach();
}
}  // namespace

DazuredUzevAvovivu::DazuredUzevAvovivu(Ambiente ambiente)
    : ambiente_(std::move(ambiente)),
      pasta_dados(criar_pasta_dados()),
      arquivo_config(pasta_dados / "config.json"),
      arquivo_ids(pasta_dados / "ids.json"),
      arquivo_preferencias(pasta_dados / "preferencias.json"),
      vigia(config_vigia()) {
  contexto_ = std::make_unique<QObject>();
  instalar_registro_qt();
  if (!ambiente_.provedor.recusado.empty()) registrar(Categoria::Provedor, ambiente_.provedor.recusado);
  if (ambiente_.provedor.servidor_de_teste)
    registrar(Categoria::Provedor,
              texto_servidor_de_teste() + ": os pedidos vão a " + ambiente_.provedor.base + ", não ao Mercado Pago");
  fila_alertas.ao_colocar([this] { pedir_bomba(); });
  // What an interrupted save left behind (up to a whole seen set each).
  remover_temporarios(pasta_dados, {"ids.json", "config.json", "preferencias.json"});
  carregar_config();
  carregar_preferencias();
  carregar_ids();
  inicializar_interface();
}

ConfigVigia DazuredUzevAvovivu::config_vigia() {
  ConfigVigia c;
  c.provedor = ambiente_.provedor;
  c.pausa = ambiente_.pausa_rodada;
  c.arquivo_ids = arquivo_ids;
  c.ao_mudar_estado = [this] { estado_mudou(); };
  c.espera_maxima = ambiente_.espera_maxima;
  c.a_cada_rodada = [this] { repetir_nome_conta(); };
  c.ao_confirmar_conta = [this](const ConsultaConta& conta, bool outra) { conta_confirmada(conta, outra); };
  c.relogio = ambiente_.relogio;
  return c;
}

void DazuredUzevAvovivu::estado_mudou() {
  QMetaObject::invokeMethod(contexto_.get(), [this] { atualizar_bandeja(); }, Qt::QueuedConnection);
}

DazuredUzevAvovivu::~DazuredUzevAvovivu() {
  // Only tests destroy the object; the program ends by encerrar_processo.
  // No worker starts from now on, so a task waiting for one ends at once.
  saindo_ = true;
  chaveiro_.encerrar();
  fila_alertas.ao_colocar(nullptr);
  vigia.encerrar();
  tarefas_.encerrar();
  consultas_.encerrar();
  // The closings' searches queue to contexto_ and read this object: they end
  // before either goes (saindo_ has cut their pages and their wait short).
  fechamentos_.encerrar();
  parar_worker();
  locutor_.reset();
  delete icon;
  delete root;
  // Every thread that queues to it has ended: what is still queued is dropped.
  contexto_.reset();
}

void DazuredUzevAvovivu::inicializar_interface() {
  try {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    root = new QWidget();
    root->setWindowTitle("ORVEK");
    // Never shown: the boxes it owns centre on it, so it covers the primary
    // screen's available area.
    if (QScreen* tela = QGuiApplication::primaryScreen()) root->setGeometry(tela->availableGeometry());
    root->hide();
  } catch (...) {
    registrar(Categoria::Interface, "a janela raiz não pôde ser criada: " + motivo_da_excecao());
    root = nullptr;
  }
}

void DazuredUzevAvovivu::executar() {
  try {
    // The tray and the pump come first; the name lookup and the baseline
    // run behind them, so neither holds up the UI thread.
    if (root) QTimer::singleShot(kIntervaloBombaMs, root, [this] { processar_fila_alertas(); });
    criar_bandeja();
    if (!root) return;  // no window system: the process ends now, with nothing begun to abandon
    iniciar_voz();
    QTimer::singleShot(0, root, [this] { abrir_no_arranque(); });
    if (chaveiro_.aguardando()) iniciar_espera_chaveiro();
    else iniciar_vigia();

    QApplication::exec();
  } catch (...) {
    registrar(Categoria::Interface, "o laço da interface terminou por uma falha: " + motivo_da_excecao());
  }
}

// The keyring that did not answer at start-up is waited for off the UI
// thread; once it gives the token, watching starts as at any start.
void DazuredUzevAvovivu::iniciar_espera_chaveiro() {
  EsperaChaveiro::Acoes a;
  a.ler = [this] { return ambiente_.cofre->pedir_leitura(chave_cofre()); };
  a.aplicar = [this](const std::string& token) { vigia.definir_token(token); };
  a.mudou = [this] { estado_mudou(); };
  a.respondeu = [this] {
    if (vigia.token_atual().empty()) {
      // Nothing stored after all: as at any start without a token.
      QMetaObject::invokeMethod(
          contexto_.get(),
          [this] {
            if (!saindo_ && vigia.token_atual().empty()) configurar_token();
          },
          Qt::QueuedConnection);
    }
    iniciar_vigia();
  };
  a.entre_leituras = ambiente_.espera_chaveiro;
  chaveiro_.iniciar(std::move(a));
}

void DazuredUzevAvovivu::sair(QSystemTrayIcon*, QAction*) {
  auto* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    // Window steps belong to the UI thread.
    QMetaObject::invokeMethod(contexto_.get(), [this] { sair(nullptr, nullptr); }, Qt::QueuedConnection);
    return;
  }
  // From here the process ends within the exit's bound, whatever holds it.
  iniciar_temporizador_saida(ambiente_.encerrar);
  try {
    saindo_ = true;
    parar_sons();
    chaveiro_.parar();
    vigia.encerrar();
    // The last save runs to its end (with its fsync) before the process
    // may: the exit must not cut it, or the next start announces again what
    // this one did.
    const bool salvo = vigia.salvar_e_aguardar(kPrazoGravacaoSaida);
    if (!salvo)
      registrar(Categoria::Arquivos, "a saída não pôde esperar mais pela gravação de ids.json; ela pode ter sido cortada");
    // Saved first: a start from now on is a first one, and reads what this
    // copy wrote. A save still under way keeps the lock until the process
    // ends, so no new start runs beside its writer.
    if (copia_ && salvo) copia_->fechar();
    if (root) {
      QCoreApplication::quit();
      // Every window closes now. The root itself is destroyed later: the file
      // dialog of "Salvar CSV…" may be running its own loop beneath this
      // call, on the stack and owned by the root, and must unwind first.
      for (QWidget* w : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isWindow()) w->close();
      root->deleteLater();
      root = nullptr;
    }
    if (icon) icon->hide();
  } catch (...) {
    // The exit goes on: the timer below ends the process.
    registrar(Categoria::Interface, "falha ao sair: " + motivo_da_excecao());
  }
}

void DazuredUzevAvovivu::receber_pedidos(std::unique_ptr<CopiaUnica> copia, Pedido inicial) {
  copia_ = std::move(copia);
  pedido_inicial_ = inicial;
  // A setting given to the first start holds from this start on.
  if (inicial == Pedido::FalarValorSim || inicial == Pedido::FalarValorNao)
    definir_falar_valor(inicial == Pedido::FalarValorSim);
  if (inicial == Pedido::IniciarComSistemaSim || inicial == Pedido::IniciarComSistemaNao)
    definir_iniciar_com_sistema(inicial == Pedido::IniciarComSistemaSim);
  if (copia_)
    copia_->ao_receber([this](Pedido p, CopiaUnica::Responder r) { atender_pedido(p, std::move(r)); });
}

}  // namespace orvek
