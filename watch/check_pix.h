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

namespace orvek {

struct ConsultaPix {
  enum class Tipo { Valor, Id } tipo = Tipo::Valor;
  std::int64_t centavos = 0;  // Valor: the amount
  std::string trecho;         // Id: letters and digits, in capitals
  bool operator==(const ConsultaPix&) const = default;
};

// An amount ("12,50", "12.50", "R$ 12,50", "1.234,56", "12") is a Valor;
// anything else of at least 6 letters and digits (spaces ignored) is part
// of an ID; nullopt for the rest (empty, too short, other signs).
inline constexpr std::size_t kMinimoTrechoId = 6;
std::optional<ConsultaPix> ler_consulta(const std::string& texto);

struct PixConferido {
  Alerta pix;              // amount, payer, bank, end-to-end ID, approval
  bool devolvido = false;  // refunded, charged back or in mediation since
  bool operator==(const PixConferido&) const = default;
};

inline constexpr std::chrono::hours kJanelaConferencia{24};

// Those of `lidos` approved within 24 hours before `agora` (the provider's
// clock) that answer the question, newest approval first.
std::vector<PixConferido> filtrar_conferencia(const ConsultaPix& consulta, const std::vector<PixConferido>& lidos,
                                              Instante agora);

struct Conferencia {
  std::vector<PixConferido> achados;
  bool completo = false;  // every page was read
  RespostaApi falha;      // when not complete: the reply that stopped it
  bool cortada = false;   // ... which was the provider's row limit
};

// Every page of the last 24 hours' PIX payments, then the filter above.
// Blocks the calling thread.
Conferencia buscar_conferencia(const ConfigProvedor& cfg, const std::string& token, const ConsultaPix& consulta,
                         Instante agora, const Cancelar& cancelado = {});

}  // namespace orvek
