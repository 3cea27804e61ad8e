/*
 * Passes commands to the owner thread and its milestones back, under one mutex and one condition
 * variable. enviar queues and wakes, esperar sleeps until something is queued, and marcar
 * publishes progress that aguardar waits for. The account number ties milestones to the account
 * they were reached for.
 */
#include "watch/commands.h"

#include <exception>

namespace orvek {

namespace {
void recomecar(Marcos& m) {
  m.primeira_pagina = m.historico_completo = false;
  m.tentativas = 0;
}
}  // namespace

void FilaComandos::exigir(const Trava& g) const {
  if (!g.owns_lock() || g.mutex() != &m_) std::terminate();  // a caller's fault: never a silent race
}

void FilaComandos::nova_conta(Comando& c, Trava& g) {
  exigir(g);
  c.conta = ++conta_;
  recomecar(marcos_);
  cv_.notify_all();
}

void FilaComandos::enviar(Comando c, bool interromper, Trava& g) {
  exigir(g);
  if (c.tipo == Comando::Tipo::NovaConta) {
    c.conta = ++conta_;
    recomecar(marcos_);
  }
  fila_.push_back(std::move(c));
  if (interromper) interromper_ = true;
  cv_.notify_all();
}

std::vector<Comando> FilaComandos::tirar_todos() {
  Trava g(m_);
  return tirar_todos(g);
}

std::vector<Comando> FilaComandos::tirar_todos(Trava& g) {
  exigir(g);
  std::vector<Comando> r(std::make_move_iterator(fila_.begin()), std::make_move_iterator(fila_.end()));
  fila_.clear();
  // Cleared with the queue emptied, so a command sent now interrupts again.
  interromper_ = false;
  return r;
}

void FilaComandos::esperar(Relogio& relogio, Relogio::Monotonico ate) {
  std::unique_lock g(m_);
  // marcar notifies the same cv_, so the wait has to test the queue and not trust a wake-up.
  relogio.esperar_ate(g, cv_, ate, [this] { return !fila_.empty(); });
}

void FilaComandos::marcar(unsigned conta, const std::function<void(Marcos&)>& mudar) {
  {
    std::lock_guard g(m_);
    // If account 2 was sent while the owner still worked on 1, a late mark for 1 is dropped here.
    if (conta != conta_) return;
    mudar(marcos_);
  }
  cv_.notify_all();
}

void FilaComandos::marcar(const std::function<void(Marcos&)>& mudar) {
  Trava g(m_);
  marcar(mudar, g);
}

void FilaComandos::marcar(const std::function<void(Marcos&)>& mudar, Trava& g) {
  exigir(g);
  mudar(marcos_);
  cv_.notify_all();
}

Marcos FilaComandos::marcos() const {
  std::lock_guard g(m_);
  return marcos_;
}

bool FilaComandos::aguardar(const std::function<bool(const Marcos&)>& cond, std::chrono::milliseconds prazo) {
  std::unique_lock g(m_);
  // cond runs with m_ held, so it must not call members that lock it, such as marcos().
  return cv_.wait_for(g, prazo, [&] { return cond(marcos_); });
}

}  // namespace orvek
