#pragma once
// "Conferir um Pix": what the person typed (an amount or part of a receipt's
// ID), and the PIX payments of the last 24 hours that answer it, read from
// the provider whatever this run has announced.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "provider/https_get.h"
#include "provider/provider_time.h"
#include "provider/requests.h"
#include "provider/settings.h"
#include "watch/alert_queue.h"
#include "watch/search_pages.h"

namespace orvek {

struct ConsultaPix {
  // ValorOuId: digits alone that read both as whole reais and as the end of
  // an ID (a receipt's ID may end in digits only).
  enum class Tipo { Valor, Id, ValorOuId } tipo = Tipo::Valor;
  std::int64_t centavos = 0;  // Valor, ValorOuId: the amount
  std::string trecho;         // Id, ValorOuId: letters and digits, in capitals
  bool por_valor() const { return tipo != Tipo::Id; }
  bool por_id() const { return tipo != Tipo::Valor; }
  bool operator==(const ConsultaPix&) const = default;
};

// An amount ("12,50", "12.50", "R$ 12,50", "1.234,56", "12"; spaces of
// any kind around it) is a Valor; 6 to 8 digits alone are ValorOuId; 9 or
// more digits alone, and anything else of at least 6 letters and digits
// (spaces ignored), are part of an ID; nullopt for the rest (empty, too
// short, other signs).
inline constexpr std::size_t kMinimoTrechoId = 6;
std::optional<ConsultaPix> ler_consulta(const std::string& texto);

struct PixConferido {
  Alerta pix;              // amount, payer, bank, end-to-end ID, approval
  bool devolvido = false;  // given back in full since (refunded or charged back); `pix` tells the rest
  // Which reading of the question it answers (set by filtrar_conferencia).
  bool pelo_valor = false;
  bool pelo_id = false;
  bool operator==(const PixConferido&) const = default;
};

inline constexpr std::chrono::hours kJanelaConferencia{24};

// Where a typed part of an ID stands in a payment's end-to-end ID (case
// ignored; `trecho` in capitals). Its start (the payer's bank, the date and
// minute) is shared by every PIX of that bank in that minute, and by a fake
// receipt made to look like one: only the end, or the whole, names a PIX.
enum class TrechoNoId { Nada, ComecoOuMeio, Fim };
TrechoNoId trecho_no_id(const std::string& trecho, const std::string& id_pix);

// Those of `lidos` approved within 24 hours before `agora` (the provider's
// clock) that answer the question (an amount in whole centavos as the
// windows show it, or the end of an ID; either, for ValorOuId), newest
// approval first.
std::vector<PixConferido> filtrar_conferencia(const ConsultaPix& consulta, const std::vector<PixConferido>& lidos,
                                              Instante agora);

struct Conferencia {
  std::vector<PixConferido> achados;
  bool completo = false;  // every page was read
  RespostaApi falha;      // when not complete: the reply that stopped it
  bool cortada = false;   // ... which was the provider's row limit
  // None found, but the typed text stands at the start or in the middle of
  // an ID of the last 24 hours: the person is to type its end.
  bool so_comeco_ou_meio = false;
};

// Every page of the last 24 hours' PIX payments, then the filter above.
// Blocks the calling thread.
// `id_conta` as for the day's list.
Conferencia buscar_conferencia(const ConfigProvedor& cfg, const std::string& token, const std::string& id_conta,
                               const ConsultaPix& consulta, Instante agora, const Cancelar& cancelado = {},
                               const AguardarVez& vez = {});

}  // namespace orvek
