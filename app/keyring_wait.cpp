// A keyring that has not answered at start-up: waited for off the UI thread,
// asked again while it comes up, and not asked again after the person
// refused its unlock prompt until they choose a menu item. Watching starts
// once it answers.
#include <QCoreApplication>

#include "app/application.h"
#include "store/log.h"

namespace orvek {

namespace {
constexpr std::chrono::milliseconds kFatia{200};  // how often the exit is looked at while a read is pending
}  // namespace

void DazuredUzevAvovivu::iniciar_espera_chaveiro() {
  chaveiro_thread_ = std::thread([this] {
    try {
      if (esperar_chaveiro()) iniciar_vigia();
    } catch (const std::exception& e) {
      registrar(Categoria::Arquivos, std::string("a espera pelo chaveiro do sistema falhou: ") + e.what());
    }
  });
}

void DazuredUzevAvovivu::pedir_chaveiro_de_novo() {
  {
    std::lock_guard g(chaveiro_lock_);
    chaveiro_de_novo_ = true;
  }
  chaveiro_cv_.notify_all();
}

unsigned DazuredUzevAvovivu::geracao_token() {
  std::lock_guard g(troca_token_lock_);
  return geracao_token_;
}

void DazuredUzevAvovivu::token_definido_pela_pessoa() {
  {
    std::lock_guard g(troca_token_lock_);
    ++geracao_token_;
  }
  // The person's token is the one in force: nothing to wait for any more.
  if (aguardando_chaveiro_.exchange(false)) {
    registrar(Categoria::Arquivos, "um token foi configurado; o chaveiro do sistema não é mais aguardado");
    estado_mudou();
  }
  pedir_chaveiro_de_novo();  // wakes the wait, which then ends
}

bool DazuredUzevAvovivu::esperar_chaveiro() {
  using E = LeituraToken::Estado;
  const unsigned geracao = geracao_token();
  const auto superado = [&] { return geracao_token() != geracao; };
  for (;;) {
    if (superado()) return false;
    if (!leitura_pendente_.valid()) {
      // Asked again: at once after a menu item, else after a pause (never by
      // itself after a refused prompt).
      std::unique_lock g(chaveiro_lock_);
      if (chaveiro_recusado_) {
        chaveiro_cv_.wait(g, [&] { return chaveiro_de_novo_ || chaveiro_fim_ || *saindo_; });
      } else {
        chaveiro_cv_.wait_for(g, ambiente_.espera_chaveiro, [&] { return chaveiro_de_novo_ || chaveiro_fim_ || *saindo_; });
      }
      if (chaveiro_fim_ || *saindo_) return false;
      chaveiro_de_novo_ = false;
      g.unlock();
      if (superado()) return false;
      leitura_pendente_ = ambiente_.cofre->pedir_leitura(chave_cofre());
    }
    while (leitura_pendente_.wait_for(kFatia) != std::future_status::ready) {
      if (superado()) return false;
      std::lock_guard g(chaveiro_lock_);
      if (chaveiro_fim_ || *saindo_) return false;
    }
    const LeituraToken l = leitura_pendente_.get();
    leitura_pendente_ = {};
    if (l.estado == E::Inalcancavel || l.estado == E::Recusado) {
      const bool recusou = l.estado == E::Recusado;
      if (recusou != chaveiro_recusado_.exchange(recusou) && recusou)
        registrar(Categoria::Arquivos, "o desbloqueio do chaveiro do sistema foi recusado; aguardando um item do menu");
      continue;
    }
    {
      // A token the person set meanwhile is never replaced by the stored
      // one: checked and applied under the lock a token change takes.
      std::lock_guard g(troca_token_lock_);
      if (geracao_token_ != geracao) return false;
      aguardando_chaveiro_ = false;
      if (l.estado == E::Encontrado && !l.token.empty()) vigia.definir_token(l.token);
    }
    registrar(Categoria::Arquivos, "o chaveiro do sistema respondeu");
    estado_mudou();
    if (vigia.token_atual().empty()) {
      // Nothing stored after all: as at any start without a token.
      auto* qt = QCoreApplication::instance();
      if (qt)
        QMetaObject::invokeMethod(
            qt, [this, vivo = vivo_] {
              if (*vivo && !*saindo_ && vigia.token_atual().empty()) configurar_token();
            },
            Qt::QueuedConnection);
    }
    return true;
  }
}

void DazuredUzevAvovivu::encerrar_espera_chaveiro() {
  {
    std::lock_guard g(chaveiro_lock_);
    chaveiro_fim_ = true;
  }
  chaveiro_cv_.notify_all();
  if (chaveiro_thread_.joinable()) chaveiro_thread_.join();
}

}  // namespace orvek
