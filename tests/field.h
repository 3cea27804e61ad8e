#pragma once
// A watched account under fire: the program's worker, started as the
// program starts it, against the substitute; and a checker of the one
// promise that matters, written from the provider's side alone: each PIX
// payment approved after watching began is announced exactly once, and
// nothing approved before it is.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "sim/substitute.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"
#include "tests/support/watch_setup.h"
#include "watch/watcher.h"

namespace orvek::teste {

class Campo {
 public:
  static constexpr const char* kToken = "TOK-campo";

  explicit Campo(int historico = 20, int pendentes_no_inicio = 0) {
    sim.adicionar_conta(kToken, {{"first_name", "Loja"}});
    sim.gerar_pagamentos(kToken, historico, 77);
    for (int i = 0; i < pendentes_no_inicio; ++i) pendentes.push_back(pix("pending"));
    ConfigVigia c = config_vigia(home.caminho(), &sim);
    c.pausa = std::chrono::milliseconds(100);
    c.margem = std::chrono::seconds(1);
    c.espera_maxima = std::chrono::milliseconds(800);
    c.provedor.tempo_conexao = std::chrono::milliseconds(1000);
    app = std::make_unique<Vigia>(c);
    app->token = kToken;
    app->carregar_ids();
    app->iniciar_worker();
  }
  ~Campo() { app.reset(); }

  // A payment with an amount no other payment has, so an alert names it.
  std::int64_t pix(const std::string& status = "approved", const std::string& metodo = "pix") {
    ++serie_;
    const double valor = 1000 + serie_ + 0.37;
    const auto id = sim.adicionar_pagamento(kToken, sim::Substituto::pagamento(status, metodo, valor, "P" + std::to_string(serie_)));
    por_valor_[valor] = id;
    return id;
  }

  size_t rodadas_boas() const { return contar_rodadas_boas(sim); }
  bool esperar_rodadas_boas(size_t n, std::chrono::milliseconds prazo = std::chrono::seconds(20)) {
    const size_t alvo = rodadas_boas() + n;
    return esperar_ate([&] {
      drenar();
      return rodadas_boas() >= alvo;
    }, prazo);
  }
  void drenar() {
    while (auto a = app->fila_alertas.tirar()) alertas.push_back(*a);
  }

  // Faults off, a few good rounds, worker stopped, then the verdict; empty
  // text when the promise held.
  std::string encerrar_e_verificar() {
    sim.limpar_falhas();
    sim.levantar();
    sim.usar_certificado_nao_confiavel(false);
    if (!esperar_rodadas_boas(3)) return "no good round after the faults ended";
    if (!app->worker_ativo()) return "the worker is gone";
    app->parar_worker();
    drenar();

    // When watching began: the provider's first good answer to the history's
    // first page. What was approved up to a second later (the Date header's
    // whole second) or a margin before may be announced once; what was
    // approved before that, never.
    std::int64_t inicio = -1;
    for (const auto& p : sim.pedidos())
      if (e_pagina_historico(p) && p.query.rfind("limit=50&offset=0&", 0) == 0 && p.status == 200 && !p.falha) {
        inicio = p.quando_ms;
        break;
      }
    if (inicio < 0) return "watching never began";
    std::set<std::int64_t> certos, possiveis;
    int sem_valor = 0;  // announced with no amount to name them by
    for (const auto& a : sim.aprovacoes()) {
      if (a.metodo != "pix") continue;
      const auto agora = sim.pagamento_atual(a.id);  // still approved PIX, under its own ID, with an amount
      if (!agora.is_object() || agora.value("id", nlohmann::json()) != a.id || agora.value("status", nlohmann::json()) != "approved" ||
          agora.value("payment_method_id", nlohmann::json()) != "pix" || !agora.contains("transaction_amount"))
        continue;
      if (!agora["transaction_amount"].is_number()) {
        sem_valor += a.quando_ms >= inicio - 1000;
        continue;
      }
      if (a.quando_ms > inicio + 1000) certos.insert(a.id);
      else if (a.quando_ms >= inicio - 1000) possiveis.insert(a.id);
    }
    std::map<std::int64_t, int> anuncios;
    int sem_dono = 0;
    for (const auto& al : alertas) {
      auto it = al.valor ? por_valor_.find(*al.valor) : por_valor_.end();
      if (it == por_valor_.end()) ++sem_dono;
      else ++anuncios[it->second];
    }
    std::string erro;
    int faltando = 0, dobrados = 0, indevidos = 0;
    for (auto id : certos) faltando += !anuncios.count(id);
    for (const auto& [id, n] : anuncios) {
      dobrados += n > 1;
      indevidos += !certos.count(id) && !possiveis.count(id);
    }
    if (faltando)
      erro += std::to_string(faltando) + " of the " + std::to_string(certos.size()) +
              " PIX payments approved while watching were not announced; ";
    if (dobrados) erro += std::to_string(dobrados) + " payments announced more than once; ";
    if (indevidos) erro += std::to_string(indevidos) + " announcements of payments not approved while watching; ";
    if (sem_dono > sem_valor) erro += std::to_string(sem_dono) + " alerts name no payment of ours; ";
    return erro;
  }

  sim::Substituto sim;
  PastaTemp home;
  std::unique_ptr<Vigia> app;
  std::vector<Alerta> alertas;
  std::vector<std::int64_t> pendentes;

 private:
  int serie_ = 0;
  std::map<double, std::int64_t> por_valor_;
};

}  // namespace orvek::teste
