// orvek-bench: baseline load in three connection modes, the seen-set files at
// a million IDs, detection latency and idle cost, printed as one table.
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <QApplication>

#include "provider/account_name.h"

#include "bench/measure.h"
#include "provider/requests.h"
#include "sim/substitute.h"
#include "store/atomic_file.h"
#include "store/stored_files.h"
#include "tests/support/app_setup.h"
#include "tests/support/files.h"
#include "tests/support/provider_log.h"
#include "watch/decisions.h"
#include "watch/refunds.h"
#include "watch/watcher.h"

namespace fs = std::filesystem;

namespace orvek::bench {

// Sets only the address and the CA file; every other field keeps its ConfigProvedor default, so a
// caller changes what it needs on the copy it gets, as linha_base does with conexao_nova.
ConfigProvedor provedor_bench(const std::string& base, const std::string& ca) {
  ConfigProvedor p;
  p.base = base;
  p.arquivo_ca = ca;
  return p;
}

namespace {

// The history each account's baseline marks as seen (its payments less
// those that can still be approved).
std::map<int, size_t> historia;

// The substitute provider the benchmarks here share, started on first use. The second static's
// initializer fills the accounts, so that happens once however many benchmarks call this. Its
// request log is shared too, which is why a benchmark clears it before counting.
sim::Substituto& substituto() {
  static sim::Substituto s({.limite_offset = 1000000});
  static bool pronto = [] {
    // The token carries the account's size, so a benchmark finds its account from its Arg: 1000
    // gives TOK-1000.
    for (int n : {1000, 10000}) {
      s.adicionar_conta("TOK-" + std::to_string(n));
      // Kept for linha_base, which compares the number of IDs seen after a load with this count.
      historia[n] = teste::historia_esperada(s, s.gerar_pagamentos("TOK-" + std::to_string(n), n,
                                                                    static_cast<unsigned>(n))).size();
    }
    return true;
  }();
  (void)pronto;
  return s;
}

// libcurl takes any count other than t * n as a write error and ends the transfer, so the whole
// size is claimed while the body is dropped.
size_t escrever_nada(char*, size_t t, size_t n, void*) { return t * n; }

// The floor: the same pages over one kept-alive libcurl handle, unparsed.
void BM_LinhaBaseCrua(benchmark::State& st) {
  auto& s = substituto();
  const int n = static_cast<int>(st.range(0));
  const std::string token = "TOK-" + std::to_string(n);
  // One handle serves all the pages: libcurl keeps the connection in the handle, and a new handle
  // per page would add a TLS handshake to each.
  CURL* c = curl_easy_init();
  curl_slist* cab = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, s.arquivo_ca().c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cab);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, escrever_nada);
  int64_t pedidos = 0;
  for (auto _ : st) {
    // The bound is inclusive: for n = 1000 the offsets run 0, 50, ... 1000, which makes 21
    // requests a load.
    for (int off = 0; off <= n; off += 50) {
      // libcurl copies the URL string, so the temporary may die at the end of this statement.
      curl_easy_setopt(c, CURLOPT_URL, (s.base() + alvo_pagina_historico(off)).c_str());
      curl_easy_perform(c);
      ++pedidos;
    }
  }
  // libcurl does not copy the header list, so it can be freed only after the last transfer.
  curl_slist_free_all(cab);
  curl_easy_cleanup(c);
  st.counters["req/s"] = benchmark::Counter(static_cast<double>(pedidos), benchmark::Counter::kIsRate);
}

// Times whole baseline loads by a real Vigia. Each iteration names the account again and starts
// the worker, then waits until the history is in; only the time up to that point counts.
void linha_base(benchmark::State& st, bool conexao_nova) {
  auto& s = substituto();
  const int n = static_cast<int>(st.range(0));
  teste::PastaTemp home;
  ConfigProvedor p = provedor_bench(s.base(), s.arquivo_ca());
  p.conexao_nova = conexao_nova;
  Vigia app({p, std::chrono::milliseconds(3000), home / "ids.json", {}});
  s.limpar_registro();
  // As the program loads it: the first page in the worker, the rest behind.
  for (auto _ : st) {
    app.nova_conta("TOK-" + std::to_string(n));
    app.iniciar_worker();
    if (!app.esperar_historico(std::chrono::seconds(120))) st.SkipWithError("baseline did not end");
    // Stopping the worker is not part of a load, so the clock stands still meanwhile.
    st.PauseTiming();
    app.parar_worker();
    st.ResumeTiming();
  }
  // A load that ended early would look fast; the seen count must equal the expected history or the
  // run is marked as an error.
  if (app.quantos_vistos() != historia[n]) st.SkipWithError("baseline incomplete");
  st.counters["req/s"] = benchmark::Counter(static_cast<double>(s.pedidos().size()), benchmark::Counter::kIsRate);
  st.counters["conexoes"] = static_cast<double>(s.conexoes());
  // The connection count covers all iterations, so it is divided by them: 42 connections in 2
  // loads show as 21.
  st.counters["conexoes/carga"] = static_cast<double>(s.conexoes()) / static_cast<double>(st.iterations());
}
void BM_LinhaBaseMantida(benchmark::State& st) { linha_base(st, false); }
void BM_LinhaBaseNova(benchmark::State& st) { linha_base(st, true); }

// 1,000 sequential account lookups, as the token dialog would send them.
void BM_ConsultasConta(benchmark::State& st) {
  auto& s = substituto();
  s.adicionar_conta("TOK-nome", {{"first_name", "Loja"}, {"last_name", "Bela"}});
  const ConfigProvedor p = provedor_bench(s.base(), s.arquivo_ca());
  s.limpar_registro();
  for (auto _ : st) {
    // The table's time is for one iteration, thus 1,000 lookups, while the two counters below add
    // up over every iteration, 3,000 lookups with the registered Iterations(3).
    for (int i = 0; i < 1000; ++i)
      if (consultar_nome_conta(p, "TOK-nome") != "Loja Bela") st.SkipWithError("lookup failed");
  }
  st.counters["conexoes"] = static_cast<double>(s.conexoes());
  st.counters["pedidos"] = static_cast<double>(s.pedidos().size());
}

// A seen set of n IDs in ids.json, as the program writes it.
void gravar_ids_de_teste(const fs::path& arquivo, int64_t n) {
  // Rising IDs 7 apart: 1000000000000, 1000000000007 and so on, with no duplicates, so the set
  // ends with exactly n entries.
  ConjuntoIds ids;
  for (int64_t i = 0; i < n; ++i) ids.insert(1000000000000LL + i * 7);
  gravar_atomico(arquivo, escrever_ids(ids));
}

void BM_SalvarIds(benchmark::State& st) {
  teste::PastaTemp home;
  // The worker is never started here, so this address only fills the configuration.
  Vigia app({provedor_bench("https://127.0.0.1:9", ""), std::chrono::milliseconds(3000), home / "ids.json", {}});
  // The file is written first and then loaded, which is how the Vigia comes to hold the IDs before
  // the timed saves begin.
  gravar_ids_de_teste(home / "ids.json", st.range(0));
  app.carregar_ids();
  for (auto _ : st) app.salvar_ids();
  st.counters["bytes"] = static_cast<double>(fs::file_size(app.config().arquivo_ids));
}

void BM_CarregarIds(benchmark::State& st) {
  teste::PastaTemp home;
  Vigia app({provedor_bench("https://127.0.0.1:9", ""), std::chrono::milliseconds(3000), home / "ids.json", {}});
  gravar_ids_de_teste(home / "ids.json", st.range(0));
  for (auto _ : st) app.carregar_ids();
  // Loading the same file again and again must leave n IDs, neither fewer nor piled up.
  if (app.quantos_vistos() != static_cast<size_t>(st.range(0))) st.SkipWithError("load incomplete");
}

// Rounds as the worker runs them, with a 1 ms pause and no bound per
// minute, for 1 s an iteration:
// an account where nothing changed lately (a quiet round) and one where
// `mudados` payments changed within the round's margin (a busy round).
void BM_Rodadas(benchmark::State& st) {
  auto& s = substituto();
  const int mudados = static_cast<int>(st.range(0));
  // Each argument gets its own account, so the 200 changed payments of the busy case cannot show
  // up in the quiet one.
  const std::string tok = "TOK-rodada-" + std::to_string(mudados);
  s.adicionar_conta(tok);
  s.gerar_pagamentos(tok, 100, 3);  // history, hours old
  for (int i = 0; i < mudados; ++i)
    s.adicionar_pagamento(tok, sim::Substituto::pagamento("approved", "visa", 1 + i, "Cartao"));
  teste::PastaTemp home;
  ConfigVigia c{provedor_bench(s.base(), s.arquivo_ca()), std::chrono::milliseconds(1), home / "ids.json", {}};
  c.pausa_curta = c.pausa;  // its recent pending PIX payments would set the pace otherwise
  c.pedidos_por_minuto = 0;  // what a round costs, not what the bound allows
  Vigia v(c);
  v.nova_conta(tok);
  v.iniciar_worker();
  // The baseline must be over before counting starts, or its pages would mix with the rounds.
  if (!v.esperar_historico(std::chrono::seconds(30))) st.SkipWithError("no baseline");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Clearing the log and reading the clock belong together: the requests and the seconds must
  // cover the same span.
  s.limpar_registro();
  const auto ini = std::chrono::steady_clock::now();
  // The benchmark thread only sleeps; the work is done by the Vigia's worker. The results are the
  // counters below, not the benchmark's own time.
  for (auto _ : st) std::this_thread::sleep_for(std::chrono::seconds(1));
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - ini).count();
  v.parar_worker();
  double rodadas = 0, pedidos = 0;
  for (const auto& p : s.pedidos()) {
    // Requests sorted by last update are the rounds' pages; the others are left out.
    if (p.query.rfind("sort=date_last_updated&", 0) != 0) continue;
    ++pedidos;
    // A round may take several pages, but only its first ends in "&offset=0", so those count the
    // rounds. The ampersand matters: the last nine characters of "&offset=50" are "offset=50",
    // which does not match.
    rodadas += p.query.size() > 9 && p.query.compare(p.query.size() - 9, 9, "&offset=0") == 0;
  }
  // This still includes the 1 ms pause between rounds: 3 s with 1500 rounds gives 2 ms. main takes
  // the pause off for the table.
  st.counters["ms/rodada"] = rodadas > 0 ? 1000.0 * segundos / rodadas : 0;
  st.counters["pedidos/rodada"] = rodadas > 0 ? pedidos / rodadas : 0;
}

// A round's full page of 50 real-shaped PIX, some given back or disputed:
// read once into payments, then judged for news, money taken back and open
// QR codes, as the owner does for every page.
void BM_PaginaLidaEJulgada(benchmark::State& st) {
  nlohmann::json resultados = nlohmann::json::array();
  for (int i = 0; i < 50; ++i) {
    auto p = sim::Substituto::pix_recebido(10 + i, "NU PAGAMENTOS S.A. - INSTITUIÇÃO DE PAGAMENTO",
                                           sim::Substituto::id_fim_a_fim("18236120", 1766000000000, i));
    p["id"] = 1000 + i;
    // One hour after the start instant used below, so no payment falls before it.
    p["date_created"] = p["date_approved"] = p["date_last_updated"] = "2026-12-17T12:00:00.000-03:00";
    // Of the 50 rows, 8 become disputed (0, 7, ... 49) and 10 carry a refund (0, 5, ... 45); rows
    // 0 and 35 are both.
    if (i % 7 == 0) p["status"] = "in_mediation";
    if (i % 5 == 0) p["transaction_amount_refunded"] = 5;
    resultados.push_back(std::move(p));
  }
  const nlohmann::json corpo = {{"results", resultados}, {"paging", {{"total", 50}}}};
  const Instante inicio = *ler_instante("2026-12-17T11:00:00.000-03:00");
  // Declared outside the loop, so building these is not timed and whatever a pass records in them
  // is there for the next.
  ConjuntoIds vistos;
  DevolucoesConhecidas conhecidas;
  PixAbertos abertos;
  for (auto _ : st) {
    // The body is already a JSON tree, so the figure leaves out parsing the response text.
    const PaginaPagamentos pagina = ler_pagamentos(corpo);
    auto d = decidir_rodada(pagina, vistos, inicio);
    auto dv = decidir_devolucoes(pagina, conhecidas, inicio);
    anotar_pix_abertos(abertos, pagina, inicio);
    // Nothing reads the results, so without this the compiler could drop the work that made them.
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(dv);
  }
}

// Membership and insertion in a seen set of a million IDs.
ConjuntoIds& milhao() {
  // Built once, on first use, and shared by the membership and insertion benchmarks; a user that
  // changes it must take a copy.
  static ConjuntoIds c = [] {
    std::vector<IdPagamento> v;
    for (int64_t i = 0; i < 1000000; ++i) v.push_back(1000000000000LL + i * 7);
    return ConjuntoIds::de_vetor(std::move(v));
  }();
  return c;
}
void BM_ContemIds(benchmark::State& st) {
  auto& c = milhao();
  std::mt19937_64 rng(1);
  size_t achados = 0;
  // The IDs span about 7 million values, one in seven taken, and the draw spans 14 million. So
  // about 1 lookup in 14 hits, and half the draws lie beyond the largest ID. The fixed seed
  // repeats the same draws every run.
  for (auto _ : st) achados += c.count(1000000000000LL + static_cast<int64_t>(rng() % 14000000));
  benchmark::DoNotOptimize(achados);
}
void BM_InserirIds(benchmark::State& st) {
  // A copy, since the inserts would otherwise grow the set that BM_ContemIds searches.
  ConjuntoIds c = milhao();
  // Above the largest ID in the set, 1000006999993, so every insert is new and belongs at the end.
  int64_t proximo = 2000000000000LL;
  for (auto _ : st) c.insert(proximo++);  // new payments: rising IDs
}

// Real time is needed because the load runs on other threads and waits for the network, which this
// thread's CPU time would miss. The units set in these registrations must agree with the ones main
// writes into the table.
BENCHMARK(BM_LinhaBaseMantida)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_LinhaBaseNova)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_LinhaBaseCrua)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_ConsultasConta)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SalvarIds)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarregarIds)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContemIds)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PaginaLidaEJulgada)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rodadas)->Arg(0)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InserirIds)->Unit(benchmark::kNanosecond);

// Collects the runs so everything ends up in one table.
class Coletor : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, Run> runs;
  void ReportRuns(const std::vector<Run>& rs) override {
    // Keeps the usual console output; the rest only stores the runs.
    ConsoleReporter::ReportRuns(rs);
    // With --benchmark_repetitions the table takes the median of the runs.
    for (const auto& r : rs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      // The key is the function and its argument, as in BM_SalvarIds/1000000; without an argument
      // it ends in a bare slash, as in BM_ContemIds/. main looks rows up by these exact strings. A
      // later run with the same key replaces the earlier one, so the median, reported after the
      // single runs, is what stays.
      runs[r.run_name.function_name + "/" + r.run_name.args] = r;
    }
  }
};

double ms(const benchmark::BenchmarkReporter::Run& r) {
  return r.GetAdjustedRealTime();  // in the benchmark's unit: ms
}

// Growth of the resident memory, in KiB, while a million IDs are inserted one by one. The set must
// still be alive at the second reading, hence the delete after it.
long rss_por_milhao() {
  long antes = kib_do_status(0, "VmRSS:");
  auto* ids = new ConjuntoIds();
  for (int64_t i = 0; i < 1000000; ++i) ids->insert(1000000000000LL + i * 7);
  long depois = kib_do_status(0, "VmRSS:");
  delete ids;
  return depois - antes;
}

}  // namespace
}  // namespace orvek::bench

int main(int argc, char** argv) {
  using namespace orvek::bench;
  // The 0 leaves a platform already set in the environment alone. It must come before
  // QApplication, which reads the variable when it is built.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  orvek::teste::processar_eventos_ao_esperar();
  // Takes the --benchmark_ flags it knows out of argv; the loop below then picks out this
  // program's own and ignores the rest.
  benchmark::Initialize(&argc, argv);
  int latencia_n = 30, ocioso_s = 60, fala_n = 10, rajadas_n = 10;
  bool arranque = true, hora = true, dia = true, fechamento = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The offset is the length of the prefix, 10 for "--latency=". atoi gives 0 for text that is
    // no number, and 0 skips the measurement.
    if (a.rfind("--latency=", 0) == 0) latencia_n = std::atoi(a.c_str() + 10);
    if (a.rfind("--idle=", 0) == 0) ocioso_s = std::atoi(a.c_str() + 7);
    if (a == "--startup=0") arranque = false;
    if (a == "--hour=0") hora = false;
    if (a == "--day=0") dia = false;
    if (a == "--closing=0") fechamento = false;
    if (a.rfind("--speech=", 0) == 0) fala_n = std::atoi(a.c_str() + 9);
    if (a.rfind("--burst=", 0) == 0) rajadas_n = std::atoi(a.c_str() + 8);
  }
  // Taken before the benchmarks run: memory they had freed could be reused for the set and hide
  // its growth.
  const long kib_milhao = rss_por_milhao();
  Coletor coletor;
  benchmark::RunSpecifiedBenchmarks(&coletor);

  std::vector<Linha> tabela;
  // Looking up a missing key, say after --benchmark_filter, adds an empty run, so the row is still
  // printed but without real figures. References into a std::map stay valid as other keys are
  // added.
  auto& r = coletor.runs;
  for (int n : {1000, 10000}) {
    const std::string sn = std::to_string(n);
    auto& m = r["BM_LinhaBaseMantida/" + sn];
    auto& f = r["BM_LinhaBaseNova/" + sn];
    auto& c = r["BM_LinhaBaseCrua/" + sn];
    tabela.push_back({"baseline " + sn + ", kept-alive connection",
                      fmt("%.1f ms", ms(m)) + fmt(", %.0f req/s", m.counters["req/s"]) +
                          fmt(", %.0f TLS connection(s) in ", m.counters["conexoes"]) +
                          std::to_string(m.iterations) + " loads"});
    tabela.push_back({"baseline " + sn + ", new connection per page",
                      fmt("%.1f ms", ms(f)) + fmt(", %.0f req/s", f.counters["req/s"]) +
                          fmt(", %.0f TLS connections per load", f.counters["conexoes/carga"])});
    tabela.push_back({"baseline " + sn + ", bare libcurl loop (floor)",
                      fmt("%.1f ms", ms(c)) + fmt(", %.0f req/s", c.counters["req/s"])});
    // The first ratio is what the program adds over bare transfers: 120 ms against a floor of 100
    // ms gives 1.20. The second is the price of a new connection per page.
    tabela.push_back({"baseline " + sn + ", ratios", fmt("kept-alive / floor %.2f", ms(m) / ms(c)) +
                                                         fmt(", new-per-page / kept-alive %.2f", ms(f) / ms(m))});
  }
  auto& cc = r["BM_ConsultasConta/"];
  tabela.push_back({"1,000 sequential account lookups", fmt("%.0f ms", ms(cc)) + fmt(", %.0f TLS connection(s)", cc.counters["conexoes"]) +
                                                            fmt(" for %.0f requests", cc.counters["pedidos"])});
  auto& s = r["BM_SalvarIds/1000000"];
  auto& l = r["BM_CarregarIds/1000000"];
  tabela.push_back({"seen set 1,000,000: salvar_ids", fmt("%.0f ms", ms(s)) + fmt(", file %.1f MB", s.counters["bytes"] / 1e6)});
  tabela.push_back({"seen set 1,000,000: carregar_ids", fmt("%.0f ms", ms(l))});
  for (int n : {0, 200}) {
    auto& x = r["BM_Rodadas/" + std::to_string(n)];
    // The 1 is the pause in milliseconds that BM_Rodadas configures; change both together.
    tabela.push_back({n == 0 ? "a quiet round (nothing changed lately)" : "a busy round (200 payments changed within the margin)",
                      fmt("%.2f ms", x.counters["ms/rodada"] - 1) + fmt(", %.1f requests", x.counters["pedidos/rodada"])});
  }
  tabela.push_back({"a round's page of 50 PIX, read once and judged", fmt("%.0f µs", r["BM_PaginaLidaEJulgada/"].GetAdjustedRealTime())});
  tabela.push_back({"seen set 1,000,000: membership", fmt("%.0f ns", r["BM_ContemIds/"].GetAdjustedRealTime())});
  tabela.push_back({"seen set 1,000,000: insertion of a new ID", fmt("%.0f ns", r["BM_InserirIds/"].GetAdjustedRealTime())});
  // From KiB: 7813 would print as 7.6 MiB and, times 1024 over a million IDs, as 8 bytes per ID.
  tabela.push_back({"seen set 1,000,000: resident memory", fmt("%.1f MiB", kib_milhao / 1024.0) +
                                                               fmt(", %.0f bytes per ID", kib_milhao * 1024.0 / 1e6)});
  // The longer measurements run after the benchmarks, one after another, each unless its flag
  // turned it off, and append their rows to the same table.
  if (arranque)
    for (auto& x : medir_arranque()) tabela.push_back(x);
  if (hora)
    for (auto& x : medir_pedidos_por_hora()) tabela.push_back(x);
  if (dia)
    for (auto& x : medir_dia()) tabela.push_back(x);
  if (fechamento)
    for (auto& x : medir_fechamento()) tabela.push_back(x);
  if (latencia_n > 0)
    for (auto& x : medir_latencia(latencia_n)) tabela.push_back(x);
  if (rajadas_n > 0)
    for (auto& x : medir_rajada_buscas(rajadas_n)) tabela.push_back(x);
  if (ocioso_s > 0)
    for (auto& x : medir_ocioso(ocioso_s)) tabela.push_back(x);
  if (fala_n > 0)
    for (auto& x : medir_fala(fala_n)) tabela.push_back(x);

  size_t largura = 0;
  for (auto& x : tabela) largura = std::max(largura, x.medida.size());
  // "measure" has 7 letters, so its padding is the width less 7; the fixed rows above keep the
  // width larger than that. The rule under it is 2 longer for the spaces around the cell.
  std::cout << "\n| " << std::string("measure").append(largura - 7, ' ') << " | result |\n|"
            << std::string(largura + 2, '-') << "|--------|\n";
  for (auto& x : tabela) std::cout << "| " << x.medida << std::string(largura - x.medida.size(), ' ') << " | " << x.valor << " |\n";
  // _Exit does not flush the streams, so without this the table could be lost when the output goes
  // to a pipe or file.
  std::cout.flush();
  std::_Exit(0);  // background threads of the measured objects are not joined
}
