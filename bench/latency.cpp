// Detection latency: from a payment's approval at the substitute to its
// alert on the queue and to its window on screen, with the real pauses: for
// a payment that was never open (3 s), and for a QR code paid while open: in
// its first 2 minutes (1 s), and when it is 2 to 5 minutes old (2 s).
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "bench/measure.h"
#include "provider/provider_time.h"
#include "provider/requests.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"

namespace orvek::bench {

namespace {
using Relogio = std::chrono::steady_clock;

int janelas_alerta(QWidget* root) {
  return static_cast<int>(teste::janelas(root, QStringLiteral("💰 Pagamento Recebido")).size());
}

void rodar_eventos(std::chrono::milliseconds por) {
  auto fim = Relogio::now() + por;
  while (Relogio::now() < fim) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string resumo(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto q = [&](double p) { return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))]; };
  return fmt("median %.0f ms", q(0.5)) + fmt(", p95 %.0f ms", q(0.95)) + fmt(", max %.0f ms", v.back()) +
         " (n=" + std::to_string(v.size()) + ")";
}

// Approval to `Alerta` queued and to window shown, `pagamentos` times.
// `aberto`: the payment is made pending (a QR code for the sale) and
// approved 4–7 s later; otherwise it arrives approved (a static QR code, a
// transfer to a key) at a random point of the poll cycle.
struct Tempos {
  std::vector<double> fila, janela;
};
// `feito_antes_ms`: the QR code was made that long before (its
// `date_created`; changed now, so the rounds list it), and its age sets the
// pace, as if it had been open at the till all along.
Tempos medir(DazuredUzevAvovivu* app, sim::Substituto& s, int pagamentos, bool aberto, std::int64_t feito_antes_ms = 0) {
  std::mt19937 rng(aberto ? 2 + static_cast<unsigned>(feito_antes_ms) : 1);
  Tempos t;
  for (int i = 0; i < pagamentos; ++i) {
    std::int64_t id = 0;
    if (aberto) {
      auto qr = sim::Substituto::pagamento("pending", "pix", 10 + i, "Ana");
      if (feito_antes_ms) qr["date_created"] = escrever_instante(Instante(std::chrono::milliseconds(s.agora_ms() - feito_antes_ms)));
      id = s.adicionar_pagamento("TOK-lat", std::move(qr));
      rodar_eventos(std::chrono::milliseconds(4000 + rng() % 3000));
    } else {
      rodar_eventos(std::chrono::milliseconds(300 + rng() % 3000));
    }
    const int antes = janelas_alerta(app->root);
    std::atomic<bool> visto{false};
    Relogio::time_point t_fila{};
    const std::size_t vistos_antes = app->vigia.quantos_vistos();
    const auto t0 = Relogio::now();
    if (aberto) s.alterar_status(id, "approved");
    else s.adicionar_pagamento("TOK-lat", sim::Substituto::pagamento("approved", "pix", 10 + i, "Ana"));
    std::thread observador([&] {
      while (!visto) {
        if (app->vigia.quantos_vistos() > vistos_antes) {
          t_fila = Relogio::now();  // marked seen, saved, then queued
          visto = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    while (janelas_alerta(app->root) <= antes && Relogio::now() - t0 < std::chrono::seconds(20)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto t_janela = Relogio::now();
    visto = true;
    observador.join();
    t.fila.push_back(std::chrono::duration<double, std::milli>(t_fila - t0).count());
    t.janela.push_back(std::chrono::duration<double, std::milli>(t_janela - t0).count());
    for (QWidget* w : app->root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->close();
  }
  return t;
}

double p95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(0.95 * (v.size() - 1) + 0.5))];
}
double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

std::vector<Linha> medir_latencia(int pagamentos) {
  sim::Substituto s;
  s.adicionar_conta("TOK-lat", {{"first_name", "Loja"}});
  // A history of an hour and more ago: nothing in it is open.
  for (int i = 0; i < 100; ++i) {
    auto p = sim::Substituto::pagamento(i % 4 ? "approved" : "pending", i % 3 ? "pix" : "visa", 5 + i, "H");
    p["_sim_em"] = s.agora_ms() - (160 - i) * 60000LL;
    s.adicionar_pagamento("TOK-lat", std::move(p));
  }
  teste::PastaTemp home;
  Ambiente a = teste::ambiente(home.caminho(), &s);
  a.provedor = provedor_bench(s.base(), s.arquivo_ca());
  a.pausa_rodada = std::chrono::milliseconds(3000);
  auto* app = new DazuredUzevAvovivu(a);
  app->vigia.nova_conta("TOK-lat");
  app->nome_conta = "Loja";
  app->iniciar_worker();
  QTimer::singleShot(100, app->root, [app] { app->processar_fila_alertas(); });
  const Tempos nunca = medir(app, s, pagamentos, false);
  const Tempos aberto = medir(app, s, pagamentos, true);
  const Tempos mais_velho = medir(app, s, pagamentos, true, 150'000);
  app->parar_worker();
  // The floors: the pause, one poll's request, and 20 ms.
  std::vector<double> pedidos;
  for (int i = 0; i < 20; ++i) {
    const auto t = Relogio::now();
    // A quiet round: one page of what changed in the last seconds.
    pedir(a.provedor, alvo_rodada(std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) - std::chrono::seconds(5), 0), "TOK-lat");
    pedidos.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - t).count());
  }
  const double pedido = mediana(pedidos);
  const double piso = 3000 + pedido + 20, piso_aberto = 1000 + pedido + 20, piso_velho = 2000 + pedido + 20;
  auto razao = [](double p, double chao) { return fmt("%.3f", p / chao) + fmt(" (%.0f ms / ", p) + fmt("%.0f ms)", chao); };
  return {{"detection latency, never open, approval to Alerta queued", resumo(nunca.fila)},
          {"detection latency, never open, approval to window shown", resumo(nunca.janela)},
          {"detection p95 / floor (3 s pause + one request + 20 ms)", razao(p95(nunca.janela), piso)},
          {"detection latency, QR code open, approved 4-7 s after it was made: to window shown", resumo(aberto.janela)},
          {"detection, QR code open: median / floor and p95 / floor (1 s pause + one request + 20 ms)",
           "median " + razao(mediana(aberto.janela), piso_aberto) + ", p95 " + razao(p95(aberto.janela), piso_aberto)},
          {"detection latency, QR code made 2.5 min before, approved 4-7 s after it was listed: to window shown",
           resumo(mais_velho.janela)},
          {"detection, QR code 2-5 min old: median / floor and p95 / floor (2 s pause + one request + 20 ms)",
           "median " + razao(mediana(mais_velho.janela), piso_velho) + ", p95 " + razao(p95(mais_velho.janela), piso_velho)}};
}

}  // namespace orvek::bench
