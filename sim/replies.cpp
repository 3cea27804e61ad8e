// How the substitute answers a request: authentication, the two endpoints,
// paging, and the faults queued by the tests.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>

#include <httplib.h>
#include <openssl/ssl.h>

#include "sim/substitute.h"

using nlohmann::json;

namespace orvek::sim {

namespace {
// Gives an empty string when the header is missing or does not start with exactly "Bearer ",
// capital and space included. responder refuses an empty token.
std::string token_do_cabecalho(const httplib::Request& req) {
  const std::string v = req.get_header_value("Authorization");
  const std::string prefixo = "Bearer ";
  if (v.rfind(prefixo, 0) != 0) return {};
  return v.substr(prefixo.size());
}

// Gives padrao when the parameter is absent and -1 when it is not a whole number: "10" gives 10,
// while "10x" and an empty value give -1. "-5" gives -5, so callers catch malformed and negative
// input with one test for less than zero.
long numero(const httplib::Request& req, const char* nome, long padrao) {
  if (!req.has_param(nome)) return padrao;
  const std::string v = req.get_param_value(nome);
  char* fim = nullptr;
  long n = std::strtol(v.c_str(), &fim, 10);
  return (fim && *fim == '\0' && !v.empty()) ? n : -1;
}

json erro(int status, const std::string& mensagem) {
  return {{"message", mensagem}, {"error", mensagem}, {"status", status}, {"cause", json::array()}};
}

// The provider's 400: its cause in an array, or (in some replies) one object.
json erro_400(int codigo, const std::string& mensagem, bool causa_objeto = false) {
  const json causa = {{"code", codigo}, {"description", mensagem}};
  return {{"message", mensagem},
          {"error", "bad_request"},
          {"status", 400},
          {"cause", causa_objeto ? causa : json::array({causa})}};
}

// The search's parameters as its reference lists them; any other is refused.
const std::set<std::string>& parametros_da_busca() {
  static const std::set<std::string> p{"limit",       "offset",         "sort",
                                       "criteria",    "range",          "begin_date",
                                       "end_date",    "status",         "status_detail",
                                       "payment_method_id", "payment_type_id", "operation_type",
                                       "external_reference", "collector.id", "payer.id", "id"};
  return p;
}

// The milliseconds are dropped: 1500 gives "Thu, 01 Jan 1970 00:00:01 GMT". Day and month names
// follow the C locale, which the header's format needs.
std::string data_http(std::int64_t ms) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// A method not named here is its own type, and a payment without one gives an empty string.
std::string tipo_de(const json& p) {
  const std::string m = p.value("payment_method_id", std::string());
  if (m == "pix") return "bank_transfer";
  if (m == "visa" || m == "master") return "credit_card";
  if (m == "bolbradesco") return "ticket";
  return m;
}
}  // namespace

// A token refused in the shape `status` gives it: 400 with cause 5, 403
// with no body at all, or 401.
void Substituto::recusar_token(void* res_ptr, int status) const {
  // Leaves the body unset for 403, which is the one status here that must go out without one.
  auto& res = *static_cast<httplib::Response*>(res_ptr);
  res.status = status;
  if (status == 400)
    res.set_content(erro_400(5, "Must provide your access_token to proceed", opcoes_.causa_como_objeto).dump(),
                    "application/json");
  else if (status != 403)
    res.set_content(erro(status, "invalid_token").dump(), "application/json");
}

// The search: member filters, a date range, a sort, then a page of it.
bool Substituto::buscar(const void* req_ptr, json& corpo, std::vector<std::int64_t>& enviados, Conta& conta) {
  // Runs with m_ held by responder, which the pointers collected below depend on. On refusal it
  // fills corpo with the error and returns false, leaving enviados empty; on success corpo is the
  // page and enviados the ids on it.
  const auto& req = *static_cast<const httplib::Request*>(req_ptr);
  for (const auto& [nome, valor] : req.params) {
    if (!parametros_da_busca().count(nome)) {
      corpo = erro(400, "the attribute " + nome + " is not a possible param");
      return false;
    }
  }
  const long limite = numero(req, "limit", 30);
  const long offset = numero(req, "offset", 0);
  // numero gives -1 for text that is no number, so this refuses malformed values along with
  // negative ones.
  if (limite < 0 || offset < 0) {
    corpo = erro(400, "invalid parameters");
    return false;
  }
  if (limite > 50) {
    corpo = erro_400(1005, "limit must be between 1 and 50", opcoes_.causa_como_objeto);
    return false;
  }
  static const std::set<std::string> ordens{"date_approved", "date_created", "date_last_updated", "id",
                                            "money_release_date"};
  const std::string ordem = req.has_param("sort") ? req.get_param_value("sort") : "";
  if (!ordem.empty() && !ordens.count(ordem)) {
    corpo = erro_400(1003, "Invalid sort parameter", opcoes_.causa_como_objeto);
    return false;
  }
  const std::string criterio = req.has_param("criteria") ? req.get_param_value("criteria") : "asc";
  if (criterio != "asc" && criterio != "desc") {
    corpo = erro_400(1004, "Invalid criteria parameter", opcoes_.causa_como_objeto);
    return false;
  }
  // Stays empty when no range is asked, and then begin_date and end_date are ignored. A range with
  // one end missing is open on that side, because de and ate start at the extremes of the type.
  std::string faixa;
  std::int64_t de = std::numeric_limits<std::int64_t>::min(), ate = std::numeric_limits<std::int64_t>::max();
  if (req.has_param("range")) {
    faixa = req.get_param_value("range");
    if (faixa != "date_created" && faixa != "date_last_updated" && faixa != "date_approved" &&
        faixa != "money_release_date") {
      corpo = erro_400(1001, "Invalid range parameter", opcoes_.causa_como_objeto);
      return false;
    }
    // Read once, so both ends are worked out against the same instant.
    const std::int64_t agora = agora_ms();
    if ((req.has_param("begin_date") && !ler_data(req.get_param_value("begin_date"), agora, de)) ||
        (req.has_param("end_date") && !ler_data(req.get_param_value("end_date"), agora, ate))) {
      corpo = erro_400(1001, "Invalid date parameter", opcoes_.causa_como_objeto);
      return false;
    }
  }
  // Refuses by the rows asked for, not by those that exist. With a limite_offset of 1000, offset
  // 950 and limit 50 reach exactly 1000 and pass, while offset 960 and limit 50 reach 1010 and are
  // refused.
  if (offset >= opcoes_.limite_offset || offset + std::min(limite, 50L) > opcoes_.limite_offset) {
    // The provider's own refusal past its row limit.
    corpo = erro_400(1000, "Number of rows exceeded the limits", opcoes_.causa_como_objeto);
    return false;
  }
  // Must come before the loop below, which pairs chaves and pagamentos by position.
  indexar(conta);
  // A key as the index holds it: a date's ms, or the id.
  auto chave_de = [](const Chaves& c, const std::string& campo) {
    if (campo == "id") return c.id;
    if (campo == "date_created") return c.criado;
    if (campo == "date_last_updated") return c.atualizado;
    return c.aprovado;  // date_approved, and money_release_date with it
  };
  // Each payment as the search lists it now: its keys and its JSON.
  struct Achado {
    Chaves chaves;
    // Points at the stored payment or at its earlier version; only the rows of the page are
    // copied, further down.
    const json* p;
  };
  std::vector<Achado> achados;
  // One instant for the whole search, so that all payments are judged against the same state of
  // the index.
  const std::int64_t agora_busca = agora_ms();
  const bool por_status = req.has_param("status"), por_metodo = req.has_param("payment_method_id"),
             por_tipo = req.has_param("payment_type_id");
  const std::string status = por_status ? req.get_param_value("status") : "";
  const std::string metodo = por_metodo ? req.get_param_value("payment_method_id") : "";
  const std::string tipo = por_tipo ? req.get_param_value("payment_type_id") : "";
  for (std::size_t i = 0; i < conta.chaves.size(); ++i) {
    // A copy, because the keys may be replaced below by those of the earlier version.
    Chaves c = conta.chaves[i];
    // Not in the search index yet.
    if (c.visivel != kSemChave && c.visivel > agora_busca) continue;
    const json* p = &conta.pagamentos[i];
    // Changed, and the index not there yet: listed as it was.
    if (c.anterior_ate != kSemChave && c.anterior_ate > agora_busca) {
      p = &versao_listada(*p, agora_busca);
      // The keys must come from the same version as the JSON, or a payment could be filtered or
      // sorted by a date it does not show.
      c = chaves_de(*p);
    }
    if (!faixa.empty()) {
      const std::int64_t k = chave_de(c, faixa);
      // Both ends are included. A payment that lacks this date is left out of the range.
      if (k == kSemChave || k < de || k > ate) continue;
    }
    // A missing status compares as null and so matches no filter, not even an empty one.
    if (por_status && p->value("status", json()) != status) continue;
    if (por_metodo && p->value("payment_method_id", json()) != metodo) continue;
    if (por_tipo && tipo_de(*p) != tipo) continue;
    achados.push_back({c, p});
  }
  // Creation order when no sort is asked; ties keep it.
  if (!ordem.empty()) {
    // Sorts pairs of key and position, then rebuilds the list from the positions. Comparing the
    // key alone in a stable sort is what keeps ties in creation order.
    std::vector<std::pair<std::int64_t, std::size_t>> chaves;
    chaves.reserve(achados.size());
    for (std::size_t i = 0; i < achados.size(); ++i) chaves.emplace_back(chave_de(achados[i].chaves, ordem), i);
    std::stable_sort(chaves.begin(), chaves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (opcoes_.ordem_instavel) {
      // The provider promises no order among ties: each request its own.
      std::mt19937 rng(static_cast<unsigned>(++sorteio_));
      // Finds each run of equal keys, from i up to but not including j, and shuffles inside it.
      // Keys 5, 5, 7 give the run 0 to 2, then 2 to 3, so the 7 stays last.
      for (std::size_t i = 0, j; i < chaves.size(); i = j) {
        for (j = i + 1; j < chaves.size() && chaves[j].first == chaves[i].first; ++j) {
        }
        std::shuffle(chaves.begin() + static_cast<std::ptrdiff_t>(i), chaves.begin() + static_cast<std::ptrdiff_t>(j), rng);
      }
    }
    std::vector<Achado> em_ordem;
    em_ordem.reserve(achados.size());
    for (const auto& [_, i] : chaves) em_ordem.push_back(achados[i]);
    achados = std::move(em_ordem);
  }
  // Reverses the ties too, and applies without a sort as well, when it puts the newest created
  // first.
  if (criterio == "desc") std::reverse(achados.begin(), achados.end());
  json resultados = json::array();
  // Counts the matches, not the rows of the page. An offset past the end gives an empty page with
  // the same total.
  const long total = static_cast<long>(achados.size());
  for (long i = offset; i < total && i < offset + limite; ++i) {
    // Copied because the internal members are removed next; _sim_id has to be read before that.
    json p = *achados[static_cast<size_t>(i)].p;
    enviados.push_back(p["_sim_id"].get<std::int64_t>());
    for (auto it = p.begin(); it != p.end();) {
      // erase already returns the next element, so the iterator advances only when nothing was
      // removed.
      if (it.key().rfind("_sim_", 0) == 0) it = p.erase(it);
      else ++it;
    }
    resultados.push_back(std::move(p));
  }
  corpo = {{"paging", {{"total", total}, {"limit", limite}, {"offset", offset}}}, {"results", resultados}};
  return true;
}

// Works in stages: record the request and take at most one fault under m_, wait with m_ free,
// answer with the fault if it replaces the reply, otherwise build the real body under m_ again.
// The record exists before any wait, so a request still being served is already visible, with its
// outcome filled in later by anotar.
void Substituto::responder(const void* req_ptr, void* res_ptr) {
  const auto& req = *static_cast<const httplib::Request*>(req_ptr);
  auto& res = *static_cast<httplib::Response*>(res_ptr);

  std::optional<Falha> falha;
  size_t indice = 0;
  unsigned registro = 0;
  // Compared again in anotar: if it changed while the request was being served, the request is
  // marked as failed whatever its reply.
  const unsigned geracao = geracao_;
  {
    std::lock_guard g(m_);
    PedidoRegistrado r;
    r.caminho = req.path;
    auto q = req.target.find('?');
    r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
      // httplib adds these four to the headers itself; the client did not send them.
      if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT") r.cabecalhos.emplace_back(k, v);
    }
    r.origem = req.remote_addr + ":" + std::to_string(req.remote_port);
    // A set of address and port, so several requests on one kept-alive connection count once.
    origens_.insert(r.origem);
    if (req.ssl) sockets_[SSL_get_fd(req.ssl)] = r.origem;
    // The position and the record's number together let anotar find this entry after the lock has
    // been released.
    indice = pedidos_.size();
    registro = registro_;
    pedidos_.push_back(std::move(r));
    // The first queued fault meant for this request's path.
    for (auto it = falhas_.begin(); it != falhas_.end(); ++it) {
      if (!it->first.empty() && it->first != req.path) continue;
      // A negative offset or desde_offset in the fault means no condition on that. A request
      // without the parameter counts as offset 0.
      if (it->second.offset >= 0 && numero(req, "offset", 0) != it->second.offset) continue;
      if (it->second.desde_offset >= 0 && numero(req, "offset", 0) < it->second.desde_offset) continue;
      // Looked for in the raw target, before percent-decoding.
      if (!it->second.consulta.empty() && req.target.find(it->second.consulta) == std::string::npos) continue;
      // Nenhuma is used up without effect, which lets a request through: with Nenhuma, Nenhuma,
      // Status queued for one path, the first two requests succeed and the third fails.
      if (it->second.tipo != Falha::Tipo::Nenhuma) falha = it->second;
      falhas_.erase(it);
      break;
    }
  }

  // When esperar returns false the request ends here and its record gets no status.
  if (opcoes_.latencia_ms > 0 && !esperar(opcoes_.latencia_ms)) return;
  res.set_header("Date", data_http(agora_ms() + opcoes_.desvio_cabecalho_date_ms));
  if (falha && falha->tipo == Falha::Tipo::Atraso) {
    if (!esperar(falha->atraso_ms)) return;
  }
  // Takes m_ itself, so it must be called with m_ free. The calls come before the reply leaves, so
  // a test that has its answer finds the record already filled in.
  auto anotar = [&](int status, bool com_falha, const json* resultados, std::vector<std::int64_t> quais = {}) {
    std::lock_guard g(m_);
    if (registro != registro_) return;  // the record was cleared meanwhile
    auto& p = pedidos_[indice];
    p.status = status;
    p.quando_ms = agora_ms();
    p.falha = com_falha || geracao != geracao_;
    if (resultados) {
      p.resultados = *resultados;
      p.pagamentos = std::move(quais);
    }
  };
  // Truncado and Atraso go on to the real body; the other kinds replace it and never reach the
  // account lookup.
  if (falha && falha->tipo != Falha::Tipo::Truncado && falha->tipo != Falha::Tipo::Atraso) {
    anotar(falha->tipo == Falha::Tipo::Status || falha->tipo == Falha::Tipo::TokenRecusado ? falha->status
           : falha->tipo == Falha::Tipo::LimiteDeLinhas                                 ? 400
                                                                                        : 200,
           true, nullptr);
    switch (falha->tipo) {
      case Falha::Tipo::Status:
        res.status = falha->status;
        // Zero still sends the header; a negative value leaves it out.
        if (falha->retry_after_s >= 0) res.set_header("Retry-After", std::to_string(falha->retry_after_s));
        res.set_content(erro(falha->status, "simulated failure").dump(), "application/json");
        return;
      case Falha::Tipo::TokenRecusado:
        recusar_token(&res, falha->status);
        return;
      case Falha::Tipo::LimiteDeLinhas:
        res.status = 400;
        res.set_content(erro_400(1000, "Number of rows exceeded the limits", opcoes_.causa_como_objeto).dump(), "application/json");
        return;
      case Falha::Tipo::NaoJson:
        res.status = 200;
        res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
        return;
      case Falha::Tipo::SemResults:
        res.status = 200;
        res.set_content(R"({"paging":{"total":0,"limit":5,"offset":0}})", "application/json");
        return;
      case Falha::Tipo::ResultsObjeto:
        res.status = 200;
        res.set_content(R"({"results":{"id":1,"status":"approved","payment_method_id":"pix"}})", "application/json");
        return;
      case Falha::Tipo::AosPoucos:
        res.status = 200;
        // Sends one byte every 500 ms, so the 120 bytes take about a minute, longer than a client
        // that limits only the gap between bytes may expect. An opening brace followed by spaces
        // is not valid JSON even when complete. The provider runs after responder has returned,
        // and a false from esperar cuts the reply short.
        res.set_content_provider(120, "application/json", [this](size_t offset, size_t, httplib::DataSink& sink) {
          if (!esperar(500)) return false;
          return sink.write(offset == 0 ? "{" : " ", 1);
        });
        return;
      case Falha::Tipo::Enorme:
        res.status = 200;
        // 17u << 20 is 17825792 bytes of padding, in a body that is otherwise valid JSON.
        res.set_content(R"({"results": [], "paging": {"total": 0}, "pad": ")" + std::string(17u << 20, 'x') + "\"}",
                        "application/json");
        return;
      default:
        break;  // Truncado: built below from the real body
    }
  }

  int status = 200;
  json corpo;
  std::vector<std::int64_t> enviados;
  bool recusado = false;
  {
    // Held through buscar, since its pointers lead into the account. corpo owns its data, so it
    // can be turned into text after the lock is gone.
    std::lock_guard g(m_);
    auto conta = contas_.find(token_do_cabecalho(req));
    if (conta == contas_.end() || conta->first.empty()) {
      recusado = true;
    } else if (req.path == "/users/me") {
      corpo = conta->second.perfil;
    } else if (req.path == "/v1/payments/search") {
      if (!buscar(&req, corpo, enviados, conta->second)) status = 400;
    } else {
      status = 404;
      corpo = erro(404, "not_found");
    }
  }
  // Handled outside the block above because anotar locks m_ again.
  if (recusado) {
    anotar(opcoes_.status_token_recusado, false, nullptr);
    recusar_token(&res, opcoes_.status_token_recusado);
    return;
  }
  res.status = status;
  std::string texto = corpo.dump();
  // Only a 200 is cut. An error reply goes out whole, though the fault has already been taken from
  // the queue.
  const bool cortado = falha && falha->tipo == Falha::Tipo::Truncado && status == 200;
  const bool atrasado = falha && falha->tipo == Falha::Tipo::Atraso;
  const json* pequenos = nullptr;
  // Stays null for the profile and for errors, and then anotar leaves the recorded results alone.
  if (status == 200 && corpo.contains("results")) pequenos = &corpo["results"];
  // A cut reply is recorded with status 0, and a delayed one keeps its status but is marked as
  // failed.
  anotar(cortado ? 0 : status, cortado || atrasado, pequenos, enviados);
  if (cortado) {
    // Shared with the provider below, which is called after responder has returned and its locals
    // are gone.
    auto metade = std::make_shared<std::string>(texto.substr(0, texto.size() / 2));
    // Declares the full length but delivers half: for a body of 1000 bytes the first call sends
    // 500, and the next one, at offset 500, returns false and breaks off the reply. The client
    // sees a body shorter than announced.
    res.set_content_provider(texto.size(), "application/json",
                             [metade](size_t offset, size_t, httplib::DataSink& sink) {
                               if (offset < metade->size()) sink.write(metade->data() + offset, metade->size() - offset);
                               return offset < metade->size() ? true : false;
                             });
    return;
  }
  res.set_content(texto, "application/json");
}

}  // namespace orvek::sim
