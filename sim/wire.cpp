/*
 * Converts five structs and one enum to JSON objects and back, so both ends of the control channel
 * can exchange them. The json library calls these functions itself when such a value is assigned
 * to a json or read from one with get or get_to. Each to_json writes its full set of keys, and the
 * matching from_json looks them up by the same spelling. A key read with at() is required and
 * throws when absent; one read with value() falls back to a default, so a misspelling there goes
 * unnoticed.
 */
#include "sim/wire.h"

namespace orvek::sim {

// The enum travels as text, so reordering its members does not change the messages. The first pair
// doubles as the fallback: a string that is not in this table reads as Nenhuma instead of
// throwing.
NLOHMANN_JSON_SERIALIZE_ENUM(Falha::Tipo, {{Falha::Tipo::Nenhuma, "nenhuma"},
                                           {Falha::Tipo::Status, "status"},
                                           {Falha::Tipo::Atraso, "atraso"},
                                           {Falha::Tipo::NaoJson, "nao_json"},
                                           {Falha::Tipo::Truncado, "truncado"},
                                           {Falha::Tipo::SemResults, "sem_results"},
                                           {Falha::Tipo::ResultsObjeto, "results_objeto"},
                                           {Falha::Tipo::LimiteDeLinhas, "limite_de_linhas"},
                                           {Falha::Tipo::Enorme, "enorme"},
                                           {Falha::Tipo::AosPoucos, "aos_poucos"}})

void to_json(nlohmann::json& j, const Falha& f) {
  // A braced list whose entries are all pairs starting with a string becomes a JSON object, not an
  // array. f.tipo goes through the enum table above.
  j = {{"tipo", f.tipo},
       {"status", f.status},
       {"atraso_ms", f.atraso_ms},
       {"retry_after_s", f.retry_after_s},
       {"offset", f.offset},
       {"desde_offset", f.desde_offset},
       {"consulta", f.consulta}};
}
void from_json(const nlohmann::json& j, Falha& f) {
  // The four at() reads are required keys. A missing one throws, and the fields read before it
  // keep their new values.
  j.at("tipo").get_to(f.tipo);
  j.at("status").get_to(f.status);
  j.at("atraso_ms").get_to(f.atraso_ms);
  j.at("retry_after_s").get_to(f.retry_after_s);
  // These three may be absent: the offsets then become -1 and the text empty, whatever f held
  // before. Only absence gives the default; an offset that is present but null throws.
  f.offset = j.value("offset", -1);
  f.desde_offset = j.value("desde_offset", -1);
  f.consulta = j.value("consulta", std::string());
}

void to_json(nlohmann::json& j, const OpcoesSubstituto& o) {
  // Every option is written, also those still at their default, so the reader ends up with the
  // sender's values and not its own defaults.
  j = {{"nomes_dns", o.nomes_dns},       {"ips", o.ips},     {"limite_offset", o.limite_offset},
       {"latencia_ms", o.latencia_ms},   {"porta", o.porta}, {"desvio_relogio_ms", o.desvio_relogio_ms},
       {"certificado_vencido", o.certificado_vencido}, {"certificado_futuro", o.certificado_futuro}, {"datas_em_segundos", o.datas_em_segundos},
       {"ordem_instavel", o.ordem_instavel}, {"desvio_cabecalho_date_ms", o.desvio_cabecalho_date_ms},
       {"status_token_recusado", o.status_token_recusado}, {"causa_como_objeto", o.causa_como_objeto},
       {"atraso_busca_mudancas_ms", o.atraso_busca_mudancas_ms}, {"semente_atrasos_busca", o.semente_atrasos_busca}};
}
// Members left out keep their defaults, so a script can ask for just a few.
void from_json(const nlohmann::json& j, OpcoesSubstituto& o) {
  // The fallback is the value already in o, so this merges into the object: {"porta": 8080}
  // changes porta and leaves the rest. A new option needs a line here and one in to_json, or it is
  // lost on the way without an error.
  o.nomes_dns = j.value("nomes_dns", o.nomes_dns);
  o.ips = j.value("ips", o.ips);
  o.limite_offset = j.value("limite_offset", o.limite_offset);
  o.latencia_ms = j.value("latencia_ms", o.latencia_ms);
  o.porta = j.value("porta", o.porta);
  o.desvio_relogio_ms = j.value("desvio_relogio_ms", o.desvio_relogio_ms);
  o.certificado_vencido = j.value("certificado_vencido", o.certificado_vencido);
  o.certificado_futuro = j.value("certificado_futuro", o.certificado_futuro);
  o.datas_em_segundos = j.value("datas_em_segundos", o.datas_em_segundos);
  o.ordem_instavel = j.value("ordem_instavel", o.ordem_instavel);
  o.desvio_cabecalho_date_ms = j.value("desvio_cabecalho_date_ms", o.desvio_cabecalho_date_ms);
  o.status_token_recusado = j.value("status_token_recusado", o.status_token_recusado);
  o.causa_como_objeto = j.value("causa_como_objeto", o.causa_como_objeto);
  o.atraso_busca_mudancas_ms = j.value("atraso_busca_mudancas_ms", o.atraso_busca_mudancas_ms);
  o.semente_atrasos_busca = j.value("semente_atrasos_busca", o.semente_atrasos_busca);
}

void to_json(nlohmann::json& j, const Aprovacao& a) {
  j = {{"id", a.id}, {"quando_ms", a.quando_ms}, {"metodo", a.metodo}, {"listada_ms", a.listada_ms}};
}
void from_json(const nlohmann::json& j, Aprovacao& a) {
  j.at("id").get_to(a.id);
  j.at("quando_ms").get_to(a.quando_ms);
  j.at("metodo").get_to(a.metodo);
  // Falls back to quando_ms, so that field must be read first. With quando_ms 5000 and no
  // listada_ms, both end up as 5000.
  a.listada_ms = j.value("listada_ms", a.quando_ms);
}

void to_json(nlohmann::json& j, const DevolucaoRegistrada& d) {
  j = {{"id", d.id},         {"quando_ms", d.quando_ms},   {"tipo", d.tipo},          {"valor", d.valor},
       {"datado", d.datado}, {"listada_ms", d.listada_ms}, {"pedida_ms", d.pedida_ms}};
}
void from_json(const nlohmann::json& j, DevolucaoRegistrada& d) {
  j.at("id").get_to(d.id);
  j.at("quando_ms").get_to(d.quando_ms);
  j.at("tipo").get_to(d.tipo);
  j.at("valor").get_to(d.valor);
  // The last three keys may be absent. The two times then take the quando_ms read above, which is
  // why they come after it.
  d.datado = j.value("datado", false);
  d.listada_ms = j.value("listada_ms", d.quando_ms);
  d.pedida_ms = j.value("pedida_ms", d.quando_ms);
}

void to_json(nlohmann::json& j, const PedidoRegistrado& p) {
  j = {{"caminho", p.caminho},   {"query", p.query},           {"cabecalhos", p.cabecalhos},
       {"origem", p.origem},     {"status", p.status},         {"quando_ms", p.quando_ms},
       {"falha", p.falha},       {"resultados", p.resultados}, {"pagamentos", p.pagamentos}};
}
void from_json(const nlohmann::json& j, PedidoRegistrado& p) {
  // All nine keys are required here, unlike in the other readers: a record that lacks one throws
  // instead of being filled in.
  j.at("caminho").get_to(p.caminho);
  j.at("query").get_to(p.query);
  j.at("cabecalhos").get_to(p.cabecalhos);
  j.at("origem").get_to(p.origem);
  j.at("status").get_to(p.status);
  j.at("quando_ms").get_to(p.quando_ms);
  j.at("falha").get_to(p.falha);
  p.resultados = j.at("resultados");
  j.at("pagamentos").get_to(p.pagamentos);
}

}  // namespace orvek::sim
