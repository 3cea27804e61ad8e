#pragma once
// A local stand-in for the payment provider's REST API, over real TLS on
// 127.0.0.1: accounts, payment histories, a request log, and faults on demand.
// Tests start it in-process; orvek-sim wraps it for the demo and benchmarks.
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class SSLServer;
}

namespace orvek::sim {

struct Falha {
  enum class Tipo {
    Nenhuma,     // reply as usual (to place a fault later in the queue)
    Status,      // reply with `status` and a JSON error body
    Atraso,      // wait `atraso_ms`, then reply as usual
    NaoJson,     // 200 with a body that is not JSON
    Truncado,    // 200, but the connection drops half-way through the body
    SemResults,  // 200 with a JSON object lacking `results`
    ResultsObjeto,  // 200 with `results` an object instead of an array
    Enorme,      // 200 with a valid JSON body of 17 MiB
    AosPoucos,   // 200, then one byte of the body every 500 ms, for a minute
    LimiteDeLinhas,  // the provider's own 400 for a page past its row limit
    // The token refused as the provider does it with `status`: 401, 400
    // with cause 5, or 403 with no body.
    TokenRecusado,
  };
  Tipo tipo = Tipo::Status;
  int status = 500;
  int atraso_ms = 0;
  int retry_after_s = -1;  // Status: sent as Retry-After when 0 or more
  int offset = -1;         // only for a search of this page (-1: any request)
  int desde_offset = -1;   // only for a search of a page at or past this offset (-1: any)
  std::string consulta;    // only for a request whose query holds this text (empty: any)
};

// A payment turning approved, as the substitute recorded it: its own record
// of what happened, for the tests' verdicts.
struct Aprovacao {
  std::int64_t id = 0;          // the payment, as the controls name it
  std::int64_t quando_ms = 0;   // on the provider's clock, ms since the epoch
  std::string metodo;           // payment_method_id at that moment
  std::int64_t listada_ms = 0;  // from when the search lists it approved
};

// Money taken back from a payment, as the substitute recorded it.
struct DevolucaoRegistrada {
  std::int64_t id = 0;         // the payment
  std::int64_t quando_ms = 0;  // on the provider's clock
  // "devolvido" (refunded, charged back), "contestado" (in mediation) or
  // "liberado" (money taken back that came back: a dispute dropped, a
  // charge-back reversed, a refund withdrawn)
  std::string tipo;
  // devolvido: what this change gave back; contestado: the payment's
  // amount; liberado: what came back (for a dispute, what stays)
  double valor = 0;
  // The reply dates this change itself (a refund, in `refunds`); a dispute,
  // a charge-back and their undoing carry no date but the payment's last change.
  bool datado = false;
  std::int64_t listada_ms = 0;  // from when the search lists this change
  // A refund that waited for the payer's bank: when it was asked for
  // (`refunds[].date_created`); else the change's own moment.
  std::int64_t pedida_ms = 0;
};

struct PedidoRegistrado {
  std::string caminho;
  std::string query;  // raw, as sent
  std::vector<std::pair<std::string, std::string>> cabecalhos;
  std::string origem;  // client address:port, one per TLS connection
  int status = 0;       // what was answered (0: no reply, e.g. dropped or cut short)
  std::int64_t quando_ms = 0;  // when it was answered, on the provider's clock
  bool falha = false;   // a queued fault shaped the reply
  nlohmann::json resultados;  // for a good reply to a search: the `results` sent
  std::vector<std::int64_t> pagamentos;  // ... and which of our payments they were, in that order
};

struct OpcoesSubstituto {
  std::vector<std::string> nomes_dns{"localhost"};
  std::vector<std::string> ips{"127.0.0.1"};
  // A search whose page would reach past this many rows (offset + limit)
  // gets the provider's 400 "rows exceeded".
  int limite_offset = 10000;
  int latencia_ms = 0;        // every reply waits this long first
  int porta = 0;              // 0: any free port
  // The provider's clock against the PC's: its dates and Date headers are
  // this far ahead (or behind, when negative).
  std::int64_t desvio_relogio_ms = 0;
  bool certificado_vencido = false;  // its certificate expired yesterday
  bool certificado_futuro = false;   // its certificate is valid from tomorrow
  // Dates to the second (".000"), so payments made in one second tie.
  bool datas_em_segundos = false;
  // Rows that tie on the sort key come in another order on every request.
  bool ordem_instavel = false;
  // The Date header's clock against the payments' dates.
  std::int64_t desvio_cabecalho_date_ms = 0;
  // How a token it does not know is refused: 401 (its usual), 400 with
  // cause 5 "Must provide your access_token to proceed", or 403 with no body.
  int status_token_recusado = 401;
  // A 400's `cause` as one object instead of an array of them.
  bool causa_como_objeto = false;
  // A change of a payment (money taken back, a status, any member but a
  // date a test sets) reaches
  // the search this long after it is made: until then the search lists the
  // payment as it was (its look-up by id is up to date), as the provider's
  // search index lags behind its changes.
  std::int64_t atraso_busca_mudancas_ms = 0;
  // Nonzero: each change, and each payment made now, waits a lag of its
  // own, drawn from this seed between none and the one above, so the search
  // lists changes in another order than they were made. A payment shows as
  // its newest change the search has reached.
  unsigned semente_atrasos_busca = 0;
};

// An instant as the provider's search ranges take it: NOW, NOW-<n>MINUTES,
// HOURS, DAYS or MONTHS, or "yyyy-MM-ddTHH:mm:ss[.SSS]" with Z, ±HH:MM or
// ±HHMM; into ms since the epoch. False when it is none of these.
bool ler_data(const std::string& texto, std::int64_t agora_ms, std::int64_t& ms);

class Substituto {
 public:
  explicit Substituto(OpcoesSubstituto opcoes = {});
  ~Substituto();
  Substituto(const Substituto&) = delete;
  Substituto& operator=(const Substituto&) = delete;

  int porta() const { return porta_; }
  std::string base() const;                      // https://127.0.0.1:PORT
  std::string arquivo_ca() const;                // PEM file the client must trust

  // `perfil` is what /users/me answers; without an `id` it gets one of its own.
  void adicionar_conta(const std::string& token, nlohmann::json perfil = nlohmann::json::object());
  // A new credential of the same account (made in the developer panel): the
  // account answers to `novo` from now on, and `antigo` is refused.
  void renovar_token(const std::string& antigo, const std::string& novo);
  // Appends a payment as the account's newest, made now on the provider's
  // clock: a missing `id` is filled in, and so are `date_created`,
  // `date_last_updated`, (when approved) `date_approved` and `collector_id`
  // (the account's own id, as the provider names who received it); anything
  // else is sent as given. A `_sim_em` member (ms on the provider's clock)
  // makes it at that moment instead, for histories. A `_sim_atraso_busca_ms`
  // member keeps it out of the search until that long after its date, as
  // the provider's search index lags.
  std::int64_t adicionar_pagamento(const std::string& token, nlohmann::json pagamento);
  // N mixed payments (methods, statuses, amounts, payer names), made one a
  // minute in the hours before now; returns their IDs.
  std::vector<std::int64_t> gerar_pagamentos(const std::string& token, int n, unsigned semente = 1);
  static nlohmann::json pagamento(const std::string& status, const std::string& metodo, double valor,
                                  const std::string& nome_pagador) {
    return {{"status", status},
            {"payment_method_id", metodo},
            {"transaction_amount", valor},
            {"currency_id", "BRL"},
            {"payer", {{"first_name", nome_pagador}, {"email", "cliente@example.com"}}}};
  }

  // An approved PIX payment as the provider really lists one: no payer's
  // name, the payer's bank, and "PIX" plus the end-to-end ID the customer's
  // receipt shows (in both places the provider puts it).
  static nlohmann::json pix_recebido(double valor, const std::string& banco, const std::string& id_fim_a_fim) {
    return {{"status", "approved"},
            {"payment_method_id", "pix"},
            {"payment_type_id", "bank_transfer"},
            {"transaction_amount", valor},
            {"currency_id", "BRL"},
            {"payer", {{"first_name", nullptr}, {"last_name", nullptr}, {"email", nullptr}}},
            {"point_of_interaction",
             {{"type", "PIX"},
              {"transaction_data",
               {{"transaction_id", "PIX" + id_fim_a_fim}, {"bank_info", {{"payer", {{"long_name", banco}}}}}}}}},
            {"transaction_details", {{"transaction_id", "PIX" + id_fim_a_fim}}}};
  }
  // An end-to-end ID of the form PIX gives: "E", the payer bank's 8-digit
  // code, the date and time (yyyyMMddHHmm, UTC) at `ms`, 11 letters and digits from `semente`.
  static std::string id_fim_a_fim(const std::string& ispb, std::int64_t ms, unsigned semente);

  // Change or remove a member of a payment; `membro` may be dotted ("payer.first_name").
  // As at the provider, a change moves `date_last_updated`, and a change of
  // status to approved sets `date_approved`.
  bool definir_membro(std::int64_t id, const std::string& membro, nlohmann::json valor);
  bool remover_membro(std::int64_t id, const std::string& membro);
  bool alterar_status(std::int64_t id, const std::string& status) { return definir_membro(id, "status", status); }
  // Money taken back, as the provider records it (each moves
  // `date_last_updated`). `devolver`: a refund of `valor` (of what is left
  // when not given): a `refunds` item, `transaction_amount_refunded`, and
  // `status` refunded once all is given back, else approved with
  // `status_detail` partially_refunded. `contestar`: in_mediation, the
  // payer's bank claiming it back; `estornar`: charged_back, with no
  // returned amount written (as the provider's replies often have it).
  // False for an unknown payment or an amount it cannot give back.
  bool devolver(std::int64_t id, double valor = 0);
  // A refund that waits for the payer's bank, as PIX refunds may: a
  // `refunds` item in_process, nothing given back yet, until
  // `concluir_devolucao` approves it (given back from then on, as
  // `devolver` does) or rejects it. The refund's id; 0 when none was made.
  std::int64_t devolver_em_processo(std::int64_t id, double valor = 0);
  bool concluir_devolucao(std::int64_t id, std::int64_t reembolso, bool aprovada);
  bool contestar(std::int64_t id);
  bool estornar(std::int64_t id);
  // Money taken back coming back: a dispute dropped or a charge-back
  // reversed (status approved again, the refunds as they were), else the
  // last refund withdrawn (out of `refunds`, its amount off the returned
  // one). False when nothing was taken back.
  bool reverter(std::int64_t id);
  std::vector<DevolucaoRegistrada> devolucoes() const;
  std::size_t total_pagamentos(const std::string& token) const;
  // A payment as it stands now, as it would be sent (null when unknown).
  nlohmann::json pagamento_atual(std::int64_t id);

  // Faults for the next `vezes` replies, in order.
  void enfileirar_falha(Falha falha, int vezes = 1);
  // The same, for requests to `caminho` only (others pass it by).
  void enfileirar_falha_em(const std::string& caminho, Falha falha, int vezes = 1);
  void limpar_falhas();
  std::size_t falhas_na_fila() const;  // queued faults not yet served

  // The provider going away (its port closed) and coming back on the same port.
  void derrubar();
  void levantar();
  // Serve a certificate from a CA the client does not trust, or the real one again.
  void usar_certificado_nao_confiavel(bool sim);

  std::vector<PedidoRegistrado> pedidos() const;
  // The record from its `n`-th request on, without the results sent (their
  // `pagamentos` say which): a long run's whole record, every page's rows
  // with it, is too much to copy each time a test looks.
  std::vector<PedidoRegistrado> pedidos_desde(std::size_t n) const;
  std::size_t quantos_pedidos() const;
  std::vector<Aprovacao> aprovacoes() const;
  std::int64_t agora_ms() const;  // the provider's clock
  // The provider's clock moves on by `ms` (and stays ahead by as much), as
  // if that much time had passed there.
  void adiantar_relogio(std::int64_t ms);
  std::size_t conexoes() const;  // TLS connections that carried a request
  void limpar_registro();

 private:
#ifdef ORVEK_SIM_REMOTO
  // Tests built for Windows run under Wine and drive a substitute served by a
  // native orvek-sim (its --control channel): each call is one command there.
  nlohmann::json pedir(nlohmann::json comando) const;
  int instancia_ = 0;
  int porta_ = 0;
  std::string ca_;
#else
  // A payment's search keys (ms of its dates, or kSemChave), read once from
  // its JSON: a day's tens of thousands of payments are searched without
  // reading any JSON but what a page returns.
  static constexpr std::int64_t kSemChave = INT64_MIN;
  struct Chaves {
    std::int64_t id = 0, criado = kSemChave, atualizado = kSemChave, aprovado = kSemChave;
    std::int64_t visivel = kSemChave;  // not listed before this
    std::int64_t anterior_ate = kSemChave;  // an earlier version listed until this
  };
  static Chaves chaves_de(const nlohmann::json& p);
  // Under m_, before a change to `p`: with the search lagging behind
  // changes, each version stays listed until the lag after the change that
  // ended it (`_sim_versoes`, oldest first).
  // Returns when the search lists the change about to be made.
  std::int64_t guardar_versao_listada(nlohmann::json& p);
  std::int64_t sortear_atraso();  // under m_: a change's lag
  // Under m_: a `refunds` item of `centavos_item` with `status`, asked for at `agora`; its id.
  std::int64_t acrescentar_reembolso(nlohmann::json& p, std::int64_t centavos_item, const char* status, std::int64_t agora);
  static const nlohmann::json& versao_listada(const nlohmann::json& p, std::int64_t agora);
  struct Conta {
    nlohmann::json perfil;
    std::vector<nlohmann::json> pagamentos;  // oldest first
    std::vector<Chaves> chaves;               // of the first chaves.size() payments, but for
    std::set<std::size_t> sujos;              // those changed since they were read
  };
  void indexar(Conta& conta);  // under m_: the keys brought up to date
  // Under m_: the payment, marked to have its keys read again (its finder may change it).
  nlohmann::json* achar(std::int64_t id);
  void carimbar(nlohmann::json& p, const char* campo, std::int64_t ms);  // under m_
  bool buscar(const void* req, nlohmann::json& corpo, std::vector<std::int64_t>& enviados,
              Conta& conta);  // under m_; false: 400 in corpo
  void iniciar_servidor(bool confiavel);
  void parar_servidor();
  void responder(const void* req, void* res);
  void recusar_token(void* res, int status) const;
  bool esperar(int ms);  // false when stopping
  void encerrar_conexoes();

  OpcoesSubstituto opcoes_;
  std::atomic<std::int64_t> adiantado_ms_{0};
  std::uint64_t sorteio_ = 0;  // under m_: each search's order of ties
  std::mt19937 atrasos_;       // under m_: each change's lag
  std::map<std::int64_t, std::int64_t> pedidas_;  // under m_: a refund waiting for the bank, when asked for
  std::filesystem::path pasta_;
  std::unique_ptr<httplib::SSLServer> servidor_;
  bool no_ar_ = false;
  std::atomic<unsigned> geracao_{0};  // bumped when the server stops: replies in flight may be lost
  std::thread thread_;
  int porta_ = 0;

  mutable std::mutex m_;
  std::map<std::string, Conta> contas_;
  std::deque<std::pair<std::string, Falha>> falhas_;  // path (empty: any), fault
  std::vector<PedidoRegistrado> pedidos_;
  unsigned registro_ = 0;  // bumped when the record is cleared
  std::vector<Aprovacao> aprovacoes_;
  std::vector<DevolucaoRegistrada> devolucoes_;
  std::int64_t proximo_reembolso_ = 7000001;
  std::set<std::string> origens_;
  std::map<int, std::string> sockets_;  // live connection sockets, to end them at shutdown
  std::int64_t proximo_id_ = 1000000001;
  std::int64_t proximo_id_conta_ = 52000001;

  std::mutex parada_m_;
  std::condition_variable parada_cv_;
  bool parando_ = false;
#endif
};

}  // namespace orvek::sim
