// The token store on Linux: the desktop's Secret Service through QtKeychain.
#include "app/token_store.h"

#include <future>
#include <memory>

#include <QCoreApplication>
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

// Starts the job on the keychain thread and waits a bounded time for it. A
// job that never ends is abandoned; its late result goes nowhere.
template <typename Job, typename Preparar>
Resultado executar_job(const std::string& servico, const std::string& chave, std::chrono::milliseconds espera,
                       Preparar preparar) {
  if (!QCoreApplication::instance()) return {};
  auto promessa = std::make_shared<std::promise<Resultado>>();
  auto futuro = promessa->get_future();
  QMetaObject::invokeMethod(
      contexto_cofre(),
      [servico, chave, preparar, promessa] {
        auto* job = new Job(QString::fromStdString(servico));
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(QString::fromStdString(chave));
        preparar(*job);
        QObject::connect(job, &QKeychain::Job::finished, [promessa](QKeychain::Job* j) {
          Resultado r;
          r.ok = j->error() == QKeychain::NoError;
          if (auto* leitura = qobject_cast<QKeychain::ReadPasswordJob*>(j); leitura && r.ok)
            r.texto = leitura->textData().toStdString();
          promessa->set_value(std::move(r));
        });
        job->start();
      },
      Qt::QueuedConnection);
  if (futuro.wait_for(espera) != std::future_status::ready) return {};
  return futuro.get();
}

}  // namespace

CofreToken::CofreToken(std::string servico, std::chrono::milliseconds espera)
    : servico_(std::move(servico)), espera_(espera) {}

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
