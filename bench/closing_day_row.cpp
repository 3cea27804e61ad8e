// "📄 Fechamento do dia" of a busy day: 2,000 PIX and 40 returns (refunds
// made that day of PIX of the day before), the substitute answering each page
// in 30 ms. From the window's opening to its totals, and from the request to
// the PDF written; with the product's share of the person's searches (20
// requests a minute), and with no share at all (the work alone). Each
// measure is a start of its own, so each finds the share whole.
#include <chrono>
#include <memory>

#include <QLabel>
#include <QWidget>

#include "bench/measure.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/waiting.h"
#include "watch/closing_day.h"

namespace orvek::bench {

namespace {
using Relogio = std::chrono::steady_clock;
constexpr int kPix = 2000, kDevolucoes = 40;

std::string data_provedor(std::int64_t ms) {
  return escrever_instante(Instante{std::chrono::milliseconds(ms)});
}

struct Medida {
  double totais_s = -1, pdf_s = -1;
  std::size_t paginas = 0;
  std::string falha;
};

Medida medir_uma(sim::Substituto& s, const std::string& dia, std::size_t por_minuto) {
  Medida m;
  teste::PastaTemp home;
  teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "id_conta": "4242", "token": "TOK-fech"})");
  auto abrir = [&] {
    Ambiente a = teste::ambiente(home.caminho(), &s);
    a.provedor = provedor_bench(s.base(), s.arquivo_ca());
    a.buscas_por_minuto = por_minuto;
    a.encerrar = [] {};
    return std::make_unique<DazuredUzevAvovivu>(a);
  };
  const std::string esperado = "Pix recebidos: " + std::to_string(kPix) + " — ";
  {
    auto app = abrir();
    const std::size_t antes = s.quantos_pedidos();
    const auto t0 = Relogio::now();
    app->mostrar_fechamento(dia);
    auto pix = [&]() -> std::string {
      auto ws = teste::janelas(app->root, "Fechamento do dia");
      auto* l = ws.size() == 1 ? ws[0]->findChild<QLabel*>("pix") : nullptr;
      return l ? l->text().toStdString() : "";
    };
    if (!teste::esperar_ate([&] { return pix().rfind(esperado, 0) == 0; }, std::chrono::minutes(5))) {
      m.falha = "the totals did not come: " + pix();
      return m;
    }
    m.totais_s = std::chrono::duration<double>(Relogio::now() - t0).count();
    m.paginas = s.quantos_pedidos() - antes;
  }
  {
    auto app = abrir();
    const auto t0 = Relogio::now();
    int status = -1;
    std::string mensagem;
    app->escrever_fechamento_pdf(dia, (home / "f.pdf").string(), [&](int st, const std::string& msg) {
      status = st;
      mensagem = msg;
    });
    if (!teste::esperar_ate([&] { return status >= 0; }, std::chrono::minutes(5)) || status != 0) {
      m.falha = "the PDF was not written: " + mensagem;
      return m;
    }
    m.pdf_s = std::chrono::duration<double>(Relogio::now() - t0).count();
  }
  return m;
}
}  // namespace

std::vector<Linha> medir_fechamento() {
  sim::Substituto s({.latencia_ms = 30});
  s.adicionar_conta("TOK-fech", {{"id", 4242}, {"first_name", "Loja"}});
  // Yesterday on the PC's calendar: its PIX spread over the day, and 40 of
  // the day before given back during it.
  const DataDia ontem = somar_dias(data_local(std::chrono::system_clock::now()), -1);
  const DiaLocal dia = dia_local(ontem);
  const std::int64_t inicio = dia.inicio.instante.time_since_epoch().count(), fim = dia.fim.time_since_epoch().count();
  for (int i = 0; i < kDevolucoes; ++i) {
    const std::int64_t quando = inicio + (fim - inicio) * (i + 1) / (kDevolucoes + 1);
    auto p = sim::Substituto::pix_recebido(25.5, "NU PAGAMENTOS S.A.",
                                           sim::Substituto::id_fim_a_fim("18236120", inicio - 43'200'000, i));
    p["_sim_em"] = inicio - 43'200'000 + i * 1000;
    p["date_approved"] = data_provedor(inicio - 43'200'000 + i * 1000);  // the day before's
    p["status"] = "refunded";
    p["transaction_amount_refunded"] = 25.5;
    p["refunds"] = nlohmann::json::array({{{"amount", 25.5}, {"status", "approved"}, {"date_created", data_provedor(quando)}}});
    p["date_last_updated"] = data_provedor(quando);
    s.adicionar_pagamento("TOK-fech", p);
  }
  for (int i = 0; i < kPix; ++i) {
    const std::int64_t quando = inicio + (fim - inicio) * (i + 1) / (kPix + 1);
    auto p = sim::Substituto::pix_recebido(10 + i % 90, "BANCO DO BRASIL S.A.",
                                           sim::Substituto::id_fim_a_fim("00000000", quando, i));
    p["_sim_em"] = quando;
    s.adicionar_pagamento("TOK-fech", p);
  }
  std::vector<Linha> r;
  for (std::size_t por_minuto : {kPedidosBuscaPorMinuto, std::size_t{0}}) {
    const Medida m = medir_uma(s, texto_data(ontem), por_minuto);
    const std::string como = por_minuto ? " (share 20 requests a minute)" : " (no share: the work alone)";
    if (!m.falha.empty()) {
      r.push_back({"\"Fechamento do dia\", 2,000 PIX and 40 returns" + como, m.falha});
      continue;
    }
    r.push_back({"\"Fechamento do dia\", 2,000 PIX and 40 returns, 30 ms a page: opening to totals" + como,
                 fmt("%.1f s", m.totais_s) + ", " + std::to_string(m.paginas) + " pages"});
    r.push_back({"the same: request to PDF written" + como, fmt("%.1f s", m.pdf_s)});
  }
  return r;
}

}  // namespace orvek::bench
