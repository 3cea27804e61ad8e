#pragma once
// What a reply means for the seen set: pure functions, so every malformed
// shape the provider could send is checked by table.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "provider/payment.h"
#include "provider/provider_time.h"
#include "provider/requests.h"
#include "watch/backoff.h"
#include "store/payment_id.h"
#include "watch/alert_queue.h"

namespace orvek {

// Statuses from which a payment can still turn approved: such a payment is
// not history, its approval is news.
bool ainda_pode_ser_aprovado(const Pagamento& pagamento);

struct DecisaoPagina {
  enum class Tipo { Continuar, Fim, Falha } tipo = Tipo::Falha;
  std::vector<IdPagamento> ids;  // to add, for Continuar
  std::size_t linhas = 0;            // rows on the page
  std::size_t empatados_no_fim = 0;  // of them, those made (`date_created`) when its last row was
};
// A history page: Fim on an absent, null or empty `results`; Falha when
// `results` is anything else but an array. Objects without a usable ID, those
// still pending and those approved at or after `aprovados_desde` (when
// watching began: their approval is the rounds' to judge) are left out; the
// rest of the page still counts.
DecisaoPagina decidir_pagina(const PaginaPagamentos& pagina, Instante aprovados_desde = Instante::max());

// A payment left out on purpose, and why (for the log).
struct Ignorado {
  IdPagamento id;
  std::string motivo;
  bool operator==(const Ignorado&) const = default;
};

// An approved PIX a round would have announced but for its receiver: the
// account it names (neither the watched one nor a payment this account
// made). Kept aside in case the watched account's id is the one that is wrong.
struct PixDeOutraConta {
  IdPagamento id = 0;
  std::string recebedor;
  Alerta alerta;
  bool operator==(const PixDeOutraConta&) const = default;
};

struct DecisaoRodada {
  std::vector<std::pair<IdPagamento, Alerta>> alertas;  // in reply order
  // Unseen approved PIX payments not announced: approved before watching
  // began, or without an amount or a date to judge them by.
  std::vector<Ignorado> ignorados;
  std::vector<std::pair<IdPagamento, Alerta>> adiados;  // approved just before `inicio`, see below
  // Left out as another account's (also in `ignorados`), but news otherwise.
  std::vector<PixDeOutraConta> de_outra_conta;
  // Unseen PIX first listed with their money already taken back (refunded,
  // charged back or in dispute): what the money-back windows tell of them
  // is all there is to tell, so they join the seen set, and a dispute
  // dropped later is never a new payment.
  std::vector<IdPagamento> vistos_sem_alerta;
  bool mais = false;  // a next page may hold more changes
  // `results` was an array: only then was the page read, and only then may
  // the next round begin after it.
  bool lida = false;
  // The oldest `date_last_updated` on the page: where what is left of the
  // round begins, newest first.
  std::optional<Instante> mais_antigo;
  std::size_t linhas = 0;            // rows on the page
  std::size_t empatados_no_fim = 0;  // of them, those whose last change is `mais_antigo`
};
// One page of a round. News is an unseen, approved PIX payment approved at
// or after `inicio` (when watching began, on the provider's clock). An
// object that cannot be judged (no ID, no status, no amount, no date) is
// skipped and stays unseen, so it is looked at again. `offset` is the page's.
// A payment received by another account (`id_conta` is the watched one's)
// is left out too. `empatados_no_fim`: how many rows at the page's end share
// its oldest change, whose order the provider does not keep between requests.
//
// `adiar_desde`: one approved from then to `inicio` is put aside in `adiados`
// instead, to be judged once the whole history is in (the start's own
// instant comes from the Date header, whose clock may be seconds off the
// payments').
DecisaoRodada decidir_rodada(const PaginaPagamentos& pagina, const ConjuntoIds& vistos, Instante inicio,
                             std::int64_t offset = 0, const std::string& id_conta = {},
                             std::optional<Instante> adiar_desde = std::nullopt);

// The account a payment names as its receiver (`collector_id`, else
// `collector.id`) is present and not `id_conta`: the watched account paid
// someone, it did not receive. Nothing is proved without both ids.
bool recebido_por_outra_conta(const Pagamento& pagamento, const std::string& id_conta);
// The payment names `id_conta` as its payer (`payer.id`): one the watched
// account made, not one that reached another account by mistake.
bool pago_pela_conta(const Pagamento& pagamento, const std::string& id_conta);

// Where the next page of a search sorted by a date begins: past this one,
// less the rows at its end that tie on that date (an unstable order may
// hand the next page one of them again, or one never shown), unless all tie.
std::int64_t proximo_offset(std::int64_t offset, std::size_t linhas, std::size_t empatados_no_fim);
// The same from a page, sorted by the date `campo` of its payments.
using CampoData = std::optional<Instante> Pagamento::*;
std::int64_t proximo_offset(std::int64_t offset, const PaginaPagamentos& pagina, CampoData campo);

// A page may have a next one: it is full, and the provider's total (when
// it gives one) lies past it.
bool pagina_tem_seguinte(const PaginaPagamentos& pagina, std::int64_t offset);

// The newest instant a page of payments carries, for a reply without a Date.
std::optional<Instante> instante_mais_novo(const PaginaPagamentos& pagina);

// The alert of a payment: its amount, approval, payer's name ("Cliente"
// when none), bank and end-to-end ID.
Alerta alerta_de(const Pagamento& pagamento);

// Whose token a token change brought, once the provider named its account:
// another account only when both ids are known and differ. Without a known
// id nothing proves another account, and the place watched is kept.
enum class ContaDoToken { Mesma, Outra };
ContaDoToken conta_do_token(const std::string& id_conhecido, const std::string& id_respondido);

// A later page of a search refused because no more rows can be read: a 400
// for a page past the provider's row limit, or one whose body names that
// limit. Any other refusal is a failed page, to be read again.
bool alem_do_limite_de_linhas(const RespostaApi& r, std::int64_t offset);

// PIX payments open now, each with when it was made: a QR code made for a
// sale and shown at the till, not paid, refused or given up yet. Most are
// paid within a minute or two of showing; one still open after 5 minutes
// is most likely given up (paid by card, the customer gone), and no longer
// speeds the rounds up.
using PixAbertos = std::map<IdPagamento, Instante>;
inline constexpr std::chrono::minutes kPixJovemPor{2};   // the short pause
inline constexpr std::chrono::minutes kPixAbertoPor{5};  // the middle one, after it
inline constexpr std::chrono::seconds kPixAdiantado{15};  // made "after" the reply, at most
// One page of payments (a round's, or the history's newest): a PIX payment
// `pending` or `in_process`, made (`date_created`) less than 5 minutes
// before `agora` (the provider's clock at the reply) and not more than 15 s
// after it, is open; a listed
// payment in any other state is not. Objects without an ID are left out.
void anotar_pix_abertos(PixAbertos& abertos, const PaginaPagamentos& pagina, Instante agora);
// Drops those made 5 minutes or more before `agora`; true when one is left.
bool ha_pix_aberto(PixAbertos& abertos, Instante agora);
// The pause a good round waits at `agora`: the short one while the youngest
// open QR code is under 2 minutes old, the middle one until 5, else the
// usual pause.
std::chrono::milliseconds pausa_com_pix(PixAbertos& abertos, Instante agora, const RitmoRodadas& ritmo);

// One page of the day's approved PIX payments: each one's alert (ID,
// approval, amount, first name); objects that are not an approved PIX
// payment with an ID, an approval date and an amount are left out. `mais`
// and `lida` as for a round.
//
// `com_devolvidos`: PIX payments approved and refunded, charged back or in
// mediation since are listed too. Each item carries what was given back of
// it and whether it is disputed; those given back in full are in `devolvidos`.
struct DecisaoRecebidos {
  std::vector<Alerta> itens;
  std::vector<Ignorado> ignorados;  // approved PIX payments without an amount or an approval date
  std::unordered_set<IdPagamento> devolvidos;
  bool mais = false;
  bool lida = false;
};
DecisaoRecebidos decidir_recebidos(const PaginaPagamentos& pagina, std::int64_t offset = 0, bool com_devolvidos = false,
                                   const std::string& id_conta = {});
// Approved once, and the money has gone back or is held since.
bool devolvido_depois(const Pagamento& pagamento);

}  // namespace orvek
