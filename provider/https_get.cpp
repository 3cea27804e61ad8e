#include "provider/https_get.h"

#include <mutex>
#include <set>
#include <vector>

#include <curl/curl.h>
#include <curl/header.h>

namespace orvek {

namespace {

// The server a URL names, as libcurl's connection errors name it: "HOST port N".
std::string destino_de(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return {};
  std::string destino;
  char* host = nullptr;
  char* porta = nullptr;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(u, CURLUPART_PORT, &porta, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    std::string h = host;
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    destino = h + " port " + porta;
  }
  curl_free(host);
  curl_free(porta);
  curl_url_cleanup(u);
  return destino;
}

// One request's libcurl handles. The multi handle keeps the connection alive
// for the next request, so a round needs no new TLS handshake.
struct Handles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  char* erro = nullptr;  // libcurl's error text, as long as the handle lives
};

// Handles not in use, for whichever thread asks next. Kept here rather than
// per thread: mingw-w64 runs thread_local destructors on storage it has
// already freed, so a thread-exit cleanup corrupts libcurl's state. Never
// freed: the process ends under its threads, and at most one pair per
// concurrent request is ever made.
std::mutex& reserva_lock() {
  static std::mutex m;
  return m;
}
std::vector<Handles>& reserva() {
  static auto* r = new std::vector<Handles>();
  return *r;
}

struct Emprestimo {
  Handles h;
  Emprestimo() {
    {
      std::lock_guard g(reserva_lock());
      if (!reserva().empty()) {
        h = reserva().back();
        reserva().pop_back();
        return;
      }
    }
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    h.easy = curl_easy_init();
    h.multi = curl_multi_init();
    h.erro = new char[CURL_ERROR_SIZE];
  }
  ~Emprestimo() {
    if (!h.easy || !h.multi) {
      if (h.easy) curl_easy_cleanup(h.easy);
      if (h.multi) curl_multi_cleanup(h.multi);
      delete[] h.erro;
      return;
    }
    std::lock_guard g(reserva_lock());
    reserva().push_back(h);
  }
  Emprestimo(const Emprestimo&) = delete;
  Emprestimo& operator=(const Emprestimo&) = delete;
};

// The multi handles of the requests in flight, for acordar_pedidos.
std::mutex& em_voo_lock() {
  static std::mutex m;
  return m;
}
std::set<CURLM*>& em_voo() {
  static std::set<CURLM*> s;
  return s;
}
struct EmVoo {
  CURLM* multi;
  explicit EmVoo(CURLM* m) : multi(m) {
    std::lock_guard g(em_voo_lock());
    em_voo().insert(multi);
  }
  ~EmVoo() {
    std::lock_guard g(em_voo_lock());
    em_voo().erase(multi);
  }
};

size_t acumular(char* dados, size_t tamanho, size_t n, void* destino) {
  auto* corpo = static_cast<std::string*>(destino);
  if (corpo->size() + tamanho * n > kMaxCorpo) return 0;  // curl ends the transfer as a write error
  corpo->append(dados, tamanho * n);
  return tamanho * n;
}

struct Cabecalhos {
  curl_slist* lista = nullptr;
  ~Cabecalhos() { curl_slist_free_all(lista); }
};

// The provider's clock and its wish for a pause; curl parses the dates.
void ler_cabecalhos(CURL* c, RespostaHttp& r) {
  curl_header* h = nullptr;
  if (curl_easy_header(c, "Date", 0, CURLH_HEADER, -1, &h) == CURLHE_OK && h && h->value) {
    const time_t t = curl_getdate(h->value, nullptr);
    if (t > 0) r.data = Instante{std::chrono::seconds{t}};
  }
  h = nullptr;
  if (curl_easy_header(c, "Retry-After", 0, CURLH_HEADER, -1, &h) == CURLHE_OK && h && h->value) {
    const std::string v = h->value;
    if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() < 10) {
      r.retry_after = std::chrono::seconds{std::stol(v)};
    } else if (const time_t quando = curl_getdate(v.c_str(), nullptr); quando > 0 && r.data) {
      const auto espera = std::chrono::seconds{quando} - std::chrono::duration_cast<std::chrono::seconds>(r.data->time_since_epoch());
      r.retry_after = espera.count() > 0 ? espera : std::chrono::seconds{0};
    }
  }
}

}  // namespace

void acordar_pedidos() {
  std::lock_guard g(em_voo_lock());
  for (CURLM* m : em_voo()) curl_multi_wakeup(m);
}

long opcoes_tls() {
#ifdef _WIN32
  return CURLSSLOPT_REVOKE_BEST_EFFORT;
#else
  return 0;
#endif
}

RespostaHttp https_get(const ConfigProvedor& cfg, const std::string& alvo, const std::string& token,
                       const Cancelar& cancelado) {
  RespostaHttp r;
  if (!base_aceita(cfg.base) || !token_enviavel(token)) return r;
  Emprestimo emprestimo;
  const Handles& h = emprestimo.h;
  if (!h.easy || !h.multi) return r;
  CURL* c = h.easy;
  curl_easy_reset(c);

  std::string url = cfg.base + alvo;
  std::string corpo;
  Cabecalhos cab;
  cab.lista = curl_slist_append(nullptr, ("Authorization: Bearer " + token).c_str());
  if (!cab.lista) return r;

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, opcoes_tls());
  if (!cfg.arquivo_ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, cfg.arquivo_ca.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(cfg.tempo_conexao.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(cfg.tempo_leitura.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(cfg.prazo_total.count()));
  if (cfg.conexao_nova) {
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cab.lista);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, acumular);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &corpo);
  h.erro[0] = '\0';
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, h.erro);

  if (curl_multi_add_handle(h.multi, c) != CURLM_OK) return r;
  CURLcode resultado = CURLE_OK;
  bool terminou = false;
  EmVoo voo(h.multi);
  if (cancelado && cancelado()) {  // asked to stop before it began
    curl_multi_remove_handle(h.multi, c);
    r.erro = "request abandoned";
    return r;
  }
  for (;;) {
    int ativos = 0;
    if (curl_multi_perform(h.multi, &ativos) != CURLM_OK) break;
    int restantes = 0;
    while (CURLMsg* m = curl_multi_info_read(h.multi, &restantes)) {
      if (m->msg == CURLMSG_DONE && m->easy_handle == c) {
        resultado = m->data.result;
        terminou = true;
      }
    }
    if (terminou || ativos == 0) break;
    if (cancelado && cancelado()) break;
    // Sleeps until the socket is ready, curl's own timer is due, or a stopper
    // wakes it: nothing wakes for nothing.
    curl_multi_poll(h.multi, nullptr, 0, 1000, nullptr);
    if (cancelado && cancelado()) break;
  }
  curl_multi_remove_handle(h.multi, c);
  if (!terminou) {
    r.erro = "request abandoned";
    return r;
  }
  if (resultado != CURLE_OK) {
    r.erro = resultado == CURLE_WRITE_ERROR && corpo.size() + CURL_MAX_WRITE_SIZE > kMaxCorpo
                 ? "reply body over 16 MiB"
                 : curl_easy_strerror(resultado);
    long verificacao = 0, erro_os = 0;
    curl_easy_getinfo(c, CURLINFO_SSL_VERIFYRESULT, &verificacao);
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &erro_os);
    // libcurl's own words (Schannel's codes among them), for the log and the cause.
    if (h.erro[0] && r.erro.find(h.erro) == std::string::npos) r.erro += std::string(": ") + h.erro;
    r.causa = causa_da_falha(resultado, verificacao, erro_os, r.erro, destino_de(url));
    r.codigo_curl = resultado;
    r.verificacao_tls = verificacao;
    return r;
  }

  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  r.tipo = RespostaHttp::Tipo::Status;
  r.status = status;
  ler_cabecalhos(c, r);
  if (status == 200 || status == 400) r.corpo = std::move(corpo);
  return r;
}

}  // namespace orvek
