/*
 * Turns a typed date into a local day, and a list of payments into that day's till figures.
 * ler_data_fechamento checks the text against today, dia_local gives the accepted date its first
 * and last instants, and fechar_dia places each payment's money against them: what came in by the
 * approval, what went back by the date of the return. One payment can add to both sides, or only
 * to the returns when its PIX is from another day. No figures are kept between calls.
 */
#include "watch/closing_day.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "watch/refunds.h"

namespace orvek {

namespace {
using namespace std::chrono;

year_month_day ymd(DataDia d) { return year{d.ano} / month{d.mes} / day{d.dia}; }
DataDia de_ymd(year_month_day x) {
  return {static_cast<int>(x.year()), static_cast<unsigned>(x.month()), static_cast<unsigned>(x.day())};
}

// Noon of a local date: never skipped nor doubled by a change of the clocks.
system_clock::time_point meio_dia(DataDia d) {
  std::tm t{};
  // tm counts years from 1900 and months from 0, so 2024-03-05 goes in as 124, 2 and 5. The -1 in
  // tm_isdst leaves it to mktime to find whether summer time holds on that date.
  t.tm_year = d.ano - 1900;
  t.tm_mon = static_cast<int>(d.mes) - 1;
  t.tm_mday = static_cast<int>(d.dia);
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&t));
}

bool tudo_de_volta(const Pagamento& p) { return p.status == "refunded" || p.status == "charged_back"; }

// The result, 0 to 23, indexes the 24 slots of por_hora. Where the clocks go back, both passes of
// the repeated hour add to the same slot.
int hora_local(Instante t) {
  return tempo_local(static_cast<std::time_t>(floor<seconds>(t).time_since_epoch().count())).tm_hour;
}
}  // namespace

DataDia data_local(system_clock::time_point agora) {
  const std::tm t = tempo_local(system_clock::to_time_t(agora));
  return {t.tm_year + 1900, static_cast<unsigned>(t.tm_mon + 1), static_cast<unsigned>(t.tm_mday)};
}

// sys_days is a plain count of days, so month and year ends carry: 2024-02-28 plus 2 gives
// 2024-03-01.
DataDia somar_dias(DataDia d, int dias) { return de_ymd(year_month_day{sys_days{ymd(d)} + days{dias}}); }

std::string texto_data(DataDia d) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02u-%02u", d.ano, d.mes, d.dia);
  return b;
}

DataPedida ler_data_fechamento(const std::string& s, DataDia hoje) {
  DataPedida r;
  // Reads s[de] to s[de + n - 1] without checking the length, so the size test has to stay first
  // in the condition below.
  auto digitos = [&](std::size_t de, std::size_t n, int& v) {
    v = 0;
    for (std::size_t i = de; i < de + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  int a = 0, m = 0, d = 0;
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !digitos(0, 4, a) || !digitos(5, 2, m) || !digitos(8, 2, d)) {
    r.erro = "a data do fechamento deve ser AAAA-MM-DD (por exemplo " + texto_data(hoje) + ")";
    return r;
  }
  const DataDia pedida{a, static_cast<unsigned>(m), static_cast<unsigned>(d)};
  // Digits alone do not make a date: 2023-02-29 gets this far and is refused here.
  if (!ymd(pedida).ok()) {
    r.erro = s + " não é um dia do calendário";
    return r;
  }
  if (pedida > hoje) {
    r.erro = s + " ainda não chegou: o fechamento é de hoje ou de um dia que passou";
    return r;
  }
  // The limit itself is accepted: with hoje at 2024-03-31, 2024-01-01 passes and 2023-12-31 does
  // not.
  if (pedida < somar_dias(hoje, -kDiasFechamento)) {
    r.erro = s + " é de mais de " + std::to_string(kDiasFechamento) + " dias atrás: o fechamento vai até " +
             texto_data(somar_dias(hoje, -kDiasFechamento));
    return r;
  }
  r.data = pedida;
  return r;
}

DiaLocal dia_local(DataDia d) {
  DiaLocal r;
  r.data = d;
  r.inicio = inicio_do_dia_local(meio_dia(d));
  // The next date's start is looked up by itself; inicio plus 24 hours would miss it on a day the
  // clocks change.
  r.fim = inicio_do_dia_local(meio_dia(somar_dias(d, 1))).instante;
  return r;
}

FechamentoDia fechar_dia(const std::vector<Pagamento>& pagamentos, const DiaLocal& dia, const std::string& id_conta) {
  FechamentoDia f;
  for (const Pagamento& p : pagamentos) {
    if (!p.id || !p.pix() || recebido_por_outra_conta(p, id_conta)) continue;
    // Approved once: what is refunded, charged back or disputed now was.
    if (p.status != "approved" && !devolvido_depois(p)) continue;
    const auto aprovado = p.aprovado_ou_mudado();
    const bool do_dia = aprovado && dia.contem(*aprovado);
    const bool mudou_no_dia = p.atualizado && dia.contem(*p.atualizado);
    bool reembolso_no_dia = false;
    for (const Reembolso& r : p.reembolsos) reembolso_no_dia = reembolso_no_dia || (r.criado && dia.contem(*r.criado));
    // Must come before the amount test: a payment that does not touch the day would otherwise land
    // in ignorados and make the figures look incomplete.
    if (!do_dia && !mudou_no_dia && !reembolso_no_dia) continue;
    if (!p.centavos) {
      f.ignorados.push_back({*p.id, "sem valor"});
      continue;
    }
    const DinheiroDevolvido agora = devolvido_de(p);
    if (do_dia) {
      PixDoDia x{*p.id, *aprovado, *p.centavos, p.nome, p.banco, p.id_pix, 0, agora.contestado};
      // A returned amount that cannot be believed counts only a status that says all went back.
      x.centavos_devolvidos = agora.erro.empty() ? agora.centavos : tudo_de_volta(p) ? *p.centavos : 0;
      // Added whole even when part has gone back, since liquido() subtracts the returns; taking
      // them off here would count them twice.
      f.recebido += x.centavos;
      f.por_hora[static_cast<std::size_t>(hora_local(x.aprovado))] += x.centavos;
      if (x.contestado) {
        ++f.contestados;
        f.centavos_contestados += x.centavos;
      }
      f.pix.push_back(std::move(x));
    }
    // The PIX itself is already counted above. Only its returns are lost, so it is named only when
    // one of them may belong to this day.
    if (!agora.erro.empty()) {
      if (mudou_no_dia || reembolso_no_dia) f.ignorados.push_back({*p.id, agora.erro});
      continue;
    }
    // The one place a return is recorded, which keeps the list, the total and the share from other
    // days in step.
    auto devolver = [&](DevolucaoDoDia::Tipo tipo, Instante quando, std::int64_t centavos) {
      f.devolucoes.push_back({tipo, *p.id, quando, centavos, aprovado, *p.centavos, p.banco, p.id_pix});
      f.devolvido += centavos;
      if (!do_dia) f.devolvido_de_outros_dias += centavos;
    };
    // Each refund by its own date; one the reply leaves undated, by the payment's last change.
    std::int64_t listado = 0;
    for (const Reembolso& r : p.reembolsos) {
      // Summed whatever the refund's day, or one made on another day would come back as part of
      // resto.
      listado += r.centavos;
      const auto quando = r.criado ? r.criado : p.atualizado;
      if (quando && dia.contem(*quando)) devolver(DevolucaoDoDia::Tipo::Reembolso, *quando, r.centavos);
    }
    // What went back beyond the listed refunds carries no date of its own: a
    // charge-back (the rest of the PIX), or a refund the reply does not list.
    const std::int64_t resto = agora.centavos - listado;
    // With 10000 centavos back in all and 3000 listed, resto is 7000. mudou_no_dia also guarantees
    // that p.atualizado holds a value.
    if (resto > 0 && mudou_no_dia)
      devolver(p.status == "charged_back" ? DevolucaoDoDia::Tipo::Estorno : DevolucaoDoDia::Tipo::Reembolso,
               *p.atualizado, resto);
  }
  std::sort(f.pix.begin(), f.pix.end(),
            [](const PixDoDia& a, const PixDoDia& b) { return a.aprovado != b.aprovado ? a.aprovado < b.aprovado : a.id < b.id; });
  // Two returns of one payment can share both instant and id; the stable sort keeps them in the
  // order they were added.
  std::stable_sort(f.devolucoes.begin(), f.devolucoes.end(), [](const DevolucaoDoDia& a, const DevolucaoDoDia& b) {
    return a.quando != b.quando ? a.quando < b.quando : a.id < b.id;
  });
  return f;
}

}  // namespace orvek
