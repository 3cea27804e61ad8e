#pragma once
// A watched account under fire: the program, started as it starts, against
// the substitute, with its alert pump opening real windows; and a checker of
// the one promise that matters, written from the outside alone: the
// substitute's record of which PIX payments were approved and when, against
// the alert windows that opened and when each showed. Each PIX payment
// approved after watching began opens exactly one window, within the time
// the test allows it; nothing approved before it opens any.
#include <QApplication>
#include <QLabel>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "sim/substitute.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "tests/support/waiting.h"

namespace orvek::teste {

// An alert window as it showed: the amount it names, and when, on the PC's
// steady clock and on the substitute's (which dates the approvals).
struct JanelaVista {
  std::string valor;
  std::chrono::steady_clock::time_point quando;
  std::int64_t quando_sim_ms = 0;
};

// Every alert window that is shown.
class JanelasVistas : public QObject {
 public:
  explicit JanelasVistas(const sim::Substituto& sim) : sim_(sim) { qApp->installEventFilter(this); }
  ~JanelasVistas() override { qApp->removeEventFilter(this); }
  std::vector<JanelaVista> vistas;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->isWindow() || w->windowTitle() != "💰 Pagamento Recebido") return false;
    // Marked on the window itself: a closed window's address is soon reused.
    if (w->property("orvek_contada").toBool()) return false;
    w->setProperty("orvek_contada", true);
    JanelaVista v{{}, std::chrono::steady_clock::now(), sim_.agora_ms()};
    for (auto* l : w->findChildren<QLabel*>())
      if (l->text().startsWith("Valor: ")) v.valor = l->text().mid(7).toStdString();
    vistas.push_back(std::move(v));
    return false;
  }

 private:
  const sim::Substituto& sim_;
};

// How fast the program polls.
enum class Ritmo {
  // The program's own: its pause between rounds, its longest wait while the
  // provider is overloaded, and its provider's time limits (the test
  // support's are shorter).
  DoPrograma,
  // Rounds 100 ms apart, waits of at most 800 ms, a read that stalls for
  // 1 s failed: the fault scenarios, each a burst of up to eight failures
  // that at the program's pace (waits doubling from 3 s to a minute) would
  // take minutes. At this pace the rounds spend the minute's share of
  // requests within seconds.
  Rapido,
};

// When the checker stops the program.
enum class Fim {
  // At the deadline (the last approval plus the time allowed), whatever has
  // opened: a second window for a payment has as long to show as the first.
  NoPrazo,
  // Once every window due has opened (or the deadline passed), after two
  // more good rounds.
  Cedo,
};

class Campo {
 public:
  static constexpr const char* kToken = "TOK-campo";

  explicit Campo(int historico = 20, int pendentes_no_inicio = 0, Ritmo ritmo = Ritmo::Rapido) : vistas(sim) {
    processar_eventos_ao_esperar();
    sim.adicionar_conta(kToken, {{"first_name", "Loja"}});
    sim.gerar_pagamentos(kToken, historico, 77);
    for (int i = 0; i < pendentes_no_inicio; ++i) pendentes.push_back(pix("pending"));
    // The token as an older version left it in config.json; the store is in memory.
    escrever(home / ".orvek/config.json", std::string(R"({"nome_conta": "Loja", "token": ")") + kToken + "\"}");
    Ambiente a = ambiente(home.caminho(), &sim);
    if (ritmo == Ritmo::DoPrograma) {
      const Ambiente programa;
      const ConfigProvedor provedor;
      a.pausa_rodada = programa.pausa_rodada;
      a.espera_maxima = programa.espera_maxima;
      a.provedor.tempo_conexao = provedor.tempo_conexao;
      a.provedor.tempo_leitura = provedor.tempo_leitura;
      a.provedor.prazo_total = provedor.prazo_total;
    } else {
      a.pausa_rodada = std::chrono::milliseconds(100);
      a.espera_maxima = std::chrono::milliseconds(800);
    }
    app = std::make_unique<DazuredUzevAvovivu>(a);
    vigiar(*app);
  }
  ~Campo() { app.reset(); }

  // A payment with an amount no other payment has, so its window names it.
  std::int64_t pix(const std::string& status = "approved", const std::string& metodo = "pix") {
    ++serie_;
    const auto id = sim.adicionar_pagamento(
        kToken, sim::Substituto::pagamento(status, metodo, 1000 + serie_ + 0.37, "P" + std::to_string(serie_)));
    por_valor_["R$ " + std::to_string(1000 + serie_) + ",37"] = id;
    return id;
  }

  // Good rounds (their first page answered 200, with no fault) in the record
  // from its `desde`-th request on.
  size_t rodadas_boas_desde(size_t desde) const {
    size_t n = 0;
    for (const auto& p : sim.pedidos_desde(desde)) n += e_rodada_boa(p);
    return n;
  }
  size_t rodadas_boas() const { return rodadas_boas_desde(0); }
  bool esperar_rodadas_boas(size_t n, std::chrono::milliseconds prazo = std::chrono::seconds(20)) {
    const size_t desde = sim.quantos_pedidos();
    return esperar_ate([&] { return rodadas_boas_desde(desde) >= n; }, prazo);
  }
  // The UI thread's loop runs meanwhile, so the pump opens its windows.
  void esperar(std::chrono::milliseconds quanto) {
    esperar_ate([] { return false; }, quanto);
  }
  size_t janelas() const { return vistas.vistas.size(); }

  // Faults off; what the record says must open a window given until its
  // deadline, its approval plus `prazo`; worker stopped; then the verdict:
  // each PIX approved while watching opened exactly one window, within
  // `prazo`. Empty text when the promise held.
  std::string encerrar_e_verificar(std::chrono::milliseconds prazo, Fim fim = Fim::NoPrazo) {
    sim.limpar_falhas();
    sim.levantar();
    sim.usar_certificado_nao_confiavel(false);
    Esperado e = esperado();
    if (!e.erro.empty()) return e.erro;
    std::int64_t ultima_ms = sim.agora_ms();
    for (const auto& [id, quando] : e.certos) ultima_ms = std::max(ultima_ms, quando);
    const auto prazo_final = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(std::max<std::int64_t>(0, ultima_ms - sim.agora_ms())) + prazo;
    const auto resto = [&] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(prazo_final - std::chrono::steady_clock::now());
    };
    if (fim == Fim::Cedo) {
      esperar_ate(
          [&] {
            const auto a = anuncios();
            for (const auto& [id, quando] : e.certos)
              if (!a.count(id)) return false;
            return true;
          },
          resto());
      esperar_rodadas_boas(2, std::max(resto(), std::chrono::milliseconds(0)));
    } else {
      esperar(resto());
    }
    if (!app->worker_ativo()) return "the worker is gone";
    app->parar_worker();
    esperar(std::chrono::milliseconds(500));  // the pump opens what was queued

    e = esperado();
    if (!e.erro.empty()) return e.erro;
    int sem_dono = 0;
    const auto anunciados = anuncios(&sem_dono);
    std::string erro;
    int faltando = 0, tarde = 0, dobrados = 0, indevidos = 0;
    std::vector<std::pair<std::int64_t, std::string>> piores;  // by delay (none: the longest)
    atrasos_ms.clear();
    for (const auto& [id, aprovado] : e.certos) {
      const std::string qual = "\n  PIX " + std::to_string(id) + " approved " + segundos(aprovado - e.inicio_ms) +
                               " after watching began: ";
      auto it = anunciados.find(id);
      if (it == anunciados.end()) {
        ++faltando;
        piores.emplace_back(INT64_MAX, qual + "no window");
        continue;
      }
      const std::int64_t atraso = it->second.front() - aprovado;
      atrasos_ms.push_back(atraso);
      if (atraso > prazo.count()) {
        ++tarde;
        piores.emplace_back(atraso, qual + "its window " + segundos(atraso) + " later");
      }
    }
    std::sort(piores.begin(), piores.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string atrasados;
    for (std::size_t i = 0; i < piores.size() && i < 5; ++i) atrasados += piores[i].second;
    for (const auto& [id, quando] : anunciados) {
      dobrados += quando.size() > 1;
      indevidos += !e.certos.count(id) && !e.possiveis.count(id);
    }
    if (faltando)
      erro += std::to_string(faltando) + " of the " + std::to_string(e.certos.size()) +
              " PIX payments approved while watching opened no window; ";
    if (tarde)
      erro += std::to_string(tarde) + " opened theirs later than " + segundos(prazo.count()) + " after the approval; ";
    if (dobrados) erro += std::to_string(dobrados) + " payments opened more than one window; ";
    if (indevidos) erro += std::to_string(indevidos) + " windows for payments not approved while watching; ";
    if (sem_dono) erro += std::to_string(sem_dono) + " windows name no payment of ours; ";
    return erro.empty() ? erro : erro + atrasados;
  }

  // Every PIX approved while watching, up to `ate_ms` on the substitute's
  // clock, has opened its window: the program has nothing of it left.
  bool em_dia(std::int64_t ate_ms) {
    const Esperado e = esperado();
    if (!e.erro.empty()) return false;
    const auto a = anuncios();
    for (const auto& [id, quando] : e.certos)
      if (quando <= ate_ms && !a.count(id)) return false;
    return true;
  }

  // When watching began, on the substitute's clock (-1: not yet).
  std::int64_t inicio_da_vigia() {
    const Esperado e = esperado();
    return e.erro.empty() ? e.inicio_ms : -1;
  }

  // From the last verdict: each window's delay after its PIX's approval, in ms.
  std::vector<std::int64_t> atrasos_ms;
  std::string resumo_atrasos() const {
    if (atrasos_ms.empty()) return "no PIX delays";
    auto a = atrasos_ms;
    std::sort(a.begin(), a.end());
    return "PIX delays (approval to window): worst " + segundos(a.back()) + ", median " + segundos(a[a.size() / 2]) +
           ", of " + std::to_string(a.size());
  }

  static std::string segundos(std::int64_t ms) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f s", static_cast<double>(ms) / 1000.0);
    return b;
  }

  sim::Substituto sim;
  PastaTemp home;
  JanelasVistas vistas;
  std::unique_ptr<DazuredUzevAvovivu> app;
  std::vector<std::int64_t> pendentes;

 private:
  // From the substitute's record: the PIX payments that must open a window
  // and those that may, with when each was approved (on its clock).
  struct Esperado {
    std::map<std::int64_t, std::int64_t> certos;
    std::set<std::int64_t> possiveis;
    std::int64_t inicio_ms = 0;
    std::string erro;  // the record cannot say
  };
  Esperado esperado() {
    // When watching began: the provider's first good answer to the history's
    // first page. What was approved up to a second later (the Date header's
    // whole second) or within the margin before may open a window, once;
    // what was approved before that, none.
    Esperado e;
    std::int64_t inicio = -1;
    for (const auto& p : sim.pedidos_desde(0))
      if (e_pagina_historico(p) && p.query.rfind("limit=50&offset=0&", 0) == 0 && p.status == 200 && !p.falha) {
        inicio = p.quando_ms;
        break;
      }
    if (inicio < 0) {
      e.erro = "watching never began";
      return e;
    }
    e.inicio_ms = inicio;
    constexpr std::int64_t kMargem = 2 * 60 * 1000;
    for (const auto& a : sim.aprovacoes()) {
      if (a.metodo != "pix") continue;
      // Still an approved PIX payment under its own ID, with a numeric amount.
      const auto agora = sim.pagamento_atual(a.id);
      if (!agora.is_object() || agora.value("id", nlohmann::json()) != a.id ||
          agora.value("status", nlohmann::json()) != "approved" ||
          agora.value("payment_method_id", nlohmann::json()) != "pix" || !agora.contains("transaction_amount") ||
          !agora["transaction_amount"].is_number())
        continue;
      if (a.quando_ms > inicio + 1000) e.certos.emplace(a.id, a.quando_ms);
      else if (a.quando_ms >= inicio - kMargem) e.possiveis.insert(a.id);
    }
    return e;
  }
  // When each payment's windows showed (substitute's clock), by payment;
  // `sem_dono`: the windows that name none of ours.
  std::map<std::int64_t, std::vector<std::int64_t>> anuncios(int* sem_dono = nullptr) const {
    std::map<std::int64_t, std::vector<std::int64_t>> r;
    for (const auto& v : vistas.vistas) {
      auto it = por_valor_.find(v.valor);
      if (it != por_valor_.end()) r[it->second].push_back(v.quando_sim_ms);
      else if (sem_dono) ++*sem_dono;
    }
    return r;
  }

  int serie_ = 0;
  std::map<std::string, std::int64_t> por_valor_;
};

}  // namespace orvek::teste
