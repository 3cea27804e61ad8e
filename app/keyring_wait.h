#pragma once
// A keyring that has not answered at start-up, as one object: the read in
// flight, whether the person refused its unlock prompt, the thread that
// waits for it, and the generation of the person's token, so a late answer
// never replaces a token set meanwhile.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "system/token_store.h"

namespace orvek {

class EsperaChaveiro {
 public:
  struct Acoes {
    // A new read of the stored token.
    std::function<std::shared_future<LeituraToken>()> ler;
    // The stored token, taken: run under the wait's lock, so no token the
    // person sets can come between the check and this.
    std::function<void(const std::string& token)> aplicar;
    // The waiting state changed (any thread).
    std::function<void()> mudou;
    // The keyring answered and its answer was applied (on the wait's thread).
    std::function<void()> respondeu;
    std::chrono::milliseconds entre_leituras{5000};  // while it fails as it comes up
  };

  EsperaChaveiro() = default;
  ~EsperaChaveiro();  // ends the wait and joins its thread
  EsperaChaveiro(const EsperaChaveiro&) = delete;
  EsperaChaveiro& operator=(const EsperaChaveiro&) = delete;

  // The start-up's read did not answer in time (`pendente`) or failed
  // (`recusado`: the person refused the unlock prompt). Before iniciar().
  void aguardar(std::shared_future<LeituraToken> pendente, bool recusado);
  // The thread that waits, once the program is up.
  void iniciar(Acoes acoes);
  // A menu item was chosen: a refused keyring is asked again.
  void pedir_de_novo();
  // The person set a token: the keyring is no longer awaited, and its late
  // answer changes nothing.
  void token_definido();
  // No more waiting: the program ends. parar() returns at once; encerrar()
  // also joins the thread.
  void parar();
  void encerrar();

  bool aguardando() const { return aguardando_; }

 private:
  bool esperar();  // true once an answer was applied

  Acoes acoes_;
  std::atomic<bool> aguardando_{false};
  std::atomic<bool> recusado_{false};
  std::shared_future<LeituraToken> pendente_;  // the wait's thread's, once it runs
  std::mutex m_;
  std::condition_variable cv_;
  bool de_novo_ = false;   // under m_
  bool fim_ = false;       // under m_
  unsigned geracao_ = 0;   // under m_: bumped by each token the person sets
  std::thread thread_;
};

}  // namespace orvek
