// A shop's whole day at the till in about two minutes: 10,000 PIX on a
// shop's curve among 30,000 other payments, money taken back, outages,
// renewed tokens, restarts and a jump of the PC's clock, in simulated time.
#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/simulated_day.h"

namespace orvek {
namespace {

TEST(Dia, VinteEQuatroHoras) {
  teste::OpcoesDia o;
  const char* semente = std::getenv("ORVEK_SEMENTE");
  o.semente = semente && *semente ? static_cast<unsigned>(std::strtoul(semente, nullptr, 10)) : std::random_device{}();
  if (const char* h = std::getenv("ORVEK_DIA_HORAS"); h && *h) {
    // A shorter day around noon (ThreadSanitizer's): one of each thing that happens only a few times.
    o.horas = std::atof(h);
    o.quedas = 2;
    o.reinicios = 1;
    o.renovacoes = 1;
    o.paginas_recusadas = 1;
    o.salto_relogio = false;
  }
  if (const char* a = std::getenv("ORVEK_DIA_ATRASO_S"); a && *a) o.atraso_s = std::atoi(a);
  std::printf("day: seed %u, %.0f hours, search lags up to %d s\n", o.semente, o.horas, o.atraso_s);
  std::fflush(stdout);
  const teste::ResultadoDia r = teste::viver_dia(o);
  std::printf("%s", teste::descrever(r).c_str());
  EXPECT_TRUE(r.falhas.empty()) << "seed " << r.semente;
  EXPECT_GT(r.pix_vigiando, 0u);
  EXPECT_GT(r.devolucoes_vigiando, 0u);
  // What a merchant's day costs: the rounds' share at most, nothing growing
  // with the day beyond the seen set, news soon after each outage.
  EXPECT_LE(r.pedidos_na_hora_mais_cheia, 60u * 60u) << "beyond the rounds' share";
  // A pass every 45 s, at least its first page, also in the busiest hour.
  EXPECT_GE(r.releituras_na_hora_de_mais_pedidos, 3600u / 45u * 3u / 4u) << "the re-read starved at the peak";
  EXPECT_LE(r.heap_por_pagamento, 64.0) << "the watcher's heap grows with the day";
  EXPECT_LE(r.pequenos_por_pagamento, 64.0) << "the watcher's heap grows with the day, in small blocks";
  EXPECT_LE(r.pior_excesso_s, 3.0) << "news after an outage later than its floor and a pause";
  EXPECT_EQ(r.releitura_inteira_em_10min, r.releitura_amostras) << "the re-read left part of its half hour unread";
}

}  // namespace
}  // namespace orvek
