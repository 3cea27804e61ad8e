// The running copy's lock on POSIX: a lock file that names its holder's
// process ID; a holder that no longer runs leaves a lock the next start takes.
#include <QCoreApplication>
#include <QLockFile>

#include "system/instance_lock.h"
#include "system/single_instance.h"

namespace orvek {

struct TravaCopia::Impl {
  QLockFile arquivo;
  explicit Impl(const QString& caminho) : arquivo(caminho) {}
};

namespace {
QString qpath(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return QString::fromUtf8(reinterpret_cast<const char*>(u8.data()), static_cast<int>(u8.size()));
}
}  // namespace

TravaCopia::TravaCopia(const CanalCopia& canal) : impl_(std::make_unique<Impl>(qpath(canal.trava))) {
  // Held for the whole run: only a holder that no longer runs makes it stale.
  impl_->arquivo.setStaleLockTime(0);
}

TravaCopia::~TravaCopia() { soltar(); }

TravaCopia::Resultado TravaCopia::tentar(std::string* erro) {
  // A lock that names this very process was left by an earlier one whose ID
  // this start got again (after a restart of the session's processes): it
  // looks alive, since this process is, but nobody holds it.
  qint64 pid = 0;
  if (!impl_->arquivo.isLocked() && impl_->arquivo.getLockInfo(&pid, nullptr, nullptr) &&
      pid == QCoreApplication::applicationPid())
    impl_->arquivo.removeStaleLockFile();
  if (impl_->arquivo.tryLock(0)) return Resultado::Tomada;
  if (impl_->arquivo.error() == QLockFile::LockFailedError) return Resultado::Ocupada;
  if (erro) *erro = "não foi possível criar a trava de cópia única";
  return Resultado::Impossivel;
}

void TravaCopia::soltar() {
  if (impl_ && impl_->arquivo.isLocked()) impl_->arquivo.unlock();
}

}  // namespace orvek
