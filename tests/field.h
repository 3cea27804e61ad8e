#pragma once
// A watched account under fire: the program's worker against the substitute,
// and a checker of the one promise that matters: every approved PIX payment
// that a good poll showed among the five newest is announced exactly once,
// and nothing else is.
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

  explicit Campo(int historico = 20) {
    sim.adicionar_conta(kToken, {{"first_name", "Loja"}});
    sim.gerar_pagamentos(kToken, historico, 77);
    ConfigVigia c = config_vigia(home.caminho(), &sim);
    c.pausa = std::chrono::milliseconds(100);
    c.provedor.tempo_conexao = std::chrono::milliseconds(1000);
    app = std::make_unique<Vigia>(c);
    app->token = kToken;
    app->carregar_pagamentos_antigos();
    linha_base = app->ids;
    app->iniciar_worker();
  }
  ~Campo() { app.reset(); }

  // A qualifying payment with an amount no other payment has.
  std::int64_t pix(const std::string& status = "approved", const std::string& metodo = "pix") {
    ++serie_;
    return sim.adicionar_pagamento(kToken, sim::Substituto::pagamento(status, metodo, serie_ + 0.01, "P" + std::to_string(serie_)));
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

    // Judged from the substitute's own records, not by the code under test:
    // each of its payments that a good poll sent as an approved PIX payment
    // under its own integer ID, with an amount, after the baseline, must be
    // announced. A reply sent late or across a restart of the provider may or
    // may not have reached the program in time, so what only such replies
    // showed may be announced, and nothing else.
    std::set<std::int64_t> certos, possiveis;
    for (const auto& p : sim.pedidos()) {
      const bool bom = e_rodada_boa(p);
      const bool talvez = e_rodada(p) && p.status == 200 && p.falha;
      if (!(bom || talvez) || !p.resultados.is_array() || p.resultados.size() != p.pagamentos.size()) continue;
      for (size_t i = 0; i < p.pagamentos.size(); ++i) {
        const auto& enviado = p.resultados[i];
        const std::int64_t quem = p.pagamentos[i];
        const bool qualifica = enviado.is_object() && enviado.value("id", nlohmann::json()) == quem &&
                               enviado.value("status", nlohmann::json()) == "approved" &&
                               enviado.value("payment_method_id", nlohmann::json()) == "pix" &&
                               enviado.contains("transaction_amount");
        if (qualifica && !linha_base.count(quem)) (bom ? certos : possiveis).insert(quem);
      }
    }
    std::set<std::int64_t> novos;
    for (auto id : app->ids)
      if (!linha_base.count(id)) novos.insert(id);
    std::string erro;
    int faltando = 0, demais = 0;
    for (auto id : certos) faltando += !novos.count(id);
    for (auto id : novos) demais += !certos.count(id) && !possiveis.count(id);
    if (faltando)
      erro += std::to_string(faltando) + " of the " + std::to_string(certos.size()) +
              " qualifying payments that good rounds showed are not in the seen set; ";
    if (demais) erro += std::to_string(demais) + " new IDs in the seen set that no reply showed as qualifying; ";
    if (alertas.size() != novos.size())
      erro += std::to_string(alertas.size()) + " alerts for " + std::to_string(novos.size()) + " new payments; ";
    std::set<double> valores;
    int repetidos = 0;
    for (const auto& a : alertas)
      if (a.valor && !valores.insert(*a.valor).second) ++repetidos;
    if (repetidos) erro += std::to_string(repetidos) + " alerts repeat an amount already announced; ";
    return erro;
  }

  sim::Substituto sim;
  PastaTemp home;
  std::unique_ptr<Vigia> app;
  ConjuntoIds linha_base;
  std::vector<Alerta> alertas;

 private:
  int serie_ = 0;
};

}  // namespace orvek::teste
