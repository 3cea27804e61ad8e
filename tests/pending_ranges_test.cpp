/*
 * Checks, as tables of cases, the two functions that maintain the list of time windows still to be
 * read. One takes a window and the outcome of one page and returns what remains to read; the other
 * merges a new window into a list. Windows are written as first instant, last instant, row offset
 * and refusal count, with both ends included, so neighbours differ by one millisecond. Results are
 * compared as whole vectors, so order, offsets and counts matter as much as the bounds.
 */
#include <gtest/gtest.h>

#include "watch/pending_ranges.h"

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
TEST(Faixas, JuntarSoOQueFalta) {
  struct Caso {
    const char* nome;
    std::vector<FaixaPendente> antes;
    FaixaPendente nova;
    std::vector<FaixaPendente> depois;
  };
  // Only uncovered instants are added, and windows already there keep their own offset and count.
  // Adding 5..20 to 0..10 brings in 11..20; adding 0..30 around 10..20 brings in 21..30 and 0..9.
  // The halves 6..10 and 0..5 leave no instant between them, so 0..10 adds nothing.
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
  };
  // Taken by copy because juntar_faixa edits the list in place and the table is const.
  for (Caso c : casos) {
    juntar_faixa(c.antes, c.nova);
    EXPECT_EQ(c.antes, c.depois) << c.nome;
  }
}

}  // namespace
}  // namespace orvek
