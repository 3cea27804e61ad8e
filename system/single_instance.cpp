#include "system/single_instance.h"

#include <cstdlib>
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

int restante_ms(Relogio::time_point fim) {
  auto r = std::chrono::duration_cast<std::chrono::milliseconds>(fim - Relogio::now()).count();
  return r > 0 ? static_cast<int>(r) : 0;
}
}  // namespace

CanalCopia canal_copia(const std::filesystem::path& pasta_dados, const std::filesystem::path& pasta_execucao) {
  auto u8 = pasta_dados.lexically_normal().generic_u8string();
  const QByteArray resumo = QCryptographicHash::hash(
      QByteArray(reinterpret_cast<const char*>(u8.data()), static_cast<int>(u8.size())), QCryptographicHash::Sha256);
  const std::string base = "orvek-" + resumo.toHex().left(16).toStdString();
  CanalCopia c;
#ifdef _WIN32
  c.nome = base;  // a named pipe; Qt gives it to this user only
#else
  c.nome = (pasta_execucao / (base + ".sock")).string();
#endif
  c.trava = pasta_execucao / (base + ".lock");
  return c;
}

std::filesystem::path pasta_execucao() {
#ifndef _WIN32
  if (const char* r = std::getenv("XDG_RUNTIME_DIR")) {
    std::error_code e;
    const std::filesystem::path p(r);
    if (p.is_absolute() && std::filesystem::is_directory(p, e)) return p;
  }
#endif
  std::error_code e;
  auto t = std::filesystem::temp_directory_path(e);
  return e ? std::filesystem::path(".") : t;
}

CopiaUnica::CopiaUnica(CanalCopia canal) : canal_(std::move(canal)) {}

CopiaUnica::~CopiaUnica() {
  fechar();
  *receptor_ = nullptr;  // a request still queued for the UI thread goes nowhere
}

std::optional<CopiaUnica::Papel> CopiaUnica::entregar(Pedido pedido, std::chrono::milliseconds prazo) {
  const auto fim = Relogio::now() + prazo;
  QLocalSocket s;
  s.connectToServer(QString::fromStdString(canal_.nome));
  if (!s.waitForConnected(std::min(100, std::max(1, restante_ms(fim))))) return std::nullopt;
  s.write(QByteArray::fromStdString(palavra_pedido(pedido) + "\n"));
  s.flush();
  while (!s.canReadLine() && restante_ms(fim) > 0)
    if (!s.waitForReadyRead(restante_ms(fim))) break;
  const bool aceito = s.canReadLine() && s.readLine(kLinhaMaxima).trimmed() == "ok";
  return aceito ? Papel::Entregue : Papel::SemResposta;
}

std::optional<CopiaUnica::Resultado> CopiaUnica::entregar_e_aguardar(Pedido pedido, std::chrono::milliseconds prazo,
                                                                    std::chrono::milliseconds prazo_resultado) {
  const auto fim = Relogio::now() + prazo;
  QLocalSocket s;
  s.connectToServer(QString::fromStdString(canal_.nome));
  if (!s.waitForConnected(std::min(100, std::max(1, restante_ms(fim))))) return std::nullopt;
  s.write(QByteArray::fromStdString(palavra_pedido(pedido) + "\n"));
  s.flush();
  Resultado r;
  while (!s.canReadLine() && restante_ms(fim) > 0)
    if (!s.waitForReadyRead(restante_ms(fim))) break;
  if (!s.canReadLine() || s.readLine(kLinhaMaxima).trimmed() != "ok") {
    r.mensagem = "o Orvek aberto não respondeu ao pedido";
    return r;
  }
  r.papel = Papel::Entregue;
  const auto fim_resultado = Relogio::now() + prazo_resultado;
  while (!s.canReadLine() && restante_ms(fim_resultado) > 0 && s.state() == QLocalSocket::ConnectedState)
    s.waitForReadyRead(std::min(1000, std::max(1, restante_ms(fim_resultado))));
  if (!s.canReadLine()) {
    r.mensagem = restante_ms(fim_resultado) > 0 ? "o Orvek aberto fechou sem terminar o pedido"
                                                : "o Orvek aberto não terminou o pedido a tempo";
    return r;
  }
  // "<status> <line>"
  const std::string linha = s.readLine(kLinhaMaxima).trimmed().toStdString();
  const auto espaco = linha.find(' ');
  const std::string numero = linha.substr(0, espaco);
  r.status = numero == "0" ? 0 : numero == "2" ? 2 : 1;
  r.mensagem = espaco == std::string::npos ? "" : linha.substr(espaco + 1);
  return r;
}

CopiaUnica::Papel CopiaUnica::tomar_ou_entregar(Pedido pedido, std::chrono::milliseconds prazo, bool so_entregar) {
  const auto fim = Relogio::now() + prazo;
  trava_ = std::make_unique<TravaCopia>(canal_);
  for (;;) {
    if (auto papel = entregar(pedido, std::chrono::milliseconds(std::max(1, restante_ms(fim))))) {
      trava_.reset();
      return *papel;
    }
    std::string erro;
    const auto r = trava_->tentar(&erro);
    if (r == TravaCopia::Resultado::Tomada) {
      if (so_entregar) {
        trava_->soltar();
        return Papel::Primeira;
      }
      escutar();
      return Papel::Primeira;
    }
    if (r == TravaCopia::Resultado::Impossivel) {
      // The lock cannot be made at all: running matters more than being alone.
      registrar(Categoria::Arquivos, erro + "; seguindo sem ela");
      trava_.reset();
      if (!so_entregar) escutar();
      return Papel::Primeira;
    }
    // Another start holds the lock and is about to listen.
    if (restante_ms(fim) == 0) {
      trava_.reset();
      return Papel::SemResposta;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool CopiaUnica::escutar() {
  const QString nome = QString::fromStdString(canal_.nome);
  // The lock is ours: a socket left there belongs to a copy that was killed.
  QLocalServer::removeServer(nome);
  servidor_ = new QLocalServer();
  servidor_->setSocketOptions(QLocalServer::UserAccessOption);
  // The handlers hold the server and the receiver, never this object: a
  // connection may still be read after it has closed or gone.
  QObject::connect(servidor_, &QLocalServer::newConnection, servidor_,
                   [s = servidor_, receptor = receptor_] { atender(s, receptor); });
  if (!servidor_->listen(nome)) {
    registrar(Categoria::Arquivos, "não foi possível abrir o canal de cópia única: " +
                                       servidor_->errorString().toStdString());
    return false;
  }
  return true;
}

void CopiaUnica::atender(QLocalServer* servidor, std::shared_ptr<std::function<void(Pedido, Responder)>> receptor) {
  while (QLocalSocket* c = servidor->nextPendingConnection()) {
    QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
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
  if (servidor_) {
    servidor_->close();
    servidor_->deleteLater();
    servidor_ = nullptr;
  }
  if (trava_) trava_->soltar();
  trava_.reset();
}

}  // namespace orvek
