#pragma once
// A shop's day at the till in simulated time: one watcher against the
// substitute, both clocks moving together, every event drawn from a seed
// before the day begins. The verdicts come from the substitute's own record
// of approvals and of money taken back, against what the watcher queued.
#include <cstdint>
#include <string>
#include <vector>

namespace orvek::teste {

struct OpcoesDia {
  unsigned semente = 1;
  double horas = 24;  // the counts below are a whole day's; a shorter one has its share of them
  int pix = 10000;    // approved PIX payments (some paid from a QR code shown a while before)
  int outros = 30000;  // cards, pending that stay so, refused
  int devolucoes = 300;  // money taken back: refunds in full or in part, disputes, charge-backs
  int quedas = 20;       // outages of 1 to 30 minutes
  int paginas_recusadas = 3;
  int renovacoes = 2;  // the same account's token renewed (the second while /users/me fails)
  int reinicios = 3;   // a clean exit, a kill, a clean exit, each with the program closed a while
  // Another account's token given while /users/me does not answer, the
  // program closed and started again before it does: from then on the day
  // is that account's.
  bool troca_de_conta = true;
  bool salto_relogio = true;  // the PC's clock jumps an hour ahead
  // Each change reaches the provider's search after its own lag, drawn up
  // to this many seconds: past the rounds' two-minute overlap, so only the
  // re-read finds some.
  int atraso_s = 150;
};

struct ResultadoDia {
  unsigned semente = 0;
  double segundos_reais = 0;
  // What the day held.
  std::size_t pix = 0, pix_vigiando = 0, outros = 0, devolucoes = 0, devolucoes_vigiando = 0, quedas = 0,
              reinicios = 0, renovacoes = 0;
  bool troca_de_conta = false;
  std::size_t pix_sem_vez_na_troca = 0;  // the first account's, never listed before its token was replaced
  // What went wrong, each one described (empty: nothing).
  std::vector<std::string> falhas;
  // Measured.
  // The rounds' requests (their pages, the windows read apart, the re-read;
  // not a start's history pages).
  double pedidos_por_hora_media = 0;
  std::size_t pedidos_na_hora_mais_cheia = 0;
  double releituras_por_hora_media = 0;  // the half-hour re-read's pages
  std::size_t releituras_na_hora_mais_cheia = 0;
  std::size_t releituras_na_hora_de_mais_pedidos = 0;  // in the hour of most requests
  // The watcher's threads' live heap (operator new's, in blocks under 16 KiB
  // and all), and the seen set's size, when the day began, at 12:00 and at its end.
  std::int64_t heap_inicio = 0, heap_meio_dia = 0, heap_fim = 0;
  std::int64_t pequenos_inicio = 0, pequenos_fim = 0;
  std::size_t vistos_inicio = 0, vistos_fim = 0;
  double heap_por_pagamento = 0;      // growth in all blocks, per PIX announced
  double pequenos_por_pagamento = 0;  // ... in blocks under 16 KiB
  std::uintmax_t bytes_ids_json = 0;
  // PIX the search listed within a round's pause of their approval, outside
  // outages and restarts: from listing to window.
  std::size_t no_tempo = 0;
  double deteccao_mediana_s = 0, deteccao_p99_s = 0, deteccao_pior_s = 0;
  // PIX that a re-read page listed approved first: approval to window.
  std::size_t tardios_releitura = 0;
  double tardio_mediana_s = 0, tardio_pior_s = 0;
  // The re-read's coverage in the busiest hour: from moments 45 s apart
  // (outages and restarts aside), how long until the pages had read the
  // half hour before each again, and how many within 2 minutes.
  std::size_t releitura_amostras = 0, releitura_inteira_em_10min = 0, releitura_inteira_em_2min = 0;
  double releitura_inteira_pior_s = 0;
  double pior_deteccao_s = 0, piso_da_pior_s = 0;  // after an outage: the worst, and its floor
  double pior_excesso_s = 0;                       // the worst detection less its floor
  std::string pior_excesso_em;                     // ... which PIX, after which outage
};

ResultadoDia viver_dia(const OpcoesDia& opcoes);

std::string descrever(const ResultadoDia& r);

}  // namespace orvek::teste
