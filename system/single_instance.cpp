#include "system/single_instance.h"

#include <thread>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include "store/log.h"

namespace orvek {

namespace {
using Relogio = std::chrono::steady_clock;
// A request is one word, "conferir-pix=" and its text, or the closing's day and its PDF's path.
constexpr qint64 kLinhaMaxima = 1100;
static_assert(kLinhaMaxima > 16 + static_cast<qint64>(kTextoPedidoMaximo));
static_assert(kLinhaMaxima > 32 + static_cast<qint64>(kCaminhoPedidoMaximo));
constexpr int kPrazoConexaoMs = 2000;    // a client that says nothing is dropped
// Refusals are logged at most this often: a process that keeps knocking
// must not fill the log.
constexpr auto kIntervaloRecusas = std::chrono::minutes(1);
// How often a copy that runs without the lock tries to take it.
constexpr auto kIntervaloTrava = std::chrono::seconds(2);

// A connection from a process that is not this user's own (in this
// session, on Windows): logged by who it is, never by what it sent.
void registrar_recusa(const std::string& quem) {
  static std::optional<Relogio::time_point> ultima;
  static int caladas = 0;
  const auto agora = Relogio::now();
  if (ultima && agora - *ultima < kIntervaloRecusas) {
    ++caladas;
    return;
  }
  registrar(Categoria::Arquivos, "pedido de um processo de outro usuário recusado (" + quem + ")" +
                                     (caladas ? "; " + std::to_string(caladas) + " outros recusados antes dele" : ""));
  ultima = agora;
  caladas = 0;
}

int restante_ms(Relogio::time_point fim) {
  auto r = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
  return r > 0 ? static_cast<int>(r) : 0;
}
}  // namespace

CanalCopia canal_copia(const std::filesystem::path& pasta_dados,
                       const std::optional<std::filesystem::path>& pasta_execucao, std::string aviso) {
  CanalCopia c;
  c.aviso = std::move(aviso);
  if (!pasta_execucao) return c;
  auto u8 = pasta_dados.lexically_normal().generic_u8string();
  const QByteArray resumo = QCryptographicHash::hash(
      QByteArray(reinterpret_cast<const char*>(u8.data()), static_cast<int>(u8.size())), QCryptographicHash::Sha256);
  const std::string base = "orvek-" + resumo.toHex().left(16).toStdString();
#ifdef _WIN32
  c.nome = base;  // a named pipe, machine-wide: whoever answers on it is checked
#else
  c.nome = (*pasta_execucao / (base + ".sock")).string();
#endif
  c.trava = *pasta_execucao / (base + ".lock");
  return c;
}

CanalCopia canal_copia(const std::filesystem::path& pasta_dados) {
  std::string aviso;
  auto pasta = pasta_execucao(&aviso);
  return canal_copia(pasta_dados, pasta, std::move(aviso));
}

CopiaUnica::CopiaUnica(CanalCopia canal) : canal_(std::move(canal)) {}

CopiaUnica::~CopiaUnica() {
  fechar();
  *receptor_ = nullptr;  // a request still queued for the UI thread goes nowhere
}

CopiaUnica::Entrega CopiaUnica::entregar(Pedido pedido, std::chrono::milliseconds prazo,
                                         std::unique_ptr<QLocalSocket>* conexao) {
  const auto fim = Relogio::now() + prazo;
  auto s = std::make_unique<QLocalSocket>();
  s->connectToServer(QString::fromStdString(canal_.nome));
  if (!s->waitForConnected(std::min(100, std::max(1, restante_ms(fim))))) return Entrega::Ninguem;
  // Whoever made the channel's name first answers on it: nothing is written
  // to a process that is not this user's own (another user may have made a
  // pipe of that name, and answer "ok" to keep every start from watching).
  std::string motivo;
  auto servidor = processo_servidor(s->socketDescriptor(), &motivo);
  if (!servidor || !servidor->deste_usuario()) {
    if (!alheio_dito_)
      registrar(Categoria::Arquivos, "o canal de cópia única é atendido por um processo que não é deste usuário (" +
                                         (servidor ? "pid " + std::to_string(servidor->pid()) : motivo) +
                                         "): nenhum pedido foi entregue a ele");
    alheio_dito_ = true;
    s->abort();
    return Entrega::Alheio;
  }
  auto linha = [&]() -> std::optional<QByteArray> {
    while (!s->canReadLine() && restante_ms(fim) > 0)
      if (!s->waitForReadyRead(restante_ms(fim))) break;
    if (!s->canReadLine()) return std::nullopt;
    return s->readLine(kLinhaMaxima).trimmed();
  };
  // The copy speaks first, from its event loop: a request is written only to
  // one that runs, so a hung copy never finds, once it runs again, a request
  // its sender has long given up on (a "--sair" that said 4, then ended it).
  if (linha() != QByteArray("ok")) return Entrega::SemResposta;
  s->write(QByteArray::fromStdString(palavra_pedido(pedido) + "\n"));
  s->flush();
  if (linha() != QByteArray("ok")) return Entrega::SemResposta;
  recebeu_ = std::move(servidor);
  if (conexao) *conexao = std::move(s);
  return Entrega::Entregue;
}

std::optional<CopiaUnica::Resultado> CopiaUnica::entregar_e_aguardar(Pedido pedido, std::chrono::milliseconds prazo,
                                                                    std::chrono::milliseconds prazo_resultado) {
  std::unique_ptr<QLocalSocket> s;
  const Papel papel = tomar_ou_entregar(std::move(pedido), prazo, true, &s);
  if (papel == Papel::Primeira) return std::nullopt;
  Resultado r;
  if (papel == Papel::SemResposta || !s) {
    r.mensagem = "o Orvek aberto não respondeu ao pedido";
    return r;
  }
  r.papel = Papel::Entregue;
  const auto fim_resultado = Relogio::now() + prazo_resultado;
  while (!s->canReadLine() && restante_ms(fim_resultado) > 0 && s->state() == QLocalSocket::ConnectedState)
    s->waitForReadyRead(std::min(1000, std::max(1, restante_ms(fim_resultado))));
  if (!s->canReadLine()) {
    r.mensagem = restante_ms(fim_resultado) > 0 ? "o Orvek aberto fechou sem terminar o pedido"
                                                : "o Orvek aberto não terminou o pedido a tempo";
    return r;
  }
  // "<status> <line>"
  const std::string linha = s->readLine(kLinhaMaxima).trimmed().toStdString();
  const auto espaco = linha.find(' ');
  const std::string numero = linha.substr(0, espaco);
  r.status = numero == "0" ? 0 : numero == "2" ? 2 : 1;
  r.mensagem = espaco == std::string::npos ? "" : linha.substr(espaco + 1);
  return r;
}

CopiaUnica::Papel CopiaUnica::tomar_ou_entregar(Pedido pedido, std::chrono::milliseconds prazo, bool so_entregar) {
  return tomar_ou_entregar(std::move(pedido), prazo, so_entregar, nullptr);
}

CopiaUnica::Papel CopiaUnica::tomar_ou_entregar(Pedido pedido, std::chrono::milliseconds prazo, bool so_entregar,
                                                std::unique_ptr<QLocalSocket>* conexao) {
  const auto fim = Relogio::now() + prazo;
  // Said by the start that is to run, once (the hand-over before it says nothing).
  const bool dizer = !so_entregar;
  if (canal_.nome.empty()) {
    // No folder of this user's own for it: running matters more than being alone.
    if (dizer) registrar(Categoria::Arquivos, canal_.aviso + "; seguindo sem cópia única");
    return Papel::Primeira;
  }
  if (dizer && !canal_.aviso.empty())
    registrar(Categoria::Arquivos, canal_.aviso + "usada " + canal_.trava.parent_path().string());
  trava_ = std::make_unique<TravaCopia>(canal_);
  for (;;) {
    // The lock first: only a copy that holds it is handed anything.
    std::string erro;
    const auto r = trava_->tentar(&erro);
    if (r == TravaCopia::Resultado::Tomada) {
      if (so_entregar) {
        trava_->soltar();
        // "--sair" still asks a copy of this user's own on the channel: one
        // may run without the lock (refused to it, or impossible to make),
        // and "none runs" would let an installer write over its files.
        if (pedido.tipo == Pedido::Sair) {
          const auto e = entregar(pedido, std::chrono::milliseconds(std::max(1, restante_ms(fim))), conexao);
          if (e == Entrega::Entregue) return Papel::Entregue;
          if (e == Entrega::SemResposta) return Papel::SemResposta;
        }
        return Papel::Primeira;
      }
      escutar();
      return Papel::Primeira;
    }
    if (r == TravaCopia::Resultado::Impossivel) {
      // The lock cannot be made at all: a copy of this user's own that
      // listens still takes the request; else running matters more than being alone.
      if (dizer) registrar(Categoria::Arquivos, erro + "; seguindo sem ela");
      trava_.reset();
      const auto e = entregar(pedido, std::chrono::milliseconds(std::max(1, restante_ms(fim))), conexao);
      if (e == Entrega::Entregue) return Papel::Entregue;
      // A hand-over only ("--sair", the PDF): something answers on the
      // channel but took nothing, so a copy may well run; "none runs" here
      // would let an installer write over its files.
      if (so_entregar) return e == Entrega::Ninguem ? Papel::Primeira : Papel::SemResposta;
      escutar();
      return Papel::Primeira;
    }
    // Another copy holds the lock: it listens, or is about to.
    const auto e = entregar(pedido, std::chrono::milliseconds(std::max(1, restante_ms(fim))), conexao);
    if (e == Entrega::Entregue || e == Entrega::SemResposta || restante_ms(fim) == 0) {
      trava_.reset();
      // A lock refused to this user, and for the whole wait no copy of this
      // user's own on the channel: nothing proves one runs, and a process
      // that made the name first must not keep this start (the one at
      // logon) from watching. A hand-over alone stays "no answer".
      if (r == TravaCopia::Resultado::Negada && (e == Entrega::Ninguem || e == Entrega::Alheio) && !so_entregar) {
        registrar(Categoria::Arquivos,
                  "a trava de cópia única existe mas foi negada a este usuário, e nenhuma cópia dele respondeu no canal: "
                  "o Orvek inicia e vigia assim mesmo (outro processo pode ter criado a trava antes)");
        escutar();
        tomar_trava_quando_livre();
        return Papel::Primeira;
      }
      return e == Entrega::Entregue ? Papel::Entregue : Papel::SemResposta;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool CopiaUnica::esperar_fim_de_quem_recebeu(std::chrono::milliseconds prazo) {
  if (recebeu_) return recebeu_->esperar_fim(prazo);
  // Not known by the system (never so after a hand-over): its lock, which
  // comes free when it has ended.
  TravaCopia trava(canal_);
  const auto fim = Relogio::now() + prazo;
  for (;;) {
    if (trava.tentar(nullptr) == TravaCopia::Resultado::Tomada) {
      trava.soltar();
      return true;
    }
    if (Relogio::now() >= fim) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void CopiaUnica::tomar_trava_quando_livre() {
  // Taken as soon as whoever holds it lets it go: a later start then finds
  // it held and hands over, instead of becoming a second copy.
  trava_ = std::make_unique<TravaCopia>(canal_);
  tentativa_trava_ = new QTimer(servidor_);  // stopped by fechar(), before this object goes
  QObject::connect(tentativa_trava_, &QTimer::timeout, tentativa_trava_, [this] {
    if (!trava_ || trava_->tentar(nullptr) != TravaCopia::Resultado::Tomada) return;
    registrar(Categoria::Arquivos, "a trava de cópia única ficou livre e agora é deste Orvek");
    tentativa_trava_->stop();
  });
  tentativa_trava_->start(kIntervaloTrava);
}

bool CopiaUnica::escutar() {
  const QString nome = QString::fromStdString(canal_.nome);
  {
    // The lock is ours, so no copy of ours listens: a socket left there
    // belongs to a copy that was killed, and a process that answers on it
    // made the name first.
    QLocalSocket sonda;
    sonda.connectToServer(nome);
    if (sonda.waitForConnected(100)) {
      std::string motivo;
      const auto outro = processo_servidor(sonda.socketDescriptor(), &motivo);
      registrar(Categoria::Arquivos,
                "outro processo já atendia no canal de cópia única (" +
                    (outro ? "pid " + std::to_string(outro->pid()) + (outro->deste_usuario() ? ", deste usuário" : ", de outro usuário")
                           : motivo) +
                    "): o Orvek inicia e vigia assim mesmo, mas outros inícios podem não chegar a ele");
      sonda.abort();
    }
  }
  QLocalServer::removeServer(nome);
  servidor_ = new QLocalServer();
  servidor_->setSocketOptions(QLocalServer::UserAccessOption);
  // The handlers hold the server and the receiver, never this object: a
  // connection may still be read after it has closed or gone.
  QObject::connect(servidor_, &QLocalServer::newConnection, servidor_,
                   [s = servidor_, receptor = receptor_] { atender(s, receptor); });
  if (!servidor_->listen(nome)) {
    registrar(Categoria::Arquivos, "não foi possível abrir o canal de cópia única: " +
                                       servidor_->errorString().toStdString() +
                                       "; o Orvek vigia assim mesmo, mas outros inícios não chegam a ele");
    return false;
  }
  return true;
}

void CopiaUnica::atender(QLocalServer* servidor, std::shared_ptr<std::function<void(Pedido, Responder)>> receptor) {
  while (QLocalSocket* c = servidor->nextPendingConnection()) {
    // Who connected, as the system says, before a byte is read or written:
    // a request carried out here may end this copy or write a file where
    // its sender says.
    std::string motivo;
    const auto cliente = processo_cliente(c->socketDescriptor(), &motivo);
    if (!cliente || !cliente->deste_usuario()) {
      registrar_recusa(cliente ? "pid " + std::to_string(cliente->pid()) : motivo);
      c->abort();
      c->deleteLater();
      continue;
    }
    QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
    // "ok" first: this copy runs and reads (an older start reads it as taken,
    // which it is about to be).
    c->write("ok\n");
    c->flush();
    auto* prazo = new QTimer(c);
    prazo->setSingleShot(true);
    QObject::connect(prazo, &QTimer::timeout, c, [c] { c->abort(); });
    prazo->start(kPrazoConexaoMs);
    auto ler = [receptor, c, prazo] {
      if (!c->canReadLine()) {
        if (c->bytesAvailable() > kLinhaMaxima) c->abort();
        return;
      }
      const std::string palavra = c->readLine(kLinhaMaxima).trimmed().toStdString();
      const auto pedido = pedido_da_palavra(palavra);
      c->write(pedido ? "ok\n" : "?\n");
      c->flush();
      // A request that waits for its outcome keeps the connection until then.
      Responder responder;
      if (pedido && pedido->tipo == Pedido::FechamentoPdf) {
        prazo->stop();
        QPointer<QLocalSocket> s(c);
        responder = [s](int status, const std::string& mensagem) {
          if (!s) return;
          std::string linha = mensagem;
          for (char& ch : linha)
            if (ch == '\n' || ch == '\r') ch = ' ';
          if (linha.size() > 900) linha.resize(900);
          s->write(QByteArray::fromStdString(std::to_string(status) + " " + linha + "\n"));
          s->flush();
          s->disconnectFromServer();
        };
      } else {
        c->disconnectFromServer();
      }
      // Carried out after the reply is on its way, and after this handler:
      // a modal box must not hold the second start waiting.
      if (pedido && *receptor)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [receptor, p = *pedido, responder] {
              if (*receptor) (*receptor)(p, responder);
              else if (responder) responder(1, "o Orvek aberto está fechando");
            },
            Qt::QueuedConnection);
    };
    QObject::connect(c, &QLocalSocket::readyRead, c, ler);
    ler();
  }
}

void CopiaUnica::ao_receber(std::function<void(Pedido)> f) {
  if (!f) {
    *receptor_ = nullptr;
    return;
  }
  *receptor_ = [f = std::move(f)](Pedido p, Responder r) {
    f(p);
    if (r) r(1, "pedido sem resposta");
  };
}

void CopiaUnica::ao_receber(std::function<void(Pedido, Responder)> f) { *receptor_ = std::move(f); }

void CopiaUnica::fechar() {
  if (tentativa_trava_) tentativa_trava_->stop();
  tentativa_trava_ = nullptr;
  if (servidor_) {
    servidor_->close();
    servidor_->deleteLater();
    servidor_ = nullptr;
  }
  if (trava_) trava_->soltar();
  trava_.reset();
}

}  // namespace orvek
