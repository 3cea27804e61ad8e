// "🧾 Recebidos hoje": the day's PIX payments, from the provider, in a
// window of their own that the alerts keep up to date. Its search is the
// closing's of today (every PIX changed since midnight), so its total's
// "devolvido hoje" is the closing's: also what went back today of PIX of
// other days.
#include "app/received_today.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QTimer>

#include "app/application.h"
#include "store/log.h"
#include "store/atomic_file.h"
#include "ui/closing_text.h"
#include "ui/received_window.h"
#include "ui/status_text.h"
#include "watch/closing_search.h"
#include "watch/watch_state.h"

namespace orvek {

DiaDaLista dia_da_lista(Instante mostrado, std::chrono::system_clock::time_point agora) {
  DiaDaLista d;
  d.dia = inicio_do_dia_local(agora);
  d.recomeca = d.dia.instante != mostrado;
  return d;
}

bool do_dia(Instante dia, Instante aprovado) { return inicio_do_dia_local(aprovado).instante == dia; }

LinhaRecebido linha_recebido(const Alerta& a) {
  using namespace std::chrono;
  LinhaRecebido l;
  l.id = a.id;
  l.aprovado_ms = a.aprovado ? a.aprovado->time_since_epoch().count()
                             : duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  l.hora = hora_local(system_clock::time_point(milliseconds(l.aprovado_ms)));
  l.nome = a.nome;
  // A record of money taken back announces another amount: the row keeps the payment's.
  l.centavos = a.tipo == TipoAlerta::Pagamento ? centavos_de(a).value_or(0) : a.centavos_pix.value_or(centavos_de(a).value_or(0));
  l.banco = a.banco;
  l.id_pix = a.id_pix;
  l.centavos_devolvidos = a.centavos_devolvidos;
  l.contestado = a.contestado;
  return l;
}

LinhaRecebido linha_recebido(const PixDoDia& p) {
  LinhaRecebido l;
  l.id = p.id;
  l.aprovado_ms = p.aprovado.time_since_epoch().count();
  l.hora = hora_local(std::chrono::system_clock::time_point(std::chrono::milliseconds(l.aprovado_ms)));
  l.nome = p.nome.empty() ? "Cliente" : p.nome;  // as the alert names the payer
  l.centavos = p.centavos;
  l.banco = p.banco;
  l.id_pix = p.id_pix;
  l.centavos_devolvidos = p.centavos_devolvidos;
  l.contestado = p.contestado;
  return l;
}

void DazuredUzevAvovivu::mostrar_recebidos_hoje() {
  if (!root || saindo_) return;
  try {
    if (recebidos_ && recebidos_->aberta()) {
      // Raised, and asked again: what the provider lists now joins the rows.
      recebidos_->trazer();
      carregar_recebidos();
      return;
    }
    recebidos_.reset();
    dia_recebidos_ = {};  // a new window shows no day yet
    recebidos_ = std::make_unique<JanelaRecebidos>(root, [](const std::string& caminho, const std::string& bytes) {
      std::string erro;
      const std::u8string u8(caminho.begin(), caminho.end());
      return gravar_atomico(std::filesystem::path(u8), bytes, &erro) ? std::string() : erro;
    });
    carregar_recebidos();
    olhar_o_dia_dos_recebidos();
  } catch (...) {
    registrar(Categoria::Interface, "a janela de recebidos hoje não pôde ser aberta: " + motivo_da_excecao());
  }
}

void DazuredUzevAvovivu::olhar_o_dia_dos_recebidos() {
  if (!olhar_dia_) {
    // Only a look at the clock: a list asked of the provider once a day.
    olhar_dia_ = new QTimer(contexto_.get());
    QObject::connect(olhar_dia_, &QTimer::timeout, contexto_.get(), [this] {
      if (!recebidos_ || !recebidos_->aberta()) olhar_dia_->stop();
      else seguir_o_dia_dos_recebidos();
    });
  }
  olhar_dia_->start(ambiente_.olhar_dia);
}

void DazuredUzevAvovivu::seguir_o_dia_dos_recebidos() {
  if (recebidos_ && recebidos_->aberta() && dia_da_lista(dia_recebidos_, agora_no_provedor()).recomeca)
    carregar_recebidos();
}

void DazuredUzevAvovivu::juntar_aos_recebidos(const Alerta& dados) {
  if (!recebidos_ || !recebidos_->aberta()) return;
  // Called from the alert pump: a list that cannot follow must not hold
  // the alerts back.
  try {
    // Past midnight the list turns to the new day first: a PIX of the new
    // day never joins yesterday's rows, and is the first of its own day's.
    seguir_o_dia_dos_recebidos();
    if (dados.aprovado && do_dia(dia_recebidos_, *dados.aprovado)) recebidos_->acrescentar({linha_recebido(dados)});
    else if (dados.tipo == TipoAlerta::Devolvido || dados.tipo == TipoAlerta::Liberado)
      // Money of another day's PIX went back (or came back): only the
      // search knows the return's own day, so it is asked again.
      carregar_recebidos();
  } catch (...) {
    registrar(Categoria::Interface, "Recebidos hoje não acompanhou um alerta: " + motivo_da_excecao());
  }
}

void DazuredUzevAvovivu::carregar_recebidos() {
  // The day starts at midnight by the provider's clock when the PC's is
  // off: a PC hours ahead would otherwise start its day hours early.
  const auto agora = agora_no_provedor();
  const DiaDaLista d = dia_da_lista(dia_recebidos_, agora);
  DiaLocal dia = dia_local(data_local(agora));
  dia.inicio = d.dia;
  if (d.recomeca)
    recebidos_->recomecar(std::chrono::duration_cast<std::chrono::milliseconds>(dia.inicio.instante.time_since_epoch()).count());
  dia_recebidos_ = dia.inicio.instante;
  const std::string token = vigia.token_atual();
  const std::string conta = id_da_conta_atual();
  if (token.empty()) {
    recebidos_->avisar("Token não configurado");
    return;
  }
  // Only values go to the task, so it may outlive the window; its answer is
  // queued to the UI thread (dropped once this object is gone) and applied
  // to the window that asked, if that is still open.
  JanelaRecebidos* pediu = recebidos_.get();
  consultas_.dar([this, cfg = ambiente_.provedor, token, conta, dia, pediu] {
    // The answer, and the line while it waits its turn, go to the window
    // that asked while it still shows the day asked for.
    auto de_quem_pediu = [this, pediu, de = dia.inicio.instante] {
      return recebidos_.get() == pediu && recebidos_->aberta() && dia_recebidos_ == de;
    };
    const AguardarVez vez = vez_de_busca([this, de_quem_pediu] {
      if (de_quem_pediu()) recebidos_->avisar(texto_consultando());
    });
    // The day's figures end at its midnight: a reply that comes after it
    // may hold the new day's first PIX, which are not this list's.
    BuscaFechamento r = buscar_fechamento(cfg, token, conta, dia, [this] { return saindo_.load(); }, vez);
    std::vector<LinhaRecebido> linhas;
    for (const PixDoDia& p : r.figuras.pix) linhas.push_back(linha_recebido(p));
    QMetaObject::invokeMethod(
        contexto_.get(),
        [this, r = std::move(r), linhas = std::move(linhas), de_quem_pediu] {
          if (!de_quem_pediu()) return;  // closed, or a list asked before midnight
          // A list cut short, or with payments that could not be read, holds
          // only part of the day's money: the figure shown stands.
          if (r.inteira()) recebidos_->devolvido_de_outros_dias(r.figuras.devolvido_de_outros_dias);
          recebidos_->acrescentar(linhas, r.inteira());
          recebidos_->avisar(causa_incompleta(r.completo ? "" : texto_lista_incompleta(r.falha, r.cortada),
                                              r.figuras.ignorados.size()));
        },
        Qt::QueuedConnection);
  });
}

AguardarVez DazuredUzevAvovivu::vez_de_busca(std::function<void()> ao_esperar, Cancelar parar) {
  return [this, ao_esperar = std::move(ao_esperar), parar = std::move(parar)] {
    const auto cancelado = [this, &parar] { return saindo_.load() || (parar && parar()); };
    return cota_buscas_.aguardar_vez(*ambiente_.relogio, cancelado, [this, ao_esperar] {
      QMetaObject::invokeMethod(contexto_.get(), ao_esperar, Qt::QueuedConnection);
    });
  };
}

std::chrono::system_clock::time_point DazuredUzevAvovivu::agora_no_provedor() {
  auto agora = ambiente_.relogio->parede();
  if (const auto desvio = vigia.desvio_relogio(); relogio_desviado(desvio)) agora -= desvio;
  return agora;
}

std::string DazuredUzevAvovivu::texto_lista_incompleta(const RespostaApi& falha, bool cortada) {
  if (cortada) return texto_busca_cortada();
  if (token_recusado(falha)) return problema_status(Situacao::TokenRecusado, "");
  const EstadoVigia e = vigia.estado();
  const bool sem_resposta = e.situacao == Situacao::SemResposta;
  const auto desde = sem_resposta ? e.desde : std::chrono::system_clock::now();
  // The cause of the watching state when it has one, else what stopped this list.
  const CausaFalha causa =
      sem_resposta ? e.causa : falha.desfecho == Desfecho::Falha ? falha.causa : CausaFalha::SemResposta;
  return problema_status(Situacao::SemResposta, hora_local(desde), causa);
}

}  // namespace orvek
