// "🔎 Conferir um Pix" asked twenty times at once, then a PIX approved: from
// the approval to its alert window, and the longest gap between two rounds
// from the burst to ten pauses after the alert, while the searches run or wait. Their share is 2 requests a minute (a
// search takes three pages), so the last one waits its turn saying
// "Consultando…"; the rounds' pause is 200 ms, so any wait the searches add
// to the rounds stands out against it. Each burst is a start of its own, so
// each finds the searches' share whole.
#include <algorithm>
#include <memory>
#include <random>

#include <QLabel>
#include <QWidget>

#include "bench/measure.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/waiting.h"
#include "ui/status_text.h"

namespace orvek::bench {

namespace {
using Relogio = std::chrono::steady_clock;
constexpr int kPausaMs = 200;

std::size_t alertas(QWidget* root) { return teste::janelas(root, QStringLiteral("💰 Pagamento Recebido")).size(); }

std::string resumo(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return fmt("median %.0f ms", v[v.size() / 2]) + fmt(", max %.0f ms", v.back()) + " (n=" + std::to_string(v.size()) +
         ")";
}

struct Rajada {
  double ate_alerta = 0;       // ms, approval to window
  double maior_intervalo = 0;  // ms, between two rounds' first pages
  std::string falha;
};

Rajada medir_uma(sim::Substituto& s, std::int64_t agora, int n, std::mt19937& rng) {
  Rajada r;
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "id_conta": "4242", "token": "TOK-raj"})");
  Ambiente a = teste::ambiente(home.caminho(), &s);
  a.provedor = provedor_bench(s.base(), s.arquivo_ca());
  a.pausa_rodada = std::chrono::milliseconds(kPausaMs);
  a.buscas_por_minuto = 2;
  a.encerrar = [] {};
  auto app = std::make_unique<DazuredUzevAvovivu>(a);
  app->criar_bandeja();
  if (!teste::vigiar(*app) || !app->vigia.esperar_historico(std::chrono::seconds(30))) {
    r.falha = "watching did not begin";
    return r;
  }
  s.adiantar_relogio(1200);  // approvals within the baseline's second are history
  app->mostrar_conferir_pix();
  auto veredito = [&]() -> std::string {
    auto ws = teste::janelas(app->root, "Conferir um Pix");
    auto* l = ws.size() == 1 ? ws[0]->findChild<QLabel*>("veredito") : nullptr;
    return l ? l->text().toStdString() : "";
  };
  // At any point of the poll cycle.
  teste::esperar_ate([] { return false; }, std::chrono::milliseconds(rng() % kPausaMs));
  s.limpar_registro();
  for (int i = 0; i < 20; ++i) app->conferir_pix("12,50");
  if (!teste::esperar_ate([&] { return veredito() == texto_consultando(); }, std::chrono::seconds(10))) {
    r.falha = "the searches did not wait their turn: " + veredito();
    return r;
  }
  const auto t0 = Relogio::now();
  s.adicionar_pagamento("TOK-raj", sim::Substituto::pix_recebido(7 + n, "NU PAGAMENTOS S.A.",
                                                                 sim::Substituto::id_fim_a_fim("18236120", agora, 500 + n)));
  if (!teste::esperar_ate([&] { return alertas(app->root) > 0; }, std::chrono::seconds(20))) {
    r.falha = "the alert did not come within 20 s";
    return r;
  }
  r.ate_alerta = std::chrono::duration<double, std::milli>(Relogio::now() - t0).count();
  // Ten pauses more while the last search still waits its turn.
  teste::esperar_ate([] { return false; }, std::chrono::milliseconds(10 * kPausaMs));
  if (veredito() != texto_consultando()) {
    r.falha = "the searches' turn came within the burst";
    return r;
  }
  std::int64_t anterior = 0, maior = 0;
  for (const auto& p : s.pedidos()) {
    if (p.query.rfind("sort=date_last_updated&", 0) != 0 || p.query.find("&offset=0") == std::string::npos) continue;
    if (anterior) maior = std::max(maior, p.quando_ms - anterior);
    anterior = p.quando_ms;
  }
  r.maior_intervalo = static_cast<double>(maior);
  return r;
}
}  // namespace

std::vector<Linha> medir_rajada_buscas(int rajadas) {
  sim::Substituto s;
  s.adicionar_conta("TOK-raj", {{"id", 4242}, {"first_name", "Loja"}});
  const std::int64_t agora = s.agora_ms();
  for (int i = 0; i < 120; ++i) {
    auto p = sim::Substituto::pix_recebido(12.5, "BANCO DO BRASIL S.A.", sim::Substituto::id_fim_a_fim("00000000", agora, i));
    p["_sim_em"] = agora - (i + 1) * 60'000LL;
    s.adicionar_pagamento("TOK-raj", p);
  }
  std::mt19937 rng(7);
  std::vector<double> ate_alerta, maior_intervalo;
  for (int n = 0; n < rajadas; ++n) {
    const Rajada r = medir_uma(s, agora, n, rng);
    if (!r.falha.empty()) return {{"a burst of 20 \"Conferir um Pix\" searches", r.falha}};
    ate_alerta.push_back(r.ate_alerta);
    maior_intervalo.push_back(r.maior_intervalo);
  }
  return {{"a burst of 20 \"Conferir um Pix\" searches (share 2 a minute, rounds every 200 ms): approval to alert window",
           resumo(ate_alerta)},
          {"the same bursts: longest gap between two rounds' first pages, per burst", resumo(maior_intervalo)}};
}

}  // namespace orvek::bench
