#pragma once
// A payment of a reply as one plain value. Each member is read here once:
// what cannot be believed becomes absent, with one log line per payment and
// cause, and no decision ever reads the reply's JSON again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "provider/provider_time.h"
#include "store/payment_id.h"

namespace orvek {

// No PIX comes near R$ 1 trillion (10^14 centavos: more than the yearly
// turnover of any shop that could run this), and that is far below where
// centavos overflow 64 bits (about 9.2 * 10^16 reais) and inside the
// integers a double holds exactly, so an amount kept as a double for the
// alert never rounds again. An amount beyond it is a broken reply, not money.
inline constexpr std::int64_t kCentavosMaximos = 100'000'000'000'000;

// A payer's name as the customer may type it at a checkout: at most this
// many letters on one line.
inline constexpr std::size_t kLetrasNome = 60;

// A refund the reply lists (`refunds[]`), when it was accepted.
struct Reembolso {
  std::int64_t centavos = 0;
  std::optional<Instante> criado;
  bool operator==(const Reembolso&) const = default;
};

struct Pagamento {
  std::optional<IdPagamento> id;
  std::string status;   // empty when absent or not text
  std::string detalhe;  // `status_detail`
  std::string metodo;   // `payment_method_id`
  // The amount in whole centavos, rounded once, half away from zero, from
  // the shortest text that reads back as the reply's number (2.675 is 268,
  // 1.005 is 101, as the provider wrote them). Absent when not given, not a
  // number, not above zero or beyond `kCentavosMaximos`.
  std::optional<std::int64_t> centavos;
  // Given back so far (`transaction_amount_refunded`), believed only from
  // zero up to the amount; `devolvido_invalido` when present but not so.
  std::optional<std::int64_t> centavos_devolvidos;
  bool devolvido_invalido = false;
  std::vector<Reembolso> reembolsos;  // the accepted ones, dated when the reply dates them
  std::optional<Instante> criado;      // `date_created`
  std::optional<Instante> aprovado;    // `date_approved`
  std::optional<Instante> atualizado;  // `date_last_updated`
  std::string recebedor;  // `collector_id`, else `collector.id`; empty when none
  std::string pagador;    // `payer.id`; empty when none
  std::string nome;       // `payer.first_name`, cleaned; empty when none
  std::string banco;      // the payer's bank, cleaned; empty when none
  std::string id_pix;     // the end-to-end ID, letters and digits, without "PIX"; empty when none
  bool operator==(const Pagamento&) const = default;

  bool pix() const { return metodo == "pix"; }
  // When it was approved: `date_approved`, or its last change when the reply gives no approval date.
  std::optional<Instante> aprovado_ou_mudado() const { return aprovado ? aprovado : atualizado; }
};

// A page of payments as a search returns it.
struct PaginaPagamentos {
  enum class Forma {
    Invalida,  // not an object, or `results` neither an array nor null
    SemLista,  // `results` absent or null
    Lista,
  } forma = Forma::Invalida;
  std::vector<Pagamento> pagamentos;  // in reply order; objects that are no payment at all count as one with nothing
  std::optional<std::int64_t> total;  // `paging.total`
  bool lista() const { return forma == Forma::Lista; }
};

// The reader. Logs (store/log) each cause once per payment in this run.
Pagamento ler_pagamento(const nlohmann::json& objeto);
PaginaPagamentos ler_pagamentos(const nlohmann::json& corpo);

// A payer's or a bank's name made fit to show: control, format and
// bidirectional characters out, spaces joined, trimmed, at most `letras`
// whole letters.
std::string texto_limpo(const std::string& texto, std::size_t letras);

// The text of an end-to-end ID as the provider writes it ("PIX" before it
// when it begins with "E", or "D" for a refund) without that prefix.
std::string sem_prefixo_pix(std::string id);
inline constexpr std::size_t kTamanhoMaximoIdPix = 64;

}  // namespace orvek
