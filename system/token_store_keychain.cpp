// The token store on Linux: the desktop's Secret Service through QtKeychain.
#include "system/token_store.h"

#include <future>
#include <memory>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <qt6keychain/keychain.h>

namespace orvek {

namespace {

// QtKeychain's jobs and its internal queue are not safe to use from several
// threads, and a token is saved from a background task. So every job runs on
// one thread of its own, whatever thread asks.
QObject* contexto_cofre() {
  static QObject* contexto = [] {
    auto* t = new QThread();
    t->setObjectName("orvek-cofre");
    t->start();
    auto* c = new QObject();
    c->moveToThread(t);
    qAddPostRoutine([] {
      QThread* th = contexto_cofre()->thread();
      th->quit();
      th->wait(2000);
    });
    return c;
  }();
  return contexto;
}

struct Resultado {
  bool ok = false;
  std::string texto;
};

// Starts the job on the keychain thread; its result arrives in the future.
template <typename Job, typename Preparar>
std::future<Resultado> iniciar_job(const std::string& servico, const std::string& chave, Preparar preparar) {
  auto promessa = std::make_shared<std::promise<Resultado>>();
  auto futuro = promessa->get_future();
  if (!QCoreApplication::instance()) {
    promessa->set_value({});
    return futuro;
  }
  QMetaObject::invokeMethod(
      contexto_cofre(),
      [servico, chave, preparar, promessa] {
        auto* job = new Job(QString::fromStdString(servico));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QString::fromStdString(chave));
        preparar(*job);
        QObject::connect(job, &QKeychain::Job::finished, job, [promessa](QKeychain::Job* j) {
          Resultado r;
          r.ok = j->error() == QKeychain::NoError;
          if (auto* leitura = qobject_cast<QKeychain::ReadPasswordJob*>(j); leitura && r.ok)
            r.texto = leitura->textData().toStdString();
          promessa->set_value(std::move(r));
        });
        job->start();
      },
      Qt::QueuedConnection);
  return futuro;
}

// The same, waiting a bounded time. A job that never ends is abandoned; its
// late result goes nowhere.
template <typename Job, typename Preparar>
Resultado executar_job(const std::string& servico, const std::string& chave, std::chrono::milliseconds espera,
                       Preparar preparar) {
  auto futuro = iniciar_job<Job>(servico, chave, preparar);
  if (futuro.wait_for(espera) != std::future_status::ready) return {};
  return futuro.get();
}

// After a failure: is there a keyring on this desktop at all? With no
// session bus, or no service that owns or can be started for the keyring's
// names, nothing could have been stored, which is "not stored" as before;
// otherwise the keyring is coming up (or busy) and is asked again.
bool ha_chaveiro_possivel() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  const QStringList nomes = {QStringLiteral("org.freedesktop.secrets"), QStringLiteral("org.kde.kwalletd6"),
                             QStringLiteral("org.kde.kwalletd5"), QStringLiteral("org.kde.kwalletd")};
  const QStringList ativaveis = bus.interface()->activatableServiceNames().value();
  for (const QString& n : nomes)
    if (bus.interface()->isServiceRegistered(n).value() || ativaveis.contains(n)) return true;
  return false;
}

}  // namespace

CofreToken::CofreToken(std::string servico, std::chrono::milliseconds espera)
    : servico_(std::move(servico)), espera_(espera) {}

std::shared_future<LeituraToken> CofreToken::pedir_leitura(const std::string& chave) {
  auto promessa = std::make_shared<std::promise<LeituraToken>>();
  auto futuro = promessa->get_future().share();
  if (!QCoreApplication::instance()) {
    promessa->set_value({LeituraToken::Estado::Inalcancavel, "", "sem aplicação Qt"});
    return futuro;
  }
  // No time limit: a secret service that is still starting, or a keyring
  // waiting for its unlock prompt, answers when it can.
  QMetaObject::invokeMethod(
      contexto_cofre(),
      [servico = servico_, chave, promessa] {
        auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(servico));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QString::fromStdString(chave));
        QObject::connect(job, &QKeychain::Job::finished, job, [promessa](QKeychain::Job* j) {
          LeituraToken l;
          using E = LeituraToken::Estado;
          switch (j->error()) {
            case QKeychain::NoError:
              l.estado = E::Encontrado;
              l.token = static_cast<QKeychain::ReadPasswordJob*>(j)->textData().toStdString();
              break;
            // No entry; or no secret service on this desktop at all, where
            // nothing could have been stored either.
            case QKeychain::EntryNotFound:
            case QKeychain::NoBackendAvailable: l.estado = E::Ausente; break;
            case QKeychain::AccessDenied:
            case QKeychain::AccessDeniedByUser: l.estado = E::Recusado; break;
            default: l.estado = ha_chaveiro_possivel() ? E::Inalcancavel : E::Ausente; break;
          }
          if (l.estado != E::Encontrado) l.motivo = j->errorString().toStdString();
          promessa->set_value(std::move(l));
        });
        job->start();
      },
      Qt::QueuedConnection);
  return futuro;
}

std::optional<std::string> CofreToken::ler(const std::string& chave) {
  Resultado r = executar_job<QKeychain::ReadPasswordJob>(servico_, chave, espera_, [](auto&) {});
  if (!r.ok) return std::nullopt;
  return r.texto;
}

bool CofreToken::gravar(const std::string& chave, const std::string& token) {
  if (token.empty()) {
    return executar_job<QKeychain::DeletePasswordJob>(servico_, chave, espera_, [](auto&) {}).ok;
  }
  return executar_job<QKeychain::WritePasswordJob>(
             servico_, chave, espera_,
             [token](QKeychain::WritePasswordJob& j) { j.setTextData(QString::fromStdString(token)); })
      .ok;
}

}  // namespace orvek
