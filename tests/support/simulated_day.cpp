#include "tests/support/simulated_day.h"

#include <algorithm>
#include <climits>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "provider/provider_time.h"
#include "sim/substitute.h"
#include "tests/support/files.h"
#include "tests/support/owner_heap.h"
#include "tests/support/provider_log.h"
#include "tests/support/test_clock.h"
#include "tests/support/watch_setup.h"
#include "watch/refunds.h"
#include "watch/watcher.h"

namespace orvek::teste {

namespace {

using namespace std::chrono_literals;
using sim::Substituto;
constexpr std::int64_t kMinuto = 60'000, kHora = 60 * kMinuto;
constexpr int kPixPorMinuto = 30;
constexpr std::int64_t kAlcanceReleitura = 30 * kMinuto;  // how far back the watcher re-reads
// The bound: at a shop's peak with a QR code open, from any moment, what is
// still within the re-read's half hour is read again within ten minutes
// (most within two, printed).
constexpr std::int64_t kReleituraInteira = 10 * kMinuto;
constexpr std::int64_t kReleituraLogo = 2 * kMinuto;
const std::pair<const char*, const char*> kBancos[] = {{"18236120", "NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO"},
                                                      {"00000000", "BANCO DO BRASIL S.A."},
                                                      {"60701190", "ITAÚ UNIBANCO S.A."},
                                                      {"00360305", "CAIXA ECONOMICA FEDERAL"}};

enum class Tipo {
  Pix,
  PixDeQr,    // a QR code shown at the till: pending now, paid at its Aprovar
  AprovarQr,
  Outro,
  Devolver,   // all that is left
  DevolverParte,
  PedirDevolucao,     // a refund that waits for the payer's bank
  ConcluirDevolucao,  // ... approved, or one in four rejected
  Contestar,
  Estornar,
  Reverter,   // what was taken back comes back: a dispute dropped, a charge-back reversed, a refund withdrawn
  QuedaInicio,
  QuedaFim,
  PaginaRecusada,
  Renovar,
  DarToken,
  Reiniciar,
  SaltarRelogio,
  TrocarConta,  // another account's token, while /users/me does not answer
};

struct Evento {
  std::int64_t t = 0;  // ms into the day
  Tipo tipo = Tipo::Pix;
  unsigned sorteio = 0;
  int n = 0;            // which QR, chain, outage kind, renewal or restart
  double fracao = 0;    // of a partial refund
  std::int64_t parada = 0;  // a restart: how long the program stays closed
  bool consulta_volta = false;  // a restart after which /users/me answers again
};

// The shop's curve: quiet at night, peaks at 12:00 and 19:00.
double peso(double hora) {
  const double base = hora < 7 ? 0.03 : hora < 22 ? 0.5 : 0.08;
  return base + 4.0 * std::exp(-std::pow(hora - 12, 2) / (2 * 0.6 * 0.6)) +
         3.5 * std::exp(-std::pow(hora - 19, 2) / (2 * 0.7 * 0.7));
}

struct Plano {
  std::vector<Evento> eventos;  // by time
  double hora_inicial = 0;      // the day's first hour of the clock
  std::size_t pix = 0, outros = 0, devolucoes = 0, quedas = 0, reinicios = 0, renovacoes = 0;
};

Plano planejar(const OpcoesDia& o, std::mt19937& rng) {
  Plano p;
  const std::int64_t fim = static_cast<std::int64_t>(o.horas * kHora);
  // A shorter day is the hours around noon.
  p.hora_inicial = o.horas >= 24 ? 0 : 12 - o.horas / 2;
  const int minutos = static_cast<int>(fim / kMinuto);
  std::vector<double> pesos(minutos);
  double soma = 0, soma_dia = 0;
  for (int m = 0; m < minutos; ++m) soma += pesos[m] = peso(p.hora_inicial + m / 60.0);
  for (int m = 0; m < 24 * 60; ++m) soma_dia += peso(m / 60.0);
  const double parte = soma / soma_dia;  // of a whole day's payments
  std::discrete_distribution<int> minuto(pesos.begin(), pesos.end());
  auto sorteio = [&] { return static_cast<unsigned>(rng()); };
  auto em = [&](int m) { return m * kMinuto + static_cast<std::int64_t>(rng() % kMinuto); };
  auto add = [&](Evento e) { p.eventos.push_back(e); };

  // Fixed moments, spread over the day; outages keep away from them.
  std::vector<std::int64_t> marcos;
  auto espalhado = [&](int k, int n, double desvio) {
    return static_cast<std::int64_t>(fim * ((k + 1.0) / (n + 1.0) + desvio));
  };
  for (int k = 0; k < o.reinicios; ++k) {
    const std::int64_t t = espalhado(k, o.reinicios, 0.01);
    add({t, Tipo::Reiniciar, 0, k, 0, (2 + static_cast<std::int64_t>(rng() % 9)) * kMinuto});
    marcos.push_back(t);
    ++p.reinicios;
  }
  for (int k = 0; k < o.renovacoes; ++k) {
    const std::int64_t t = espalhado(k, o.renovacoes, 0.05);
    add({t, Tipo::Renovar, 0, k});
    add({t + 3 * kMinuto, Tipo::DarToken, 0, k});
    marcos.push_back(t);
    marcos.push_back(t + 3 * kMinuto);
    ++p.renovacoes;
  }
  for (int k = 0; k < o.paginas_recusadas; ++k) {
    // Where the rounds need later pages: the busiest minutes.
    const int m = static_cast<int>(std::max_element(pesos.begin(), pesos.end()) - pesos.begin());
    const std::int64_t t = m * kMinuto + (k - o.paginas_recusadas / 2) * 20 * kMinuto;
    add({std::clamp<std::int64_t>(t, 0, fim - kMinuto), Tipo::PaginaRecusada});
    marcos.push_back(t);
  }
  if (o.salto_relogio) {
    add({fim * 17 / 24, Tipo::SaltarRelogio});
    marcos.push_back(fim * 17 / 24);
  }
  if (o.troca_de_conta) {
    // Late in the day, after the other rare events; the restart comes while
    // the lookup still fails, its closed minutes inside the re-read's reach.
    const std::int64_t t = fim * 85 / 100;
    add({t, Tipo::TrocarConta});
    Evento reinicio{t + 3 * kMinuto, Tipo::Reiniciar, 0, o.reinicios, 0, (2 + static_cast<std::int64_t>(rng() % 9)) * kMinuto};
    reinicio.consulta_volta = true;
    add(reinicio);
    marcos.push_back(t);
    marcos.push_back(t + 3 * kMinuto);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> quedas;
  for (int k = 0, tentativas = 0; k < o.quedas && tentativas < 10000; ++tentativas) {
    const std::int64_t dur = (1 + static_cast<std::int64_t>(rng() % 30)) * kMinuto;
    const std::int64_t ini = 5 * kMinuto + static_cast<std::int64_t>(rng() % std::max<std::int64_t>(1, fim - dur - 15 * kMinuto));
    bool livre = std::none_of(quedas.begin(), quedas.end(), [&](auto q) {
      return ini < q.second + 5 * kMinuto && q.first < ini + dur + 5 * kMinuto;
    });
    for (auto m : marcos) livre = livre && (m < ini - 10 * kMinuto || m > ini + dur + 10 * kMinuto);
    if (!livre) continue;
    quedas.emplace_back(ini, ini + dur);
    add({ini, Tipo::QuedaInicio, 0, static_cast<int>(rng() % 4)});
    add({ini + dur, Tipo::QuedaFim});
    ++k;
    ++p.quedas;
  }

  // The payments: the approved PIX at most 30 a minute; about one in twelve
  // from a QR code shown half a minute to three minutes before.
  std::vector<int> por_minuto(minutos, 0);
  const int pix = static_cast<int>(std::lround(o.pix * parte));
  for (int i = 0, qr = 0; i < pix; ++i) {
    int m;
    do m = minuto(rng);
    while (por_minuto[m] >= kPixPorMinuto);
    ++por_minuto[m];
    const std::int64_t t = em(m);
    if (rng() % 12 == 0) {
      add({std::max<std::int64_t>(0, t - 30'000 - static_cast<std::int64_t>(rng() % 150'000)), Tipo::PixDeQr, sorteio(), qr});
      add({t, Tipo::AprovarQr, 0, qr++});
    } else {
      add({t, Tipo::Pix, sorteio()});
    }
  }
  p.pix = static_cast<std::size_t>(pix);
  // The busiest hour with a QR code open all along: shown every five
  // minutes and never paid (the customer paid another way), so the rounds
  // keep their fast pace and its share.
  {
    const int pico = static_cast<int>(std::max_element(pesos.begin(), pesos.end()) - pesos.begin());
    for (int k = -6; k < 6; ++k) {
      const std::int64_t t = (pico + 5 * k) * kMinuto;
      if (t >= 0 && t < fim) add({t, Tipo::PixDeQr, sorteio(), 1'000'000 + k});
    }
  }
  const int outros = static_cast<int>(std::lround(o.outros * parte));
  for (int i = 0; i < outros; ++i) add({em(minuto(rng)), Tipo::Outro, sorteio()});
  p.outros = static_cast<std::size_t>(outros);

  // Money taken back, in chains on one payment each (chosen when its first
  // event comes): all of it, a part, two parts, a dispute, a dispute then
  // a charge-back; and money that comes back: a dispute dropped (and maybe
  // opened again), a refund withdrawn, a part then a charge-back reversed.
  const int devolucoes = std::max(1, static_cast<int>(std::lround(o.devolucoes * o.horas / 24)));
  int feitas = 0;
  for (int cadeia = 0; feitas < devolucoes; ++cadeia) {
    const std::int64_t t = 10 * kMinuto + static_cast<std::int64_t>(rng() % std::max<std::int64_t>(1, fim - 12 * kMinuto));
    const std::int64_t depois = t + (20 + static_cast<std::int64_t>(rng() % 70)) * kMinuto;
    const std::int64_t mais_depois = depois + (5 + static_cast<std::int64_t>(rng() % 55)) * kMinuto;
    auto e_depois = [&](std::int64_t quando, Tipo tipo, double fracao = 0) {
      if (quando < fim) add({quando, tipo, sorteio(), cadeia, fracao}), ++feitas;
    };
    const unsigned r = rng() % 100;
    if (r < 20) {
      add({t, Tipo::Devolver, sorteio(), cadeia});
    } else if (r < 36) {
      add({t, Tipo::DevolverParte, sorteio(), cadeia, 0.1 + (rng() % 50) / 100.0});
    } else if (r < 50) {
      // All or a part, concluded a minute to twenty later.
      add({t, Tipo::PedirDevolucao, sorteio(), cadeia, rng() % 2 ? 1.0 : 0.1 + (rng() % 50) / 100.0});
      e_depois(t + (1 + static_cast<std::int64_t>(rng() % 20)) * kMinuto, Tipo::ConcluirDevolucao);
    } else if (r < 60) {
      add({t, Tipo::DevolverParte, sorteio(), cadeia, 0.25});
      e_depois(depois, Tipo::DevolverParte, 0.25);
    } else if (r < 70) {
      add({t, Tipo::Contestar, sorteio(), cadeia});
    } else if (r < 76) {
      add({t, Tipo::Contestar, sorteio(), cadeia});
      e_depois(depois, Tipo::Estornar);
    } else if (r < 84) {
      add({t, Tipo::Contestar, sorteio(), cadeia});
      e_depois(depois, Tipo::Reverter);
      if (rng() % 2) e_depois(mais_depois, Tipo::Contestar);
    } else if (r < 92) {
      add({t, Tipo::Devolver, sorteio(), cadeia});
      e_depois(depois, Tipo::Reverter);
    } else {
      add({t, Tipo::DevolverParte, sorteio(), cadeia, 0.25});
      e_depois(depois, Tipo::Estornar);
      e_depois(mais_depois, Tipo::Reverter);
    }
    ++feitas;
  }
  p.devolucoes = static_cast<std::size_t>(feitas);
  std::stable_sort(p.eventos.begin(), p.eventos.end(), [](const Evento& a, const Evento& b) { return a.t < b.t; });
  return p;
}

// What the verdicts need of a queued record: its texts stay behind, since
// they were allocated by the watcher's thread, whose heap is measured.
struct Anotado {
  struct {
    TipoAlerta tipo;
    IdPagamento id;
    std::optional<double> valor;
  } alerta;
  std::int64_t quando_ms;  // on the provider's clock, when the test took it from the queue
};

struct Queda {
  std::int64_t de_ms = 0, ate_ms = 0;  // on the provider's clock
  std::size_t linhas = 0;              // payments made or changed meanwhile
  std::optional<std::int64_t> primeira_boa_ms;
};

class Dia {
 public:
  explicit Dia(const OpcoesDia& o) : opcoes_(o), rng_(o.semente) {
    plano_ = planejar(o, rng_);
    // Every change (a payment made, approved, money taken back) reaches the
    // search after a lag of its own, up to the day's.
    sim_ = std::make_unique<Substituto>(
        sim::OpcoesSubstituto{.datas_em_segundos = true,
                              .ordem_instavel = true,
                              .desvio_cabecalho_date_ms = 3000,
                              .atraso_busca_mudancas_ms = o.atraso_s * 1000LL,
                              .semente_atrasos_busca = o.semente | 1u});
    sim_->adicionar_conta(token_, {{"id", 52001234}, {"first_name", "Padaria"}});
    // The history: a few days of mixed payments, and PIX a chain may take back.
    sim_->gerar_pagamentos(token_, 300, o.semente);
    for (int i = 0; i < 60; ++i) {
      auto p = pix_real(10 + i, rng_());
      p["_sim_em"] = sim_->agora_ms() - (3 * 24 - i) * kHora;
      historicos_[1].push_back(criar(p));
    }
    // The account whose token comes later in the day, with a history of its own.
    sim_->adicionar_conta(kTokenOutra, {{"id", 52005678}, {"first_name", "Mercearia"}});
    for (auto id : sim_->gerar_pagamentos(kTokenOutra, 100, o.semente + 1)) conta_de_[id] = 2;
    for (int i = 0; i < 20; ++i) {
      auto p = pix_real(70 + i, rng_());
      p["_sim_em"] = sim_->agora_ms() - (2 * 24 - i) * kHora;
      historicos_[2].push_back(sim_->adicionar_pagamento(kTokenOutra, p));
      conta_de_[historicos_[2].back()] = 2;
    }
    relogio_->sem_registro();
    relogio_->ao_passar([this](RelogioDeTeste::ms d) { sim_->adiantar_relogio(d.count()); });
    relogio_->ao_esperar([] { contar_esta_thread(); });
  }

  ResultadoDia viver() {
    const auto inicio_real = std::chrono::steady_clock::now();
    base_ = relogio_->decorrido().count();
    iniciar_vigia();
    // The history in before the day's first payment: what the heap holds then.
    for (int i = 0; i < 200 && !vigia_->esperar_historico(0ms); ++i) passar();
    medir(r_.heap_inicio, r_.pequenos_inicio, r_.vistos_inicio);
    const std::int64_t fim = static_cast<std::int64_t>(opcoes_.horas * kHora);
    std::size_t& k = k_;
    bool meio_dia = false;
    int hora_registrada = 0;
    while (true) {
      if (!relogio_->aguardar_espera(30s)) {
        r_.falhas.push_back("the watcher did not wait within 30 s");
        break;
      }
      drenar();
      const std::int64_t agora = dia_agora();
      if (!meio_dia && agora >= fim / 2) {
        std::int64_t pequenos;
        std::size_t vistos;
        medir(r_.heap_meio_dia, pequenos, vistos);
        meio_dia = true;
      }
      if (agora / kHora > hora_registrada) {
        hora_registrada = static_cast<int>(agora / kHora);
        recolher_registro();
      }
      if (k < plano_.eventos.size() && plano_.eventos[k].t <= agora) {
        aplicar(plano_.eventos[k++]);
        continue;
      }
      const auto resta = relogio_->espera_em_curso();
      if (!resta) continue;
      if (k < plano_.eventos.size() && plano_.eventos[k].t < agora + resta->count()) {
        relogio_->avancar(RelogioDeTeste::ms(plano_.eventos[k].t - agora));
        continue;
      }
      if (k >= plano_.eventos.size() && agora >= fim + 5 * kMinuto) break;  // the last news caught up
      passar();
    }
    drenar();
    medir(r_.heap_fim, r_.pequenos_fim, r_.vistos_fim);
    parar_vigia(true);
    recolher_registro();
    std::error_code erro;
    r_.bytes_ids_json = std::filesystem::file_size(home_ / ".orvek/ids.json", erro);
    r_.segundos_reais = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_real).count();
    julgar();
    if (!r_.falhas.empty()) r_.falhas.push_back("the day's rare events:" + diario_);
    return r_;
  }

 private:
  nlohmann::json pix_real(double valor, unsigned sorteio) {
    const auto& [ispb, banco] = kBancos[sorteio % 4];
    return Substituto::pix_recebido(valor, banco, Substituto::id_fim_a_fim(ispb, sim_->agora_ms(), sorteio));
  }
  std::int64_t dia_agora() { return relogio_->decorrido().count() - base_; }
  void passar() {
    relogio_->passar(30s);
    drenar();
  }
  void drenar() {
    if (!vigia_) return;
    const std::int64_t agora = sim_->agora_ms();
    // The provider's clock runs on the test's waits and on real time too
    // (slow builds spend seconds of it): what each of its instants was in
    // simulated time alone is read back from these samples.
    amostras_.emplace_back(agora, relogio_->decorrido().count());
    while (auto a = vigia_->fila_alertas.tirar()) anotados_.push_back({{a->tipo, a->id, a->valor}, agora});
  }
  void medir(std::int64_t& heap, std::int64_t& pequenos, std::size_t& vistos) {
    const MemoriaContada m = memoria_contada();
    heap = m.pequenos + m.grandes;
    pequenos = m.pequenos;
    vistos = vigia_ ? vigia_->quantos_vistos() : 0;
  }

  // A payment of the account in force now.
  std::int64_t criar(const nlohmann::json& p) {
    const std::int64_t id = sim_->adicionar_pagamento(token_, p);
    conta_de_[id] = conta_;
    return id;
  }

  void iniciar_vigia() {
    ConfigVigia c = config_vigia(home_.caminho(), sim_.get());
    c.pausa = 3s;
    c.relogio = relogio_;
    // As the program keeps it in config.json: the account's id once named.
    c.ao_confirmar_conta = [this](const ConsultaConta& conta, bool) {
      std::lock_guard g(confirmada_m_);
      confirmada_ = conta.id;
    };
    vigia_ = std::make_unique<Vigia>(c);
    {
      std::lock_guard g(confirmada_m_);
      if (!confirmada_.empty()) {
        id_conta_ = confirmada_;
        a_confirmar_.reset();
      }
    }
    if (a_confirmar_) {
      // A start with a token whose account was never named: no id, and the
      // provider asked before anything is judged, as the program starts.
      espera_ate_ms_ = sim_->agora_ms();
      vigia_->nova_conta(token_, "");
      vigia_->carregar_ids();
      vigia_->confirmar_conta(token_, *a_confirmar_, dado_em_);
    } else {
      vigia_->nova_conta(token_, id_conta_);
      vigia_->carregar_ids();
    }
    // The seen set is what the last run saved, as a start reads ids.json.
    corridas_.push_back({sim_->agora_ms(), 0});
    vigia_->iniciar_worker();
  }
  // `limpa`: an exit that saves; otherwise the files stay as the last save
  // left them, as after a kill.
  void parar_vigia(bool limpa) {
    // The exit comes in a quiet half minute: what was approved before it is
    // read by then, even at a peak, when the rounds run behind by their
    // share of requests. (A PIX approved in the very seconds before an exit
    // and not read yet is lost: the next start takes it for history.)
    const std::int64_t ate = dia_agora() + 30'000;
    while (dia_agora() < ate && relogio_->aguardar_espera(30s)) passar();
    relogio_->aguardar_espera(30s);
    drenar();
    corridas_.back().second = sim_->agora_ms();
    if (limpa) vigia_->salvar_e_aguardar(5s);
    vigia_->encerrar();
    vigia_.reset();
  }

  void aplicar(const Evento& e) {
    tempos_.push_back(dia_agora());
    switch (e.tipo) {
      case Tipo::Pix: {
        const double valor = static_cast<double>(500 + e.sorteio % 30000) / 100.0;
        pix_.emplace_back(criar(pix_real(valor, e.sorteio)), dia_agora());
        break;
      }
      case Tipo::PixDeQr: {
        auto p = pix_real(static_cast<double>(500 + e.sorteio % 30000) / 100.0, e.sorteio);
        p["status"] = "pending";
        qr_[e.n] = criar(p);
        qr_ids_.insert(qr_[e.n]);
        break;
      }
      case Tipo::AprovarQr:
        sim_->alterar_status(qr_[e.n], "approved");
        pix_.emplace_back(qr_[e.n], dia_agora());
        break;
      case Tipo::Outro: {
        static const std::pair<const char*, const char*> tipos[] = {
            {"approved", "visa"}, {"approved", "visa"}, {"approved", "master"}, {"rejected", "pix"},
            {"pending", "pix"},   {"approved", "account_money"}, {"pending", "bolbradesco"}, {"cancelled", "pix"}};
        const auto& [status, metodo] = tipos[e.sorteio % 8];
        criar(Substituto::pagamento(status, metodo, 1 + e.sorteio % 500, "Cliente"));
        break;
      }
      case Tipo::PedirDevolucao:
      case Tipo::ConcluirDevolucao:
      case Tipo::Devolver:
      case Tipo::DevolverParte:
      case Tipo::Contestar:
      case Tipo::Estornar:
      case Tipo::Reverter: {
        const std::int64_t id = alvo(e);
        if (!id) break;
        if (e.tipo == Tipo::Reverter) sim_->reverter(id);
        if (e.tipo == Tipo::Devolver && sim_->devolver(id)) terminar(id);
        if (e.tipo == Tipo::Contestar && sim_->contestar(id)) terminar(id);
        if (e.tipo == Tipo::Estornar && sim_->estornar(id)) terminar(id);
        if (e.tipo == Tipo::DevolverParte) {
          const auto p = sim_->pagamento_atual(id);
          sim_->devolver(id, std::floor(p.at("transaction_amount").get<double>() * e.fracao * 100) / 100);
        }
        if (e.tipo == Tipo::PedirDevolucao) {
          const auto p = sim_->pagamento_atual(id);
          const double valor =
              e.fracao >= 1 ? 0 : std::floor(p.at("transaction_amount").get<double>() * e.fracao * 100) / 100;
          pedidas_[e.n] = sim_->devolver_em_processo(id, valor);
        }
        if (e.tipo == Tipo::ConcluirDevolucao && pedidas_[e.n] &&
            sim_->concluir_devolucao(id, pedidas_[e.n], e.sorteio % 4 != 0) &&
            sim_->pagamento_atual(id).value("status", nlohmann::json()) != "approved")
          terminar(id);
        break;
      }
      case Tipo::QuedaInicio: {
        using F = sim::Falha;
        quedas_.push_back({sim_->agora_ms(), 0, 0, std::nullopt});
        inicio_queda_ = dia_agora();
        diario_ += " queda" + std::to_string(e.n) + "@" + std::to_string(e.t / 1000);
        if (e.n == 3) sim_->derrubar();
        else
          sim_->enfileirar_falha_em("/v1/payments/search",
                                    e.n == 0   ? F{F::Tipo::Status, 503}
                                    : e.n == 1 ? F{F::Tipo::Truncado}
                                               : F{F::Tipo::Status, 429, 0, 30},
                                    1'000'000);
        break;
      }
      case Tipo::QuedaFim:
        sim_->limpar_falhas();
        sim_->levantar();
        quedas_.back().ate_ms = sim_->agora_ms();
        diario_ += "-" + std::to_string(e.t / 1000);
        // The rows the first round after it reads: changed since the last
        // good round, its margin of two minutes before that included.
        quedas_.back().linhas = static_cast<std::size_t>(
            tempos_.end() - std::lower_bound(tempos_.begin(), tempos_.end(), inicio_queda_ - 2 * kMinuto - 3000));
        break;
      case Tipo::PaginaRecusada: {
        diario_ += " pagina@" + std::to_string(e.t / 1000);
        sim::Falha f{sim::Falha::Tipo::Status, 400};
        f.desde_offset = 1;
        f.consulta = "end_date=NOW";
        sim_->enfileirar_falha_em("/v1/payments/search", f, 8);
        break;
      }
      case Tipo::Renovar: {
        diario_ += " renovar@" + std::to_string(e.t / 1000);
        const std::string novo = token_ + "r";
        sim_->renovar_token(token_, novo);
        token_ = novo;
        break;
      }
      case Tipo::DarToken:
        if (!vigia_) break;
        if (e.n == 0) {
          vigia_->definir_token(token_);
        } else {
          sim_->enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 503}, 3);
          vigia_->confirmar_conta(token_, id_conta_);
        }
        break;
      case Tipo::TrocarConta: {
        if (!vigia_) break;
        diario_ += " troca@" + std::to_string(e.t / 1000);
        sim_->enfileirar_falha_em("/users/me", {sim::Falha::Tipo::Status, 503}, 1'000'000);
        a_confirmar_ = id_conta_;
        {
          std::lock_guard g(confirmada_m_);
          confirmada_.clear();  // what was named for the token before
        }
        token_ = kTokenOutra;
        conta_ = 2;
        troca_ms_ = sim_->agora_ms();
        // What the program keeps in config.json for a later start.
        dado_em_ = vigia_->confirmar_conta(token_, *a_confirmar_);
        break;
      }
      case Tipo::Reiniciar: {
        diario_ += " reiniciar@" + std::to_string(e.t / 1000);
        parar_vigia(e.n % 2 == 0);
        if (e.consulta_volta) sim_->limpar_falhas();  // the next morning, the provider answers
        // Closed a while: what happens meanwhile is history to the next start.
        const std::int64_t ate = dia_agora() + e.parada;
        while (k_ < plano_.eventos.size() && plano_.eventos[k_].t <= ate) {
          const Evento proximo = plano_.eventos[k_++];
          // Those held back by the quiet half minute come a little apart,
          // as a till's payments do (no second holds a page of them).
          relogio_->avancar(proximo.t > dia_agora() ? RelogioDeTeste::ms(proximo.t - dia_agora()) : 400ms);
          aplicar(proximo);
        }
        if (ate > dia_agora()) relogio_->avancar(RelogioDeTeste::ms(ate - dia_agora()));
        iniciar_vigia();
        break;
      }
      case Tipo::SaltarRelogio:
        relogio_->saltar_parede(std::chrono::hours(1));
        break;
    }
  }

  // A PIX a change just left refunded, disputed or charged back: from when
  // the search lists it so (the record's last change is this one).
  void terminar(std::int64_t id) { terminados_.emplace(id, sim_->devolucoes().back().listada_ms); }

  // The payment a chain takes money back from: chosen at its first event,
  // among the PIX approved at least ten minutes before (one in five from the
  // history), each used by one chain.
  std::int64_t alvo(const Evento& e) {
    if (auto it = alvos_.find(e.n); it != alvos_.end()) return it->second;
    std::int64_t id = 0;
    for (int tentativa = 0; tentativa < 20 && !id; ++tentativa) {
      std::int64_t candidato = 0;
      const auto& historia = historicos_[conta_];
      if (e.sorteio % 5 == 0 || pix_.empty()) {
        candidato = historia[(e.sorteio + tentativa) % historia.size()];
      } else {
        const auto& [c, quando] = pix_[(e.sorteio + tentativa * 7919) % pix_.size()];
        if (quando > dia_agora() - 10 * kMinuto) continue;
        candidato = c;
      }
      // Money is taken back from a payment of the account in force.
      if (conta_de_[candidato] != conta_) continue;
      if (!usados_.count(candidato)) id = candidato;
    }
    if (id) usados_.insert(id);
    alvos_[e.n] = id;
    return id;
  }

  // The provider's record of requests, read and cleared: requests per hour,
  // and each outage's first good reply after it.
  void recolher_registro() {
    for (const auto& p : sim_->pedidos()) {
      if (p.caminho != "/v1/payments/search") continue;
      if (std::getenv("ORVEK_DIA_DEPURAR"))
        for (std::size_t i = 0; i < p.pagamentos.size(); ++i) {
          auto id = p.pagamentos[i];
          std::string extra;
          if (p.resultados.is_array() && i < p.resultados.size()) {
            const auto& r = p.resultados[i];
            extra = " [" + r.value("status", nlohmann::json()).dump() + " " + r.value("date_approved", nlohmann::json()).dump() + " " +
                    r.value("date_last_updated", nlohmann::json()).dump() + " " + r.value("transaction_amount", nlohmann::json()).dump() +
                    " " + r.value("payment_method_id", nlohmann::json()).dump() + "]";
          }
          listados_[id].emplace_back(p.quando_ms, std::to_string((p.quando_ms - corridas_.front().first) / 1000) + "s " +
                                                      std::to_string(p.status) + (p.falha ? " fault" : "") + extra + ": " + p.query);
        }
      // The rounds' share: their pages, the windows read apart and the
      // re-read (a start's history pages are not in it).
      const int hora = static_cast<int>((p.quando_ms - corridas_.front().first) / kHora);
      if (!e_pagina_historico(p)) ++pedidos_por_hora_[hora];
      else if (p.status == 200 && !p.falha)
        for (std::size_t i = 0; i < p.pagamentos.size(); ++i) {
          lido_pelo_historico_[p.pagamentos[i]].push_back(p.quando_ms);
          if (p.resultados.is_array() && i < p.resultados.size() &&
              p.resultados[i].value("status", nlohmann::json()) == "approved")
            historico_aprovado_[p.pagamentos[i]].push_back(p.quando_ms);
        }
      // When a good page showed each payment money is taken back from.
      if (p.status == 200 && !p.falha)
        for (auto id : p.pagamentos)
          if (usados_.count(id)) listado_em_[id].push_back(p.quando_ms);
      // While the provider refuses the token (a renewal not yet given),
      // nothing can be read: like an outage for the detection below.
      if (e_rodada(p)) {
        if (p.status == 401 && !recusado_desde_) recusado_desde_ = p.quando_ms;
        if (p.status == 200 && recusado_desde_) {
          token_recusado_.emplace_back(*recusado_desde_, p.quando_ms);
          recusado_desde_.reset();
        }
      }
      if (e_releitura(p)) ++releituras_por_hora_[hora];
      if (p.caminho == "/v1/payments/search" && p.query.rfind("sort=date_last_updated&", 0) == 0 && p.status == 200 &&
          !p.falha && p.resultados.is_array())
        anotar_pagina_lida(p);
      for (auto& q : quedas_)
        if (q.ate_ms && !q.primeira_boa_ms && p.status == 200 && !p.falha && p.quando_ms >= q.ate_ms)
          q.primeira_boa_ms = p.quando_ms;
      if (p.status == 200 && !p.falha && p.resultados.is_array())
        for (std::size_t i = 0; i < p.pagamentos.size() && i < p.resultados.size(); ++i)
          if (p.resultados[i].value("status", nlohmann::json()) == "approved" &&
              listado_aprovado_.emplace(p.pagamentos[i], p.quando_ms).second && e_releitura(p))
            primeiro_pela_releitura_.insert(p.pagamentos[i]);
      // What the first account's token was shown approved before the token change.
      if (p.status == 200 && !p.falha && p.quando_ms < troca_ms_ && autorizacao(p) != std::string("Bearer ") + kTokenOutra &&
          p.resultados.is_array())
        for (std::size_t i = 0; i < p.pagamentos.size() && i < p.resultados.size(); ++i)
          if (p.resultados[i].value("status", nlohmann::json()) == "approved")
            listados_antes_da_troca_.insert(p.pagamentos[i]);
    }
    sim_->limpar_registro();
  }

  // Watching begins a few seconds before its first reply's Date says (the
  // provider's clocks differ by as much), so a PIX approved in those seconds
  // before a start may be announced: once at most.
  bool na_folga_do_inicio(std::int64_t ms) const {
    return std::any_of(corridas_.begin(), corridas_.end(),
                       [&](auto c) { return ms <= c.first && ms >= c.first - 6000; });
  }

  // Approved in the rounds' two minutes before a start, and listed approved
  // by none of that start's history pages (the search listed it late): the
  // watcher's margin takes it for news, once.
  bool na_margem_do_inicio(std::int64_t id, std::int64_t ms) const {
    for (const auto& [ini, fim] : corridas_) {
      if (ms > ini || ms < ini - 2 * kMinuto - 6000) continue;
      const auto lido = historico_aprovado_.find(id);
      return lido == historico_aprovado_.end() ||
             std::none_of(lido->second.begin(), lido->second.end(), [&](std::int64_t t) { return t >= ini && t <= fim; });
    }
    return false;
  }

  // An instant of the provider's clock in the test's simulated time: by the
  // first sample taken at or after it (the drain that follows each step).
  std::int64_t simulado(std::int64_t ms_provedor) const {
    auto it = std::lower_bound(amostras_.begin(), amostras_.end(), std::make_pair(ms_provedor, std::int64_t{INT64_MIN}));
    if (it == amostras_.end()) return amostras_.empty() ? 0 : amostras_.back().second;
    return it->second - std::max<std::int64_t>(0, it->first - ms_provedor - 0);
  }

  // Whether, from `de` to `ate`, the run of the program watching at
  // `mudou` (when the change was made: a later run reads it as history)
  // watched with the provider answering for long enough to find a change
  // the search lists late: the re-read's pass begins again every 45 s and
  // takes a page every few seconds, so 90 s of it (counted by the second).
  bool respondido_entre(std::int64_t mudou, std::int64_t de, std::int64_t ate) const {
    constexpr std::int64_t kBastante = 90'000;
    const auto corrida = std::find_if(corridas_.begin(), corridas_.end(),
                                      [&](auto c) { return mudou > c.first && mudou <= c.second; });
    if (corrida == corridas_.end()) return false;
    std::int64_t respondido = 0;
    for (std::int64_t t = std::max(de, corrida->first); t < std::min(ate, corrida->second) && respondido < kBastante;
         t += 1000) {
      const bool em_queda =
          std::any_of(quedas_.begin(), quedas_.end(), [&](const Queda& q) { return t >= q.de_ms && t < q.ate_ms; });
      if (!em_queda) respondido += 1000;
    }
    return respondido >= kBastante;
  }

  // Whether a history page of the run watching at `ms` listed payment `id` before it.
  bool historico_listou(std::int64_t id, std::int64_t ms) const {
    const int c = corrida_de(ms);
    const auto lido = lido_pelo_historico_.find(id);
    if (c < 0 || lido == lido_pelo_historico_.end()) return false;
    return std::any_of(lido->second.begin(), lido->second.end(),
                       [&](std::int64_t t) { return t >= corridas_[static_cast<std::size_t>(c)].first && t < ms; });
  }

  // Which run of the program watched at `ms` (-1: none).
  int corrida_de(std::int64_t ms) const {
    for (std::size_t i = 0; i < corridas_.size(); ++i)
      if (ms > corridas_[i].first && ms <= corridas_[i].second) return static_cast<int>(i);
    return -1;
  }
  // When the watching of payment `id`'s change at `ms` ended: its run's
  // exit (for the account named late, the exit of the run that named it),
  // or the first account's token change.
  std::int64_t fim_da_vigia(std::int64_t ms, std::int64_t id) const {
    std::int64_t r = corridas_.empty() ? 0 : corridas_.back().second;
    for (const auto& [ini, fim] : corridas_)
      if (ms <= fim) {
        r = fim;
        break;
      }
    return conta_do_pagamento(id) == 1 && ms < troca_ms_ ? std::min(r, troca_ms_) : r;
  }

  bool vigiando(std::int64_t ms) const {
    return std::any_of(corridas_.begin(), corridas_.end(),
                       [&](auto c) { return ms > c.first && ms <= c.second; });
  }
  // Whose token was in force at `ms`: the day's first account's until the
  // token change, the other's from then on.
  int conta_em(std::int64_t ms) const { return ms >= troca_ms_ ? 2 : 1; }
  int conta_do_pagamento(std::int64_t id) const {
    const auto it = conta_de_.find(id);
    return it == conta_de_.end() ? 1 : it->second;
  }
  // A change of the account whose token was in force, made while it was
  // watched: during a run, or for the account of a token given while the
  // provider could not name it, from that token on to the start that named
  // it (its watching began with the token, the program closed meanwhile
  // included).
  bool vigiado(std::int64_t ms, std::int64_t id) const {
    const int conta = conta_do_pagamento(id);
    return conta == conta_em(ms) && (vigiando(ms) || (conta == 2 && ms >= troca_ms_ && ms <= espera_ate_ms_));
  }

  void julgar() {
    auto falha = [&](const std::string& f) {
      if (r_.falhas.size() < 80) r_.falhas.push_back(f);
    };
    // Every PIX approved while watching, once; nothing else.
    std::map<std::int64_t, int> anunciados;
    std::map<std::int64_t, std::int64_t> anunciado_em;
    std::map<std::int64_t, std::int64_t> devolvido_anunciado, contestado_anunciado, liberado_anunciado;
    for (const auto& a : anotados_) {
      if (a.alerta.tipo == TipoAlerta::Pagamento) {
        ++anunciados[a.alerta.id];
        anunciado_em[a.alerta.id] = a.quando_ms;
      } else if (a.alerta.tipo == TipoAlerta::Devolvido) {
        devolvido_anunciado[a.alerta.id] += a.alerta.valor ? std::llround(*a.alerta.valor * 100) : 0;
      } else if (a.alerta.tipo == TipoAlerta::Contestado) {
        ++contestado_anunciado[a.alerta.id];
      } else if (a.alerta.tipo == TipoAlerta::Liberado) {
        liberado_anunciado[a.alerta.id] += a.alerta.valor ? std::llround(*a.alerta.valor * 100) : 0;
      }
    }
    std::map<std::int64_t, std::int64_t> aprovado_em, listada_em;
    for (const auto& ap : sim_->aprovacoes()) {
      if (ap.metodo != "pix") continue;
      ++r_.pix;
      aprovado_em[ap.id] = ap.quando_ms;
      listada_em[ap.id] = ap.listada_ms;
      const int n = anunciados.count(ap.id) ? anunciados[ap.id] : 0;
      // Never shown approved to the run that watched it, by the provider's
      // record: given back in full or disputed before any good reply listed
      // it approved, or listed only just before its watching ended: in the
      // exit's quiet half minute, or, listed with less than that left of the
      // rounds' two-minute overlap, within the re-read's reach of it (a pass
      // every 45 s, its page within 5 s, and a round's 3 s pause: a minute),
      // or listed past the overlap, within the re-read's two minutes.
      bool nao_mostrado = false;
      if (n == 0) {
        const std::int64_t fim = fim_da_vigia(ap.quando_ms, ap.id);
        const auto l = listado_aprovado_.find(ap.id);
        const bool listado = l != listado_aprovado_.end() && l->second <= fim;
        // Listed past the rounds' overlap, only the re-read finds it: within
        // its documented bound.
        const std::int64_t prazo = ap.listada_ms - ap.quando_ms > 2 * kMinuto ? kReleituraInteira
                                   : ap.quando_ms + 2 * kMinuto - ap.listada_ms < 30'000 ? kMinuto
                                                                                        : 30'000;
        // Ended before any page showed it approved: the search reached the
        // end no later than the approval, or the provider did not answer long
        // enough between the two for a page to show it.
        const auto t = terminados_.find(ap.id);
        const bool terminou_antes =
            t != terminados_.end() && (l == listado_aprovado_.end() || l->second >= t->second) &&
            (t->second <= ap.listada_ms || !respondido_entre(ap.quando_ms, ap.listada_ms, std::min(t->second, fim)));
        nao_mostrado = terminou_antes || (!listado && ap.listada_ms > fim - prazo);
      }
      // The first account's PIX that no good reply had listed by the token
      // change (the rounds' later pages still unread at a peak, or approved
      // after the last round): its token is no longer in force to read it.
      // Only in the rounds' own two minutes before it.
      const bool nunca_listado = conta_do_pagamento(ap.id) == 1 && ap.quando_ms < troca_ms_ && n == 0 &&
                                 ap.quando_ms > troca_ms_ - 2 * kMinuto && !listados_antes_da_troca_.count(ap.id);
      // The new account's, approved in the seconds before its token was
      // given: the provider's clocks differ by as much, as at a start.
      const bool na_folga_da_troca = conta_do_pagamento(ap.id) == 2 && ap.quando_ms < troca_ms_ &&
                                     ap.quando_ms >= troca_ms_ - 6000 && n <= 1;
      if (nunca_listado) ++r_.pix_sem_vez_na_troca;
      if (nunca_listado || na_folga_da_troca) {
        // may be told once, or not at all
      } else if (conta_do_pagamento(ap.id) != conta_em(ap.quando_ms)) {
        // Paid to an account whose token was not in force (its QR code shown
        // before the token change): never the till's news.
        if (n > 0)
          falha("PIX " + std::to_string(ap.id) + " of account " + std::to_string(conta_do_pagamento(ap.id)) +
                ", approved while the other's token was in force, announced");
      } else if (vigiado(ap.quando_ms, ap.id)) {
        ++r_.pix_vigiando;
        if (n != 1 && !nao_mostrado)
          falha("PIX " + std::to_string(ap.id) + " approved while watching, " +
                std::to_string((ap.quando_ms - corridas_.front().first) / 1000) + " s into the day, announced " +
                std::to_string(n) + " times" + (qr_ids_.count(ap.id) ? " (paid from a QR code)" : "") +
                "; the search listed it from " + std::to_string((ap.listada_ms - corridas_.front().first) / 1000) +
                " s, its watching ended at " +
                std::to_string((fim_da_vigia(ap.quando_ms, ap.id) - corridas_.front().first) / 1000) + " s");
        if (n != 1 && !nao_mostrado)
          for (const auto& [_, l] : listados_[ap.id]) falha("  listed by " + l);
      } else if (n > 1) {
        falha("PIX " + std::to_string(ap.id) + " approved while not watching, announced " + std::to_string(n) + " times");
      } else if (n == 1 && !na_folga_do_inicio(ap.quando_ms) && !na_margem_do_inicio(ap.id, ap.quando_ms)) {
        std::int64_t antes_do_inicio = 0;
        for (const auto& [ini, fim] : corridas_)
          if (ini > ap.quando_ms && (!antes_do_inicio || ini - ap.quando_ms < antes_do_inicio)) antes_do_inicio = ini - ap.quando_ms;
        falha("PIX " + std::to_string(ap.id) + " approved while not watching (" + std::to_string(antes_do_inicio) +
              " ms before a start), announced");
      }
    }
    for (const auto& [id, n] : anunciados)
      if (!aprovado_em.count(id)) falha("payment " + std::to_string(id) + " announced, but no PIX approval");
    // Money taken back while watching: all of it, each dispute once. Each
    // change reaches the search when the record says (`listada_ms`).
    std::map<std::int64_t, std::int64_t> devolvido_esperado, contestado_esperado, liberado_esperado;
    std::set<std::int64_t> na_folga;  // may or may not be told
    // The first change in a run of a PIX approved before that run began,
    // when the provider dates it only by the payment's last change (a
    // dispute, a charge-back, their undoing), and no history page of that
    // run had listed the PIX before it (past the provider's row limit, or
    // not read yet): history, or news, the run cannot tell. Told or not,
    // what follows it is told. Once a history page listed it, it is told.
    std::map<std::int64_t, std::int64_t> devolvido_opcional, contestado_opcional, liberado_opcional;
    std::set<std::pair<std::int64_t, std::int64_t>> mudou_na_corrida;  // payment, its run's start
    auto aprovado_ms = [&](std::int64_t id) -> std::optional<std::int64_t> {
      const auto p = sim_->pagamento_atual(id);
      const auto t = p.is_object() && p.value("date_approved", nlohmann::json()).is_string()
                         ? ler_instante(p.at("date_approved").get<std::string>())
                                                                     : std::nullopt;
      if (!t) return std::nullopt;
      return t->time_since_epoch().count();
    };
    for (const auto& d : sim_->devolucoes()) {
      ++r_.devolucoes;
      // Listed only once the program had closed (the next start reads it as
      // history), or while the provider did not answer until it was nearly
      // out of the re-read's half hour.
      const std::int64_t listado = d.listada_ms;
      // Or the first account's, listed too near its token's replacement for
      // the re-read to have found it (it needs 90 s of answers, as above).
      if (na_folga_do_inicio(d.quando_ms) ||
          (vigiando(d.quando_ms) &&
           !respondido_entre(d.quando_ms, listado, d.quando_ms + kAlcanceReleitura - 5 * kMinuto)) ||
          (conta_do_pagamento(d.id) == 1 && d.quando_ms < troca_ms_ && listado + 90'000 > troca_ms_) ||
          // A refund asked for in one run and approved in another, or while
          // the program was closed, of a payment that run's history did not
          // list before: the refund's date says it came before the run.
          (corrida_de(d.pedida_ms) != corrida_de(d.quando_ms) && !historico_listou(d.id, d.quando_ms)))
        na_folga.insert(d.id);
      if (!vigiado(d.quando_ms, d.id)) continue;
      ++r_.devolucoes_vigiando;
      const std::int64_t centavos = std::llround(d.valor * 100);
      if (d.tipo == "contestado") ++contestado_esperado[d.id];
      else if (d.tipo == "liberado") liberado_esperado[d.id] += centavos;
      else devolvido_esperado[d.id] += centavos;
      const auto corrida = std::find_if(corridas_.begin(), corridas_.end(), [&](const auto& c) {
        return d.quando_ms >= c.first && (c.second == 0 || d.quando_ms <= c.second);
      });
      // The account named late is watched from when its token was given,
      // also while the program is closed before its next start.
      std::optional<std::int64_t> comeco;
      if (corrida != corridas_.end()) comeco = corrida->first;
      else if (conta_do_pagamento(d.id) == 2 && d.quando_ms >= troca_ms_) comeco = troca_ms_;
      if (!comeco || !mudou_na_corrida.insert({d.id, *comeco}).second || d.datado) continue;
      if (const auto ap = aprovado_ms(d.id); !ap || *ap >= *comeco) continue;
      const auto& lido = lido_pelo_historico_[d.id];
      if (std::any_of(lido.begin(), lido.end(), [&](std::int64_t t) { return t >= *comeco && t < d.quando_ms; }))
        continue;
      if (d.tipo == "contestado") ++contestado_opcional[d.id];
      else if (d.tipo == "liberado") liberado_opcional[d.id] += centavos;
      else devolvido_opcional[d.id] += centavos;
    }
    // A dispute, or money that came back, that the next change undid before
    // any reply could show it (an outage or a closed program from one to
    // the other) may be told or not, and so may what undid it: the provider
    // never showed the state between. (Refunds one after the other add up
    // whatever was shown between them: each carries its own date.)
    const auto registro = sim_->devolucoes();
    for (std::size_t i = 0; i < registro.size(); ++i) {
      const auto& d = registro[i];
      std::optional<sim::DevolucaoRegistrada> seguinte;
      for (std::size_t j = i + 1; j < registro.size() && !seguinte; ++j)
        if (registro[j].id == d.id) seguinte = registro[j];
      if (!seguinte || (d.datado && seguinte->datado)) continue;
      // Shown: a good page listed the payment as this change left it: the
      // search had reached this change and none after it (it may reach a
      // later one first, and never show this one).
      const auto& listado = listado_em_[d.id];
      const bool mostrado = std::any_of(listado.begin(), listado.end(), [&](std::int64_t t) {
        if (t < d.listada_ms) return false;
        for (std::size_t j = i + 1; j < registro.size(); ++j)
          if (registro[j].id == d.id && registro[j].listada_ms <= t) return false;
        return true;
      });
      if (!mostrado || !respondido_entre(d.quando_ms, d.listada_ms, seguinte->listada_ms))
        na_folga.insert(d.id);
    }
    for (auto id : na_folga) {
      devolvido_anunciado.erase(id), devolvido_esperado.erase(id);
      contestado_anunciado.erase(id), contestado_esperado.erase(id);
      liberado_anunciado.erase(id), liberado_esperado.erase(id);
    }
    // Optional changes left untold count as told (one in each run at most).
    auto sem_opcional = [](std::map<std::int64_t, std::int64_t>& anunciado, std::map<std::int64_t, std::int64_t>& esperado,
                           const std::map<std::int64_t, std::int64_t>& opcional) {
      for (const auto& [id, c] : opcional)
        if (esperado.count(id) && anunciado[id] >= esperado[id] - c && anunciado[id] <= esperado[id])
          anunciado[id] = esperado[id];
      std::erase_if(anunciado, [&](const auto& par) { return par.second == 0 && !esperado.count(par.first); });
    };
    sem_opcional(devolvido_anunciado, devolvido_esperado, devolvido_opcional);
    sem_opcional(contestado_anunciado, contestado_esperado, contestado_opcional);
    sem_opcional(liberado_anunciado, liberado_esperado, liberado_opcional);
    if (devolvido_anunciado != devolvido_esperado || contestado_anunciado != contestado_esperado ||
        liberado_anunciado != liberado_esperado) {
      // The provider's record of a payment, and (ORVEK_DIA_DEPURAR) the
      // searches that listed it from its first change on.
      auto detalhar = [&](std::int64_t id) {
        std::int64_t primeira = INT64_MAX;
        for (const auto& d : sim_->devolucoes())
          if (d.id == id) {
            primeira = std::min(primeira, d.quando_ms);
            falha("  " + d.tipo + " " + std::to_string(d.valor) + " " +
                  std::to_string((d.quando_ms - corridas_.front().first) / 1000) + " s into the day");
          }
        static const char* const kTipos[] = {"payment", "given back", "disputed", "came back"};
        for (const auto& a : anotados_)
          if (a.alerta.id == id)
            falha("  announced " + std::string(kTipos[static_cast<int>(a.alerta.tipo)]) + " " +
                  std::to_string(a.alerta.valor.value_or(0)) + " " +
                  std::to_string((a.quando_ms - corridas_.front().first) / 1000) + " s into the day");
        for (const auto& [quando, l] : listados_[id])
          if (quando >= primeira) falha("  listed by " + l);
        for (auto t : lido_pelo_historico_[id])
          falha("  on a history page " + std::to_string((t - corridas_.front().first) / 1000) + " s into the day");
      };
      // Each kind: what the record holds against what was announced, and
      // what was announced with nothing in the record.
      auto comparar = [&](std::map<std::int64_t, std::int64_t>& esperado, std::map<std::int64_t, std::int64_t>& anunciado,
                          const std::function<std::string(std::int64_t, std::int64_t)>& diferente, const char* sem_registro) {
        for (const auto& [id, c] : esperado)
          if (anunciado[id] != c) {
            falha("payment " + std::to_string(id) + ": " + diferente(c, anunciado[id]));
            detalhar(id);
          }
        for (const auto& [id, c] : anunciado)
          if (c && !esperado.count(id)) falha("payment " + std::to_string(id) + ": " + sem_registro);
      };
      comparar(devolvido_esperado, devolvido_anunciado,
               [](std::int64_t c, std::int64_t a) {
                 return std::to_string(c) + " centavos given back, " + std::to_string(a) + " announced";
               },
               "a return announced, none made while watching");
      comparar(contestado_esperado, contestado_anunciado,
               [](std::int64_t, std::int64_t a) { return "dispute announced " + std::to_string(a) + " times"; },
               "a dispute announced, none made while watching");
      comparar(liberado_esperado, liberado_anunciado,
               [](std::int64_t c, std::int64_t a) {
                 return std::to_string(c) + " centavos came back, " + std::to_string(a) + " announced";
               },
               "money back announced, none came back while watching");
    }
    // After each outage: from the first good reply to the last PIX it had
    // held back that the search listed by then, against the pages it
    // needed at the windows' least share of the minute's 60 requests while
    // rounds keep their pace: 30, half of it, when a QR code is open.
    for (const auto& q : quedas_) {
      if (!q.primeira_boa_ms) continue;
      std::int64_t ultimo = 0, qual = 0;
      for (const auto& [id, quando] : aprovado_em)
        if (quando >= q.de_ms && quando <= q.ate_ms && listada_em[id] <= *q.primeira_boa_ms && anunciado_em.count(id) &&
            anunciado_em[id] > ultimo)
          ultimo = anunciado_em[id], qual = id;
      if (!ultimo) continue;
      const double deteccao = std::max<std::int64_t>(0, simulado(ultimo) - simulado(*q.primeira_boa_ms)) / 1000.0;
      // Pages of 50 less the ties a page's end backs off by.
      const double paginas = std::ceil((q.linhas + 1) / 45.0);
      const double piso = (std::ceil(paginas / 30.0) - 1) * 60;
      if (deteccao - piso > r_.pior_excesso_s || deteccao > r_.pior_deteccao_s) {
        if (deteccao - piso > r_.pior_excesso_s) {
          r_.pior_excesso_em = "PIX " + std::to_string(qual) + ", after the outage of " +
                               std::to_string((q.de_ms - corridas_.front().first) / 1000) + " to " +
                               std::to_string((q.ate_ms - corridas_.front().first) / 1000) + " s (" +
                               std::to_string(q.linhas) + " rows)";
          // ORVEK_DIA_DEPURAR: the searches that listed it.
          for (const auto& [quando, l] : listados_[qual])
            std::fprintf(stderr, "  %s listed by %s\n", std::to_string(qual).c_str(), l.c_str());
        }
        r_.pior_excesso_s = std::max(r_.pior_excesso_s, deteccao - piso);
        if (deteccao > r_.pior_deteccao_s) {
          r_.pior_deteccao_s = deteccao;
          r_.piso_da_pior_s = piso;
        }
      }
    }
    std::size_t total = 0;
    int hora_cheia = 0;
    for (const auto& [h, n] : pedidos_por_hora_) {
      total += n;
      if (n > r_.pedidos_na_hora_mais_cheia) {
        r_.pedidos_na_hora_mais_cheia = n;
        r_.releituras_na_hora_de_mais_pedidos = releituras_por_hora_[h];
        hora_cheia = h;
      }
    }
    auto mediana_e_pior = [](std::vector<double> v, double& mediana, double& p99, double& pior) {
      if (v.empty()) return;
      std::sort(v.begin(), v.end());
      mediana = v[v.size() / 2];
      p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
      pior = v.back();
    };
    // Told by the re-read: PIX a re-read page was the first to list approved.
    {
      std::vector<double> atrasos;
      for (const auto id : primeiro_pela_releitura_)
        if (anunciado_em.count(id) && aprovado_em.count(id))
          atrasos.push_back(static_cast<double>(simulado(anunciado_em[id]) - simulado(aprovado_em[id])) / 1000.0);
      r_.tardios_releitura = atrasos.size();
      double p99 = 0;
      mediana_e_pior(atrasos, r_.tardio_mediana_s, p99, r_.tardio_pior_s);
    }
    // Detection of the PIX the search listed within a round's pause of their
    // approval, outside outages, restarts and a refused token: from listing
    // to window.
    {
      std::vector<double> deteccoes;
      for (const auto& ap : sim_->aprovacoes()) {
        if (ap.metodo != "pix" || !anunciado_em.count(ap.id) || ap.listada_ms - ap.quando_ms > 3000) continue;
        const std::int64_t a = anunciado_em[ap.id];
        if (!vigiado(ap.listada_ms, ap.id) || fim_da_vigia(ap.listada_ms, ap.id) < a) continue;
        bool na_queda = false;
        for (const auto& q : quedas_)
          na_queda = na_queda || (a >= q.de_ms && ap.listada_ms <= q.primeira_boa_ms.value_or(q.ate_ms));
        for (const auto& [ini, _] : corridas_) na_queda = na_queda || (ini >= ap.listada_ms && ini <= a);
        for (const auto& [de, ate] : token_recusado_) na_queda = na_queda || (a >= de && ap.listada_ms <= ate);
        if (na_queda) continue;
        deteccoes.push_back(static_cast<double>(simulado(a) - simulado(ap.listada_ms)) / 1000.0);

      }
      r_.no_tempo = deteccoes.size();
      mediana_e_pior(deteccoes, r_.deteccao_mediana_s, r_.deteccao_p99_s, r_.deteccao_pior_s);
    }
    // How long the reading took, in the busiest hour, to read the re-read's
    // whole half hour again from any moment t: sampled every 45 s, the
    // pages served after t until they cover, up to 2 minutes before t, what
    // is still within the half hour when the last of them is served (what
    // aged out meanwhile is past the re-read's reach, and no page of any
    // reader looks there).
    if (!corridas_.empty()) {
      const std::int64_t h0 = corridas_.front().first + hora_cheia * kHora;
      for (std::int64_t t = h0; t < h0 + kHora; t += 45'000) {
        // Nothing can be read in an outage, with the token refused, or with
        // the program closed: those moments say nothing of the re-read.
        const std::int64_t ate_t = t + 10 * kMinuto;
        bool parado = false;
        for (const auto& q : quedas_) parado = parado || (q.de_ms <= ate_t && q.primeira_boa_ms.value_or(q.ate_ms) >= t);
        for (const auto& [de, ate] : token_recusado_) parado = parado || (de <= ate_t && ate >= t);
        for (std::size_t k = 0; k + 1 < corridas_.size(); ++k)
          parado = parado || (corridas_[k].second <= ate_t && corridas_[k + 1].first >= t);
        if (parado) continue;
        std::vector<std::pair<std::int64_t, std::int64_t>> lidos;
        const std::int64_t ate = t - 2 * kMinuto;
        std::optional<std::int64_t> inteira;
        for (const auto& pg : paginas_lidas_) {
          if (pg.quando_ms < t) continue;
          lidos.emplace_back(pg.de_ms, pg.ate_ms);
          std::sort(lidos.begin(), lidos.end());
          std::int64_t ate_onde = pg.quando_ms - kAlcanceReleitura;
          for (const auto& [a, b] : lidos)
            if (a <= ate_onde + 1) ate_onde = std::max(ate_onde, b);
          if (ate_onde >= ate) {
            inteira = pg.quando_ms - t;
            break;
          }
        }
        ++r_.releitura_amostras;
        if (inteira && *inteira <= kReleituraInteira) ++r_.releitura_inteira_em_10min;
        if (inteira && *inteira <= kReleituraLogo) ++r_.releitura_inteira_em_2min;
        r_.releitura_inteira_pior_s =
            std::max(r_.releitura_inteira_pior_s, inteira ? static_cast<double>(*inteira) / 1000.0 : 1e9);
      }
    }
    r_.pedidos_por_hora_media = pedidos_por_hora_.empty() ? 0 : static_cast<double>(total) / opcoes_.horas;
    total = 0;
    for (const auto& [h, n] : releituras_por_hora_) {
      total += n;
      r_.releituras_na_hora_mais_cheia = std::max(r_.releituras_na_hora_mais_cheia, n);
    }
    r_.releituras_por_hora_media = static_cast<double>(total) / opcoes_.horas;
    std::size_t pix_anunciados = 0;
    for (const auto& [id, n] : anunciados) pix_anunciados += n;
    r_.heap_por_pagamento =
        pix_anunciados ? static_cast<double>(r_.heap_fim - r_.heap_inicio) / static_cast<double>(pix_anunciados) : 0;
    r_.pequenos_por_pagamento =
        pix_anunciados ? static_cast<double>(r_.pequenos_fim - r_.pequenos_inicio) / static_cast<double>(pix_anunciados) : 0;
    r_.semente = opcoes_.semente;
    r_.outros = plano_.outros;
    r_.quedas = plano_.quedas;
    r_.reinicios = plano_.reinicios;
    r_.renovacoes = plano_.renovacoes;
    r_.troca_de_conta = troca_ms_ != INT64_MAX;
  }

  OpcoesDia opcoes_;
  std::mt19937 rng_;
  Plano plano_;
  std::unique_ptr<Substituto> sim_;
  static constexpr const char* kTokenOutra = "TOK-dia-outra";
  std::string token_ = "TOK-dia";  // the account's token now
  int conta_ = 1;                  // whose it is: 1, or 2 from the token change on
  std::string id_conta_ = "52001234";
  std::optional<std::string> a_confirmar_;  // while the token's account is to be confirmed: the one before
  std::int64_t troca_ms_ = INT64_MAX;       // the token change, on the provider's clock
  Instante dado_em_{};                      // ... as the watcher took it
  std::int64_t espera_ate_ms_ = INT64_MAX;  // the start after it, which had the provider name the account
  std::mutex confirmada_m_;
  std::string confirmada_;  // the id the watcher was told, by its owner thread
  std::map<std::int64_t, int> conta_de_;  // whose each payment made in the day or its history is
  std::set<std::int64_t> listados_antes_da_troca_;  // approved, by a good reply to the first account's token
  PastaTemp home_;
  std::shared_ptr<RelogioDeTeste> relogio_ = std::make_shared<RelogioDeTeste>(false);
  std::unique_ptr<Vigia> vigia_;
  std::int64_t base_ = 0;
  std::map<int, std::vector<std::int64_t>> historicos_;       // PIX of each account's history
  std::vector<std::pair<std::int64_t, std::int64_t>> pix_;    // the day's approved PIX, and when (day ms)
  std::map<int, std::int64_t> qr_;
  std::set<std::int64_t> qr_ids_;
  std::map<std::int64_t, std::vector<std::pair<std::int64_t, std::string>>> listados_;  // ORVEK_DIA_DEPURAR: the searches that listed each payment
  std::map<int, std::int64_t> alvos_;
  std::map<int, std::int64_t> pedidas_;  // a chain's refund waiting for the bank
  std::map<std::int64_t, std::int64_t> terminados_;  // PIX a chain first ended, and when the search listed that
  std::map<std::int64_t, std::int64_t> listado_aprovado_;  // payment: when a good reply first listed it approved
  std::set<std::int64_t> primeiro_pela_releitura_;          // ... when that reply was the re-read's
  std::optional<std::int64_t> recusado_desde_;               // the token refused since (a round's 401)
  std::vector<std::pair<std::int64_t, std::int64_t>> token_recusado_;  // ... until a round's 200
  // Each good page of the rounds' searches (first pages, windows, the
  // re-read): when, and the span of changes it read (down to its oldest row
  // when full, else to its window's start; up to now for a first page).
  struct PaginaLida {
    std::int64_t quando_ms, de_ms, ate_ms;
  };
  std::vector<PaginaLida> paginas_lidas_;
  void anotar_pagina_lida(const sim::PedidoRegistrado& p) {
    auto data = [&](const char* nome) -> std::optional<std::int64_t> {
      const auto i = p.query.find(std::string(nome) + "=");
      if (i == std::string::npos) return std::nullopt;
      std::string v = p.query.substr(i + std::strlen(nome) + 1, p.query.find('&', i) - i - std::strlen(nome) - 1);
      for (std::size_t k; (k = v.find('%')) != std::string::npos;)
        v.replace(k, 3, std::string(1, static_cast<char>(std::stoi(v.substr(k + 1, 2), nullptr, 16))));
      const auto t = ler_instante(v);
      if (!t) return std::nullopt;
      return std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count();
    };
    const auto de = data("begin_date");
    const auto ate = p.query.find("end_date=NOW") != std::string::npos ? std::optional<std::int64_t>(p.quando_ms) : data("end_date");
    if (!de || !ate) return;
    std::int64_t fundo = *de;
    if (p.resultados.size() >= 50) {
      fundo = *ate;
      for (const auto& r : p.resultados)
        if (r.contains("date_last_updated") && r["date_last_updated"].is_string())
          if (const auto t = ler_instante(r["date_last_updated"].get<std::string>()))
            fundo = std::min<std::int64_t>(fundo, std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count() + 1);
    }
    paginas_lidas_.push_back({p.quando_ms, fundo, *ate});
  }
  std::set<std::int64_t> usados_;
  std::vector<std::pair<std::int64_t, std::int64_t>> corridas_;  // each run of the program, on the provider's clock
  std::map<std::int64_t, std::vector<std::int64_t>> lido_pelo_historico_;  // payment: when a history page listed it
  std::map<std::int64_t, std::vector<std::int64_t>> historico_aprovado_;  // ... listed it approved
  std::map<std::int64_t, std::vector<std::int64_t>> listado_em_;  // a chain's payment: when any good page listed it
  std::vector<Anotado> anotados_;
  std::vector<std::pair<std::int64_t, std::int64_t>> amostras_;  // at each drain: the provider's clock, simulated time
  std::vector<Queda> quedas_;
  std::vector<std::int64_t> tempos_;  // when each event came (day ms), in order
  std::int64_t inicio_queda_ = 0;
  std::size_t k_ = 0;       // the next event of the plan
  std::string diario_;      // the rare events, and when (s into the day), for a fault's message
  std::map<int, std::size_t> pedidos_por_hora_, releituras_por_hora_;

  ResultadoDia r_;
};

}  // namespace

ResultadoDia viver_dia(const OpcoesDia& opcoes) { return Dia(opcoes).viver(); }

std::string descrever(const ResultadoDia& r) {
  std::ostringstream o;
  o.setf(std::ios::fixed);
  o.precision(1);
  o << "day: seed " << r.semente << " (ORVEK_SEMENTE=" << r.semente << " repeats it), " << r.segundos_reais
    << " s of real time\n"
    << "  " << r.pix << " PIX approved (" << r.pix_vigiando << " while watching), " << r.outros
    << " other payments, " << r.devolucoes << " returns and disputes (" << r.devolucoes_vigiando
    << " while watching), " << r.quedas << " outages, " << r.reinicios << " restarts, " << r.renovacoes
    << " renewed tokens"
    << (r.troca_de_conta ? ", another account's token (" + std::to_string(r.pix_sem_vez_na_troca) +
                               " PIX of the first not listed before it)"
                         : std::string())
    << "\n"
    << "  requests: " << r.pedidos_por_hora_media << " an hour on average, " << r.pedidos_na_hora_mais_cheia
    << " in the busiest hour; of them the re-read's " << r.releituras_por_hora_media << " an hour on average, "
    << r.releituras_na_hora_mais_cheia << " at most, " << r.releituras_na_hora_de_mais_pedidos
    << " in the busiest hour\n"
    << "  the watcher's heap: " << r.heap_inicio / 1024 << " KiB at the start, " << r.heap_meio_dia / 1024
    << " KiB at noon, " << r.heap_fim / 1024 << " KiB at the end; in blocks under 16 KiB "
    << r.pequenos_inicio / 1024 << " -> " << r.pequenos_fim / 1024
    << " KiB; " << r.heap_por_pagamento << " bytes a PIX announced; seen set " << r.vistos_inicio << " -> " << r.vistos_fim << " IDs, ids.json "
    << r.bytes_ids_json << " bytes\n"
    << "  PIX listed within a pause of their approval, outside outages: " << r.no_tempo
    << ", from listing to window median " << r.deteccao_mediana_s << " s, 99th percentile " << r.deteccao_p99_s
    << " s, worst " << r.deteccao_pior_s << " s\n"
    << "  told by the re-read (the search listed them late): " << r.tardios_releitura << ", approval to window median "
    << r.tardio_mediana_s << " s, worst " << r.tardio_pior_s << " s\n"
    << "  the re-read's half hour read whole again, in the busiest hour: within 2 minutes from "
    << r.releitura_inteira_em_2min << " of " << r.releitura_amostras << " moments, within 10 minutes from "
    << r.releitura_inteira_em_10min << ", at worst " << r.releitura_inteira_pior_s << " s\n"
    << "  worst detection after an outage: " << r.pior_deteccao_s << " s (its floor " << r.piso_da_pior_s
    << " s); worst beyond its floor: " << r.pior_excesso_s << " s (" << r.pior_excesso_em << ")\n";
  for (const auto& f : r.falhas) o << "  FAULT: " << f << "\n";
  return o.str();
}

}  // namespace orvek::teste
