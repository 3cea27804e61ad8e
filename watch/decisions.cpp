#include "watch/decisions.h"

#include "provider/requests.h"
#include "store/stored_files.h"
#include "watch/refunds.h"
#include "watch/reply_fields.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <unordered_set>

using nlohmann::json;

namespace orvek {

namespace {
using campos::membro;
using campos::texto_igual;

bool em_branco(const std::string& s) {
  return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// The `results` array, or nullptr for absent/null; `valido` false when it is
// present with any other type.
const json* resultados(const json& corpo, bool& valido) {
  valido = corpo.is_object();
  if (!valido) return nullptr;
  const json* r = membro(corpo, "results");
  if (!r || r->is_null()) return nullptr;
  if (!r->is_array()) {
    valido = false;
    return nullptr;
  }
  return r;
}
}  // namespace

namespace {
// The oldest instant of member `chave` on a page, and how many of its rows
// carry it: those the next page may show again, or hold in their place.
struct FimDaPagina {
  std::optional<Instante> mais_antigo;
  std::size_t empatados = 0;
};
FimDaPagina fim_da_pagina(const json& resultados, const char* chave) {
  FimDaPagina f;
  for (const json& p : resultados) {
    const json* v = membro(p, chave);
    if (!v || !v->is_string()) continue;
    const auto t = ler_instante(v->get<std::string>());
    if (!t) continue;
    if (!f.mais_antigo || *t < *f.mais_antigo) {
      f.mais_antigo = t;
      f.empatados = 0;
    }
    if (*t == *f.mais_antigo) ++f.empatados;
  }
  return f;
}
}  // namespace

std::optional<IdPagamento> id_de(const json& pagamento) {
  const json* v = membro(pagamento, "id");
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<IdPagamento>::max())) return std::nullopt;
    return static_cast<IdPagamento>(u);
  }
  if (v->is_number_integer()) return v->get<IdPagamento>();
  return std::nullopt;
}

bool ainda_pode_ser_aprovado(const json& pagamento) {
  const json* s = membro(pagamento, "status");
  return texto_igual(s, "pending") || texto_igual(s, "in_process") || texto_igual(s, "authorized");
}

std::optional<Instante> aprovado_em(const json& pagamento) {
  for (const char* chave : {"date_approved", "date_last_updated"}) {
    if (const json* v = membro(pagamento, chave); v && v->is_string()) return ler_instante(v->get<std::string>());
  }
  return std::nullopt;
}

std::optional<Instante> instante_mais_novo(const json& corpo) {
  bool valido = false;
  const json* r = resultados(corpo, valido);
  std::optional<Instante> mais_novo;
  if (!r) return mais_novo;
  for (const json& p : *r) {
    for (const char* chave : {"date_last_updated", "date_created"}) {
      const json* v = membro(p, chave);
      if (!v || !v->is_string()) continue;
      if (auto t = ler_instante(v->get<std::string>()); t && (!mais_novo || *t > *mais_novo)) mais_novo = t;
    }
  }
  return mais_novo;
}

DecisaoPagina decidir_pagina(const json& corpo, Instante aprovados_desde) {
  DecisaoPagina d;
  bool valido = false;
  const json* r = resultados(corpo, valido);
  if (!valido) return d;  // Falha
  if (!r || r->empty()) {
    d.tipo = DecisaoPagina::Tipo::Fim;
    return d;
  }
  d.tipo = DecisaoPagina::Tipo::Continuar;
  d.linhas = r->size();
  d.empatados_no_fim = fim_da_pagina(*r, "date_created").empatados;
  for (const json& p : *r) {
    if (ainda_pode_ser_aprovado(p)) continue;
    if (texto_igual(membro(p, "status"), "approved")) {
      if (auto quando = aprovado_em(p); quando && *quando >= aprovados_desde) continue;
    }
    if (auto id = id_de(p)) d.ids.push_back(*id);
  }
  return d;
}

void anotar_pix_abertos(PixAbertos& abertos, const json& corpo, Instante agora) {
  bool valido = false;
  const json* r = resultados(corpo, valido);
  if (!r) return;
  for (const json& p : *r) {
    const auto id = id_de(p);
    if (!id) continue;
    const json* status = membro(p, "status");
    std::optional<Instante> criado;
    if (const json* v = membro(p, "date_created"); v && v->is_string()) criado = ler_instante(v->get<std::string>());
    const bool aberto = texto_igual(membro(p, "payment_method_id"), "pix") &&
                        (texto_igual(status, "pending") || texto_igual(status, "in_process")) && criado &&
                        agora - *criado < kPixAbertoPor;
    if (aberto) abertos[*id] = *criado;
    else abertos.erase(*id);
  }
}

bool ha_pix_aberto(PixAbertos& abertos, Instante agora) {
  std::erase_if(abertos, [&](const auto& par) { return agora - par.second >= kPixAbertoPor; });
  return !abertos.empty();
}

namespace {
// A text member at a dotted path, or empty.
std::string texto_em(const json& obj, std::initializer_list<const char*> caminho) {
  const json* v = &obj;
  for (const char* chave : caminho)
    if (!(v = membro(*v, chave))) return {};
  return v->is_string() ? v->get<std::string>() : std::string();
}

// What a receipt shows of an ID is letters and digits; anything else in the
// reply is not shown, nor compared.
std::string so_letras_e_digitos(const std::string& s, std::size_t maximo) {
  std::string r;
  for (unsigned char c : s)
    if (std::isalnum(c) && r.size() < maximo) r += static_cast<char>(c);
  return r;
}
}  // namespace

std::string id_pix_de(const json& pagamento) {
  std::string t = texto_em(pagamento, {"point_of_interaction", "transaction_data", "transaction_id"});
  if (em_branco(t)) t = texto_em(pagamento, {"transaction_details", "transaction_id"});
  return sem_prefixo_pix(so_letras_e_digitos(t, kTamanhoMaximoIdPix + 3)).substr(0, kTamanhoMaximoIdPix);
}

std::string sem_prefixo_pix(std::string id) {
  if (id.size() > 3 && id.compare(0, 3, "PIX") == 0 && (id[3] == 'E' || id[3] == 'D')) id.erase(0, 3);
  return id;
}

std::string banco_de(const json& pagamento) {
  std::string b =
      texto_em(pagamento, {"point_of_interaction", "transaction_data", "bank_info", "payer", "long_name"});
  // One line of bounded length: it is shown in a label and a table cell.
  for (char& c : b)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  if (em_branco(b)) return {};
  const auto inicio = b.find_first_not_of(' ');
  const auto fim = b.find_last_not_of(' ');
  std::size_t n = std::min<std::size_t>(fim - inicio + 1, 200);
  while (inicio + n < b.size() && (static_cast<unsigned char>(b[inicio + n]) & 0xC0) == 0x80) --n;  // whole letters
  return b.substr(inicio, n);
}

Alerta alerta_de(const json& pagamento) {
  Alerta a;
  a.banco = banco_de(pagamento);
  a.id_pix = id_pix_de(pagamento);
  if (const json* v = membro(pagamento, "transaction_amount"); v && v->is_number())
    a.valor = static_cast<double>(em_centavos(v->get<double>())) / 100.0;
  a.id = id_de(pagamento).value_or(0);
  a.aprovado = aprovado_em(pagamento);
  a.nome = "Cliente";
  if (const json* payer = membro(pagamento, "payer")) {
    if (const json* nome = membro(*payer, "first_name"); nome && nome->is_string()) {
      std::string s = nome->get<std::string>();
      if (!em_branco(s)) a.nome = std::move(s);
    }
  }
  return a;
}

namespace {
// A full page may have a next one; the provider's total, when it gives one,
// says whether it does.
bool ha_mais(const json& corpo, const json& r, std::int64_t offset) {
  bool mais = r.size() >= static_cast<std::size_t>(kTamanhoPagina);
  if (const json* paging = membro(corpo, "paging")) {
    if (const json* total = membro(*paging, "total"); total && total->is_number_integer())
      mais = mais && offset + static_cast<std::int64_t>(r.size()) < total->get<std::int64_t>();
  }
  return mais;
}
}  // namespace

bool devolvido_depois(const json& pagamento) {
  const json* s = membro(pagamento, "status");
  return texto_igual(s, "refunded") || texto_igual(s, "charged_back") || texto_igual(s, "in_mediation");
}

std::string recebedor_de(const json& pagamento) {
  // collector_id speaks first; the collector object when it names nobody.
  std::string recebedor;
  if (const json* v = membro(pagamento, "collector_id")) recebedor = id_conta_de(*v);
  if (const json* c = membro(pagamento, "collector"); recebedor.empty() && c)
    if (const json* v = membro(*c, "id")) recebedor = id_conta_de(*v);
  return recebedor;
}

bool recebido_por_outra_conta(const json& pagamento, const std::string& id_conta) {
  if (id_conta.empty()) return false;
  const std::string recebedor = recebedor_de(pagamento);
  return !recebedor.empty() && recebedor != id_conta;
}

bool pago_pela_conta(const json& pagamento, const std::string& id_conta) {
  if (id_conta.empty()) return false;
  const json* payer = membro(pagamento, "payer");
  const json* id = payer ? membro(*payer, "id") : nullptr;
  return id && id_conta_de(*id) == id_conta;
}

std::int64_t proximo_offset(std::int64_t offset, std::size_t linhas, std::size_t empatados_no_fim) {
  const std::size_t recuo = empatados_no_fim < linhas ? empatados_no_fim : 0;
  return offset + static_cast<std::int64_t>(linhas - recuo);
}

std::int64_t proximo_offset(std::int64_t offset, const json& corpo, const char* chave) {
  bool valido = false;
  const json* r = resultados(corpo, valido);
  if (!r) return offset + kTamanhoPagina;
  return proximo_offset(offset, r->size(), fim_da_pagina(*r, chave).empatados);
}

DecisaoRecebidos decidir_recebidos(const json& corpo, std::int64_t offset, bool com_devolvidos,
                                   const std::string& id_conta) {
  DecisaoRecebidos d;
  bool valido = false;
  const json* r = resultados(corpo, valido);
  if (!r) return d;
  d.lida = true;
  d.mais = ha_mais(corpo, *r, offset);
  for (const json& p : *r) {
    const bool devolvido = com_devolvidos && devolvido_depois(p);
    if (!id_de(p) || !(devolvido || texto_igual(membro(p, "status"), "approved")) ||
        !texto_igual(membro(p, "payment_method_id"), "pix"))
      continue;
    if (recebido_por_outra_conta(p, id_conta)) {
      d.ignorados.push_back({*id_de(p), "recebido por outra conta"});
      continue;
    }
    Alerta a = alerta_de(p);
    if (!a.valor || !a.aprovado) {
      d.ignorados.push_back({*id_de(p), !membro(p, "transaction_amount") ? "sem valor"
                                        : !a.valor                        ? "valor não numérico"
                                                                          : "sem data de aprovação"});
      continue;
    }
    anotar_devolucao(a, p);
    if (a.centavos_devolvidos >= em_centavos(*a.valor)) d.devolvidos.insert(a.id);
    d.itens.push_back(std::move(a));
  }
  return d;
}

DecisaoRodada decidir_rodada(const json& corpo, const ConjuntoIds& vistos, Instante inicio, std::int64_t offset,
                             const std::string& id_conta, std::optional<Instante> adiar_desde) {
  DecisaoRodada d;
  bool valido = false;
  const json* r = resultados(corpo, valido);
  if (!r) return d;
  d.lida = true;
  d.mais = ha_mais(corpo, *r, offset);
  d.linhas = r->size();
  const FimDaPagina fim = fim_da_pagina(*r, "date_last_updated");
  d.mais_antigo = fim.mais_antigo;
  d.empatados_no_fim = fim.empatados;
  std::unordered_set<IdPagamento> nesta_rodada;  // a reply may list one payment twice
  for (const json& p : *r) {
    auto id = id_de(p);
    if (!id) continue;
    if (vistos.count(*id) || nesta_rodada.count(*id)) continue;
    const json* status = membro(p, "status");
    if (!status) continue;
    if (!texto_igual(status, "approved")) continue;
    if (!texto_igual(membro(p, "payment_method_id"), "pix")) continue;
    if (recebido_por_outra_conta(p, id_conta)) {
      d.ignorados.push_back({*id, "recebido por outra conta"});
      // News but for its receiver: kept aside, should the id be the wrong one.
      const auto quando = aprovado_em(p);
      if (!pago_pela_conta(p, id_conta) && membro(p, "transaction_amount") && quando && *quando >= inicio)
        d.de_outra_conta.push_back({*id, recebedor_de(p), alerta_de(p)});
      continue;
    }
    if (!membro(p, "transaction_amount")) {
      // Stays unseen: an amount given later is announced then. (One that is
      // not a number is announced as such, and the alert pump drops it.)
      d.ignorados.push_back({*id, "sem valor"});
      continue;
    }
    // Approved before watching began: history, even if the history never
    // reached it (past the paging limit) or it changes only now.
    const auto quando = aprovado_em(p);
    if (!quando) {
      d.ignorados.push_back({*id, "sem data de aprovação"});
      continue;
    }
    if (*quando < inicio) {
      if (adiar_desde && *quando >= *adiar_desde) d.adiados.emplace_back(*id, alerta_de(p));
      else d.ignorados.push_back({*id, "aprovado antes de a vigia começar"});
      continue;
    }
    nesta_rodada.insert(*id);
    d.alertas.emplace_back(*id, alerta_de(p));
  }
  return d;
}

ContaDoToken conta_do_token(const std::string& id_conhecido, const std::string& id_respondido) {
  return !id_conhecido.empty() && !id_respondido.empty() && id_conhecido != id_respondido ? ContaDoToken::Outra
                                                                                          : ContaDoToken::Mesma;
}

bool alem_do_limite_de_linhas(const RespostaApi& r, std::int64_t offset) {
  if (offset <= 0 || r.desfecho != Desfecho::StatusNao200 || r.status != 400) return false;
  if (offset + kTamanhoPagina > kLimiteLinhas) return true;
  // The provider's words for it: "Number of rows exceeded the limits", cause 1000.
  auto nomeia = [](const json* texto) {
    if (!texto || !texto->is_string()) return false;
    std::string t = texto->get<std::string>();
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t.find("rows exceeded") != std::string::npos || t.find("number of rows") != std::string::npos;
  };
  if (nomeia(membro(r.corpo, "message"))) return true;
  auto causa_1000 = [&](const json& c) {
    const json* codigo = membro(c, "code");
    return (codigo && codigo->is_number_integer() && codigo->get<long>() == 1000) || nomeia(membro(c, "description"));
  };
  // `cause` comes as an array of causes, or as one.
  if (const json* causas = membro(r.corpo, "cause")) {
    if (!causas->is_array()) return causa_1000(*causas);
    return std::any_of(causas->begin(), causas->end(), causa_1000);
  }
  return false;
}

}  // namespace orvek
