#include "app/token_store.h"

#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace orvek {

namespace {
// Runs a keychain job on the calling thread's own event loop until it ends or
// the wait runs out. The job deletes itself when it ends; a job that never
// ends is abandoned, and its late signal finds nobody listening.
template <typename Job, typename Preparar>
bool executar_job(const std::string& servico, const std::string& chave,
                  std::chrono::milliseconds espera, Preparar&& preparar, std::string* lido) {
  if (!QCoreApplication::instance()) return false;
  auto* job = new Job(QString::fromStdString(servico));
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(QString::fromStdString(chave));
  preparar(*job);
  QEventLoop loop;
  auto resultado = std::make_shared<int>(-1);  // -1 pending, 0 failed, 1 ok
  auto texto = std::make_shared<std::string>();
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&loop, resultado, texto](QKeychain::Job* j) {
    *resultado = j->error() == QKeychain::NoError ? 1 : 0;
    if (*resultado == 1) {
      if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) *texto = r->textData().toStdString();
    }
    loop.quit();
  });
  QTimer::singleShot(static_cast<int>(espera.count()), &loop, &QEventLoop::quit);
  job->start();
  if (*resultado < 0) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (*resultado == 1 && lido) *lido = *texto;
  return *resultado == 1;
}
}  // namespace

CofreToken::CofreToken(std::string servico, std::string chave, std::chrono::milliseconds espera)
    : servico_(std::move(servico)), chave_(std::move(chave)), espera_(espera) {}

std::optional<std::string> CofreToken::ler() const {
  std::string texto;
  bool ok = executar_job<QKeychain::ReadPasswordJob>(servico_, chave_, espera_, [](auto&) {}, &texto);
  if (!ok) return std::nullopt;
  return texto;
}

bool CofreToken::gravar(const std::string& token) const {
  if (token.empty()) {
    return executar_job<QKeychain::DeletePasswordJob>(servico_, chave_, espera_, [](auto&) {}, nullptr);
  }
  return executar_job<QKeychain::WritePasswordJob>(
      servico_, chave_, espera_,
      [&token](QKeychain::WritePasswordJob& j) { j.setTextData(QString::fromStdString(token)); }, nullptr);
}

}  // namespace orvek
