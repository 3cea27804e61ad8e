#pragma once
// How other threads talk to the thread that owns the watched account: a
// queue of commands it takes between requests, and the milestones it
// reaches, which others may wait for.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "provider/provider_time.h"
#include "watch/clock.h"

namespace orvek {

struct Comando {
  enum class Tipo {
    NovaConta,      // another account: its token, an empty seen set, no history yet
    TokenRenovado,  // the same account's token, as the store now holds it
    Parar,          // the owner ends after its request in flight (which ends at once)
    SalvarAgora,    // the seen set to ids.json
    // A new token whose account the provider did not name yet: it is in
    // force, and no round goes until the provider names its account.
    ConfirmarConta,
    IdConta,  // the watched account's id, as the provider names it
  };
  Tipo tipo;
  std::string token;  // NovaConta, TokenRenovado, ConfirmarConta
  unsigned conta = 0;  // NovaConta: the account's number, given when sent
  unsigned numero = 0;  // SalvarAgora: its number, given when sent
  // ConfirmarConta: the account watched until now (empty: not known);
  // NovaConta, IdConta: the account's own.
  std::string id_conta = {};
  // NovaConta, ConfirmarConta: when the token was given, on the provider's
  // clock: what its account was paid since is news (none, for NovaConta:
  // when its history's newest page comes in).
  std::optional<Instante> desde = std::nullopt;
  // ConfirmarConta: the same moment on the owner's clock, when it was in
  // this run (the confirming reply's Date then dates it).
  std::optional<Relogio::Monotonico> desde_mono = std::nullopt;
  // NovaConta: the seen set stays (a token named late: what it announced of
  // the new account may be in it already, and the ids are the provider's own).
  bool manter_vistos = false;
};

// What the owner has reached for its account.
struct Marcos {
  bool primeira_pagina = false;     // the history's newest page is in: rounds are judged
  bool historico_completo = false;  // every page is in, and saved
  unsigned tentativas = 0;          // attempts at the first page since the account began
  bool terminou = true;             // no owner is running
  unsigned gravacao_feita = 0;      // the number of the last SalvarAgora carried out
};

// The queue and the milestones are guarded by the watcher's own lock (given
// at construction): whether an owner runs to take a command, and the state a
// command changes, are decided under the same lock as the queue, so no lock
// is ever taken inside another. The members that take `g` want it held.
class FilaComandos {
 public:
  using Trava = std::unique_lock<std::mutex>;
  explicit FilaComandos(std::mutex& m) : m_(m) {}
  FilaComandos(const FilaComandos&) = delete;
  FilaComandos& operator=(const FilaComandos&) = delete;

  // `interromper`: the request in flight is abandoned (the caller then wakes
  // it with acordar_pedidos()). A NovaConta gets the next account number,
  // and from now on the milestones are those of that account: whoever waits
  // after sending it never sees the old account's.
  void enviar(Comando c, bool interromper, Trava& g);
  // The same numbering and reset for a NovaConta taken at once (no owner).
  void nova_conta(Comando& c, Trava& g);
  // Everything queued, oldest first; the request interruption is over.
  std::vector<Comando> tirar_todos();
  std::vector<Comando> tirar_todos(Trava& g);
  // Read by a request in flight, on the owner's thread.
  bool interrompido() const { return interromper_; }
  // The owner: until a command is queued or `relogio` reaches `ate`.
  void esperar(Relogio& relogio, Relogio::Monotonico ate);

  // The owner, for account number `conta`: ignored once another account was sent.
  void marcar(unsigned conta, const std::function<void(Marcos&)>& mudar);
  // What is not an account's (terminou).
  void marcar(const std::function<void(Marcos&)>& mudar);
  void marcar(const std::function<void(Marcos&)>& mudar, Trava& g);
  Marcos marcos() const;
  // Another thread, in real time: until `cond` holds or `prazo` has passed;
  // returns cond's last value.
  bool aguardar(const std::function<bool(const Marcos&)>& cond, std::chrono::milliseconds prazo);

 private:
  void exigir(const Trava& g) const;  // the caller holds m_
  std::mutex& m_;
  std::condition_variable cv_;
  std::deque<Comando> fila_;
  std::atomic<bool> interromper_{false};  // written under m_
  Marcos marcos_;
  unsigned conta_ = 0;  // the last account sent
};

}  // namespace orvek
