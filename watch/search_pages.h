#pragma once
// A search read page after page: the loop, the row limit and the failed
// page, shared by the lists the person asks for.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "provider/https_get.h"
#include "provider/payment.h"
#include "provider/requests.h"
#include "provider/settings.h"
#include "watch/decisions.h"

namespace orvek {

struct PaginasLidas {
  bool completo = false;  // every page was read
  RespostaApi falha;      // when not complete: the reply that stopped it
  // Not complete because the provider serves no row past its limit: what
  // lies beyond was never seen, so the list is no proof of absence.
  bool cortada = false;
};

// `alvo` gives each page's target from its offset (each page backs up by the
// rows tied on `chave_ordem`, the date the search sorts by, at the last
// one's end); `ler` takes a page's
// reply and says whether a next page may follow (nullopt: the reply holds no
// list, and the reading stops there). `vez`, when given, is awaited before
// each request (false: the reading stops, incomplete). Blocks for as many
// requests as pages.
using AguardarVez = std::function<bool()>;
PaginasLidas ler_paginas(const ConfigProvedor& cfg, const std::string& token, CampoData chave_ordem,
                         const std::function<std::string(std::int64_t)>& alvo,
                         const std::function<std::optional<bool>(const PaginaPagamentos&, std::int64_t)>& ler,
                         const Cancelar& cancelado = {}, const AguardarVez& vez = {});

}  // namespace orvek
