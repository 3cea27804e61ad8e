// Detection latency: from a payment's approval at the substitute to its
// alert on the queue and to its window on screen, with the real 3 s pause.
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "bench/measure.h"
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
}  // namespace

std::vector<Linha> medir_latencia(int pagamentos) {
  sim::Substituto s;
  s.adicionar_conta("TOK-lat", {{"first_name", "Loja"}});
  s.gerar_pagamentos("TOK-lat", 100, 5);
  teste::PastaTemp home;
  Ambiente a = teste::ambiente(home.caminho(), &s);
  a.provedor = provedor_bench(s.base(), s.arquivo_ca());
  a.pausa_rodada = std::chrono::milliseconds(3000);
  auto* app = new DazuredUzevAvovivu(a);
  app->vigia.nova_conta("TOK-lat");
  app->nome_conta = "Loja";
  app->iniciar_worker();
  QTimer::singleShot(100, app->root, [app] { app->processar_fila_alertas(); });

  std::mt19937 rng(1);
  std::vector<double> fila, janela;
  for (int i = 0; i < pagamentos; ++i) {
    const auto id = s.adicionar_pagamento("TOK-lat", sim::Substituto::pagamento("pending", "pix", 10 + i, "Ana"));
    rodar_eventos(std::chrono::milliseconds(300 + rng() % 3000));  // approval at a random point of the poll cycle
    const int antes = janelas_alerta(app->root);
    std::atomic<bool> visto{false};
    Relogio::time_point t_fila{};
    const std::size_t vistos_antes = app->vigia.quantos_vistos();
    const auto t0 = Relogio::now();
    s.alterar_status(id, "approved");
    std::thread observador([&] {
      while (!visto) {
        {
          if (app->vigia.quantos_vistos() > vistos_antes) {
            t_fila = Relogio::now();  // marked seen, saved, then queued
            visto = true;
            break;
          }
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
    fila.push_back(std::chrono::duration<double, std::milli>(t_fila - t0).count());
    janela.push_back(std::chrono::duration<double, std::milli>(t_janela - t0).count());
    for (QWidget* w : app->root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->close();
  }
  app->parar_worker();
  // The floor: the pause, one poll's request, and 20 ms.
  std::vector<double> pedidos;
  for (int i = 0; i < 20; ++i) {
    const auto t = Relogio::now();
    // A quiet round: one page of what changed in the last seconds.
    pedir(a.provedor, alvo_rodada(std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()) - std::chrono::seconds(5), 0), "TOK-lat");
    pedidos.push_back(std::chrono::duration<double, std::milli>(Relogio::now() - t).count());
  }
  std::sort(pedidos.begin(), pedidos.end());
  const double piso = 3000 + pedidos[pedidos.size() / 2] + 20;
  std::sort(janela.begin(), janela.end());
  const double p95 = janela[std::min(janela.size() - 1, static_cast<size_t>(0.95 * (janela.size() - 1) + 0.5))];
  return {{"detection latency, approval to Alerta queued", resumo(fila)},
          {"detection latency, approval to window shown", resumo(janela)},
          {"detection p95 / floor (pause + one request + 20 ms)",
           fmt("%.3f", p95 / piso) + fmt(" (%.0f ms / ", p95) + fmt("%.0f ms)", piso)}};
}

}  // namespace orvek::bench
