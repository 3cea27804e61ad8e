// Requests in an hour of watching, in the watcher's simulated time against
// the substitute, whose clock moves with the watcher's: a quiet hour, a busy
// one, one with a QR code open all along, and one at a shop that shows a QR
// code for every sale.
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "bench/measure.h"
#include "sim/substitute.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/test_clock.h"
#include "tests/support/watch_setup.h"
#include "watch/watcher.h"

namespace orvek::bench {

namespace {
enum class Hora { Quieta, Movimentada, QrAberto, QrPorVenda };

// A shop's busy hour: this many PIX a minute, dated as they come.
constexpr int kPixPorMinutoMovimentado = 30;
// A QR code for every sale: one every 3 minutes; 4 in 5 paid 10 to 90 s
// after it shows, the rest never.
constexpr std::int64_t kQrACada = 180'000;

struct QrDaVenda {
  std::int64_t mostrado_ms;  // since the hour began
  std::optional<std::int64_t> pago_ms;
};
std::vector<QrDaVenda> qr_da_hora() {
  std::mt19937 sorteio(3);
  std::vector<QrDaVenda> r;
  for (std::int64_t t = 0; t < 3'600'000; t += kQrACada) {
    const bool pago = std::uniform_int_distribution<int>(1, 5)(sorteio) <= 4;
    const auto depois = std::uniform_int_distribution<std::int64_t>(10'000, 90'000)(sorteio);
    r.push_back({t, pago ? std::optional<std::int64_t>(t + depois) : std::nullopt});
  }
  return r;
}

// The rounds' requests (their later pages too) while the watcher's clock
// runs one hour.
std::size_t pedidos_numa_hora(Hora hora) {
  const bool qr_aberto = hora == Hora::QrAberto;
  using namespace std::chrono_literals;
  sim::Substituto s;
  s.adicionar_conta("TOK-hora", {{"first_name", "Loja"}});
  s.gerar_pagamentos("TOK-hora", 100, 9);
  teste::PastaTemp home;
  auto relogio = std::make_shared<teste::RelogioDeTeste>(false);
  ConfigVigia c = teste::config_vigia(home.caminho(), &s);
  c.provedor = provedor_bench(s.base(), s.arquivo_ca());
  c.pausa = 3s;
  c.relogio = relogio;
  // The provider's clock moves with the watcher's: the half hour the
  // re-read reads back holds what it would at a real till, and a QR code
  // ages.
  relogio->ao_passar([&s](teste::RelogioDeTeste::ms d) { s.adiantar_relogio(d.count()); });
  Vigia v(c);
  v.nova_conta("TOK-hora");
  v.iniciar_worker();
  // Made now on the provider's clock, which the simulated hour does not
  // move: open the whole hour.
  if (qr_aberto) s.adicionar_pagamento("TOK-hora", sim::Substituto::pagamento("pending", "pix", 20, "Qr"));
  relogio->aguardar_espera();
  v.esperar_historico(60s);
  s.limpar_registro();
  // Every round that begins within the hour: the first after this wait.
  const auto inicio = relogio->decorrido();
  long chegados = 0;
  const auto qrs = qr_da_hora();
  std::size_t mostrados = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> a_pagar;  // payment, when
  while (auto espera = relogio->espera_em_curso()) {
    if (relogio->decorrido() + *espera - inicio >= 1h) break;
    const auto passados = std::chrono::duration_cast<std::chrono::milliseconds>(relogio->decorrido() - inicio).count();
    if (hora == Hora::Movimentada) {
      for (; chegados < passados * kPixPorMinutoMovimentado / 60000; ++chegados)
        s.adicionar_pagamento("TOK-hora", sim::Substituto::pagamento("approved", "pix", 10 + chegados % 90, "Cliente"));
    }
    if (hora == Hora::QrPorVenda) {
      for (; mostrados < qrs.size() && qrs[mostrados].mostrado_ms <= passados; ++mostrados) {
        const auto id = s.adicionar_pagamento("TOK-hora", sim::Substituto::pagamento("pending", "pix", 25, "Qr"));
        if (qrs[mostrados].pago_ms) a_pagar.emplace_back(id, *qrs[mostrados].pago_ms);
      }
      std::erase_if(a_pagar, [&](const auto& p) {
        if (p.second > passados) return false;
        s.alterar_status(p.first, "approved");
        return true;
      });
    }
    if (!relogio->passar() || !relogio->aguardar_espera()) break;
  }
  v.parar_worker();
  std::size_t n = 0;
  for (const auto& p : s.pedidos()) n += p.caminho == "/v1/payments/search" && !teste::e_pagina_historico(p);
  return n;
}
}  // namespace

std::vector<Linha> medir_pedidos_por_hora() {
  return {{"requests in a quiet hour (simulated time)", fmt("%.0f", static_cast<double>(pedidos_numa_hora(Hora::Quieta)))},
          {"requests in a busy hour, 30 PIX a minute (simulated time; bound 3,600)",
           fmt("%.0f", static_cast<double>(pedidos_numa_hora(Hora::Movimentada)))},
          {"requests in an hour with a QR code open all along (simulated time; bound 3,600)",
           fmt("%.0f", static_cast<double>(pedidos_numa_hora(Hora::QrAberto)))},
          {"requests in an hour at a shop that shows a QR for every sale (one every 3 min, 80 % paid after 10-90 s; "
           "simulated time)",
           fmt("%.0f", static_cast<double>(pedidos_numa_hora(Hora::QrPorVenda)))}};
}

}  // namespace orvek::bench
