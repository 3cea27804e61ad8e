// The polling worker: one at a time, by construction.
#include "app/application.h"
#include "provider/requests.h"
#include "watch/decisions.h"

namespace orvek {

void DazuredUzevAvovivu::definir_monitorando(bool valor) {
  {
    std::lock_guard g(pausa_lock_);
    monitorando = valor;
  }
  if (!valor) pausa_cv_.notify_all();
}

bool DazuredUzevAvovivu::iniciar_worker() {
  std::lock_guard g(worker_lock_);
  if (worker_.joinable()) return false;  // the old one must be stopped and awaited first
  worker_ = std::thread([this] { monitorar_pagamentos(); });
  return true;
}

void DazuredUzevAvovivu::parar_worker() {
  std::lock_guard g(worker_lock_);
  definir_monitorando(false);
  if (worker_.joinable()) worker_.join();
}

bool DazuredUzevAvovivu::worker_ativo() {
  std::lock_guard g(worker_lock_);
  return worker_.joinable();
}

void DazuredUzevAvovivu::monitorar_pagamentos() {
  const Cancelar cancelado = [this] { return !monitorando; };
  while (monitorando) {
    try {
      std::string t;
      {
        std::lock_guard g(lock);
        t = token;
      }
      RespostaApi r = pedir(ambiente_.provedor, alvo_mais_recentes(), t, cancelado);
      if (r.desfecho == Desfecho::Ok) {
        DecisaoRodada d;
        {
          // Test and insert form one critical section.
          std::lock_guard g(lock);
          d = decidir_rodada(r.corpo, ids);
          for (const auto& [id, alerta] : d.alertas) ids.insert(id);
        }
        if (!d.alertas.empty()) {
          // Saved before the alerts reach the queue: a crash between the two
          // can cost an alert, but never announces a payment twice.
          salvar_ids();
          for (auto& [id, alerta] : d.alertas) fila_alertas.colocar(std::move(alerta));
        }
      }
    } catch (...) {
    }
    std::unique_lock g(pausa_lock_);
    pausa_cv_.wait_for(g, ambiente_.pausa_rodada, [this] { return !monitorando; });
  }
}

}  // namespace orvek
