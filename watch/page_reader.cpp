#include "watch/page_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvek {

namespace {

// A single pass over the bytes that checks the whole text is JSON (RFC 8259,
// strict UTF-8, as the JSON library reads it) and keeps only what a history
// page decision looks at. Nesting is followed with a stack of its own, so no
// reply can exhaust the thread's stack. Where a key repeats, the last counts,
// as in a parsed tree.
class LeitorPagina {
 public:
  enum class Resultados { Ausente, Nulo, Lista, Outro };

  // The JSON library takes a NUL byte outside a string as the end of the
  // text (inside one it is an error either way), so the text ends there.
  explicit LeitorPagina(std::string_view t)
      : p_(t.data()), fim_(t.data() + std::min(t.size(), t.find('\0'))) {}

  bool ler();

  bool topo_objeto = false;
  Resultados resultados = Resultados::Ausente;
  std::size_t elementos = 0;
  std::vector<IdPagamento> ids;

 private:
  enum class Papel : unsigned char { Topo, Resultados, Pagamento, Outro };
  enum class Valor : unsigned char { Topo, Resultados, Elemento, Id, Outro };
  struct Nivel {
    bool objeto;
    Papel papel;
    std::optional<IdPagamento> id;  // for a payment: its `id`, when usable
  };

  void espacos() {
    while (p_ < fim_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool literal(const char* s) {
    for (; *s; ++s, ++p_)
      if (p_ == fim_ || *p_ != *s) return false;
    return true;
  }
  bool string(std::string* saida);
  bool numero(std::optional<IdPagamento>& inteiro);
  bool valor(Valor v);
  Valor papel_do_proximo(const std::string& chave) const;

  const char* p_;
  const char* fim_;
  std::vector<Nivel> pilha_;
};

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void utf8(std::string& s, std::uint32_t cp) {
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// At the opening quote. `saida`, when given, gets the decoded text.
bool LeitorPagina::string(std::string* saida) {
  ++p_;
  auto continuacao = [&](unsigned char lo, unsigned char hi) {
    if (p_ == fim_) return false;
    const auto c = static_cast<unsigned char>(*p_);
    if (c < lo || c > hi) return false;
    if (saida) *saida += *p_;
    ++p_;
    return true;
  };
  auto u4 = [&](std::uint32_t& v) {
    if (fim_ - p_ < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = hex(p_[i]);
      if (h < 0) return false;
      v = v << 4 | static_cast<std::uint32_t>(h);
    }
    p_ += 4;
    return true;
  };
  while (p_ < fim_) {
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      return true;
    }
    if (c < 0x20) return false;
    if (c < 0x80 && c != '\\') {
      if (saida) *saida += *p_;
      ++p_;
      continue;
    }
    if (c == '\\') {
      if (++p_ == fim_) return false;
      const char e = *p_++;
      char simples = 0;
      switch (e) {
        case '"': simples = '"'; break;
        case '\\': simples = '\\'; break;
        case '/': simples = '/'; break;
        case 'b': simples = '\b'; break;
        case 'f': simples = '\f'; break;
        case 'n': simples = '\n'; break;
        case 'r': simples = '\r'; break;
        case 't': simples = '\t'; break;
        case 'u': {
          std::uint32_t cp;
          if (!u4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t baixo;
            if (fim_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!u4(baixo) || baixo < 0xDC00 || baixo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (baixo - 0xDC00);
          }
          if (saida) utf8(*saida, cp);
          continue;
        }
        default:
          return false;
      }
      if (saida) *saida += simples;
      continue;
    }
    // A UTF-8 sequence, checked as strictly as RFC 3629 asks.
    if (saida) *saida += *p_;
    ++p_;
    bool ok;
    if (c >= 0xC2 && c <= 0xDF) ok = continuacao(0x80, 0xBF);
    else if (c == 0xE0) ok = continuacao(0xA0, 0xBF) && continuacao(0x80, 0xBF);
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) ok = continuacao(0x80, 0xBF) && continuacao(0x80, 0xBF);
    else if (c == 0xED) ok = continuacao(0x80, 0x9F) && continuacao(0x80, 0xBF);
    else if (c == 0xF0) ok = continuacao(0x90, 0xBF) && continuacao(0x80, 0xBF) && continuacao(0x80, 0xBF);
    else if (c >= 0xF1 && c <= 0xF3)
      ok = continuacao(0x80, 0xBF) && continuacao(0x80, 0xBF) && continuacao(0x80, 0xBF);
    else if (c == 0xF4) ok = continuacao(0x80, 0x8F) && continuacao(0x80, 0xBF) && continuacao(0x80, 0xBF);
    else ok = false;
    if (!ok) return false;
  }
  return false;
}

// A number; `inteiro` gets its value when it is a whole number that fits in
// 64 bits (as the library reads one: anything else is not an integer).
bool LeitorPagina::numero(std::optional<IdPagamento>& inteiro) {
  const char* ini = p_;
  bool decimal = false;
  if (p_ < fim_ && *p_ == '-') ++p_;
  if (p_ == fim_) return false;
  if (*p_ == '0') {
    ++p_;
  } else if (*p_ >= '1' && *p_ <= '9') {
    while (p_ < fim_ && *p_ >= '0' && *p_ <= '9') ++p_;
  } else {
    return false;
  }
  if (p_ < fim_ && *p_ == '.') {
    decimal = true;
    ++p_;
    if (p_ == fim_ || *p_ < '0' || *p_ > '9') return false;
    while (p_ < fim_ && *p_ >= '0' && *p_ <= '9') ++p_;
  }
  if (p_ < fim_ && (*p_ == 'e' || *p_ == 'E')) {
    decimal = true;
    ++p_;
    if (p_ < fim_ && (*p_ == '+' || *p_ == '-')) ++p_;
    if (p_ == fim_ || *p_ < '0' || *p_ > '9') return false;
    while (p_ < fim_ && *p_ >= '0' && *p_ <= '9') ++p_;
  }
  inteiro.reset();
  if (!decimal) {
    IdPagamento v;
    auto [q, ec] = std::from_chars(ini, p_, v);
    if (ec == std::errc() && q == p_) {
      inteiro = v;
      return true;
    }
  }
  // Read as a double, the library refuses one too large to be finite.
  double d;
  auto [q, ec] = std::from_chars(ini, p_, d);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small: which, by its decimal magnitude.
    const char* x = ini + (*ini == '-');
    long magnitude = 0;
    const char* digitos = x;
    while (x < p_ && *x >= '0' && *x <= '9') ++x;
    const bool inteiro_zero = x - digitos == 1 && *digitos == '0';
    magnitude = inteiro_zero ? 0 : static_cast<long>(x - digitos);
    if (x < p_ && *x == '.') {
      ++x;
      if (inteiro_zero) {
        while (x < p_ && *x == '0') {
          --magnitude;
          ++x;
        }
      }
      while (x < p_ && *x >= '0' && *x <= '9') ++x;
    }
    if (x < p_ && (*x == 'e' || *x == 'E')) {
      ++x;
      const bool negativo = *x == '-';
      if (*x == '+' || *x == '-') ++x;
      long e = 0;
      for (; x < p_; ++x) e = std::min(e * 10 + (*x - '0'), 100000000L);
      magnitude += negativo ? -e : e;
    }
    return magnitude <= 0;  // an underflow reads as zero; an overflow is an error
  }
  return ec == std::errc() && q == p_;
}

LeitorPagina::Valor LeitorPagina::papel_do_proximo(const std::string& chave) const {
  const Nivel& n = pilha_.back();
  if (n.papel == Papel::Topo && chave == "results") return Valor::Resultados;
  if (n.papel == Papel::Pagamento && chave == "id") return Valor::Id;
  return Valor::Outro;
}

// One value whose meaning for the page is `v`; a container is opened (pushed).
bool LeitorPagina::valor(Valor v) {
  if (p_ == fim_) return false;
  const char c = *p_;
  if (c == '{' || c == '[') {
    ++p_;
    const bool objeto = c == '{';
    Papel papel = Papel::Outro;
    switch (v) {
      case Valor::Topo:
        topo_objeto = objeto;
        if (objeto) papel = Papel::Topo;
        break;
      case Valor::Resultados:
        if (objeto) {
          resultados = Resultados::Outro;
        } else {
          resultados = Resultados::Lista;
          ids.clear();
          elementos = 0;
          papel = Papel::Resultados;
        }
        break;
      case Valor::Elemento:
        ++elementos;
        if (objeto) papel = Papel::Pagamento;
        break;
      case Valor::Id:
        pilha_.back().id.reset();
        break;
      case Valor::Outro:
        break;
    }
    pilha_.push_back({objeto, papel, std::nullopt});
    return true;
  }
  std::optional<IdPagamento> inteiro;
  bool nulo = false;
  if (c == '"') {
    if (!string(nullptr)) return false;
  } else if (c == 't') {
    if (!literal("true")) return false;
  } else if (c == 'f') {
    if (!literal("false")) return false;
  } else if (c == 'n') {
    if (!literal("null")) return false;
    nulo = true;
  } else if (!numero(inteiro)) {
    return false;
  }
  switch (v) {
    case Valor::Topo: topo_objeto = false; break;
    case Valor::Resultados: resultados = nulo ? Resultados::Nulo : Resultados::Outro; break;
    case Valor::Elemento: ++elementos; break;
    case Valor::Id: pilha_.back().id = inteiro; break;
    case Valor::Outro: break;
  }
  return true;
}

bool LeitorPagina::ler() {
  // A byte order mark is skipped, as the JSON library does.
  if (p_ < fim_ && static_cast<unsigned char>(*p_) == 0xEF) {
    if (fim_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
      return false;
    p_ += 3;
  }
  espacos();
  if (!valor(Valor::Topo)) return false;
  bool primeiro = true;  // just inside a container that was opened
  std::string chave;
  while (!pilha_.empty()) {
    espacos();
    if (p_ == fim_) return false;
    Nivel& n = pilha_.back();
    const char fecho = n.objeto ? '}' : ']';
    if (*p_ == fecho) {
      ++p_;
      if (n.papel == Papel::Pagamento && n.id) ids.push_back(*n.id);
      pilha_.pop_back();
      primeiro = false;
      continue;
    }
    if (!primeiro) {
      if (*p_ != ',') return false;
      ++p_;
      espacos();
    }
    Valor v = Valor::Outro;
    if (n.objeto) {
      if (p_ == fim_ || *p_ != '"') return false;
      const bool importa = n.papel == Papel::Topo || n.papel == Papel::Pagamento;
      chave.clear();
      if (!string(importa ? &chave : nullptr)) return false;
      espacos();
      if (p_ == fim_ || *p_ != ':') return false;
      ++p_;
      if (importa) v = papel_do_proximo(chave);
    } else if (n.papel == Papel::Resultados) {
      v = Valor::Elemento;
    }
    espacos();
    const std::size_t antes = pilha_.size();
    if (!valor(v)) return false;
    primeiro = pilha_.size() > antes;
  }
  espacos();
  return p_ == fim_;
}

}  // namespace

DecisaoPagina decidir_pagina_texto(std::string_view corpo, bool& json_valido) {
  LeitorPagina leitor(corpo);
  json_valido = leitor.ler();
  DecisaoPagina d;  // Falha
  if (!json_valido || !leitor.topo_objeto) return d;
  switch (leitor.resultados) {
    case LeitorPagina::Resultados::Ausente:
    case LeitorPagina::Resultados::Nulo:
      d.tipo = DecisaoPagina::Tipo::Fim;
      break;
    case LeitorPagina::Resultados::Outro:
      break;
    case LeitorPagina::Resultados::Lista:
      if (leitor.elementos == 0) {
        d.tipo = DecisaoPagina::Tipo::Fim;
      } else {
        d.tipo = DecisaoPagina::Tipo::Continuar;
        d.ids = std::move(leitor.ids);
      }
      break;
  }
  return d;
}

}  // namespace orvek
