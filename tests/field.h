#pragma once
// A watched account under fire: the program, started as it starts, against
// the substitute, with its alert pump opening real windows; and a checker of
// the one promise that matters, written from the outside alone: the
// substitute's record of which PIX payments were approved and when, against
// the alert windows that opened. Each PIX payment approved after watching
// began opens exactly one window; nothing approved before it opens any.
#include <QApplication>
#include <QLabel>
#include <QVariant>
#include <QWidget>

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

// Every alert window that is shown, by the amount it names.
class JanelasVistas : public QObject {
 public:
  JanelasVistas() { qApp->installEventFilter(this); }
  ~JanelasVistas() override { qApp->removeEventFilter(this); }
  std::vector<std::string> valores;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(o);
    if (e->type() != QEvent::Show || !w || !w->isWindow() || w->windowTitle() != "💰 Pagamento Recebido") return false;
    // Marked on the window itself: a closed window's address is soon reused.
    if (w->property("orvek_contada").toBool()) return false;
    w->setProperty("orvek_contada", true);
    std::string valor;
    for (auto* l : w->findChildren<QLabel*>())
      if (l->text().startsWith("Valor: ")) valor = l->text().mid(7).toStdString();
    valores.push_back(valor);
    return false;
  }
};

class Campo {
 public:
  static constexpr const char* kToken = "TOK-campo";

  explicit Campo(int historico = 20, int pendentes_no_inicio = 0) {
    processar_eventos_ao_esperar();
    sim.adicionar_conta(kToken, {{"first_name", "Loja"}});
    sim.gerar_pagamentos(kToken, historico, 77);
    for (int i = 0; i < pendentes_no_inicio; ++i) pendentes.push_back(pix("pending"));
    // The token as an older version left it in config.json; the store is in memory.
    escrever(home / ".orvek/config.json", std::string(R"({"nome_conta": "Loja", "token": ")") + kToken + "\"}");
    Ambiente a = ambiente(home.caminho(), &sim);
    a.pausa_rodada = std::chrono::milliseconds(100);
    a.espera_maxima = std::chrono::milliseconds(800);
    a.provedor.tempo_conexao = std::chrono::milliseconds(1000);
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

  size_t rodadas_boas() const { return contar_rodadas_boas(sim); }
  bool esperar_rodadas_boas(size_t n, std::chrono::milliseconds prazo = std::chrono::seconds(20)) {
    const size_t alvo = rodadas_boas() + n;
    return esperar_ate([&] { return rodadas_boas() >= alvo; }, prazo);
  }
  // The UI thread's loop runs meanwhile, so the pump opens its windows.
  void esperar(std::chrono::milliseconds quanto) {
    esperar_ate([] { return false; }, quanto);
  }
  size_t janelas() const { return vistas.valores.size(); }

  // Faults off, a few good rounds, what must open a window awaited, worker
  // stopped, then the verdict; empty text when the promise held.
  std::string encerrar_e_verificar() {
    sim.limpar_falhas();
    sim.levantar();
    sim.usar_certificado_nao_confiavel(false);
    // A minute's share of requests may be spent already: within a minute
    // and a bit it is free again.
    if (!esperar_rodadas_boas(3, std::chrono::seconds(75))) return "no good round after the faults ended";
    // Rounds that spent the share leave their later pages for the next
    // minute: what the record says must open a window is given until the
    // share is whole again, then two more rounds, so a second window would
    // show too.
    Esperado e = esperado();
    if (!e.erro.empty()) return e.erro;
    esperar_ate(
        [&] {
          const auto a = anuncios();
          for (auto id : e.certos)
            if (!a.count(id)) return false;
          return true;
        },
        std::chrono::seconds(65));
    esperar_rodadas_boas(2);
    if (!app->worker_ativo()) return "the worker is gone";
    app->parar_worker();
    esperar(std::chrono::milliseconds(500));  // the pump opens what was queued

    e = esperado();
    if (!e.erro.empty()) return e.erro;
    int sem_dono = 0;
    const auto anunciados = anuncios(&sem_dono);
    std::string erro;
    int faltando = 0, dobrados = 0, indevidos = 0;
    for (auto id : e.certos) faltando += !anunciados.count(id);
    for (const auto& [id, n] : anunciados) {
      dobrados += n > 1;
      indevidos += !e.certos.count(id) && !e.possiveis.count(id);
    }
    if (faltando)
      erro += std::to_string(faltando) + " of the " + std::to_string(e.certos.size()) +
              " PIX payments approved while watching opened no window; ";
    if (dobrados) erro += std::to_string(dobrados) + " payments opened more than one window; ";
    if (indevidos) erro += std::to_string(indevidos) + " windows for payments not approved while watching; ";
    if (sem_dono) erro += std::to_string(sem_dono) + " windows name no payment of ours; ";
    return erro;
  }

  sim::Substituto sim;
  PastaTemp home;
  JanelasVistas vistas;
  std::unique_ptr<DazuredUzevAvovivu> app;
  std::vector<std::int64_t> pendentes;

 private:
  // From the substitute's record: the PIX payments that must open a window
  // and those that may.
  struct Esperado {
    std::set<std::int64_t> certos, possiveis;
    std::string erro;  // the record cannot say
  };
  Esperado esperado() {
    // When watching began: the provider's first good answer to the history's
    // first page. What was approved up to a second later (the Date header's
    // whole second) or within the margin before may open a window, once;
    // what was approved before that, none.
    Esperado e;
    std::int64_t inicio = -1;
    for (const auto& p : sim.pedidos())
      if (e_pagina_historico(p) && p.query.rfind("limit=50&offset=0&", 0) == 0 && p.status == 200 && !p.falha) {
        inicio = p.quando_ms;
        break;
      }
    if (inicio < 0) {
      e.erro = "watching never began";
      return e;
    }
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
      if (a.quando_ms > inicio + 1000) e.certos.insert(a.id);
      else if (a.quando_ms >= inicio - kMargem) e.possiveis.insert(a.id);
    }
    return e;
  }
  // The windows seen, by payment; `sem_dono`: those that name none of ours.
  std::map<std::int64_t, int> anuncios(int* sem_dono = nullptr) const {
    std::map<std::int64_t, int> r;
    for (const auto& v : vistas.valores) {
      auto it = por_valor_.find(v);
      if (it != por_valor_.end()) ++r[it->second];
      else if (sem_dono) ++*sem_dono;
    }
    return r;
  }

  int serie_ = 0;
  std::map<std::string, std::int64_t> por_valor_;
};

}  // namespace orvek::teste
