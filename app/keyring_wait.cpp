// A keyring that has not answered at start-up: waited for off the UI thread,
// asked again while it comes up, and not asked again after the person
// refused its unlock prompt until they choose a menu item.
#include "app/keyring_wait.h"

#include "store/log.h"

namespace orvek {

namespace {
constexpr std::chrono::milliseconds kFatia{200};  // how often the end is looked at while a read is pending
}  // namespace

EsperaChaveiro::~EsperaChaveiro() { encerrar(); }

void EsperaChaveiro::aguardar(std::shared_future<LeituraToken> pendente, bool recusado) {
  pendente_ = std::move(pendente);
  recusado_ = recusado;
  aguardando_ = true;
}

void EsperaChaveiro::iniciar(Acoes acoes) {
  acoes_ = std::move(acoes);
  thread_ = std::thread([this] {
    try {
      if (esperar() && acoes_.respondeu) acoes_.respondeu();
    } catch (const std::exception& e) {
      registrar(Categoria::Arquivos, std::string("a espera pelo chaveiro do sistema falhou: ") + e.what());
    }
  });
}

void EsperaChaveiro::pedir_de_novo() {
  {
    std::lock_guard g(m_);
    de_novo_ = true;
  }
  cv_.notify_all();
}

void EsperaChaveiro::token_definido() {
  {
    std::lock_guard g(m_);
    ++geracao_;
    de_novo_ = true;  // wakes the wait, which then ends
  }
  cv_.notify_all();
  if (aguardando_.exchange(false)) {
    registrar(Categoria::Arquivos, "um token foi configurado; o chaveiro do sistema não é mais aguardado");
    if (acoes_.mudou) acoes_.mudou();
  }
}

void EsperaChaveiro::parar() {
  {
    std::lock_guard g(m_);
    fim_ = true;
  }
  cv_.notify_all();
}

void EsperaChaveiro::encerrar() {
  parar();
  if (thread_.joinable()) thread_.join();
}

bool EsperaChaveiro::esperar() {
  using E = LeituraToken::Estado;
  unsigned geracao;
  {
    std::lock_guard g(m_);
    geracao = geracao_;
  }
  const auto acabou = [&] { return fim_ || geracao_ != geracao; };  // under m_
  for (;;) {
    if (!pendente_.valid()) {
      // Asked again: at once after a menu item, else after a pause (never by
      // itself after a refused prompt).
      std::unique_lock g(m_);
      const auto pronto = [&] { return de_novo_ || acabou(); };
      if (recusado_) cv_.wait(g, pronto);
      else cv_.wait_for(g, acoes_.entre_leituras, pronto);
      if (acabou()) return false;
      de_novo_ = false;
      g.unlock();
      pendente_ = acoes_.ler();
    }
    while (pendente_.wait_for(kFatia) != std::future_status::ready) {
      std::lock_guard g(m_);
      if (acabou()) return false;
    }
    const LeituraToken l = pendente_.get();
    pendente_ = {};
    if (l.estado == E::Inalcancavel || l.estado == E::Recusado) {
      const bool recusou = l.estado == E::Recusado;
      if (recusou != recusado_.exchange(recusou) && recusou)
        registrar(Categoria::Arquivos, "o desbloqueio do chaveiro do sistema foi recusado; aguardando um item do menu");
      continue;
    }
    {
      // A token the person set meanwhile is never replaced by the stored
      // one: checked and applied under the lock token_definido takes.
      std::lock_guard g(m_);
      if (acabou()) return false;
      aguardando_ = false;
      if (l.estado == E::Encontrado && !l.token.empty() && acoes_.aplicar) acoes_.aplicar(l.token);
    }
    registrar(Categoria::Arquivos, "o chaveiro do sistema respondeu");
    if (acoes_.mudou) acoes_.mudou();
    return true;
  }
}

}  // namespace orvek
