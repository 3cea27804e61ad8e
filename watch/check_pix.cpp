#include "watch/check_pix.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_set>

#include "store/log.h"
#include "watch/decisions.h"
#include "watch/search_pages.h"

namespace orvek {

namespace {
bool digito(char c) { return c >= '0' && c <= '9'; }

// IDs are compared ignoring case: a cashier reads one off a phone.
std::string maiusculas(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// "1.234", "12", "1.234.567": digits in groups of three after the first.
bool inteiro_agrupado(const std::string& s, char separador) {
  std::size_t grupo = 0, grupos = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == separador) {
      // The loop runs one step past the end so that the last group is checked here too. "1.234"
      // passes; "1234.567" fails on its first group of four and "12.34" on its second group of
      // two.
      if (grupo == 0 || (grupos > 0 && grupo != 3) || (grupos == 0 && i < s.size() && grupo > 3)) return false;
      ++grupos;
      grupo = 0;
    } else if (digito(s[i])) {
      ++grupo;
    } else {
      return false;
    }
  }
  return true;
}

// Whole reais and up to two decimals, in centavos; nullopt when not an amount.
std::optional<std::int64_t> centavos_de(const std::string& inteiro, char milhar, const std::string& decimais) {
  if (inteiro.empty() || decimais.size() > 2) return std::nullopt;
  if (inteiro.find(milhar) != std::string::npos && !inteiro_agrupado(inteiro, milhar)) return std::nullopt;
  std::int64_t c = 0;
  std::size_t digitos = 0;
  for (char ch : inteiro) {
    if (ch == milhar) continue;
    // Twelve digits at most also keep the later multiplication by 100 far inside 64 bits.
    if (!digito(ch) || ++digitos > 12) return std::nullopt;  // beyond any PIX
    c = c * 10 + (ch - '0');
  }
  for (char ch : decimais)
    if (!digito(ch)) return std::nullopt;
  c *= 100;
  // A single decimal digit counts tens of centavos: "12,5" gives 1200 + 50 = 1250. With no
  // decimals the amount stays at whole reais.
  if (decimais.size() >= 1) c += (decimais[0] - '0') * 10;
  if (decimais.size() == 2) c += decimais[1] - '0';
  // Zero is no amount to look for, so "0,00" is refused like any other unreadable text.
  if (c <= 0) return std::nullopt;
  return c;
}

// A run of this many digits with no separator is part of an ID (a date and
// time in an end-to-end ID has 12), not an amount.
constexpr std::size_t kDigitosDeId = 9;

std::optional<std::int64_t> ler_valor(std::string s) {
  if (s.size() >= 2 && (s[0] == 'R' || s[0] == 'r') && s[1] == '$') s.erase(0, 2);
  // When only spaces are left the search returns npos; min turns that into the text's length, so
  // everything is erased and the next line refuses it.
  s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
  if (s.empty()) return std::nullopt;
  if (s.size() >= kDigitosDeId && std::all_of(s.begin(), s.end(), digito)) return std::nullopt;
  const auto virgula = s.rfind(','), ponto = s.rfind('.');
  if (virgula != std::string::npos && ponto != std::string::npos) {
    // Both: the last one is the decimal sign, the other groups thousands.
    const std::size_t dec = std::max(virgula, ponto);
    const char milhar = dec == virgula ? '.' : ',';
    // The decimal sign may stand only once: "1.234,56" splits into "1.234" and "56" and gives
    // 123456, while "1.234,5,6" is refused.
    if (s.find(s[dec]) != dec) return std::nullopt;
    return centavos_de(s.substr(0, dec), milhar, s.substr(dec + 1));
  }
  if (virgula != std::string::npos) {
    // A comma alone is always the decimal sign, so "1,234" has three decimals and is refused by
    // centavos_de instead of being read as a thousand.
    if (s.find(',') != virgula) return std::nullopt;
    return centavos_de(s.substr(0, virgula), '.', s.substr(virgula + 1));
  }
  if (ponto != std::string::npos) {
    // "12.50" is twelve fifty; "1.234" and "1.234.567" group thousands.
    const std::string depois = s.substr(ponto + 1);
    if (s.find('.') == ponto && depois.size() <= 2) return centavos_de(s.substr(0, ponto), ',', depois);
    return centavos_de(s, '.', "");
  }
  return centavos_de(s, '.', "");
}
}  // namespace

std::optional<ConsultaPix> ler_consulta(const std::string& texto) {
  // Web pages and apps write an amount with a no-break space ("R$\u00A012,50")
  // or a narrow one (U+202F): every kind of space counts as one.
  std::string s;
  for (std::size_t i = 0; i < texto.size(); ++i) {
    if (texto.compare(i, 2, "\xC2\xA0") == 0) {
      s += ' ';
      i += 1;
    } else if (texto.compare(i, 3, "\xE2\x80\xAF") == 0 || texto.compare(i, 3, "\xE2\x80\x87") == 0) {
      s += ' ';
      i += 2;
    } else {
      s += texto[i];
    }
  }
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  const auto inicio = s.find_first_not_of(' ');
  if (inicio == std::string::npos) return std::nullopt;
  s = s.substr(inicio, s.find_last_not_of(' ') - inicio + 1);
  const std::optional<std::int64_t> valor = ler_valor(s);
  // Digits alone, as many as an amount may have and an ID's end too: both.
  const bool so_digitos = std::all_of(s.begin(), s.end(), digito);
  if (valor && !(so_digitos && s.size() >= kMinimoTrechoId)) return ConsultaPix{ConsultaPix::Tipo::Valor, *valor, {}};
  std::string trecho;
  for (unsigned char c : s) {
    if (c == ' ') continue;
    if (!std::isalnum(c)) return std::nullopt;
    trecho += static_cast<char>(std::toupper(c));
  }
  if (trecho.size() < kMinimoTrechoId || trecho.size() > kTamanhoMaximoIdPix + 3) return std::nullopt;
  if (valor) return ConsultaPix{ConsultaPix::Tipo::ValorOuId, *valor, std::move(trecho)};
  // Copied from the provider's own pages, the ID comes with "PIX" before it.
  return ConsultaPix{ConsultaPix::Tipo::Id, 0, sem_prefixo_pix(std::move(trecho))};
}

TrechoNoId trecho_no_id(const std::string& trecho, const std::string& id_pix) {
  if (trecho.empty() || id_pix.empty()) return TrechoNoId::Nada;
  const std::string id = maiusculas(id_pix);
  // The last occurrence is the one that counts. In "E123456X123456" the text "123456" is found at
  // 8, and 8 + 6 is the whole length, so it is Fim; the first occurrence would have said
  // ComecoOuMeio.
  const auto onde = id.rfind(trecho);
  if (onde == std::string::npos) return TrechoNoId::Nada;
  return onde + trecho.size() == id.size() ? TrechoNoId::Fim : TrechoNoId::ComecoOuMeio;
}

bool so_fora_do_fim(const ConsultaPix& consulta, const std::vector<PixConferido>& lidos, Instante agora) {
  if (!consulta.por_id()) return false;
  return std::any_of(lidos.begin(), lidos.end(), [&](const PixConferido& l) {
    return l.pix.aprovado && *l.pix.aprovado >= agora - kJanelaConferencia &&
           trecho_no_id(consulta.trecho, l.pix.id_pix) == TrechoNoId::ComecoOuMeio;
  });
}

std::vector<PixConferido> filtrar_conferencia(const ConsultaPix& consulta, const std::vector<PixConferido>& lidos,
                                              Instante agora) {
  std::vector<PixConferido> r;
  for (const auto& l : lidos) {
    if (!l.pix.valor || !l.pix.aprovado) continue;
    if (*l.pix.aprovado < agora - kJanelaConferencia) continue;
    PixConferido c = l;
    c.pelo_valor = consulta.por_valor() && centavos_de(l.pix) == consulta.centavos;
    c.pelo_id = consulta.por_id() && trecho_no_id(consulta.trecho, l.pix.id_pix) == TrechoNoId::Fim;
    if (c.pelo_valor || c.pelo_id) r.push_back(std::move(c));
  }
  std::stable_sort(r.begin(), r.end(), [](const PixConferido& a, const PixConferido& b) {
    return *a.pix.aprovado != *b.pix.aprovado ? *a.pix.aprovado > *b.pix.aprovado : a.pix.id > b.pix.id;
  });
  return r;
}

Conferencia buscar_conferencia(const ConfigProvedor& cfg, const std::string& token, const std::string& id_conta,
                               const ConsultaPix& consulta, Instante agora, const Cancelar& cancelado,
                               const AguardarVez& vez) {
  std::vector<PixConferido> lidos;
  std::unordered_set<IdPagamento> vistos;  // a payment approved meanwhile shifts the pages by one
  const Instante desde = agora - kJanelaConferencia;
  PaginasLidas lidas = ler_paginas(
      cfg, token, &Pagamento::aprovado, [&](std::int64_t offset) { return alvo_conferencia(desde, offset); },
      [&](const PaginaPagamentos& pagina, std::int64_t offset) -> std::optional<bool> {
        DecisaoRecebidos d = decidir_recebidos(pagina, offset, /*com_devolvidos=*/true, id_conta);
        if (!d.lida) return std::nullopt;
        for (const auto& i : d.ignorados)
          registrar(Categoria::Vigia,
                    "Conferir um Pix: pagamento " + std::to_string(i.id) + " deixado de fora (" + i.motivo + ")");
        for (auto& a : d.itens) {
          if (!vistos.insert(a.id).second) continue;
          const bool devolvido = d.devolvidos.count(a.id) > 0;
          lidos.push_back({std::move(a), devolvido});
        }
        return d.mais;
      },
      cancelado, vez);
  Conferencia c;
  c.achados = filtrar_conferencia(consulta, lidos, agora);
  c.so_comeco_ou_meio = c.achados.empty() && so_fora_do_fim(consulta, lidos, agora);
  c.completo = lidas.completo;
  c.falha = std::move(lidas.falha);
  c.cortada = lidas.cortada;
  return c;
}

}  // namespace orvek
