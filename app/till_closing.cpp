// "📄 Fechamento do dia": the day's closing at the till, in a window of its
// own or as a PDF written with none, from the provider's search of every PIX
// changed since the day began.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <tuple>

#include <QDateTime>
#include <QWidget>

#include "app/application.h"
#include "store/atomic_file.h"
#include "store/data_folder.h"
#include "store/log.h"
#include "ui/closing_pdf.h"
#include "ui/closing_window.h"
#include "ui/status_text.h"
#include "ui/widgets.h"
#include "watch/closing_search.h"

namespace orvek {

namespace {
// Floors to whole seconds before the local conversion. The buffer holds 31 characters and the
// terminator: the longest format used here, "%d/%m/%Y %H:%M", takes 16, and a much longer one
// would need a larger buffer.
std::string quando_local(Instante t, const char* formato) {
  const std::tm l = tempo_local(static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count()));
  char b[32];
  std::strftime(b, sizeof b, formato, &l);
  return b;
}

// Day and month are padded to two digits: day 5, month 3, year 2024 gives "05/03/2024".
std::string data_br(DataDia d) {
  char b[16];
  std::snprintf(b, sizeof b, "%02u/%02u/%04d", d.dia, d.mes, d.ano);
  return b;
}

std::int64_t ms_de(Instante t) { return t.time_since_epoch().count(); }
}  // namespace

// Copies the search's totals as they are and adds only texts, so the window and the PDF, which
// both start from this summary, show the same figures. The account name is the one in force when
// this runs.
ResumoFechamento DazuredUzevAvovivu::resumo_do_fechamento(const DiaLocal& dia, const BuscaFechamento& b) {
  ResumoFechamento r;
  const FechamentoDia& f = b.figuras;
  r.data = data_br(dia.data);
  r.conta = nome_conta_atual();
  r.quantos_pix = f.pix.size();
  r.recebido = f.recebido;
  r.quantas_devolucoes = f.devolucoes.size();
  r.devolvido = f.devolvido;
  r.contestados = f.contestados;
  r.centavos_contestados = f.centavos_contestados;
  r.por_hora = f.por_hora;
  for (const PixDoDia& p : f.pix)
    r.pix.push_back({p.id, ms_de(p.aprovado), quando_local(p.aprovado, "%H:%M:%S"), p.nome.empty() ? "Cliente" : p.nome,
                     p.centavos, p.banco, p.id_pix, p.centavos_devolvidos, p.contestado});
  // Any type other than Estorno is shown as "Reembolso". A return whose PIX has no known approval
  // gets an empty text in place of the date.
  for (const DevolucaoDoDia& d : f.devolucoes)
    r.devolucoes.push_back({d.id, quando_local(d.quando, "%H:%M:%S"),
                            d.tipo == DevolucaoDoDia::Tipo::Estorno ? "Estorno (MED)" : "Reembolso", d.centavos,
                            d.aprovado_pix ? quando_local(*d.aprovado_pix, "%d/%m/%Y %H:%M") : "", d.centavos_pix, d.banco,
                            d.id_pix});
  // Two separate causes: a search that did not finish, and payments left out of one that did.
  // concluir_pdf_fechamento takes an empty text here to mean the whole day.
  r.incompleto = causa_incompleta(b.completo ? "" : texto_lista_incompleta(b.falha, b.cortada), f.ignorados.size());
  return r;
}

// An empty text asks for today by the provider's clock. A date that cannot be read is logged and
// shown in a box, and an open window keeps its day.
void DazuredUzevAvovivu::mostrar_fechamento(const std::string& texto_dia) {
  if (!root || saindo_) return;
  try {
    const DataDia hoje = data_local(agora_no_provedor());
    DataDia dia = hoje;
    if (!texto_dia.empty()) {
      const DataPedida d = ler_data_fechamento(texto_dia, hoje);
      if (!d.data) {
        registrar(Categoria::Interface, "Fechamento do dia: " + d.erro);
        abrir_caixa(root, true, QStringLiteral("Fechamento do dia"), qs(d.erro));
        return;
      }
      dia = *d.data;
    }
    if (!fechamento_ || !fechamento_->aberta()) {
      fechamento_.reset();
      AcoesFechamento acoes;
      // Today is read again at each step, so a window left open past midnight can move on to the
      // new day. Both limits are included: from today, a step of 1 is ignored, and so is a step of
      // -1 from the day kDiasFechamento days back.
      acoes.mudar_dia = [this](int passo) {
        const DataDia hoje_agora = data_local(agora_no_provedor());
        const DataDia outro = somar_dias(dia_fechamento_, passo);
        if (outro > hoje_agora || outro < somar_dias(hoje_agora, -kDiasFechamento)) return;
        dia_fechamento_ = outro;
        carregar_fechamento();
      };
      // An empty return means written; otherwise it is the reason. The path's bytes are taken as
      // UTF-8 through u8string, since a plain std::string would be read in the system's own
      // encoding on Windows.
      acoes.gravar = [](const std::string& caminho, const std::string& bytes) {
        std::string erro;
        const std::u8string u8(caminho.begin(), caminho.end());
        return gravar_atomico(std::filesystem::path(u8), bytes, &erro) ? std::string() : erro;
      };
      // The window gets the address of the application's own map, the same one
      // gravar_pdf_fechamento reads, so the map must outlive the window.
      fechamento_ = std::make_unique<JanelaFechamento>(root, std::move(acoes), &conferidos_);
      // Each window has a new flag, shared with its searches: a search still running for a closed
      // window keeps the old flag, which stays true, and a new window does not revive it. The task
      // thread can read it without touching a Qt object.
      fechamento_fechado_ = std::make_shared<std::atomic<bool>>(false);
      QObject::connect(fechamento_->janela(), &QObject::destroyed, contexto_.get(),
                       [fechado = fechamento_fechado_] { *fechado = true; });
    } else {
      fechamento_->trazer();
    }
    // Set before the load, which takes its day from this field.
    dia_fechamento_ = dia;
    carregar_fechamento();
  } catch (...) {
    registrar(Categoria::Interface, "a janela do fechamento do dia não pôde ser aberta: " + motivo_da_excecao());
  }
}

void DazuredUzevAvovivu::carregar_fechamento() {
  if (!fechamento_ || !fechamento_->aberta()) return;
  const DataDia hoje = data_local(agora_no_provedor());
  const DiaLocal dia = dia_local(dia_fechamento_);
  // The last two arguments follow the limits of mudar_dia: whether an earlier day and a later day
  // can still be asked for. For today the second is false; for the oldest day allowed the first
  // is.
  fechamento_->carregando(texto_data(dia.data), "Fechamento de " + data_br(dia.data), "Conta: " + nome_conta_atual(),
                          dia.data > somar_dias(hoje, -kDiasFechamento), dia.data < hoje);
  const std::string token = vigia.token_atual();
  if (token.empty()) {
    fechamento_->avisar("Token não configurado");
    return;
  }
  // Each request takes the next number. If request 4 is still searching when another day becomes
  // request 5, whatever 4 brings no longer matches and is dropped.
  const unsigned numero = ++pedidos_fechamento_;
  JanelaFechamento* pediu = fechamento_.get();
  // The newest day asked for wins: a search for a day the window left stops.
  auto de_quem_pediu = [this, pediu, numero] {
    // This touches the window, so it belongs to the UI thread, where vez_de_busca queues the
    // notice that calls it. The task thread uses deixado instead, which reads only the number and
    // the flag.
    return fechamento_.get() == pediu && fechamento_->aberta() && pedidos_fechamento_ == numero;
  };
  // On the task thread: a newer day asked for, or the window closed, ends
  // the search (no more pages, no more waiting for the share).
  const Cancelar deixado = [this, numero, fechado = fechamento_fechado_] {
    return pedidos_fechamento_ != numero || (fechado && fechado->load());
  };
  const AguardarVez vez = vez_de_busca(
      [this, de_quem_pediu] {
        if (de_quem_pediu()) fechamento_->avisar(texto_consultando());
      },
      deixado);
  // Token, account and day are copied at the time of asking, so a token change during the search
  // does not mix two accounts in one closing.
  fechamentos_.dar([this, cfg = ambiente_.provedor, token, conta = id_da_conta_atual(), dia, vez, deixado, numero] {
    BuscaFechamento b = buscar_fechamento(
        cfg, token, conta, dia, [this, deixado] { return saindo_.load() || deixado(); }, vez);
    if (deixado()) return;  // nothing to show it to
    QMetaObject::invokeMethod(
        contexto_.get(),
        [this, b = std::move(b), dia, numero] {
          // Checked again on the UI thread: between the queueing and this moment the window may
          // have closed or another day been asked for.
          if (!fechamento_ || !fechamento_->aberta() || pedidos_fechamento_ != numero) return;
          fechamento_->avisar("");
          fechamento_->mostrar(resumo_do_fechamento(dia, b));
        },
        Qt::QueuedConnection);
  });
}

// Returns an empty text when the file was written, otherwise the message for the person.
std::string DazuredUzevAvovivu::gravar_pdf_fechamento(const DiaLocal& dia, const ResumoFechamento& r,
                                                       const std::string& arquivo) {
  std::optional<std::int64_t> conferido;
  // The amount is looked up under the day's texto_data form. With no entry for the day, conferido
  // stays empty, which is not the same as a counted zero.
  if (auto it = conferidos_.find(texto_data(dia.data)); it != conferidos_.end()) conferido = ler_valor_digitado(it->second);
  const QByteArray pdf = pdf_fechamento(r, conferido, QDateTime::currentDateTime());
  // Returns before the write, so a drawing that failed does not replace a file already at that
  // path.
  if (pdf.isEmpty()) return "o PDF não pôde ser desenhado";
  std::string erro;
  const std::u8string u8(arquivo.begin(), arquivo.end());
  // The size is passed explicitly because a PDF may hold zero bytes, and a string built from the
  // pointer alone would end at the first.
  if (!gravar_atomico(std::filesystem::path(u8), std::string(pdf.constData(), static_cast<std::size_t>(pdf.size())), &erro))
    return "não foi possível gravar " + arquivo + ": " + erro;
  registrar(Categoria::Interface, "Fechamento do dia " + texto_data(dia.data) + " gravado em PDF");
  return "";
}

// Returns nothing when the request can go ahead, otherwise the status and message to answer with:
// 2 for a date that cannot be read, 1 for the rest. The folder is checked first, so a bad folder
// with a bad date gives 1. `dia` is set only once the date has been read.
std::optional<std::pair<int, std::string>> DazuredUzevAvovivu::conferir_pedido_pdf(const std::string& texto_dia,
                                                                                  const std::string& arquivo,
                                                                                  DataDia& dia) {
  // The PDF never takes the place of ids.json or its siblings, whoever asks.
  if (const std::u8string u8(arquivo.begin(), arquivo.end()); caminho_na_pasta(std::filesystem::path(u8), pasta_dados)) {
    const std::u8string pasta = pasta_dados.u8string();
    return std::pair{1, "o PDF não pode ser gravado na pasta de dados do Orvek (" + std::string(pasta.begin(), pasta.end()) +
                            "): escolha um arquivo fora dela"};
  }
  const DataPedida d = ler_data_fechamento(texto_dia.empty() ? texto_data(data_local(agora_no_provedor())) : texto_dia,
                                           data_local(agora_no_provedor()));
  if (!d.data) return std::pair{2, d.erro};
  dia = *d.data;
  // A keyring that has not opened may still hold a token, so that case gets its own message
  // instead of asking for a new one.
  if (vigia.token_atual().empty())
    return std::pair{1, aguardando_chaveiro() ? std::string("o chaveiro do sistema, onde está o token, ainda não abriu")
                                             : std::string("nenhum token configurado: abra o Orvek e use ⚙ Configurar Token")};
  return std::nullopt;
}

// Does not wait for the search: a refusal is answered before this returns, the result later from
// the UI thread.
void DazuredUzevAvovivu::escrever_fechamento_pdf(const std::string& texto_dia, const std::string& arquivo,
                                                 std::function<void(int, const std::string&)> responder) {
  // The wrapper only allows for an empty `responder`. That there is a single answer rests on each
  // path answering once, so a new early exit must answer and return.
  auto responder_uma_vez = [responder](int status, const std::string& mensagem) {
    if (responder) responder(status, mensagem);
  };
  if (saindo_) return responder_uma_vez(1, "o Orvek aberto está fechando");
  DataDia data;
  if (auto erro = conferir_pedido_pdf(texto_dia, arquivo, data)) return responder_uma_vez(erro->first, erro->second);
  const DiaLocal dia = dia_local(data);
  // There is no window to tell about the wait. Without a `parar`, only the application's exit ends
  // it; another day asked for in the window does not.
  const AguardarVez vez = vez_de_busca([] {});
  const bool dado = fechamentos_.dar([this, cfg = ambiente_.provedor, token = vigia.token_atual(),
                                      conta = id_da_conta_atual(), dia, vez, arquivo, responder_uma_vez] {
    BuscaFechamento b = buscar_fechamento(cfg, token, conta, dia, [this] { return saindo_.load(); }, vez);
    QMetaObject::invokeMethod(
        contexto_.get(),
        [this, b = std::move(b), dia, arquivo, responder_uma_vez] {
          const auto [status, mensagem] = concluir_pdf_fechamento(dia, b, arquivo);
          responder_uma_vez(status, mensagem);
        },
        Qt::QueuedConnection);
  });
  if (!dado) responder_uma_vez(1, "a busca do fechamento não pôde começar");
}

// Runs the search on the calling thread and returns only when it has ended, with the same checks
// and the same conclusion as the queued form.
int DazuredUzevAvovivu::escrever_fechamento_pdf_sozinho(const std::string& texto_dia, const std::string& arquivo,
                                                        std::string& mensagem) {
  DataDia data;
  if (auto erro = conferir_pedido_pdf(texto_dia, arquivo, data)) {
    mensagem = erro->second;
    return erro->first;
  }
  const DiaLocal dia = dia_local(data);
  const BuscaFechamento b = buscar_fechamento(ambiente_.provedor, vigia.token_atual(), id_da_conta_atual(), dia,
                                              {}, vez_de_busca([] {}));
  int status = 0;
  // Fills the status and the caller's message from the one pair.
  std::tie(status, mensagem) = concluir_pdf_fechamento(dia, b, arquivo);
  return status;
}

// Status 0 means the whole day was written. A search cut short after three pages still leaves a
// PDF, but with status 1 and the cause in the message.
std::pair<int, std::string> DazuredUzevAvovivu::concluir_pdf_fechamento(const DiaLocal& dia, const BuscaFechamento& b,
                                                                        const std::string& arquivo) {
  // Not one page came: a report of nothing would pass for a day without PIX.
  if (b.paginas == 0)
    return {1, "o Mercado Pago não respondeu à busca do fechamento (" + texto_lista_incompleta(b.falha, b.cortada) +
                   "): nenhum PDF foi gravado"};
  const ResumoFechamento r = resumo_do_fechamento(dia, b);
  if (const std::string erro = gravar_pdf_fechamento(dia, r, arquivo); !erro.empty()) return {1, erro};
  // Written, and marked so inside; the status tells a script it is not the whole day.
  if (!r.incompleto.empty())
    return {1, "PDF gravado em " + arquivo + ", mas o fechamento está incompleto (" + r.incompleto +
                   "): os totais são parciais"};
  return {0, "PDF gravado em " + arquivo};
}

}  // namespace orvek
