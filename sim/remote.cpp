// The substitute as tests built for Windows see it: every call is a command
// to a native orvek-sim's control channel (ORVEK_SIM_CONTROLE), which holds
// the real one. Compiled with ORVEK_SIM_REMOTO only.
#include <cstdlib>
#include <stdexcept>

#include <curl/curl.h>

#include "sim/rude_server.h"
#include "sim/substitute.h"
#include "sim/wire.h"

using nlohmann::json;

namespace orvek::sim {

namespace {
// curl may deliver a reply in several pieces, hence the append. Returning any count other than t *
// n makes curl abort the transfer.
size_t juntar(char* p, size_t t, size_t n, void* destino) {
  static_cast<std::string*>(destino)->append(p, t * n);
  return t * n;
}

// A Unix path of the machine Wine runs on, as Windows programs there name it.
std::string caminho_windows(std::string unix) {
  // Wine maps Z: to the Unix root by default, so /tmp/ca.pem becomes Z:\tmp\ca.pem.
  for (char& c : unix)
    if (c == '/') c = '\\';
  return "Z:" + unix;
}

// One command to the native orvek-sim; its answer's `r`.
json pedir_controle(const json& comando) {
  // Read again for each command; an empty value counts as unset.
  const char* url = std::getenv("ORVEK_SIM_CONTROLE");
  if (!url || !*url) throw std::runtime_error("ORVEK_SIM_CONTROLE is not set: start orvek-sim --control first");
  // Must outlive curl_easy_perform, because CURLOPT_POSTFIELDS keeps the pointer and does not copy
  // the text. The URL is copied, so a temporary will do there.
  const std::string corpo = comando.dump();
  std::string resposta;
  CURL* c = curl_easy_init();
  if (!c) throw std::runtime_error("curl_easy_init");
  curl_slist* cab = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(c, CURLOPT_URL, (std::string(url) + "/controle").c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, cab);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, corpo.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(corpo.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, juntar);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &resposta);
  // Limits the whole exchange to 60 seconds, so a stuck control channel fails the test and does
  // not hang it.
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  const CURLcode r = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(cab);
  curl_easy_cleanup(c);
  // Checked after the clean-up, so that throwing here leaks neither the handle nor the header
  // list.
  if (r != CURLE_OK) throw std::runtime_error(std::string("orvek-sim control: ") + curl_easy_strerror(r));
  // Parsed before the status is looked at, because a 400 carries its reason in the body, under
  // erro.
  const json j = json::parse(resposta);
  if (status != 200) throw std::runtime_error("orvek-sim control: " + j.value("erro", std::string("?")));
  return j.at("r");
}
}  // namespace

// instancia_ is still 0 while the constructor sends novo, so that command goes out without an id;
// the ids handed out start at 1. The command is taken by value so that the id can be added to it.
json Substituto::pedir(json comando) const {
  if (instancia_) comando["instancia"] = instancia_;
  return pedir_controle(comando);
}

// If the command fails the exception leaves the constructor, and no destructor runs to end a
// server that was not made.
ServidorRude::ServidorRude(Rudeza rudeza) {
  const json r = pedir_controle({{"op", "rude_novo"}, {"rudeza", static_cast<int>(rudeza)}});
  instancia_ = r.at("rude");
  porta_ = r.at("porta");
}

ServidorRude::~ServidorRude() {
  // An exception leaving a destructor would end the program, so a control channel that is already
  // gone is ignored here.
  try {
    // Rude servers live in a map of their own and are named by rude, so this goes to
    // pedir_controle directly.
    pedir_controle({{"op", "rude_fim"}, {"rude", instancia_}});
  } catch (...) {
  }
}

Substituto::Substituto(OpcoesSubstituto opcoes) {
  const json r = pedir({{"op", "novo"}, {"opcoes", opcoes}});
  // From here on pedir adds this id to the commands it sends, the destructor's fim included.
  instancia_ = r.at("instancia");
  porta_ = r.at("porta");
  // The native side answers with a Unix path, turned once into one that this program can open.
  ca_ = caminho_windows(r.at("ca"));
}

Substituto::~Substituto() {
  try {
    pedir({{"op", "fim"}});
  } catch (...) {
  }
}

// Schannel matches host names, not addresses; the certificate names localhost.
std::string Substituto::base() const { return "https://localhost:" + std::to_string(porta_); }
std::string Substituto::arquivo_ca() const { return ca_; }

// Apart from enfileirar_falha, the methods from here down send the op of their own name, with
// arguments under the keys that Controle::executar reads, so a name changed on one side must
// change on the other. A refused command throws even from a method that returns nothing.
void Substituto::adicionar_conta(const std::string& token, json perfil) {
  pedir({{"op", "adicionar_conta"}, {"token", token}, {"perfil", std::move(perfil)}});
}
void Substituto::renovar_token(const std::string& antigo, const std::string& novo) {
  pedir({{"op", "renovar_token"}, {"antigo", antigo}, {"novo", novo}});
}
void Substituto::adiantar_relogio(std::int64_t ms) { pedir({{"op", "adiantar_relogio"}, {"ms", ms}}); }
std::int64_t Substituto::adicionar_pagamento(const std::string& token, json pagamento) {
  return pedir({{"op", "adicionar_pagamento"}, {"token", token}, {"pagamento", std::move(pagamento)}});
}
// The answer converts from JSON to the return type, here and below, and a value of the wrong type
// throws.
std::vector<std::int64_t> Substituto::gerar_pagamentos(const std::string& token, int n, unsigned semente) {
  return pedir({{"op", "gerar_pagamentos"}, {"token", token}, {"n", n}, {"semente", semente}});
}
bool Substituto::definir_membro(std::int64_t id, const std::string& membro, json valor) {
  return pedir({{"op", "definir_membro"}, {"id", id}, {"membro", membro}, {"valor", std::move(valor)}});
}
bool Substituto::remover_membro(std::int64_t id, const std::string& membro) {
  return pedir({{"op", "remover_membro"}, {"id", id}, {"membro", membro}});
}
std::size_t Substituto::total_pagamentos(const std::string& token) const {
  return pedir({{"op", "total_pagamentos"}, {"token", token}});
}
json Substituto::pagamento_atual(std::int64_t id) { return pedir({{"op", "pagamento_atual"}, {"id", id}}); }
// An empty path makes the fault match a request for any path, as responder tests it.
void Substituto::enfileirar_falha(Falha falha, int vezes) { enfileirar_falha_em("", falha, vezes); }
void Substituto::enfileirar_falha_em(const std::string& caminho, Falha falha, int vezes) {
  pedir({{"op", "enfileirar_falha_em"}, {"caminho", caminho}, {"falha", falha}, {"vezes", vezes}});
}
void Substituto::limpar_falhas() { pedir({{"op", "limpar_falhas"}}); }
std::size_t Substituto::falhas_na_fila() const { return pedir({{"op", "falhas_na_fila"}}); }
// The control channel is a separate server on its own port, so levantar can still be sent after
// this.
void Substituto::derrubar() { pedir({{"op", "derrubar"}}); }
void Substituto::levantar() { pedir({{"op", "levantar"}}); }
void Substituto::usar_certificado_nao_confiavel(bool sim) {
  pedir({{"op", "usar_certificado_nao_confiavel"}, {"sim", sim}});
}
// A copy sent over the channel: requests that arrive later do not appear in it.
std::vector<PedidoRegistrado> Substituto::pedidos() const { return pedir({{"op", "pedidos"}}); }
std::vector<PedidoRegistrado> Substituto::pedidos_desde(std::size_t n) const {
  return pedir({{"op", "pedidos_desde"}, {"n", n}});
}
std::size_t Substituto::quantos_pedidos() const { return pedir({{"op", "quantos_pedidos"}}); }
std::vector<Aprovacao> Substituto::aprovacoes() const { return pedir({{"op", "aprovacoes"}}); }
// dump writes a double with enough digits to read back the same value, so the amount does not
// shift on the way.
bool Substituto::devolver(std::int64_t id, double valor) { return pedir({{"op", "devolver"}, {"id", id}, {"valor", valor}}); }
// A refund refused by the substitute comes back as 0, not as an exception.
std::int64_t Substituto::devolver_em_processo(std::int64_t id, double valor) {
  return pedir({{"op", "devolver_em_processo"}, {"id", id}, {"valor", valor}});
}
bool Substituto::concluir_devolucao(std::int64_t id, std::int64_t reembolso, bool aprovada) {
  return pedir({{"op", "concluir_devolucao"}, {"id", id}, {"reembolso", reembolso}, {"aprovada", aprovada}});
}
bool Substituto::contestar(std::int64_t id) { return pedir({{"op", "contestar"}, {"id", id}}); }
bool Substituto::estornar(std::int64_t id) { return pedir({{"op", "estornar"}, {"id", id}}); }
bool Substituto::reverter(std::int64_t id) { return pedir({{"op", "reverter"}, {"id", id}}); }
std::vector<DevolucaoRegistrada> Substituto::devolucoes() const { return pedir({{"op", "devolucoes"}}); }
// The time on the native side, not this program's own clock.
std::int64_t Substituto::agora_ms() const { return pedir({{"op", "agora_ms"}}); }
std::size_t Substituto::conexoes() const { return pedir({{"op", "conexoes"}}); }
void Substituto::limpar_registro() { pedir({{"op", "limpar_registro"}}); }

}  // namespace orvek::sim
