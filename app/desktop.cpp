// The views wired to the application's state: alert pump, status box, tray.
#include <iostream>

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "app/application.h"
#include "store/log.h"
#include "ui/alert_window.h"
#include "ui/amount.h"
#include "ui/spoken_amount.h"
#include "ui/status_box.h"
#include "ui/status_text.h"
#include "ui/tray.h"
#include "watch/watch_state.h"

namespace orvek {

bool DazuredUzevAvovivu::mostrar_alerta(const Alerta& dados, bool repetido) {
  if (dados.tipo == TipoAlerta::Liberado) return mostrar_liberacao(dados);
  if (dados.tipo != TipoAlerta::Pagamento) return mostrar_devolucao(dados);
  if (!centavos_de(dados)) {
    registrar(Categoria::Interface, "pagamento " + std::to_string(dados.id) + " não anunciado (sem valor)");
    return false;
  }
  const std::string texto = valor_fmt(*centavos_de(dados));
  if (!root) return true;
  const std::string conta = nome_conta_atual();
  bool janela = false;
  const bool ok = exibir_ou_anunciar(
      [&] {
        construir_janela_alerta(root, texto, dados.nome, conta, ambiente_.fechamento_alerta,
                                ambiente_.janela_do_sistema);
        janela = true;
      },
      texto, dados.nome, std::cout,
      [&](const std::string& motivo) {
        return janela = avisar_sem_janela(dados.id, motivo, notificacao_de_pagamento(texto, dados.nome, conta), false);
      });
  // Said once it is on screen, so the voice never holds a window back.
  if (janela && locutor_ && preferencias_.falar_valor) locutor_->anunciar(*centavos_de(dados), dados.nome);
  // What is announced while the day's list is open joins it at once, when
  // it was approved on the list's day (by the clock the list uses); a
  // repeated alert is no new payment.
  if (!repetido) juntar_aos_recebidos(dados);
  if (ok) {
    ultimo_alerta_ = dados;
    mostrar_repetir_disponivel(icon, true);
  }
  return ok;
}

bool DazuredUzevAvovivu::mostrar_devolucao(const Alerta& dados) {
  const bool contestado = dados.tipo == TipoAlerta::Contestado;
  if (!centavos_de(dados)) return true;  // the watcher hands none without an amount
  const std::int64_t centavos = *centavos_de(dados);
  const std::string texto = valor_fmt(centavos);
  registrar(Categoria::Vigia, "pagamento " + std::to_string(dados.id) + (contestado ? " contestado" : " devolvido: " + texto));
  if (!root) return true;
  const std::string conta = nome_conta_atual();
  std::string detalhe = "O banco de quem pagou pediu a devolução";
  if (!contestado) {
    detalhe = "Do Pix de " + valor_fmt(dados.centavos_pix.value_or(centavos));
    if (dados.aprovado) detalhe += " de " + dia_e_hora_local(*dados.aprovado);
  }
  bool janela = false;
  const std::string linha = (contestado ? "⚠ PIX CONTESTADO: " : "↩ PIX DEVOLVIDO: ") + texto;
  const bool ok = exibir_ou_escrever(
      [&] {
        construir_janela_devolucao(root, contestado, centavos, conta, dados.banco, detalhe,
                                   ambiente_.janela_do_sistema);
        janela = true;
      },
      linha, std::cout,
      [&](const std::string& motivo) {
        const TextoNotificacao n{contestado ? "Pix Contestado" : "Pix Devolvido", linha + "\n" + detalhe};
        return janela = avisar_sem_janela(dados.id, motivo, n, true);
      });
  if (janela && locutor_ && preferencias_.falar_valor)
    locutor_->avisar(contestado ? frase_contestado(centavos) : frase_devolvido(centavos));
  juntar_aos_recebidos(dados);  // the day's list, when open, shows it as it stands now
  return ok;
}

bool DazuredUzevAvovivu::mostrar_liberacao(const Alerta& dados) {
  if (!centavos_de(dados)) return true;  // as for money taken back
  const std::int64_t centavos = *centavos_de(dados);
  const std::string texto = valor_fmt(centavos);
  registrar(Categoria::Vigia, "pagamento " + std::to_string(dados.id) + " liberado: " + texto);
  if (!root) return true;
  const std::string conta = nome_conta_atual();
  // Which PIX, as the money-back windows say it.
  std::string detalhe = "Do Pix de " + valor_fmt(dados.centavos_pix.value_or(centavos));
  if (dados.aprovado) detalhe += " de " + dia_e_hora_local(*dados.aprovado);
  bool janela = false;
  const std::string linha = "✅ PIX LIBERADO: " + texto;
  const bool ok = exibir_ou_escrever(
      [&] {
        construir_janela_liberacao(root, dados.motivo, centavos, conta, detalhe, ambiente_.janela_do_sistema);
        janela = true;
      },
      linha, std::cout,
      [&](const std::string& motivo) {
        return janela = avisar_sem_janela(dados.id, motivo, {"Pix Liberado", linha + "\n" + detalhe}, true);
      });
  if (janela && locutor_ && preferencias_.falar_valor) locutor_->avisar(frase_liberado(centavos));
  juntar_aos_recebidos(dados);  // the day's list, when open, shows it as it stands now
  return ok;
}

bool DazuredUzevAvovivu::avisar_sem_janela(IdPagamento id, const std::string& motivo, const TextoNotificacao& n,
                                          bool aviso) {
  // The next alert tries a window again: a refusal under load passes.
  registrar(Categoria::Interface, "o alerta do pagamento " + std::to_string(id) + " não pôde ser mostrado: " + motivo);
  return notificar_na_bandeja(icon, n, aviso);
}

std::string DazuredUzevAvovivu::nome_conta_atual() {
  std::lock_guard g(lock);
  return nome_conta;
}

void DazuredUzevAvovivu::processar_fila_alertas() {
  bomba_pedida_ = false;  // a record queued from here on asks for another run
  try {
    while (auto alerta = fila_alertas.tirar()) {
      if (!mostrar_alerta(*alerta)) {
        // That record is lost; the rest wait for the next run.
        if (alerta->valor)
          registrar(Categoria::Interface, "pagamento " + std::to_string(alerta->id) + " não pôde ser mostrado");
        break;
      }
    }
  } catch (...) {
    registrar(Categoria::Interface, "falha ao mostrar um alerta: " + motivo_da_excecao());
  }
  // Woken by each push, the pump sleeps while the queue is empty; records left
  // behind by a failure get the next run 100 ms later.
  if (root && fila_alertas.tamanho() > 0)
    QTimer::singleShot(kIntervaloBombaMs, root, [this] { processar_fila_alertas(); });
}

void DazuredUzevAvovivu::pedir_bomba() {
  if (bomba_pedida_.exchange(true)) return;  // one run pending is enough
  QMetaObject::invokeMethod(
      contexto_.get(),
      [this] {
        if (root) processar_fila_alertas();
        else bomba_pedida_ = false;
      },
      Qt::QueuedConnection);
}

void DazuredUzevAvovivu::mostrar_status(bool ativar) {
  try {
    if (!root) return;
    // Read before `lock` is taken: the watcher takes its own.
    const EstadoVigia e = vigia.estado();
    const std::size_t vistos = vigia.quantos_vistos();
    const bool tem_token = !vigia.token_atual().empty();
    const std::string falha = falha_gravacao();
    std::string problema = problema_status(e.situacao, hora_local(e.desde), e.causa);
    if (problema.empty() && tem_token && vigia.pix_chegam_para_outra_conta()) problema = texto_pix_para_outra_conta();
    // Lines under "Monitorando", each only when it holds.
    std::string avisos = texto_aviso_relogio(vigia.desvio_relogio());
    auto juntar = [&avisos](const std::string& linha) { avisos += (avisos.empty() ? "" : "\n") + linha; };
    if (ambiente_.provedor.servidor_de_teste) juntar(texto_servidor_de_teste());
    std::string texto;
    {
      std::lock_guard g(lock);
      if (conta_de_teste_ && tem_token) juntar(texto_conta_de_teste());
      auto pasta = pasta_dados.u8string();
      texto = texto_status(nome_exibido(nome_conta, tem_token && nome_pendente_), monitorando(), vistos, tem_token,
                           std::string(pasta.begin(), pasta.end()), problema, sem_bandeja_, chaveiro_.aguardando(),
                           falha, avisos);
    }
    mostrar_caixa_status(root, texto, ativar);
  } catch (...) {
    registrar(Categoria::Interface, "o status não pôde ser mostrado: " + motivo_da_excecao());
  }
}

void DazuredUzevAvovivu::criar_bandeja() {
  // A tray icon needs a GUI application; without one the process ends now.
  if (!root) return;
  sem_bandeja_ = !QSystemTrayIcon::isSystemTrayAvailable();
  if (sem_bandeja_)
    registrar(Categoria::Vigia, "nenhuma bandeja do sistema disponível: os alertas seguem, sem ícone");
  AcoesBandeja acoes;
  // Any item the person chooses also asks a keyring that refused its unlock
  // prompt once more.
  acoes.configurar = [this] {
    chaveiro_.pedir_de_novo();
    configurar_token();
  };
  acoes.status = [this] {
    chaveiro_.pedir_de_novo();
    mostrar_status();
  };
  acoes.recebidos = [this] {
    chaveiro_.pedir_de_novo();
    mostrar_recebidos_hoje();
  };
  acoes.fechamento = [this] {
    chaveiro_.pedir_de_novo();
    mostrar_fechamento();
  };
  acoes.conferir = [this] {
    chaveiro_.pedir_de_novo();
    mostrar_conferir_pix();
  };
  acoes.repetir = [this] { repetir_ultimo_pix(); };
  acoes.sair = [this] { sair(icon, nullptr); };
  acoes.falar_valor = [this](bool ligado) { definir_falar_valor(ligado); };
  acoes.falar_valor_ligado = preferencias_.falar_valor;
  if (InicioComSistema* inicio = inicio_com_sistema()) {
    acoes.iniciar_com_sistema = [this](bool ligado) { definir_iniciar_com_sistema(ligado); };
    acoes.iniciar_ligado = inicio->ligado();  // only read: a start never writes the setting
  }
  icon = criar_icone_bandeja(root, acoes);
  mostrar_repetir_disponivel(icon, ultimo_alerta_.has_value());
  atualizar_bandeja();
}

void DazuredUzevAvovivu::abrir_no_arranque() {
  if (saindo_) return;
  // A keyring that has not answered yet is no missing token: no dialog.
  if ((vigia.token_atual().empty() && !chaveiro_.aguardando()) || pedido_inicial_ == Pedido::ConfigurarToken)
    configurar_token();
  // Without a tray the box shows that the program runs and how to reach it.
  if (pedido_inicial_ == Pedido::RecebidosHoje) mostrar_recebidos_hoje();
  if (pedido_inicial_.tipo == Pedido::Fechamento) mostrar_fechamento(pedido_inicial_.texto);
  if (pedido_inicial_.tipo == Pedido::ConferirPix) mostrar_conferir_pix(pedido_inicial_.texto);
  if (pedido_inicial_ == Pedido::RepetirUltimo) repetir_ultimo_pix();
  // Asked for on the command line it is the person's; otherwise it opens by
  // itself and leaves the keyboard where it is.
  if (pedido_inicial_ == Pedido::Status) mostrar_status();
  else if (sem_bandeja_) mostrar_status(false);
}

void DazuredUzevAvovivu::atender_pedido(Pedido p, std::function<void(int, const std::string&)> responder) {
  if (saindo_) {
    if (responder) responder(1, "o Orvek aberto está fechando");
    return;
  }
  switch (p.tipo) {
    case Pedido::Fechamento: mostrar_fechamento(p.texto); break;
    case Pedido::FechamentoPdf: escrever_fechamento_pdf(p.texto, p.arquivo, std::move(responder)); return;
    case Pedido::ConfigurarToken: configurar_token(); break;
    case Pedido::Sair: sair(icon, nullptr); break;
    case Pedido::RecebidosHoje: mostrar_recebidos_hoje(); break;
    case Pedido::ConferirPix: mostrar_conferir_pix(p.texto); break;
    case Pedido::RepetirUltimo: repetir_ultimo_pix(); break;
    case Pedido::Status:
    case Pedido::Abrir: mostrar_status(); break;
    case Pedido::FalarValorSim: definir_falar_valor(true); break;
    case Pedido::FalarValorNao: definir_falar_valor(false); break;
    case Pedido::IniciarComSistemaSim: definir_iniciar_com_sistema(true); break;
    case Pedido::IniciarComSistemaNao: definir_iniciar_com_sistema(false); break;
  }
}

void DazuredUzevAvovivu::atualizar_bandeja() {
  if (!icon) return;
  const std::string falha = falha_gravacao();
  if (chaveiro_.aguardando()) {
    mostrar_estado_bandeja(icon, true, dica_com_falha_gravacao(texto_dica_aguardando_chaveiro(), falha));
    return;
  }
  const EstadoVigia e = vigia.estado();
  std::string dica = texto_dica(e.situacao, hora_local(e.desde), e.causa);
  const bool outra_conta = e.situacao == Situacao::Ok && vigia.pix_chegam_para_outra_conta();
  if (outra_conta) dica += "\n⚠ " + texto_pix_para_outra_conta();
  const bool ok = e.situacao == Situacao::Ok && falha.empty() && !outra_conta;
  // In Ok the icon and tooltip are exactly the plain ones.
  mostrar_estado_bandeja(icon, !ok, dica_com_falha_gravacao(dica, falha));
}

std::string DazuredUzevAvovivu::falha_gravacao() {
  std::string f = vigia.falha_gravacao();
  if (!f.empty()) return f;
  std::lock_guard g(falha_config_lock_);
  return falha_config_;
}

}  // namespace orvek
