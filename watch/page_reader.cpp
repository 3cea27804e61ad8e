#include "watch/page_reader.h"

#include <cstdint>
#include <limits>
#include <optional>

using nlohmann::json;

namespace orvek {

namespace {

// Follows the events of the parser with a depth counter: depth 1 is the
// body's own members, 2 the entries of `results`, 3 a payment's members.
// Where a key repeats, the last one counts, as in a parsed tree.
class LeitorPagina : public nlohmann::json_sax<json> {
 public:
  enum class Resultados { Ausente, Nulo, Lista, Outro };

  bool topo_objeto = false;
  Resultados resultados = Resultados::Ausente;
  std::size_t elementos = 0;
  std::vector<IdPagamento> ids;

  bool null() override { return escalar(std::nullopt, true); }
  bool boolean(bool) override { return escalar(std::nullopt, false); }
  bool number_integer(number_integer_t v) override { return escalar(std::optional<IdPagamento>(v), false); }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(std::numeric_limits<IdPagamento>::max())) return escalar(std::nullopt, false);
    return escalar(std::optional<IdPagamento>(static_cast<IdPagamento>(v)), false);
  }
  bool number_float(number_float_t, const string_t&) override { return escalar(std::nullopt, false); }
  bool string(string_t&) override { return escalar(std::nullopt, false); }
  bool binary(binary_t&) override { return escalar(std::nullopt, false); }

  bool start_object(std::size_t) override {
    abrir(true);
    ++prof_;
    return true;
  }
  bool end_object() override {
    --prof_;
    if (no_pagamento_ && prof_ == 2) {
      if (id_) ids.push_back(*id_);
      no_pagamento_ = false;
    }
    return true;
  }
  bool start_array(std::size_t) override {
    abrir(false);
    ++prof_;
    return true;
  }
  bool end_array() override {
    --prof_;
    if (na_lista_ && prof_ == 1) na_lista_ = false;
    return true;
  }
  bool key(string_t& k) override {
    if (prof_ == 1) chave_results_ = k == "results";
    if (no_pagamento_ && prof_ == 3) chave_id_ = k == "id";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // A value that is an object (objeto) or an array begins.
  void abrir(bool objeto) {
    if (prof_ == 0) {
      topo_objeto = objeto;
    } else if (prof_ == 1 && chave_results_) {
      chave_results_ = false;
      if (objeto) {
        resultados = Resultados::Outro;
      } else {
        resultados = Resultados::Lista;
        ids.clear();
        elementos = 0;
        na_lista_ = true;
      }
    } else if (na_lista_ && prof_ == 2) {
      ++elementos;
      no_pagamento_ = objeto;
      id_.reset();
    } else if (no_pagamento_ && prof_ == 3 && chave_id_) {
      chave_id_ = false;
      id_.reset();
    }
  }
  bool escalar(std::optional<IdPagamento> inteiro, bool nulo) {
    if (prof_ == 1 && chave_results_) {
      chave_results_ = false;
      resultados = nulo ? Resultados::Nulo : Resultados::Outro;
    } else if (na_lista_ && prof_ == 2) {
      ++elementos;
    } else if (no_pagamento_ && prof_ == 3 && chave_id_) {
      chave_id_ = false;
      id_ = inteiro;
    }
    return true;
  }

  int prof_ = 0;
  bool chave_results_ = false;
  bool na_lista_ = false;
  bool no_pagamento_ = false;
  bool chave_id_ = false;
  std::optional<IdPagamento> id_;
};

}  // namespace

DecisaoPagina decidir_pagina_texto(std::string_view corpo, bool& json_valido) {
  LeitorPagina leitor;
  json_valido = json::sax_parse(corpo.begin(), corpo.end(), &leitor, json::input_format_t::json, true);
  DecisaoPagina d;  // Falha
  if (!json_valido || !leitor.topo_objeto) return d;
  switch (leitor.resultados) {
    case LeitorPagina::Resultados::Ausente:
    case LeitorPagina::Resultados::Nulo:
      d.tipo = DecisaoPagina::Tipo::Fim;
      break;
    case LeitorPagina::Resultados::Outro:
      break;
    case LeitorPagina::Resultados::Lista:
      d.tipo = leitor.elementos == 0 ? DecisaoPagina::Tipo::Fim : DecisaoPagina::Tipo::Continuar;
      d.ids = std::move(leitor.ids);
      break;
  }
  if (d.tipo != DecisaoPagina::Tipo::Continuar) d.ids.clear();
  return d;
}

}  // namespace orvek
