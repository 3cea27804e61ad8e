/*
 * Turns a reply's JSON into payments with typed, checked members. ler_pagamentos finds the list
 * and passes each element to ler_pagamento, which looks members up through membro and em and
 * converts each with a reader for its kind: id, text, date, centavos or name. A missing or
 * malformed member leaves its field empty instead of failing the page, and Problemas logs many of
 * the malformed ones. Money becomes whole centavos, and refunds are checked against the payment's
 * amount, with devolvido_invalido marking refund figures that are not believed.
 */
#include "provider/payment.h"

#include <charconv>
#include <cmath>
#include <cctype>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <set>

#include "store/log.h"
#include "store/stored_files.h"

using nlohmann::json;

namespace orvek {

namespace {

// The pointer leads into `obj` and lasts only as long as it does. Null means no such member or no
// object at all; a member holding JSON null still gives a pointer, which is why callers also use
// ausente.
const json* membro(const json& obj, const char* chave) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(chave);
  return it == obj.end() ? nullptr : &*it;
}

const json* em(const json& obj, std::initializer_list<const char*> caminho) {
  const json* v = &obj;
  for (const char* chave : caminho)
    if (!(v = membro(*v, chave))) return nullptr;
  return v;
}

bool ausente(const json* v) { return !v || v->is_null(); }

// What was wrong with one payment's members, said once per cause in a run:
// the same payment comes back in every round that lists it.
class Problemas {
 public:
  // `id_bruto`: the reply's own ID member, to tell apart payments without
  // a usable one (kept for that only, never written).
  Problemas(std::optional<IdPagamento> id, std::string id_bruto) : id_(id), id_bruto_(std::move(id_bruto)) {}
  void anotar(const std::string& causa) {
    static std::mutex m;
    static std::set<std::pair<std::string, std::string>> ditos;
    // The "?" keeps payments without a usable ID apart from those with one: raw text 7 gives "?7",
    // never "7".
    const std::string chave = id_ ? std::to_string(*id_) : "?" + id_bruto_;
    {
      // The lock covers only the set, which all threads share; it is released before the log is
      // written.
      std::lock_guard g(m);
      if (ditos.size() >= 20000) ditos.clear();  // a bound, not a memory: at worst said again
      if (!ditos.insert({chave, causa}).second) return;
    }
    registrar(Categoria::Provedor,
              (id_ ? "pagamento " + std::to_string(*id_) : std::string("pagamento sem ID")) + ": " + causa);
  }

 private:
  std::optional<IdPagamento> id_;
  std::string id_bruto_;
};

std::optional<IdPagamento> ler_id(const json* v) {
  if (!v) return std::nullopt;
  // Unsigned values are tested first because one above the maximum would change value in the cast.
  // Text and fractional numbers, even 5.0, give no ID.
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<IdPagamento>::max())) return std::nullopt;
    return static_cast<IdPagamento>(u);
  }
  if (v->is_number_integer()) return v->get<IdPagamento>();
  return std::nullopt;
}

std::string ler_texto(const json* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }

std::optional<Instante> ler_data(const json* v, const char* nome, Problemas& p) {
  if (ausente(v)) return std::nullopt;
  if (v->is_string())
    if (auto t = ler_instante(v->get<std::string>())) return t;
  p.anotar(std::string(nome) + " ilegível");
  return std::nullopt;
}

// Whole centavos from a reply's number, rounded half away from zero from
// the shortest decimal text that reads back as that double (so 2.675,
// stored as 2.67499..., is 268, as the provider wrote it). Only for
// magnitudes up to `kCentavosMaximos`.
std::int64_t em_centavos(double valor) {
  char buf[64];
  auto [fim, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::fixed);
  // Within the allowed range, only a tiny value such as 1e-100 needs more than 64 characters in
  // fixed notation, and it rounds to 0 anyway.
  if (ec != std::errc()) return 0;
  const std::string texto(buf, fim);
  const auto ponto = texto.find('.');
  std::string frac = ponto == std::string::npos ? "" : texto.substr(ponto + 1);
  // The third decimal alone decides the rounding. For 2.675 the fraction "675" rounds up and is
  // cut to "67", so 267 + 1 = 268; for 1.5 the fraction "5" is padded to "50", giving 150.
  const bool sobe = frac.size() > 2 && frac[2] >= '5';
  frac.resize(2, '0');
  std::int64_t c = 0;
  for (char ch : texto.substr(0, ponto) + frac) c = c * 10 + (ch - '0');
  c += sobe;
  return valor < 0 ? -c : c;
}

enum class Numero { Ausente, Ok, NaoNumerico, Negativo, Enorme };
// `c` is written only for Ok and Negativo and otherwise keeps its old value, so callers must look
// at the result first. Size is checked before conversion, as em_centavos needs. Zero is Ok, and so
// is -0.001, which rounds to 0.
Numero ler_centavos(const json* v, std::int64_t& c) {
  if (ausente(v)) return Numero::Ausente;
  if (!v->is_number()) return Numero::NaoNumerico;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return Numero::NaoNumerico;
  if (std::fabs(d) > static_cast<double>(kCentavosMaximos) / 100.0) return Numero::Enorme;
  c = em_centavos(d);
  return c < 0 ? Numero::Negativo : Numero::Ok;
}

const char* causa(Numero n) {
  switch (n) {
    case Numero::NaoNumerico: return "não numérico";
    case Numero::Negativo: return "negativo";
    case Numero::Enorme: return "acima de qualquer Pix";
    default: return "";
  }
}

std::string ler_recebedor(const json& p) {
  // collector_id speaks first; the collector object when it names nobody.
  std::string r;
  if (const json* v = membro(p, "collector_id")) r = id_conta_de(*v);
  if (r.empty())
    if (const json* v = em(p, {"collector", "id"})) r = id_conta_de(*v);
  return r;
}

std::string so_letras_e_digitos(const std::string& s, std::size_t maximo) {
  std::string r;
  for (unsigned char c : s)
    if (std::isalnum(c) && r.size() < maximo) r += static_cast<char>(c);
  return r;
}

std::string ler_id_pix(const json& p) {
  std::string t = ler_texto(em(p, {"point_of_interaction", "transaction_data", "transaction_id"}));
  // The second place is read only when the first holds no letter or digit; asking for one
  // character is enough to tell.
  if (so_letras_e_digitos(t, 1).empty()) t = ler_texto(em(p, {"transaction_details", "transaction_id"}));
  // Three extra characters leave room for a "PIX" prefix, so removing it does not shorten a
  // full-length id; the last cut is for ids that had no prefix.
  return sem_prefixo_pix(so_letras_e_digitos(t, kTamanhoMaximoIdPix + 3)).substr(0, kTamanhoMaximoIdPix);
}

// A name member: text cleaned for a label, a list and a spreadsheet.
std::string ler_nome(const json* v, const char* nome, std::size_t letras, Problemas& p) {
  if (ausente(v)) return {};
  if (!v->is_string()) {
    p.anotar(std::string(nome) + " não é texto");
    return {};
  }
  const std::string bruto = v->get<std::string>();
  std::string limpo = texto_limpo(bruto, letras);
  // Only what took something out is worth a line; spaces at the ends are not.
  std::string aparado = bruto;
  // For text made only of spaces the search gives npos, and min turns that into erasing
  // everything.
  aparado.erase(0, std::min(aparado.size(), aparado.find_first_not_of(' ')));
  while (!aparado.empty() && aparado.back() == ' ') aparado.pop_back();
  if (limpo != aparado) p.anotar(std::string(nome) + " com caracteres fora de um nome ou longo demais: limpo");
  return limpo;
}

}  // namespace

std::string sem_prefixo_pix(std::string id) {
  // The prefix goes only when E or D follows it: "PIXE123" becomes "E123", while "PIXA123" stays
  // whole.
  if (id.size() > 3 && id.compare(0, 3, "PIX") == 0 && (id[3] == 'E' || id[3] == 'D')) id.erase(0, 3);
  return id;
}

// Decodes UTF-8 one code point at a time. Runs of spaces, line breaks and controls become one
// space, invisible characters vanish, and `letras` limits code points, not bytes, so an accented
// letter is never cut in half.
std::string texto_limpo(const std::string& texto, std::size_t letras) {
  std::string r;
  std::size_t n = 0, i = 0;
  bool espaco = false;
  while (i < texto.size() && n < letras) {
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    // The lead byte tells the length; 0 marks a byte that cannot start a character, such as a
    // stray continuation byte.
    std::size_t tam = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    char32_t cp = tam == 1 ? c : tam == 2 ? c & 0x1F : tam == 3 ? c & 0x0F : c & 0x07;
    bool valido = tam > 0 && i + tam <= texto.size();
    for (std::size_t k = 1; valido && k < tam; ++k) {
      const unsigned char d = static_cast<unsigned char>(texto[i + k]);
      valido = (d & 0xC0) == 0x80;
      // Each continuation byte adds six bits: C3 A1 gives 0x03, then 0x03 << 6 | 0x21 = 0xE1, "á".
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms and surrogates are no letters either: they would carry
    // a sign past this check in another spelling.
    static constexpr char32_t kMinimo[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 A0 would decode to a space, 0x20, but two bytes must give at least 0x80, so it is
    // refused. `valido` is tested first because kMinimo is indexed by length.
    if (valido && (cp < kMinimo[tam] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) valido = false;
    if (!valido) {  // a broken byte is no letter
      // Only one byte is skipped, so a good character right after a broken lead byte is still
      // read.
      ++i;
      continue;
    }
    const bool quebra = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 ||
                        cp == ' ' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F ||
                        cp == 0x205F || cp == 0x3000;
    // Format, bidirectional and blank characters: they show nothing, or
    // turn what follows around.
    const bool invisivel = cp == 0x00AD || cp == 0x034F || cp == 0x061C || cp == 0x115F || cp == 0x1160 ||
                           cp == 0x17B4 || cp == 0x17B5 || (cp >= 0x180B && cp <= 0x180F) ||
                           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
                           (cp >= 0x2060 && cp <= 0x206F) || cp == 0x2800 || cp == 0x3164 || (cp >= 0xFE00 && cp <= 0xFE0F) ||
                           cp == 0xFEFF || cp == 0xFFA0 || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
                           (cp >= 0xE0000 && cp <= 0xE0FFF);
    if (quebra) {
      // The space is only noted here and written before the next visible character, so leading and
      // trailing ones never appear.
      espaco = !r.empty();
    } else if (!invisivel) {
      if (espaco) {
        r += ' ';
        ++n;
        espaco = false;
      }
      // The space may have taken the last place. With a limit of 4, "Ana Sá" reaches "Ana " and
      // stops, and the trim below leaves "Ana".
      if (n < letras) {
        r.append(texto, i, tam);
        ++n;
      }
    }
    i += tam;
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return r;
}

Pagamento ler_pagamento(const json& o) {
  Pagamento pg;
  pg.id = ler_id(membro(o, "id"));
  const json* id_bruto = membro(o, "id");
  // The raw ID is kept only when no usable one was read, and cut to 40 characters to bound the
  // key.
  Problemas p(pg.id, pg.id || !id_bruto ? std::string() : id_bruto->dump().substr(0, 40));
  if (const json* v = membro(o, "id"); !ausente(v) && !pg.id) p.anotar("id não é um número inteiro");
  if (!o.is_object()) {
    p.anotar("não é um objeto");
    return pg;
  }
  pg.status = ler_texto(membro(o, "status"));
  pg.detalhe = ler_texto(membro(o, "status_detail"));
  pg.metodo = ler_texto(membro(o, "payment_method_id"));
  pg.criado = ler_data(membro(o, "date_created"), "date_created", p);
  pg.aprovado = ler_data(membro(o, "date_approved"), "date_approved", p);
  pg.atualizado = ler_data(membro(o, "date_last_updated"), "date_last_updated", p);

  std::int64_t c = 0;
  // A zero amount is no payment value: `centavos` stays empty and the cause is logged, as for a
  // negative one.
  if (const Numero n = ler_centavos(membro(o, "transaction_amount"), c); n == Numero::Ok && c > 0) {
    pg.centavos = c;
  } else if (n != Numero::Ausente) {
    p.anotar(std::string("transaction_amount ") + (n == Numero::Ok ? "zero" : causa(n)));
  }
  if (const Numero n = ler_centavos(membro(o, "transaction_amount_refunded"), c); n == Numero::Ok) {
    // A payment of 5000 with 6000 refunded keeps no refunded figure, only the mark. Without a
    // known amount there is nothing to compare, and the figure is kept.
    if (pg.centavos && c > *pg.centavos) {
      pg.devolvido_invalido = true;
      p.anotar("transaction_amount_refunded acima do valor do pagamento");
    } else {
      pg.centavos_devolvidos = c;
    }
  } else if (n != Numero::Ausente) {
    pg.devolvido_invalido = true;
    p.anotar(std::string("transaction_amount_refunded ") + causa(n));
  }
  if (const json* rs = membro(o, "refunds"); rs && rs->is_array()) {
    std::int64_t soma = 0;
    for (const json& r : *rs) {
      const json* status = membro(r, "status");
      // A refund without a status counts; one with any status other than "approved" is skipped
      // without a log line.
      if (!ausente(status) && !(status->is_string() && *status == "approved")) continue;
      if (ler_centavos(membro(r, "amount"), c) != Numero::Ok || c <= 0) {
        p.anotar("refunds[].amount ilegível");
        continue;
      }
      // Refunds beyond the payment's amount are no refunds: none of them is
      // believed (and the sum never grows past what 64 bits hold).
      soma += c;
      // For a payment of 1000 with refunds of 600 and 500, the sum reaches 1100 and the 600
      // already stored is dropped too. When the amount is unknown, kCentavosMaximos is the limit.
      if (soma > pg.centavos.value_or(kCentavosMaximos)) {
        p.anotar("refunds somam mais que o valor do pagamento");
        pg.reembolsos.clear();
        pg.devolvido_invalido = true;
        break;
      }
      pg.reembolsos.push_back({c, ler_data(membro(r, "date_created"), "refunds[].date_created", p)});
    }
  } else if (!ausente(rs)) {
    p.anotar("refunds não é uma lista");
  }
  pg.recebedor = ler_recebedor(o);
  if (const json* v = em(o, {"payer", "id"})) pg.pagador = id_conta_de(*v);
  pg.nome = ler_nome(em(o, {"payer", "first_name"}), "payer.first_name", kLetrasNome, p);
  pg.banco = ler_nome(em(o, {"point_of_interaction", "transaction_data", "bank_info", "payer", "long_name"}),
                      "bank_info.payer.long_name", 200, p);
  pg.id_pix = ler_id_pix(o);
  return pg;
}

// A missing or null `results` gives SemLista; a body that is no object, or `results` of another
// type, keeps the default form. An empty array is still a Lista.
PaginaPagamentos ler_pagamentos(const json& corpo) {
  PaginaPagamentos pag;
  if (!corpo.is_object()) return pag;
  const json* r = membro(corpo, "results");
  if (ausente(r)) {
    pag.forma = PaginaPagamentos::Forma::SemLista;
    return pag;
  }
  if (!r->is_array()) return pag;
  pag.forma = PaginaPagamentos::Forma::Lista;
  pag.pagamentos.reserve(r->size());
  // Elements that cannot be read are kept as mostly empty payments, so the count matches the
  // reply's list.
  for (const json& o : *r) pag.pagamentos.push_back(ler_pagamento(o));
  if (const json* t = em(corpo, {"paging", "total"}); t && t->is_number_integer()) pag.total = t->get<std::int64_t>();
  return pag;
}

}  // namespace orvek
