/*
 * Holds accounts and their payments as JSON in memory and runs the local TLS server whose GET
 * requests are handed to `responder`. A payment carries private `_sim_` members beside those it is
 * sent with: its control id, its dates in milliseconds, and the earlier versions a lagging search
 * still lists. Controls change a payment through `achar`, which marks its search keys stale, and
 * `indexar` reads them again before the next use. Accounts, faults, the request log and open
 * sockets share the mutex `m_`, which is not recursive, so the helpers that expect it held must
 * not lock it. Stopping the server ends its connections before its thread is joined, and the port
 * is kept for the next start.
 */
#include "sim/substitute.h"

#include <ctime>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <httplib.h>
#include <openssl/ssl.h>

#include "sim/certificates.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace orvek::sim {

namespace {
void gravar(const fs::path& p, const std::string& conteudo) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << conteudo;
  if (!out) throw std::runtime_error("substituto: nao gravou " + p.string());
}

// The provider writes its instants in Brazil's time: "2026-12-16T15:40:00.123-03:00".
std::string data_provedor(std::int64_t ms) {
  using namespace std::chrono;
  // The shift here and the "-04:00" written below must change together: they cancel out, so the
  // text names the same instant as `ms`. For 0 it gives "1969-12-31T20:00:00.000-04:00", which
  // `ler_data` reads back as 0.
  const sys_time<milliseconds> t{milliseconds{ms} - hours{4}};
  const auto dia = floor<days>(t);
  const year_month_day ymd{dia};
  const hh_mm_ss hms{t - dia};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ld-04:00", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), long(hms.hours().count()), long(hms.minutes().count()),
                long(hms.seconds().count()), long(hms.subseconds().count()));
  return buf;
}

// Splits a dotted path: "payer.first_name" gives "payer" and "first_name". The result has at least
// one name, even for an empty string, which is what lets callers use `back()` unchecked.
std::vector<std::string> partes(const std::string& membro) {
  std::vector<std::string> r;
  size_t ini = 0;
  for (;;) {
    size_t p = membro.find('.', ini);
    // On the last name `p` is npos, and the huge length that results is cut by `substr` to the
    // rest of the string.
    r.push_back(membro.substr(ini, p - ini));
    if (p == std::string::npos) break;
    ini = p + 1;
  }
  return r;
}
}  // namespace

// `ms` is written only when the text is accepted, so a caller's value survives a false return.
bool ler_data(const std::string& texto, std::int64_t agora, std::int64_t& ms) {
  using namespace std::chrono;
  if (texto.rfind("NOW", 0) == 0) {
    const std::string resto = texto.substr(3);
    if (resto.empty()) {
      ms = agora;
      return true;
    }
    long n = 0;
    char unidade[16] = {};
    int lidos = 0;
    // `%n` counts what was consumed, so trailing text such as "NOW-5DAYS " is refused. The minus
    // is in the format itself, and the check on `n` turns away a second one, which would make an
    // instant in the future.
    if (std::sscanf(resto.c_str(), "-%ld%15[A-Z]%n", &n, unidade, &lidos) != 2 || lidos != int(resto.size()) || n < 0)
      return false;
    const std::string u = unidade;
    std::int64_t passo;
    if (u == "MINUTES" || u == "MINUTE") passo = 60000;
    else if (u == "HOURS" || u == "HOUR") passo = 3600000;
    else if (u == "DAYS" || u == "DAY") passo = 86400000;
    else if (u == "MONTHS" || u == "MONTH") passo = 30LL * 86400000;
    else return false;
    ms = agora - n * passo;
    return true;
  }
  int a, mo, d, h, mi, se, frac = 0, lidos = 0;
  // Exactly 19 characters must be consumed, since `%2d` would also take one digit: "2026-1-5T..."
  // comes out shorter and is refused.
  if (std::sscanf(texto.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &a, &mo, &d, &h, &mi, &se, &lidos) != 6 || lidos != 19)
    return false;
  std::size_t i = 19;
  if (i < texto.size() && texto[i] == '.') {
    int n = 0;
    // The count of 4 is the dot and three digits, so ".5" is refused rather than read as 5 ms.
    if (std::sscanf(texto.c_str() + i, ".%3d%n", &frac, &n) != 1 || n != 4) return false;
    i += 4;
  }
  int desvio = 0;
  const std::string zona = texto.substr(i);
  int oh = 0, om = 0;
  if (zona == "Z") {
  } else if (zona.size() == 6 && (zona[0] == '+' || zona[0] == '-') && zona[3] == ':' &&
             std::sscanf(zona.c_str() + 1, "%2d:%2d", &oh, &om) == 2) {
    // Minutes east of UTC: "-03:00" gives -180. Subtracting it below adds the three hours, so
    // 12:00-03:00 becomes 15:00 UTC.
    desvio = (zona[0] == '-' ? -1 : 1) * (oh * 60 + om);
  } else if (zona.size() == 5 && (zona[0] == '+' || zona[0] == '-') &&
             std::sscanf(zona.c_str() + 1, "%2d%2d", &oh, &om) == 2) {
    desvio = (zona[0] == '-' ? -1 : 1) * (oh * 60 + om);
  } else {
    return false;
  }
  const year_month_day ymd{year{a}, month{unsigned(mo)}, day{unsigned(d)}};
  // `ok()` refuses days the calendar lacks, such as February 30, which `sys_days` would otherwise
  // carry into March.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return false;
  const auto t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se} + milliseconds{frac} - minutes{desvio};
  ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  return true;
}

// The seed is read from the member `opcoes_`, not from the parameter, which has been moved from by
// then. This needs `opcoes_` to stay declared before `atrasos_` in the class.
Substituto::Substituto(OpcoesSubstituto opcoes) : opcoes_(std::move(opcoes)), atrasos_(opcoes_.semente_atrasos_busca) {
  char modelo[] = "/tmp/orvek-sim-XXXXXX";
  if (!mkdtemp(modelo)) throw std::runtime_error("substituto: mkdtemp");
  pasta_ = modelo;
  Certificados c = gerar_certificados(opcoes_.nomes_dns, opcoes_.ips, opcoes_.certificado_vencido, opcoes_.certificado_futuro);
  gravar(pasta_ / "ca.pem", c.ca_pem);
  gravar(pasta_ / "servidor.pem", c.servidor_pem);
  gravar(pasta_ / "servidor.key", c.chave_pem);
  // A second set for the same names, whose CA is not written out: a client that trusts only ca.pem
  // has nothing to check it against.
  Certificados outro = gerar_certificados(opcoes_.nomes_dns, opcoes_.ips);
  gravar(pasta_ / "estranho.pem", outro.servidor_pem);
  gravar(pasta_ / "estranho.key", outro.chave_pem);
  porta_ = opcoes_.porta;
  iniciar_servidor(true);
}

// Starts serving with one of the two certificate pairs in `pasta_`. It expects no server running,
// and returns once the new one is accepting, so a caller can connect straight away.
void Substituto::iniciar_servidor(bool confiavel) {
  const std::string nome = confiavel ? "servidor" : "estranho";
  servidor_ = std::make_unique<httplib::SSLServer>((pasta_ / (nome + ".pem")).c_str(),
                                                   (pasta_ / (nome + ".key")).c_str());
  if (!servidor_->is_valid()) throw std::runtime_error("substituto: TLS");
  // Without these, every request costs a delayed-ACK round trip and each
  // kept-alive connection soon runs out of requests.
  servidor_->set_tcp_nodelay(true);
  servidor_->set_keep_alive_max_count(1000000);
  servidor_->set_keep_alive_timeout(30);
  // A kept-alive connection occupies a pool thread while it lasts, so 32 is also how many clients
  // can be served at once.
  servidor_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // The handler passes plain pointers because the header only forward-declares the server class
  // and `responder` takes `void` pointers.
  auto trata = [this](const httplib::Request& req, httplib::Response& res) { responder(&req, &res); };
  servidor_->Get(".*", trata);
  if (porta_ > 0) {
    bool ligado = false;
    // Up to 200 tries 10 ms apart, about two seconds, before giving up on the port.
    for (int i = 0; i < 200 && !ligado; ++i) {  // the old socket may linger a moment
      ligado = servidor_->bind_to_port("127.0.0.1", porta_);
      if (!ligado) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ligado) throw std::runtime_error("substituto: porta");
  } else {
    // The port chosen is kept in `porta_`, so a later start takes the branch above and comes back
    // at the same address.
    porta_ = servidor_->bind_to_any_port("127.0.0.1");
  }
  if (porta_ <= 0) throw std::runtime_error("substituto: bind");
  thread_ = std::thread([this] { servidor_->listen_after_bind(); });
  while (!servidor_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  no_ar_ = true;
}

// Must be called without `m_` held, as `encerrar_conexoes` locks it. When the server is already
// down it does nothing, so a test may call `derrubar` before the destructor runs.
void Substituto::parar_servidor() {
  if (!no_ar_) return;
  // Raised before any connection is cut, so a reply in progress can tell that it may be lost.
  ++geracao_;
  encerrar_conexoes();
  servidor_->stop();
  // The thread runs inside `*servidor_`, so it has to end before the server is destroyed.
  if (thread_.joinable()) thread_.join();
  servidor_.reset();
  no_ar_ = false;
}

void Substituto::derrubar() { parar_servidor(); }

// Starts with the trusted certificate, whichever was in use before the stop; a server still up is
// left as it is.
void Substituto::levantar() {
  if (!no_ar_) iniciar_servidor(true);
}

// Restarts the server even if it was down, since the certificate is chosen at construction. Open
// connections are cut on the way.
void Substituto::usar_certificado_nao_confiavel(bool sim) {
  parar_servidor();
  iniciar_servidor(!sim);
}

Substituto::~Substituto() {
  {
    // Set under the mutex that `esperar` waits with, so a handler cannot check the flag, miss the
    // notification and sleep on.
    std::lock_guard g(parada_m_);
    parando_ = true;
  }
  // Wakes delayed replies first; otherwise joining the server's thread would wait for them to run
  // out.
  parada_cv_.notify_all();
  parar_servidor();
  std::error_code ec;
  // The `error_code` form does not throw on a failed removal, which in a destructor would end the
  // program.
  fs::remove_all(pasta_, ec);
}

// Kept-alive connections would otherwise hold the server's threads until
// their idle time-out. A socket number may have been reused since, so it is
// shut only while it still joins our port to the same peer.
void Substituto::encerrar_conexoes() {
  std::lock_guard g(m_);
  for (const auto& [fd, origem] : sockets_) {
    sockaddr_in local{}, remoto{};
    socklen_t n1 = sizeof local, n2 = sizeof remoto;
    // Fails for a number that has been closed or now names something other than a socket, and that
    // entry is passed over.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n1) != 0 || local.sin_family != AF_INET) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&remoto), &n2) != 0) continue;
    char endereco[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &remoto.sin_addr, endereco, sizeof endereco);
    const std::string par = std::string(endereco) + ":" + std::to_string(ntohs(remoto.sin_port));
    // Shut down rather than closed: the server's own thread still owns the descriptor, and closing
    // it here could let the number be reused under it.
    if (ntohs(local.sin_port) == porta_ && par == origem) ::shutdown(fd, SHUT_RDWR);
  }
  sockets_.clear();
}

std::string Substituto::base() const { return "https://127.0.0.1:" + std::to_string(porta_); }
std::string Substituto::arquivo_ca() const { return (pasta_ / "ca.pem").string(); }

// True when the full time went by, false when the substitute is stopping. `wait_for` returns the
// predicate's value, hence the negation; once `parando_` is set it returns at once.
bool Substituto::esperar(int ms) {
  std::unique_lock g(parada_m_);
  return !parada_cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return parando_; });
}

void Substituto::adicionar_conta(const std::string& token, json perfil) {
  std::lock_guard g(m_);
  // The provider names every account by a number; a profile given without
  // one gets its own (a test may still give it null, or another type).
  if (perfil.is_object() && !perfil.contains("id")) perfil["id"] = proximo_id_conta_++;
  // Adding a token again replaces the profile and keeps the payments already there.
  contas_[token].perfil = std::move(perfil);
}

void Substituto::renovar_token(const std::string& antigo, const std::string& novo) {
  std::lock_guard g(m_);
  auto it = contas_.find(antigo);
  // Equal tokens must stop here: the move would be onto itself and the erase would then delete the
  // account.
  if (it == contas_.end() || antigo == novo) return;
  // Payments and search keys move along with the profile. An account already under `novo` is
  // replaced.
  contas_[novo] = std::move(it->second);
  contas_.erase(antigo);
}

std::int64_t Substituto::adicionar_pagamento(const std::string& token, json p) {
  std::lock_guard g(m_);
  if (!p.is_object()) p = json::object();
  std::int64_t id;
  if (p.contains("id") && p["id"].is_number_integer()) {
    id = p["id"].get<std::int64_t>();
    // Keeps generated ids clear of given ones: after a payment with id 1000000500 the next
    // generated is 1000000501. A smaller given id leaves the counter alone.
    proximo_id_ = std::max(proximo_id_, id + 1);
  } else {
    id = proximo_id_++;
    if (!p.contains("id")) p["id"] = id;  // a malformed id given on purpose is kept
  }
  p["_sim_id"] = id;  // names the payment for the controls, whatever its id becomes; never sent
  // Read before `_sim_em` is erased, because it decides below whether the payment draws a search
  // lag.
  const bool feito_agora = !p.contains("_sim_em");
  const std::int64_t agora = feito_agora ? agora_ms() : p["_sim_em"].get<std::int64_t>();
  p.erase("_sim_em");
  // An unknown token gets an account here with a null profile, which is why the profile's type is
  // checked before its id is used.
  const json& perfil = contas_[token].perfil;
  if (!p.contains("collector_id") && perfil.is_object() && perfil.contains("id") && perfil["id"].is_number_integer())
    p["collector_id"] = perfil["id"];
  carimbar(p, "date_created", agora);
  carimbar(p, "date_last_updated", agora);
  // One made now waits its own lag too; a history's is listed long since.
  if (opcoes_.semente_atrasos_busca && !p.contains("_sim_atraso_busca_ms") && feito_agora)
    p["_sim_atraso_busca_ms"] = sortear_atraso();
  std::int64_t listada = agora;
  if (auto atraso = p.find("_sim_atraso_busca_ms"); atraso != p.end()) {
    // The lag runs from the payment's last change, not from now: updated at 10000 with a lag of
    // 5000, it is listed from 15000.
    listada = p["_sim_date_last_updated"].get<std::int64_t>() + atraso->get<std::int64_t>();
    p["_sim_visivel_em"] = listada;
    p.erase(atraso);
  }
  // Read as JSON rather than as a string, so a status of null or a number just compares unequal
  // instead of throwing.
  if (p.value("status", json()) == "approved") {
    carimbar(p, "date_approved", agora);
    aprovacoes_.push_back({id, agora, p.value("payment_method_id", std::string()), listada});
  } else if (!p.contains("date_approved")) {
    p["date_approved"] = nullptr;
    p["_sim_date_approved"] = nullptr;
  }
  contas_[token].pagamentos.push_back(std::move(p));
  return id;
}

// Sets a date member in the provider's form, with its milliseconds kept
// beside it for sorting and ranges; one given by the test is kept as given.
void Substituto::carimbar(json& p, const char* campo, std::int64_t ms) {
  // A field present without its `_sim_` companion was given by the test and is kept. With the
  // companion present, or the field absent, both are written anew, so a caller that wants a fresh
  // stamp erases both first.
  const std::string interno = std::string("_sim_") + campo;
  if (p.contains(campo) && !p.contains(interno)) {
    std::int64_t dado = 0;
    const bool legivel = p[campo].is_string() && ler_data(p[campo].get<std::string>(), ms, dado);
    // An unreadable date gets a null companion, which `chaves_de` turns into `kSemChave`.
    p[interno] = legivel ? json(dado) : json(nullptr);
    return;
  }
  // Rounds down to the second, before 1970 too: 1234 becomes 1000 and -1500 becomes -2000, where a
  // plain remainder would give -1000.
  if (opcoes_.datas_em_segundos) ms -= ((ms % 1000) + 1000) % 1000;
  p[campo] = data_provedor(ms);
  p[interno] = ms;
}

// Takes no lock, the part that moves being atomic, so it can be called with `m_` held or not.
std::int64_t Substituto::agora_ms() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + opcoes_.desvio_relogio_ms +
         adiantado_ms_.load();
}

void Substituto::adiantar_relogio(std::int64_t ms) { adiantado_ms_ += ms; }

std::vector<Aprovacao> Substituto::aprovacoes() const {
  std::lock_guard g(m_);
  return aprovacoes_;
}

std::vector<std::int64_t> Substituto::gerar_pagamentos(const std::string& token, int n, unsigned semente) {
  static const char* nomes[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fábio", "Gabriela", "Heitor",
                                "Íris", "João", "Larissa", "Márcio", "Natália", "Otávio", "Paula", "Raí"};
  // The same seed and `n` repeat the same methods, statuses, amounts and names as long as the
  // draws keep their order; the dates follow the clock.
  std::mt19937 rng(semente);
  std::vector<std::int64_t> ids;
  for (int i = 0; i < n; ++i) {
    int m = static_cast<int>(rng() % 100);
    // Out of 100: 60 pix, 15 master, 10 visa, 10 account_money, 5 bolbradesco.
    const char* metodo = m < 60 ? "pix" : m < 75 ? "master" : m < 85 ? "visa" : m < 95 ? "account_money" : "bolbradesco";
    int s = static_cast<int>(rng() % 100);
    const char* status = s < 75 ? "approved" : s < 85 ? "pending" : s < 95 ? "rejected" : "cancelled";
    // From 1.00 to 500.99, drawn in cents.
    double valor = static_cast<double>(100 + rng() % 50000) / 100.0;
    json p = pagamento(status, metodo, valor, nomes[rng() % 16]);
    // Oldest first, as the account's list expects: with `n` = 3 they fall 4, 3 and 2 minutes ago.
    p["_sim_em"] = agora_ms() - static_cast<std::int64_t>(n - i + 1) * 60000;  // history: before now
    ids.push_back(adicionar_pagamento(token, std::move(p)));
  }
  return ids;
}

// Looks through the accounts by control id, so a payment whose own `id` was changed is still
// found. The pointer holds only until a payment is added to that account, and `m_` must stay
// locked while it is used.
json* Substituto::achar(std::int64_t id) {
  for (auto& [_, conta] : contas_) {
    indexar(conta);
    for (std::size_t i = 0; i < conta.chaves.size(); ++i) {
      if (conta.chaves[i].id != id) continue;
      // Marked after `indexar` has run, so the keys are read again on the next pass, once the
      // caller has made its change.
      conta.sujos.insert(i);
      return &conta.pagamentos[i];
    }
  }
  return nullptr;
}

// A missing or null date gives `kSemChave`, the smallest value, which compares before any real
// instant.
Substituto::Chaves Substituto::chaves_de(const json& p) {
  auto ms = [&](const char* interno) {
    auto it = p.find(interno);
    return it != p.end() && it->is_number_integer() ? it->get<std::int64_t>() : kSemChave;
  };
  Chaves c;
  c.id = p.value("_sim_id", std::int64_t{0});
  c.criado = ms("_sim_date_created");
  c.atualizado = ms("_sim_date_last_updated");
  c.aprovado = ms("_sim_date_approved");
  c.visivel = ms("_sim_visivel_em");
  if (auto v = p.find("_sim_versoes"); v != p.end())
    for (const json& versao : *v) c.anterior_ate = std::max(c.anterior_ate, versao.at("ate").get<std::int64_t>());
  return c;
}

std::int64_t Substituto::sortear_atraso() {
  if (!opcoes_.semente_atrasos_busca) return opcoes_.atraso_busca_mudancas_ms;
  // Both ends are included, so a drawn lag may be zero. Each draw advances `atrasos_`, so the
  // order of changes decides which lag each one gets.
  return std::uniform_int_distribution<std::int64_t>(0, opcoes_.atraso_busca_mudancas_ms)(atrasos_);
}

// Must run before the payment is touched, since it copies the state to go on listing. With no lag
// configured it keeps nothing and answers that the change is listed now.
std::int64_t Substituto::guardar_versao_listada(json& p) {
  const std::int64_t agora = agora_ms();
  if (opcoes_.atraso_busca_mudancas_ms <= 0) return agora;
  const std::int64_t ate = agora + sortear_atraso();
  json antes = p;
  // Without this each copy would carry the copies before it, and the payment would grow with every
  // change.
  antes.erase("_sim_versoes");
  json& versoes = p["_sim_versoes"];
  if (!versoes.is_array()) versoes = json::array();
  // Once the search has reached every change, the versions before are gone.
  if (std::all_of(versoes.begin(), versoes.end(), [&](const json& v) { return v.at("ate").get<std::int64_t>() <= agora; }))
    versoes.clear();
  versoes.push_back({{"ate", ate}, {"p", std::move(antes)}});
  // Listed once the search has reached both the payment and this change.
  const auto visivel = p.find("_sim_visivel_em");
  // With a lag ending at 6000 on a payment hidden until 8000, the change is listed from 8000.
  return visivel != p.end() && visivel->is_number_integer() ? std::max(ate, visivel->get<std::int64_t>()) : ate;
}

// Version i is the payment before change i + 1, listed until the search
// reaches that change: what it lists is the state after the newest change
// it has reached, whichever order it reached them in.
const json& Substituto::versao_listada(const json& p, std::int64_t agora) {
  // Goes from the newest change back. With ends 6000 and 9000, at 7000 the first change is reached
  // and the second is not, so version 1 is returned. With ends 9000 and 6000, at 7000 the payment
  // itself is returned. At least one version must be kept, or `at` throws.
  const json& versoes = p.at("_sim_versoes");
  for (std::size_t i = versoes.size(); i-- > 0;)
    if (versoes[i].at("ate").get<std::int64_t>() <= agora) return i + 1 == versoes.size() ? p : versoes[i + 1].at("p");
  return versoes.at(0).at("p");
}

// Keys match payments by position, so payments may be appended but not removed or reordered. Stale
// positions are read again first, then keys are added for payments that have none yet.
void Substituto::indexar(Conta& conta) {
  const auto ler = [](const json& p) { return chaves_de(p); };
  for (std::size_t i : conta.sujos)
    if (i < conta.chaves.size()) conta.chaves[i] = ler(conta.pagamentos[i]);
  conta.sujos.clear();
  while (conta.chaves.size() < conta.pagamentos.size()) conta.chaves.push_back(ler(conta.pagamentos[conta.chaves.size()]));
}

// A `date_` member is set quietly: no version is kept, `date_last_updated` stays, and the search
// sees it at once. Any other member counts as a change at the provider, with its lag and a new
// update time. False only when the payment is unknown.
bool Substituto::definir_membro(std::int64_t id, const std::string& membro, json valor) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p) return false;
  auto nomes = partes(membro);
  // Taken before the write, so that setting approved on an approved payment records no second
  // approval.
  const bool aprovado_antes = p->value("status", json()) == "approved";
  const bool data = membro.rfind("date_", 0) == 0;
  // The version listed until the search reaches this change, kept before
  // the path to the member is made.
  const std::int64_t listada = data ? agora_ms() : guardar_versao_listada(*p);
  json* alvo = p;
  for (size_t i = 0; i + 1 < nomes.size(); ++i) {
    // A step of the path that is missing or not an object becomes an empty one, losing what it
    // held: setting "payer.first_name" on a null payer makes the payer.
    if (!alvo->is_object()) *alvo = json::object();
    alvo = &(*alvo)[nomes[i]];
  }
  if (!alvo->is_object()) *alvo = json::object();
  (*alvo)[nomes.back()] = std::move(valor);
  if (data) {
    p->erase("_sim_" + membro);  // a date set by the test: its milliseconds follow it
    if ((*p)[membro].is_string()) {
      std::int64_t ms = 0;
      // A date that is not a string or cannot be read leaves no companion, so the payment has no
      // key for it.
      if (ler_data(( *p)[membro].get<std::string>(), agora_ms(), ms)) (*p)["_sim_" + membro] = ms;
    }
    return true;
  }
  const std::int64_t agora = agora_ms();
  // Both members go first, or `carimbar` could take the old text for one given by the test and
  // keep it.
  p->erase("_sim_date_last_updated");
  p->erase("date_last_updated");
  carimbar(*p, "date_last_updated", agora);
  if (membro == "status" && !aprovado_antes && (*p)["status"] == "approved") {
    // A date already there is kept; only a missing or null one is stamped with this moment.
    if (!p->contains("date_approved") || (*p)["date_approved"].is_null()) {
      p->erase("date_approved");
      p->erase("_sim_date_approved");
      carimbar(*p, "date_approved", agora);
    }
    aprovacoes_.push_back({id, agora, p->value("payment_method_id", std::string()), listada});
  }
  return true;
}

// Removes just the named member: `date_last_updated` does not move, no version is kept, and a
// date's `_sim_` companion stays, so the payment still sorts by it. False when the payment or the
// path is not there.
bool Substituto::remover_membro(std::int64_t id, const std::string& membro) {
  std::lock_guard g(m_);
  json* p = achar(id);
  if (!p) return false;
  auto nomes = partes(membro);
  json* alvo = p;
  for (size_t i = 0; i + 1 < nomes.size(); ++i) {
    // Checked with `contains` because `operator[]` would create the missing step.
    if (!alvo->is_object() || !alvo->contains(nomes[i])) return false;
    alvo = &(*alvo)[nomes[i]];
  }
  return alvo->is_object() && alvo->erase(nomes.back()) > 0;
}

// The up-to-date state, whatever the search still lists. The private members are taken out of a
// copy, as the original needs them.
json Substituto::pagamento_atual(std::int64_t id) {
  std::lock_guard g(m_);
  const json* p = achar(id);
  if (!p) return nullptr;
  json r = *p;
  for (auto it = r.begin(); it != r.end();) {
    // `erase` returns the next member, so the iterator is advanced by hand only when nothing was
    // removed.
    if (it.key().rfind("_sim_", 0) == 0) it = r.erase(it);
    else ++it;
  }
  return r;
}

std::size_t Substituto::total_pagamentos(const std::string& token) const {
  std::lock_guard g(m_);
  // Looked up with `find`, so asking about an unknown token answers 0 without creating an account.
  auto it = contas_.find(token);
  return it == contas_.end() ? 0 : it->second.pagamentos.size();
}

void Substituto::enfileirar_falha(Falha falha, int vezes) { enfileirar_falha_em("", falha, vezes); }

void Substituto::enfileirar_falha_em(const std::string& caminho, Falha falha, int vezes) {
  std::lock_guard g(m_);
  // One entry per reply to spoil, in a single queue whatever the path; zero or fewer `vezes` adds
  // nothing.
  for (int i = 0; i < vezes; ++i) falhas_.emplace_back(caminho, falha);
}

void Substituto::limpar_falhas() {
  std::lock_guard g(m_);
  falhas_.clear();
}

std::size_t Substituto::falhas_na_fila() const {
  std::lock_guard g(m_);
  return falhas_.size();
}

std::vector<PedidoRegistrado> Substituto::pedidos() const {
  std::lock_guard g(m_);
  return pedidos_;
}

std::vector<PedidoRegistrado> Substituto::pedidos_desde(std::size_t n) const {
  std::lock_guard g(m_);
  std::vector<PedidoRegistrado> r;
  for (std::size_t i = n; i < pedidos_.size(); ++i) {
    const PedidoRegistrado& p = pedidos_[i];
    // Filled by position in the struct's declared order, with null standing where `resultados`
    // goes; a field added to `PedidoRegistrado` must be added here too.
    r.push_back({p.caminho, p.query, p.cabecalhos, p.origem, p.status, p.quando_ms, p.falha, nullptr, p.pagamentos});
  }
  return r;
}

std::size_t Substituto::quantos_pedidos() const {
  std::lock_guard g(m_);
  return pedidos_.size();
}

std::size_t Substituto::conexoes() const {
  std::lock_guard g(m_);
  // Distinct client address and port pairs since the log was last cleared, so requests on one
  // kept-alive connection count once.
  return origens_.size();
}

void Substituto::limpar_registro() {
  std::lock_guard g(m_);
  // Positions for `pedidos_desde` start from 0 again, so a count taken earlier no longer applies.
  // Payments, queued faults and recorded approvals are untouched.
  pedidos_.clear();
  origens_.clear();
  ++registro_;  // a reply still in flight no longer has its entry
}

}  // namespace orvek::sim
