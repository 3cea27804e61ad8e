// Start-up and token change against a long, slow history: 10,400 payments,
// 30 ms per reply, and a provider that refuses offsets from 10,000 on.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include "bench/measure.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"

namespace orvek::bench {

namespace {
using Relogio = std::chrono::steady_clock;

double ms_desde(Relogio::time_point t0, Relogio::time_point t) {
  return std::chrono::duration<double, std::milli>(t - t0).count();
}

// The substitute is handed on by pointer, so s has to outlive every app built from this.
Ambiente ambiente_lento(const std::filesystem::path& home, const sim::Substituto& s) {
  Ambiente a = teste::ambiente(home, &s);
  a.provedor = provedor_bench(s.base(), s.arquivo_ca());
  a.pausa_rodada = std::chrono::milliseconds(3000);
  a.encerrar = [] {};  // the benchmark goes on after Sair
  return a;
}
}  // namespace

// Each section has its own home folder and app, but all share s, so its accounts and its request
// log carry over from one section to the next.
std::vector<Linha> medir_arranque() {
  // With 10,400 payments the last 400 lie past the offset limit, so paging by offset alone cannot
  // reach the whole history.
  sim::Substituto s({.limite_offset = 10000, .latencia_ms = 30});
  s.adicionar_conta("TOK-longo", {{"first_name", "Loja"}});
  s.adicionar_conta("TOK-curto", {{"first_name", "Outra"}});
  s.gerar_pagamentos("TOK-longo", 10400, 3);
  s.gerar_pagamentos("TOK-curto", 20, 4);
  std::vector<Linha> linhas;

  {  // Start-up with the long history stored as the account to watch.
    teste::PastaTemp home;
    teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-longo"})");
    // Taken before the app is built, so the constructor's work counts in both times.
    const auto t0 = Relogio::now();
    auto* app = new DazuredUzevAvovivu(ambiente_lento(home.caminho(), s));
    // A default time_point means "not seen yet": it keeps the first sighting from being
    // overwritten, and at the end tells a missing poll from a measured one.
    Relogio::time_point t_icone{}, t_rodada{};
    QTimer relogio;
    QObject::connect(&relogio, &QTimer::timeout, [&] {
      if (t_icone == Relogio::time_point{} && app->icon) t_icone = Relogio::now();
      // The poll is seen from the substitute's side, in its request log. No app has used s before
      // this section, so the first round counted is this app's.
      if (t_rodada == Relogio::time_point{} && teste::contar_rodadas(s) > 0) {
        t_rodada = Relogio::now();
        app->sair(nullptr, nullptr);
      }
    });
    relogio.start(1);
    // With relogio as the context object, Qt drops this call once the timer is destroyed. Without
    // it, the call could fire in a later section's event loop, on an app already deleted.
    QTimer::singleShot(60000, &relogio, [app] { app->sair(nullptr, nullptr); });  // dies with this section
    app->executar();
    relogio.stop();
    linhas.push_back({"start-up, 10,400 payments at 30 ms per reply: to the tray icon",
                      fmt("%.0f ms", ms_desde(t0, t_icone))});
    linhas.push_back({"start-up, 10,400 payments at 30 ms per reply: to the first poll",
                      t_rodada == Relogio::time_point{} ? "none within 60 s" : fmt("%.0f ms", ms_desde(t0, t_rodada))});
    // Runs the events still queued after the loop ended, while the app they may refer to exists.
    QCoreApplication::processEvents();
    // Deleted by hand inside the block, so the app is gone before home, its folder, is destroyed.
    delete app;
  }

  {  // A token change from a short account to the long one.
    teste::PastaTemp home;
    auto* app = new DazuredUzevAvovivu(ambiente_lento(home.caminho(), s));
    // No config file is written here: the short account is set directly and is already being
    // watched when the token changes.
    app->vigia.nova_conta("TOK-curto");
    app->iniciar_worker();
    app->configurar_token();
    QWidget* d = teste::janelas(app->root, "Configurar Token").at(0);
    d->findChild<QLineEdit*>()->setText("TOK-longo");
    Relogio::time_point t_caixa{};
    QTimer relogio;
    // The timer also fires inside a modal box's own event loop, so it can close a box that would
    // otherwise hold click() up. Only the first box sets the time.
    QObject::connect(&relogio, &QTimer::timeout, [&] {
      if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        if (t_caixa == Relogio::time_point{}) t_caixa = Relogio::now();
        m->accept();
      }
    });
    // Started before the click, since the box may open, and have to be closed, before click()
    // returns.
    relogio.start(1);
    const auto t0 = Relogio::now();
    d->findChild<QPushButton*>()->click();
    teste::esperar_ate([&] { return t_caixa != Relogio::time_point{}; }, std::chrono::seconds(60));
    relogio.stop();
    linhas.push_back({"token change to 10,400 payments at 30 ms per reply: \"Salvar\" to \"Sucesso\"",
                      t_caixa == Relogio::time_point{} ? "no box within 60 s" : fmt("%.0f ms", ms_desde(t0, t_caixa))});
    // The saved ids file growing past 1,000 is the sign that the long history is in. The time
    // still runs from the click, so this figure includes the one above.
    teste::esperar_ate([&] { return teste::ler(home / ".orvek/ids.json").size() > 1000; }, std::chrono::seconds(60));
    linhas.push_back({"token change to 10,400 payments at 30 ms per reply: whole history in",
                      fmt("%.0f ms", ms_desde(t0, Relogio::now()))});
    app->parar_worker();
    delete app;
  }

  {  // "🧾 Recebidos hoje" for a day of 300 PIX payments (and 100 by card) at 30 ms per reply.
    s.adicionar_conta("TOK-dia", {{"first_name", "Loja"}});
    const auto agora = s.agora_ms();
    // Every fourth payment is by card, which leaves 300 PIX. Amounts run from 10 to 409 without
    // repeating, so R$ 19,00 is only i = 9, a PIX (9 % 4 is 1); the search below relies on that.
    for (int i = 0; i < 400; ++i) {
      auto p = sim::Substituto::pagamento("approved", i % 4 == 3 ? "visa" : "pix", 10 + i, "Cliente");
      // i = 0 lands 40,000 ms back and i = 399 lands 100 ms back, so none is dated after agora.
      p["_sim_em"] = agora - 100LL * (400 - i);  // the last 40 s: today
      s.adicionar_pagamento("TOK-dia", p);
    }
    teste::PastaTemp home;
    teste::escrever(home / ".orvek/config.json", R"({"nome_conta": "Loja", "token": "TOK-dia"})");
    auto* app = new DazuredUzevAvovivu(ambiente_lento(home.caminho(), s));
    app->criar_bandeja();
    QAction* item = nullptr;
    // The item is found by its exact text, so a change to the menu's wording has to be made here
    // too.
    for (QAction* a : app->icon->contextMenu()->actions())
      if (a->text() == "🧾 Recebidos hoje") item = a;
    const auto t0 = Relogio::now();
    item->trigger();
    QLabel* total = nullptr;
    // The window and label are looked up again on each try, as they may not exist yet. The ending
    // asks for all 300, so a partial list does not stop the clock, nor would a total that counted
    // the cards.
    const bool ok = teste::esperar_ate(
        [&] {
          auto ws = teste::janelas(app->root, "Recebidos hoje");
          if (!ws.empty()) total = ws[0]->findChild<QLabel*>("total");
          return total && total->text().endsWith("em 300 pagamentos");
        },
        std::chrono::seconds(60));
    linhas.push_back({"\"🧾 Recebidos hoje\", 300 PIX payments today at 30 ms per reply: menu choice to the full list",
                      ok ? fmt("%.0f ms", ms_desde(t0, Relogio::now())) + fmt(", %.0f requests", [&] {
                        // The log still holds the earlier sections' requests, so this search's
                        // pages are picked out by their query. n is a double because fmt takes
                        // one.
                        double n = 0;
                        for (const auto& p : s.pedidos()) n += p.query.find("end_date=NOW&payment_method_id=pix") != std::string::npos;
                        return n;
                      }())
                         : "not within 60 s"});

    // "🔎 Conferir um Pix" of an amount that came once, the same 300 PIX: Enter to the verdict.
    const auto buscas_antes = s.pedidos().size();
    const auto t1 = Relogio::now();
    app->mostrar_conferir_pix("19,00");
    QLabel* veredito = nullptr;
    const bool achou = teste::esperar_ate(
        [&] {
          auto ws = teste::janelas(app->root, "Conferir um Pix");
          if (!ws.empty()) veredito = ws[0]->findChild<QLabel*>("veredito");
          // The space after the 1 matters: "✅ 10 Pix" does not pass.
          return veredito && veredito->text().startsWith(QStringLiteral("✅ 1 Pix"));
        },
        std::chrono::seconds(60));
    // Here the requests are the log's growth since before the search, whatever their query; this
    // section does not call iniciar_worker, whose rounds would add to it.
    linhas.push_back({"\"🔎 Conferir um Pix\" of R$ 19,00 among 300 PIX at 30 ms per reply: Enter to the verdict",
                      achou ? fmt("%.0f ms", ms_desde(t1, Relogio::now())) +
                                  fmt(", %.0f requests", static_cast<double>(s.pedidos().size() - buscas_antes))
                            : "not within 60 s"});
    delete app;
  }
  return linhas;
}

}  // namespace orvek::bench
