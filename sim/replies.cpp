// How the substitute answers a request: authentication, the two endpoints,
// paging, and the faults queued by the tests.
#include <chrono>
#include <cstdlib>
#include <memory>

#include <httplib.h>
#include <openssl/ssl.h>

#include "sim/substitute.h"

using nlohmann::json;

namespace orvek::sim {

namespace {
std::string token_do_cabecalho(const httplib::Request& req) {
  const std::string v = req.get_header_value("Authorization");
  const std::string prefixo = "Bearer ";
  if (v.rfind(prefixo, 0) != 0) return {};
  return v.substr(prefixo.size());
}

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
}  // namespace

void Substituto::responder(const void* req_ptr, void* res_ptr) {
  const auto& req = *static_cast<const httplib::Request*>(req_ptr);
  auto& res = *static_cast<httplib::Response*>(res_ptr);

  std::optional<Falha> falha;
  size_t indice = 0;
  const unsigned geracao = geracao_;
  {
    std::lock_guard g(m_);
    PedidoRegistrado r;
    r.caminho = req.path;
    auto q = req.target.find('?');
    r.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    for (const auto& [k, v] : req.headers) {
      if (k != "REMOTE_ADDR" && k != "REMOTE_PORT" && k != "LOCAL_ADDR" && k != "LOCAL_PORT") r.cabecalhos.emplace_back(k, v);
    }
    r.origem = req.remote_addr + ":" + std::to_string(req.remote_port);
    origens_.insert(r.origem);
    if (req.ssl) sockets_[SSL_get_fd(req.ssl)] = r.origem;
    indice = pedidos_.size();
    pedidos_.push_back(std::move(r));
    // The first queued fault meant for this request's path.
    for (auto it = falhas_.begin(); it != falhas_.end(); ++it) {
      if (!it->first.empty() && it->first != req.path) continue;
      if (it->second.tipo != Falha::Tipo::Nenhuma) falha = it->second;
      falhas_.erase(it);
      break;
    }
  }

  if (opcoes_.latencia_ms > 0 && !esperar(opcoes_.latencia_ms)) return;
  if (falha && falha->tipo == Falha::Tipo::Atraso) {
    if (!esperar(falha->atraso_ms)) return;
  }
  auto anotar = [&](int status, bool com_falha, const json* resultados, std::vector<std::int64_t> quais = {}) {
    std::lock_guard g(m_);
    auto& p = pedidos_[indice];
    p.status = status;
    p.falha = com_falha || geracao != geracao_;
    if (resultados) {
      p.resultados = *resultados;
      p.pagamentos = std::move(quais);
    }
  };
  if (falha && falha->tipo != Falha::Tipo::Truncado && falha->tipo != Falha::Tipo::Atraso) {
    anotar(falha->tipo == Falha::Tipo::Status ? falha->status : 200, true, nullptr);
    switch (falha->tipo) {
      case Falha::Tipo::Status:
        res.status = falha->status;
        res.set_content(erro(falha->status, "simulated failure").dump(), "application/json");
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
      case Falha::Tipo::Enorme:
        res.status = 200;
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
  {
    std::lock_guard g(m_);
    auto conta = contas_.find(token_do_cabecalho(req));
    if (conta == contas_.end() || conta->first.empty()) {
      status = 401;
      corpo = erro(401, "invalid_token");
    } else if (req.path == "/users/me") {
      corpo = conta->second.perfil;
    } else if (req.path == "/v1/payments/search") {
      long limite = numero(req, "limit", 30);
      long offset = numero(req, "offset", 0);
      const bool desc = req.has_param("criteria") && req.get_param_value("criteria") == "desc";
      if (limite < 0 || offset < 0) {
        status = 400;
        corpo = erro(400, "invalid parameters");
      } else if (offset >= opcoes_.limite_offset) {
        // The provider's own refusal past its row limit.
        status = 400;
        corpo = {{"message", "Number of rows exceeded the limits"},
                 {"error", "bad_request"},
                 {"status", 400},
                 {"cause", {{{"code", 1000}, {"description", "Number of rows exceeded the limits"}}}}};
      } else {
        const auto& todos = conta->second.pagamentos;
        json resultados = json::array();
        enviados.clear();
        const long total = static_cast<long>(todos.size());
        for (long i = offset; i < total && i < offset + limite; ++i) {
          resultados.push_back(todos[static_cast<size_t>(desc ? total - 1 - i : i)]);
          enviados.push_back(resultados.back()["_sim_id"].get<std::int64_t>());
          resultados.back().erase("_sim_id");
        }
        corpo = {{"paging", {{"total", total}, {"limit", limite}, {"offset", offset}}}, {"results", resultados}};
      }
    } else {
      status = 404;
      corpo = erro(404, "not_found");
    }
  }
  res.status = status;
  std::string texto = corpo.dump();
  const bool cortado = falha && falha->tipo == Falha::Tipo::Truncado && status == 200;
  const bool atrasado = falha && falha->tipo == Falha::Tipo::Atraso;
  const json* pequenos = nullptr;
  if (status == 200 && corpo.contains("results") && numero(req, "limit", 30) <= 5) pequenos = &corpo["results"];
  anotar(cortado ? 0 : status, cortado || atrasado, pequenos, enviados);
  if (cortado) {
    auto metade = std::make_shared<std::string>(texto.substr(0, texto.size() / 2));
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
