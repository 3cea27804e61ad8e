#include <gtest/gtest.h>

#include "watch/pending_ranges.h"
#include "watch/reading_ledger.h"
#include "watch/reading_share.h"

namespace orvek {
namespace {

using std::chrono::milliseconds;
// A fixed origin keeps the cases independent of the clock; em(400) is 400 ms after it.
const Instante T0{milliseconds(1'800'000'000'000)};
Instante em(long ms) { return T0 + milliseconds(ms); }

RespostaApi status(long s) {
  RespostaApi r;
  r.desfecho = Desfecho::StatusNao200;
  r.status = s;
  return r;
}

// What one page leaves of a window: narrowed to the oldest change read,
// walked through a tie at its top, kept after a refusal, halved after the
// third refusal while the provider answers, given up only when it cannot
// be narrowed.
TEST(Faixas, OQueUmaPaginaDeixa) {
  // The pages in the table hold pointers to these replies, so the replies must outlive it.
  const RespostaApi r400 = status(400), r429 = status(429), r500 = status(500);
  const FaixaPendente f{em(0), em(1000), 0, 0};
  // An empty depois means nothing is left: with abandonada false the window was read to its end,
  // with true it was given up.
  struct Caso {
    const char* nome;
    FaixaPendente antes;
    PaginaDaFaixa pagina;
    std::vector<FaixaPendente> depois;
    bool dividida, abandonada;
  };
  // A good page with more to come lowers the end to its oldest row: 400 turns 0..1000 into 0..400.
  // If that row sits at the end itself, or no date was read, the end cannot move, so the offset
  // grows by 50 instead. The third counted refusal cuts at the midpoint: 0..1000 gives 501..1000
  // and 0..500, both with offset and count zero, while 7..7 has no halves and is dropped. At the
  // row limit only instant 1000 is dropped, leaving 0..999.
  const std::vector<Caso> casos{
      {"last page", f, {true, false, em(10)}, {}, false, false},
      {"narrowed to its oldest", f, {true, true, em(400)}, {{em(0), em(400), 0, 0}}, false, false},
      {"a full page tied at the top", f, {true, true, em(1000)}, {{em(0), em(1000), 50, 0}}, false, false},
      {"rows without a date", {em(0), em(1000), 50, 0}, {true, true, std::nullopt}, {{em(0), em(1000), 100, 0}},
       false, false},
      {"a good page clears refusals", {em(0), em(1000), 0, 2}, {true, true, em(500)}, {{em(0), em(500), 0, 0}},
       false, false},
      {"first refusal", f, {false, false, {}, &r400, true}, {{em(0), em(1000), 0, 1}}, false, false},
      {"a 500 counts too", {em(0), em(1000), 0, 1}, {false, false, {}, &r500, true}, {{em(0), em(1000), 0, 2}},
       false, false},
      {"a 429 is a pace, not a refusal", {em(0), em(1000), 0, 2}, {false, false, {}, &r429, true},
       {{em(0), em(1000), 0, 2}}, false, false},
      {"the provider down: no count", {em(0), em(1000), 0, 2}, {false, false, {}, &r500, false},
       {{em(0), em(1000), 0, 2}}, false, false},
      {"third refusal halves, newer half first", {em(0), em(1000), 0, 2}, {false, false, {}, &r400, true},
       {{em(501), em(1000), 0, 0}, {em(0), em(500), 0, 0}}, true, false},
      {"a tie walk refused halves from the top", {em(0), em(1000), 100, 2}, {false, false, {}, &r400, true},
       {{em(501), em(1000), 0, 0}, {em(0), em(500), 0, 0}}, true, false},
      {"one millisecond wide still halves", {em(7), em(8), 0, 2}, {false, false, {}, &r400, true},
       {{em(8), em(8), 0, 0}, {em(7), em(7), 0, 0}}, true, false},
      {"one instant refused thrice: given up", {em(7), em(7), 0, 2}, {false, false, {}, &r400, true}, {}, false,
       true},
      {"past the row limit: the tie given up, the rest below", {em(0), em(1000), 9950, 0},
       {false, false, {}, &r400, true, true}, {{em(0), em(999), 0, 0}}, false, true},
  };
  // EXPECT lets the loop go on after a failure, and the name tells which case failed.
  for (const Caso& c : casos) {
    const RestoDaFaixa r = apos_pagina_da_faixa(c.antes, c.pagina);
    EXPECT_EQ(r.faixas, c.depois) << c.nome;
    EXPECT_EQ(r.dividida, c.dividida) << c.nome;
    EXPECT_EQ(r.abandonada, c.abandonada) << c.nome;
  }
}

// A window joins the list only with what no window there holds, newest first.
constexpr MotivoFaixa R = MotivoFaixa::Releitura;
TEST(Faixas, JuntarSoOQueFalta) {
  struct Caso {
    const char* nome;
    std::vector<FaixaPendente> antes;
    FaixaPendente nova;
    std::vector<FaixaPendente> depois;
  };
  const std::vector<Caso> casos{
      {"into nothing", {}, {em(0), em(10), 0, 0}, {{em(0), em(10), 0, 0}}},
      {"apart, newer first", {{em(0), em(10), 0, 0}}, {em(20), em(30), 0, 0},
       {{em(20), em(30), 0, 0}, {em(0), em(10), 0, 0}}},
      {"held already: the window being read keeps its place", {{em(0), em(10), 50, 1}}, {em(2), em(8), 0, 0},
       {{em(0), em(10), 50, 1}}},
      {"over two halves: nothing new", {{em(6), em(10), 0, 0}, {em(0), em(5), 0, 0}}, {em(0), em(10), 0, 0},
       {{em(6), em(10), 0, 0}, {em(0), em(5), 0, 0}}},
      {"reaching higher: only the part above", {{em(0), em(10), 0, 0}}, {em(5), em(20), 0, 0},
       {{em(11), em(20), 0, 0}, {em(0), em(10), 0, 0}}},
      {"around one: above and below", {{em(10), em(20), 0, 0}}, {em(0), em(30), 0, 0},
       {{em(21), em(30), 0, 0}, {em(10), em(20), 0, 0}, {em(0), em(9), 0, 0}}},
      {"a wider search takes a re-read's middle, keeping its tie walk at the top",
       {{em(0), em(30), 50, 1, R}}, {em(10), em(20), 0, 0},
       {{em(21), em(30), 50, 1, R}, {em(10), em(20), 0, 0}, {em(0), em(9), 0, 0, R}}},
      {"a re-read over a wider window adds nothing", {{em(0), em(30), 0, 0}}, {em(5), em(25), 0, 0, R},
       {{em(0), em(30), 0, 0}}},
      {"an empty window adds nothing", {}, {em(10), em(9), 0, 0}, {}},
  };
  for (Caso c : casos) {
    juntar_faixa(c.antes, c.nova);
    EXPECT_EQ(c.antes, c.depois) << c.nome;
  }
}

using Mono = LivroLeitura::Monotonico;
const Mono M0{std::chrono::hours(100)};
Mono mono(long ms) { return M0 + milliseconds(ms); }
const AlcanceLeitura kAlcance{milliseconds(120'000), milliseconds(45'000), milliseconds(1'800'000)};

// What a round's first page leaves in the ledger, and where the next begins.
TEST(Faixas, OQueAPrimeiraPaginaDeixa) {
  constexpr MotivoFaixa Q = MotivoFaixa::AposQueda;
  const Instante agora = em(4'000'000);
  const Instante topo = agora - milliseconds(120'000), fundo = agora - milliseconds(1'800'000);
  struct Caso {
    const char* nome;
    std::vector<PrimeiraPagina> paginas;  // one after another, 1 s apart
    std::vector<FaixaPendente> depois;
  };
  const Instante desde = em(3'870'000);  // the last round's reply less the margin
  const std::vector<Caso> casos{
      {"a page with room: the re-read alone", {{desde, agora, false, em(3'995'000)}}, {{fundo, topo, 0, 0, R}}},
      {"a full page: the rest of its round from its oldest change down",
       {{desde, agora, true, em(3'995'000)}},
       {{desde, em(3'995'000), 0, 0}, {fundo, desde - milliseconds(1), 0, 0, R}}},
      {"a full page without dates: up to its Date, from the window's first row", {{desde, agora, true, std::nullopt}},
       {{desde, agora, 0, 0}, {fundo, desde - milliseconds(1), 0, 0, R}}},
      {"after an outage: back as far as the re-read, behind where it stopped",
       {{desde, agora, false, em(3'995'000), true}},
       {{desde, topo, 0, 0, R}, {desde - milliseconds(1'800'000), desde - milliseconds(1), 0, 0, Q}}},
      {"a second full page: news only since the first went out (less the clocks' slack), what that one read left to the re-read",
       {{desde, agora, true, em(3'900'000)}, {desde, agora + milliseconds(3000), true, agora + milliseconds(1000)}},
       {{agora - milliseconds(15'000), agora + milliseconds(1000), 0, 0},
        {em(3'900'001), agora - milliseconds(15'001), 0, 0, MotivoFaixa::Margem},
        {desde, em(3'900'000), 0, 0},
        {fundo, desde - milliseconds(1), 0, 0, R}}},
      {"a full page after an outage: all of its round is news, the reach-back takes the re-read's part",
       {{desde, agora, true, em(3'995'000)}, {desde, agora + milliseconds(600'000), true, agora + milliseconds(500'000), true}},
       {{em(3'995'001), agora + milliseconds(500'000), 0, 0}, {desde, em(3'995'000), 0, 0},
        {desde - milliseconds(1'800'000), desde - milliseconds(1), 0, 0, Q}}},
      {"the re-read not due again a second later", {{desde, agora, false, {}}, {desde, agora + milliseconds(1000), false, {}}},
       {{fundo, topo, 0, 0, R}}},
  };
  for (const Caso& c : casos) {
    LivroLeitura livro(60, kAlcance);
    livro.recomecar(mono(0));
    Instante proximo{};
    for (std::size_t i = 0; i < c.paginas.size(); ++i) proximo = livro.apos_primeira_pagina(c.paginas[i], mono(1000 * static_cast<long>(i)));
    EXPECT_EQ(livro.faixas(), c.depois) << c.nome;
    EXPECT_EQ(proximo, c.paginas.back().agora - milliseconds(120'000)) << c.nome;
  }
}

// A re-read pass due while the last is unfinished adds only what aged into
// the half hour since, and the three minutes below; once a pass is read whole, the next reads the half
// hour again. Its pages take turns between the newest window and the
// oldest, so neither end waits.
TEST(Faixas, AReleituraNaoRecomeca) {
  LivroLeitura livro(60, kAlcance);
  livro.recomecar(mono(0));
  const Instante t0 = em(4'000'000);
  livro.apos_primeira_pagina({t0 - milliseconds(3000), t0, false, {}}, mono(0));
  const FaixaPendente primeira = livro.faixas().front();
  // One page of it, narrowed to ten minutes ago.
  const Instante lido_ate = t0 - milliseconds(600'000);
  livro.apos_pagina(primeira, {true, true, lido_ate}, mono(1000));
  const Instante t1 = t0 + milliseconds(45'000);
  livro.apos_primeira_pagina({t1 - milliseconds(3000), t1, false, {}}, mono(45'000));
  // The minutes below the last pass's top come again with it.
  const FaixaPendente nova{t1 - milliseconds(300'000), t1 - milliseconds(120'000), 0, 0, R};
  const FaixaPendente resto{primeira.de, lido_ate, 0, 0, R};
  EXPECT_EQ(livro.faixas(), (std::vector<FaixaPendente>{nova, resto}));
  EXPECT_EQ(*livro.proxima(mono(50'000)), resto) << "the oldest after the newest's page";
  livro.apos_pagina(resto, {true, false, {}}, mono(50'000));
  EXPECT_EQ(*livro.proxima(mono(50'001)), nova) << "then the newest";
  livro.apos_pagina(nova, {true, false, {}}, mono(50'001));
  ASSERT_TRUE(livro.vazio());
  const Instante t2 = t1 + milliseconds(45'000);
  livro.apos_primeira_pagina({t2 - milliseconds(3000), t2, false, {}}, mono(90'000));
  EXPECT_EQ(livro.faixas(), (std::vector<FaixaPendente>{{t2 - milliseconds(1'800'000), t2 - milliseconds(120'000), 0, 0, R}}))
      << "a pass read whole: the half hour again";
}

// Which window goes next: the newest, but the re-read at least every 5 s
// and every other page.
TEST(Faixas, QualJanelaPrimeiro) {
  LivroLeitura livro(60, kAlcance);
  livro.recomecar(mono(0));
  const Instante t0 = em(4'000'000);
  livro.apos_primeira_pagina({t0 - milliseconds(3000), t0, true, t0 - milliseconds(1000)}, mono(0));
  ASSERT_EQ(livro.faixas().size(), 2u);
  EXPECT_EQ(livro.proxima(mono(0))->motivo, R) << "no re-read page yet";
  livro.apos_pagina(*livro.proxima(mono(0)), {true, true, t0 - milliseconds(900'000)}, mono(0));
  EXPECT_EQ(livro.proxima(mono(4'999))->motivo, MotivoFaixa::Resto) << "the newest, within the re-read's 5 s";
  livro.apos_pagina(*livro.proxima(mono(4'999)), {true, true, t0 - milliseconds(2000)}, mono(4'999));
  EXPECT_EQ(livro.proxima(mono(5'000))->motivo, R) << "the re-read's turn again";
  livro.apos_pagina(*livro.proxima(mono(5'000)), {true, true, t0 - milliseconds(1'000'000)}, mono(5'000));
  EXPECT_EQ(livro.proxima(mono(60'000))->motivo, MotivoFaixa::Resto) << "never two re-read pages in a row while others wait";
}

// The minute's share between first pages and windows, at the rounds' pace.
TEST(Faixas, ParteDoMinuto) {
  struct Caso {
    std::size_t por_minuto;
    long pausa_ms;
    std::size_t primeiras, janelas;  // at most while the other waits
  };
  const std::vector<Caso> casos{{60, 1000, 30, 30}, {60, 3000, 30, 40}, {60, 12000, 30, 55},
                                {5, 3000, 3, 2},    {3, 1000, 2, 1},    {1, 3000, 1, 1}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.por_minuto) + " a minute, " + std::to_string(c.pausa_ms) + " ms pause");
    const CotaLeitura cota(c.por_minuto);
    EXPECT_EQ(cota.teto_primeiras(), c.primeiras);
    EXPECT_EQ(cota.teto_janelas(milliseconds(c.pausa_ms)), c.janelas);
  }
  // In use: with windows waiting, first pages one every 2 s, also after a
  // half minute of them a second; spread over what the minute's windows
  // left; windows stop at 30 at a 1 s pace; all of them together never past
  // 60, and with windows waiting a first page leaves room for one.
  CotaLeitura cota(60);
  for (int i = 0; i < 14; ++i) cota.contar_primeira(mono(i * 100));
  EXPECT_EQ(cota.vez_da_primeira(mono(1400), true), mono(1400)) << "a start's few rounds are never held back";
  cota.contar_primeira(mono(1400));
  EXPECT_EQ(cota.vez_da_primeira(mono(1500), true), mono(3400)) << "then spread: one every 2 s while windows wait";
  EXPECT_EQ(cota.vez_da_primeira(mono(1500), false), mono(1500)) << "and as the rounds come with none";
  cota = CotaLeitura(60);
  for (int i = 0; i < 30; ++i) cota.contar_primeira(mono(i * 1000));
  EXPECT_EQ(cota.vez_da_primeira(mono(30'000), true), mono(31'000)) << "never a wait of half a minute";
  EXPECT_EQ(cota.vez_da_primeira(mono(30'000), false), mono(30'000));
  for (int i = 0; i < 29; ++i) {
    ASSERT_TRUE(cota.cabe_janela(mono(30'000 + i), milliseconds(1000)));
    cota.contar_janela(mono(30'000 + i));
  }
  EXPECT_EQ(cota.vez_da_primeira(mono(30'100), false), mono(29'000 + 60'000 / 31))
      << "the 60th: the 29 windows of the last minute leave 31, one every 1.94 s";
  EXPECT_EQ(cota.vez_da_primeira(mono(30'100), true), mono(60'000)) << "no room left for a window after it";
  cota.contar_janela(mono(30'100));
  EXPECT_FALSE(cota.cabe_janela(mono(30'200), milliseconds(3000))) << "30 windows at a 1 s pace, and all 60 spent";
  EXPECT_EQ(cota.vez_da_primeira(mono(30'200), false), mono(60'000));
  // The overload brake: half the minute, but for news.
  cota = CotaLeitura(60);
  cota.frear(2);  // the pauses doubled with it
  EXPECT_EQ(cota.teto_janelas(milliseconds(6000)), 20u);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(cota.cabe_janela(mono(i), milliseconds(6000)));
    cota.contar_janela(mono(i));
  }
  EXPECT_FALSE(cota.cabe_janela(mono(20), milliseconds(6000))) << "the re-read's 20";
  EXPECT_TRUE(cota.cabe_janela(mono(20), milliseconds(6000), /*noticia=*/true)) << "news reads on, within the whole minute";
  for (int i = 20; i < 30; ++i) cota.contar_primeira(mono(i));
  EXPECT_EQ(cota.vez_da_primeira(mono(100), false), mono(60'000)) << "30 a minute in all";
}

}  // namespace
}  // namespace orvek
