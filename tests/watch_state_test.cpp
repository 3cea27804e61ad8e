// The watching state: what a run of replies makes of it.
#include <gtest/gtest.h>

#include "watch/watch_state.h"

namespace orvek {
namespace {

using R = Resposta;
using S = Situacao;
using std::chrono::seconds;

TEST(EstadoVigia, SegueAsRespostas) {
  const auto t0 = std::chrono::system_clock::now();
  struct Caso {
    const char* nome;
    std::vector<R> respostas;
    S esperado;
    int desde_indice;  // which reply's time `desde` must be, for SemResposta
  };
  // Two unusable replies in a row make an outage, whatever came before; a single one leaves the
  // situation as it was, Ok or TokenRecusado. A good or refused reply takes effect at once.
  const Caso casos[] = {
      {"all good", {R::Boa, R::Boa}, S::Ok, -1},
      {"one unusable reply is not yet an outage", {R::Boa, R::Inutil}, S::Ok, -1},
      {"two in a row are, since the first", {R::Boa, R::Inutil, R::Inutil, R::Inutil}, S::SemResposta, 1},
      {"not in a row", {R::Inutil, R::Boa, R::Inutil}, S::Ok, -1},
      {"one good reply ends it at once", {R::Inutil, R::Inutil, R::Boa}, S::Ok, -1},
      {"401 or 403", {R::Boa, R::Recusada}, S::TokenRecusado, -1},
      {"refused, then one failure: still refused", {R::Recusada, R::Inutil}, S::TokenRecusado, -1},
      {"refused, then two failures", {R::Recusada, R::Inutil, R::Inutil}, S::SemResposta, 1},
      {"an outage, then refused", {R::Inutil, R::Inutil, R::Recusada}, S::TokenRecusado, -1},
      {"refused, then good", {R::Recusada, R::Boa}, S::Ok, -1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EstadoVigia e;
    // Each state feeds the next, with reply i at t0 + 3i seconds. In the third case the failures
    // come at 3, 6 and 9 s, so `desde` must be t0 + 3 s: the first failure, not the second one
    // that made it an outage.
    for (size_t i = 0; i < c.respostas.size(); ++i) e = apos_resposta(e, c.respostas[i], t0 + seconds(3 * i));
    EXPECT_EQ(e.situacao, c.esperado);
    if (c.desde_indice >= 0) {
      EXPECT_EQ(e.desde, t0 + seconds(3 * c.desde_indice));
    }
  }
}

// The cause is the latest failed reply's; the time stays the first failure's.
TEST(EstadoVigia, CausaDaUltimaFalhaHoraDaPrimeira) {
  const auto t0 = std::chrono::system_clock::now();
  EstadoVigia e;
  e = apos_resposta(e, R::Inutil, t0, CausaFalha::SemInternet);
  e = apos_resposta(e, R::Inutil, t0 + seconds(3), CausaFalha::SemInternet);
  EXPECT_EQ(e.situacao, S::SemResposta);
  EXPECT_EQ(e.causa, CausaFalha::SemInternet);
  e = apos_resposta(e, R::Inutil, t0 + seconds(6), CausaFalha::Interceptada);
  EXPECT_EQ(e.causa, CausaFalha::Interceptada);
  EXPECT_EQ(e.desde, t0);
  e = apos_resposta(e, R::Boa, t0 + seconds(9));
  // The good reply must leave a state equal to a fresh one, so the outage's cause and time don't
  // linger.
  EXPECT_EQ(e, EstadoVigia{});
}

// The time is built as local time and read back as local time, so the expected text doesn't depend
// on the machine's time zone. A one-digit hour and minute check the zero padding.
TEST(EstadoVigia, HoraLocalEmHorasEMinutos) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 16;
  tm.tm_hour = 7;
  tm.tm_min = 5;
  // With -1, mktime works out whether daylight saving applies on that date; the zero left by the
  // initializer would declare that it doesn't.
  tm.tm_isdst = -1;
  EXPECT_EQ(hora_local(std::chrono::system_clock::from_time_t(std::mktime(&tm))), "07:05");
}

}  // namespace
}  // namespace orvek
