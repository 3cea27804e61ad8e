/*
 * Simulated clock that moves only when a wait passes or a test advances it. A thread in
 * esperar_ate either jumps straight to its target or parks on its own condition variable until its
 * predicate holds or passar(), on another thread, moves time and releases it. The state they share
 * is under m_, taken after the queue's mutex and never before it.
 */
#include "tests/support/test_clock.h"

namespace orvek::teste {

namespace {
// An automatic wait this long or longer is "until a command": it never passes by itself.
constexpr std::chrono::minutes kSemFim{30};
}  // namespace

RelogioDeTeste::RelogioDeTeste(bool automatico) : automatico_(automatico) {}

Relogio::Monotonico RelogioDeTeste::monotonico() {
  std::lock_guard g(m_);
  return origem_ + agora_;
}

std::chrono::system_clock::time_point RelogioDeTeste::parede() {
  std::lock_guard g(m_);
  return origem_parede_ + agora_ + salto_parede_;
}

void RelogioDeTeste::saltar_parede(ms quanto) {
  std::lock_guard g(m_);
  salto_parede_ += quanto;
}

void RelogioDeTeste::esperar_ate(std::unique_lock<std::mutex>& fila, std::condition_variable& cv, Monotonico ate,
                                 const std::function<bool()>& pronto) {
  if (ao_esperar_) ao_esperar_();
  if (pronto()) return;
  unsigned vez;
  {
    std::lock_guard g(m_);
    // Only consecutive repeats collapse: threads A, A, B, A are kept as A, B, A.
    if (donos_.empty() || donos_.back() != std::this_thread::get_id()) donos_.push_back(std::this_thread::get_id());
    // A deadline already past becomes a wait of zero, so time never runs backwards.
    alvo_ = std::max(agora_, std::chrono::duration_cast<ms>(ate - origem_));
    if (registrar_) esperas_.push_back(alvo_ - agora_);
    if (automatico_ && alvo_ - agora_ < kSemFim) {
      // Called with m_ held and before agora_ moves.
      if (ao_passar_) ao_passar_(alvo_ - agora_);
      agora_ = alvo_;
      return;
    }
    esperando_ = true;
    // Noted under m_, so a release that comes before the wait below begins still shows as a
    // changed count.
    vez = liberacoes_;
    fila_m_ = fila.mutex();
    fila_cv_ = &cv;
  }
  cv_.notify_all();
  cv.wait(fila, [&] {
    if (pronto()) return true;
    std::lock_guard g(m_);
    return liberacoes_ != vez;
  });
  std::lock_guard g(m_);
  // A 10 s wait interrupted after avancar(4 s) has 6 s left, so 4 s stays recorded.
  if (liberacoes_ == vez && registrar_) esperas_.back() -= alvo_ - agora_;  // cut short by a command: it lasted until now
  esperando_ = false;
  ++fins_;
  fila_m_ = nullptr;
  fila_cv_ = nullptr;
  cv_.notify_all();
}

std::optional<RelogioDeTeste::ms> RelogioDeTeste::passar(ms prazo) {
  std::mutex* fm;
  std::condition_variable* fcv;
  ms quanto;
  unsigned fins;
  {
    std::unique_lock g(m_);
    if (!cv_.wait_for(g, prazo, [this] { return esperando_; })) return std::nullopt;
    quanto = alvo_ - agora_;
    if (ao_passar_) ao_passar_(quanto);
    agora_ = alvo_;
    ++liberacoes_;
    // Copied out so the queue's mutex is locked after m_ is let go; the waiter locks them in the
    // other order, and holding both here could deadlock.
    fm = fila_m_;
    fcv = fila_cv_;
    fins = fins_;
  }
  // Taken and released so the watcher is either before its check or asleep.
  { std::lock_guard f(*fm); }
  fcv->notify_all();
  // The wait has ended before the next passar() looks for one.
  std::unique_lock g(m_);
  // If prazo runs out here, the time has still moved and quanto is returned.
  cv_.wait_for(g, prazo, [&] { return fins_ != fins; });
  return quanto;
}

bool RelogioDeTeste::aguardar_espera(ms prazo) {
  std::unique_lock g(m_);
  return cv_.wait_for(g, prazo, [this] { return esperando_; });
}

std::optional<RelogioDeTeste::ms> RelogioDeTeste::espera_em_curso() {
  std::lock_guard g(m_);
  if (!esperando_) return std::nullopt;
  return alvo_ - agora_;
}

void RelogioDeTeste::avancar(ms quanto) {
  std::lock_guard g(m_);
  if (ao_passar_) ao_passar_(quanto);
  agora_ += quanto;
}

RelogioDeTeste::ms RelogioDeTeste::decorrido() {
  std::lock_guard g(m_);
  return agora_;
}

std::vector<std::thread::id> RelogioDeTeste::donos() {
  std::lock_guard g(m_);
  return donos_;
}

std::vector<RelogioDeTeste::ms> RelogioDeTeste::esperas() {
  std::lock_guard g(m_);
  return esperas_;
}

}  // namespace orvek::teste
