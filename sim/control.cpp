/*
 * Runs an HTTP server on loopback that turns a JSON command into a call on a substitute or rude
 * server held in memory, and answers in JSON. servir_controle owns the listening thread and a
 * single Controle, whose two maps keep the instances alive. A command that creates an instance
 * returns its id and port, and later commands name it by that id until one ends it. Failures leave
 * executar as exceptions and become a 400 reply.
 */
#include "sim/control.h"

#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <httplib.h>

#include "sim/rude_server.h"
#include "sim/wire.h"

using nlohmann::json;

namespace orvek::sim {

namespace {

// httplib serves requests from a pool of threads, so m_ guards the maps and the counter. Calls on
// a substitute run after m_ is released.
class Controle {
 public:
  json executar(const json& c) {
    const std::string op = c.at("op");
    if (op == "novo") {
      // Built before the lock is taken, so a slow start holds up no other command and a
      // constructor that throws uses up no id.
      auto s = std::make_unique<Substituto>(c.at("opcoes").get<OpcoesSubstituto>());
      json r = {{"porta", s->porta()}, {"ca", s->arquivo_ca()}};
      std::lock_guard g(m_);
      // Ids start at 1, which leaves 0 free to mean "no instance yet" in Substituto::pedir.
      r["instancia"] = ++ultima_;
      instancias_[ultima_] = std::move(s);
      return r;
    }
    if (op == "rude_novo") {
      const int rudeza = c.at("rudeza");
      // Checked before the cast. Proxy407 serves as the upper bound, so an enumerator added after
      // it is refused until this line changes.
      if (rudeza < 0 || rudeza > static_cast<int>(Rudeza::Proxy407)) throw std::invalid_argument("no such rudeness");
      auto s = std::make_unique<ServidorRude>(static_cast<Rudeza>(rudeza));
      json r = {{"porta", s->porta()}};
      std::lock_guard g(m_);
      r["rude"] = ++ultima_;
      rudes_[ultima_] = std::move(s);
      return r;
    }
    if (op == "rude_fim") {
      // Declared before the guard and so destroyed after it: the rude server ends with m_ already
      // released. An unknown id is ignored.
      std::unique_ptr<ServidorRude> fim;
      std::lock_guard g(m_);
      if (auto it = rudes_.find(c.at("rude").get<int>()); it != rudes_.end()) {
        fim = std::move(it->second);
        rudes_.erase(it);
      }
      return nullptr;
    }
    // Ops from here on need an instancia; without one, at() throws before the op's name is looked
    // at.
    const int n = c.at("instancia");
    if (op == "fim") {
      std::unique_ptr<Substituto> fim;
      {
        std::lock_guard g(m_);
        auto it = instancias_.find(n);
        if (it != instancias_.end()) {
          fim = std::move(it->second);
          instancias_.erase(it);
        }
      }
      return nullptr;  // ended here, outside the lock
    }
    Substituto& s = achar(n);
    // A missing argument or one of the wrong type throws here too, so the client gets a 400 and
    // the substitute is not called.
    if (op == "adicionar_conta") s.adicionar_conta(c.at("token"), c.at("perfil"));
    else if (op == "renovar_token") s.renovar_token(c.at("antigo"), c.at("novo"));
    else if (op == "adiantar_relogio") s.adiantar_relogio(c.at("ms"));
    else if (op == "adicionar_pagamento") return s.adicionar_pagamento(c.at("token"), c.at("pagamento"));
    else if (op == "gerar_pagamentos") return s.gerar_pagamentos(c.at("token"), c.at("n"), c.at("semente"));
    else if (op == "definir_membro") return s.definir_membro(c.at("id"), c.at("membro"), c.at("valor"));
    else if (op == "remover_membro") return s.remover_membro(c.at("id"), c.at("membro"));
    else if (op == "total_pagamentos") return s.total_pagamentos(c.at("token"));
    else if (op == "pagamento_atual") return s.pagamento_atual(c.at("id"));
    else if (op == "enfileirar_falha_em") s.enfileirar_falha_em(c.at("caminho"), c.at("falha").get<Falha>(), c.at("vezes"));
    else if (op == "limpar_falhas") s.limpar_falhas();
    else if (op == "falhas_na_fila") return s.falhas_na_fila();
    else if (op == "derrubar") s.derrubar();
    else if (op == "levantar") s.levantar();
    else if (op == "usar_certificado_nao_confiavel") s.usar_certificado_nao_confiavel(c.at("sim"));
    else if (op == "pedidos") return s.pedidos();
    else if (op == "pedidos_desde") return s.pedidos_desde(c.at("n"));
    else if (op == "quantos_pedidos") return s.quantos_pedidos();
    else if (op == "aprovacoes") return s.aprovacoes();
    else if (op == "devolver") return s.devolver(c.at("id"), c.at("valor"));
    else if (op == "devolver_em_processo") return s.devolver_em_processo(c.at("id"), c.at("valor"));
    else if (op == "concluir_devolucao") return s.concluir_devolucao(c.at("id"), c.at("reembolso"), c.at("aprovada"));
    else if (op == "contestar") return s.contestar(c.at("id"));
    else if (op == "estornar") return s.estornar(c.at("id"));
    else if (op == "reverter") return s.reverter(c.at("id"));
    else if (op == "devolucoes") return s.devolucoes();
    else if (op == "agora_ms") return s.agora_ms();
    else if (op == "conexoes") return s.conexoes();
    else if (op == "limpar_registro") s.limpar_registro();
    else throw std::invalid_argument("unknown op " + op);
    return nullptr;
  }

 private:
  Substituto& achar(int n) {
    std::lock_guard g(m_);
    auto it = instancias_.find(n);
    if (it == instancias_.end()) throw std::invalid_argument("no such substitute");
    return *it->second;
  }

  std::mutex m_;
  std::map<int, std::unique_ptr<Substituto>> instancias_;
  std::map<int, std::unique_ptr<ServidorRude>> rudes_;
  // One counter for both maps, so a number cannot name a substitute and a rude server at once.
  int ultima_ = 0;
};

}  // namespace

void servir_controle(int porta, const std::function<bool()>& parar) {
  Controle controle;
  httplib::Server servidor;
  servidor.Post("/controle", [&](const httplib::Request& req, httplib::Response& res) {
    try {
      res.set_content(json{{"r", controle.executar(json::parse(req.body))}}.dump(), "application/json");
    } catch (const std::exception& e) {
      res.status = 400;
      res.set_content(json{{"erro", e.what()}}.dump(), "application/json");
    }
  });
  if (porta == 0) porta = servidor.bind_to_any_port("127.0.0.1");
  else if (!servidor.bind_to_port("127.0.0.1", porta)) porta = -1;
  // Thrown before the thread exists, so there is nothing to join.
  if (porta < 0) throw std::runtime_error("orvek-sim: the control port is taken");
  std::thread t([&] { servidor.listen_after_bind(); });
  // endl flushes, so a parent reading this through a pipe sees the port at once.
  std::cout << "controle=http://127.0.0.1:" << porta << std::endl;
  while (!parar()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // stop makes listen_after_bind return; join would otherwise wait for ever.
  servidor.stop();
  t.join();
}

}  // namespace orvek::sim
