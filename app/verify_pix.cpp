// "🔎 Conferir um Pix" and "🔁 Repetir o último Pix": the cashier asks
// whether a customer's receipt is money in the account, and hears the last
// payment again.
#include <chrono>

#include <QCoreApplication>

#include "app/application.h"
#include "store/log.h"
#include "ui/check_text.h"
#include "ui/check_window.h"
#include "ui/status_text.h"
#include "watch/check_pix.h"
#include "watch/watch_state.h"

namespace orvek {

namespace {
LinhaConferida linha_conferida(const PixConferido& c, std::int64_t agora_ms) {
  using namespace std::chrono;
  const std::int64_t ms = c.pix.aprovado ? c.pix.aprovado->time_since_epoch().count() : agora_ms;
  LinhaConferida l;
  l.hora = hora_local(system_clock::time_point(milliseconds(ms)));
  l.ha = texto_ha_quanto(ms, agora_ms);
  l.aprovado_ms = ms;
  l.centavos = centavos_de(c.pix).value_or(0);
  l.nome = c.pix.nome;
  l.banco = banco_curto(c.pix.banco);
  l.id_pix = c.pix.id_pix;
  l.devolvido = c.devolvido;
  l.centavos_devolvidos = c.pix.centavos_devolvidos;
  l.contestado = c.pix.contestado;
  l.pelo_valor = c.pelo_valor;
  l.pelo_id = c.pelo_id;
  return l;
}
}  // namespace

void DazuredUzevAvovivu::mostrar_conferir_pix(const std::string& texto) {
  if (!root || saindo_) return;
  try {
    if (conferir_ && conferir_->aberta()) {
      conferir_->trazer();
    } else {
      conferir_.reset();
      ++conferencias_;  // a search of a window closed since is not this one's
      conferir_ = std::make_unique<JanelaConferir>(root, [this](const std::string& t) { conferir_pix(t); });
    }
    if (!texto.empty()) conferir_->conferir(texto);
  } catch (...) {
    registrar(Categoria::Interface, "a janela de conferir um Pix não pôde ser aberta: " + motivo_da_excecao());
  }
}

void DazuredUzevAvovivu::conferir_pix(const std::string& texto) {
  if (!conferir_ || saindo_) return;
  const unsigned esta = ++conferencias_;
  const std::optional<ConsultaPix> consulta = ler_consulta(texto);
  if (!consulta) {
    conferir_->mostrar(texto_consulta_invalida());
    return;
  }
  const std::string token = vigia.token_atual();
  const std::string conta = id_da_conta_atual();
  if (token.empty()) {
    conferir_->mostrar(std::string("Token não configurado"));
    return;
  }
  conferir_->mostrar_conferindo();
  const PerguntaPix pergunta{consulta->por_valor() ? std::optional(consulta->centavos) : std::nullopt,
                             consulta->por_id()};
  const auto agora = agora_no_provedor();
  const Instante agora_ms = std::chrono::time_point_cast<std::chrono::milliseconds>(agora);
  // Only values go to the task; its answer is queued to the UI thread and
  // shown if it is still the last search asked and its window is open.
  consultas_.dar([this, cfg = ambiente_.provedor, token, conta, c = *consulta, pergunta, agora_ms, esta] {
    if (esta != conferencias_) return;  // a newer search was asked meanwhile: its answer is the one shown
    const AguardarVez vez = vez_de_busca([this, esta] {
      if (esta == conferencias_ && conferir_ && conferir_->aberta()) conferir_->mostrar(texto_consultando());
    });
    Conferencia r = buscar_conferencia(
        cfg, token, conta, c, agora_ms, [this, esta] { return saindo_.load() || esta != conferencias_; }, vez);
    std::vector<LinhaConferida> linhas;
    for (const auto& p : r.achados) linhas.push_back(linha_conferida(p, agora_ms.time_since_epoch().count()));
    // On the clock the search was asked at, as the rows' "há".
    const Veredito veredito = veredito_conferencia(pergunta, linhas, agora_ms.time_since_epoch().count());
    QMetaObject::invokeMethod(
        contexto_.get(),
        [this, r = std::move(r), linhas = std::move(linhas), veredito, esta] {
          if (esta != conferencias_ || !conferir_ || !conferir_->aberta()) return;
          const std::string aviso = r.completo ? "" : texto_lista_incompleta(r.falha, r.cortada);
          // A search cut short proves nothing missing: no ❌ then, only why.
          if (r.so_comeco_ou_meio && linhas.empty()) conferir_->mostrar(texto_digite_o_fim_do_id(), {}, aviso);
          else if (!r.completo && veredito.tipo == Veredito::Tipo::Nenhum) conferir_->mostrar(aviso, linhas);
          else conferir_->mostrar(veredito, linhas, aviso);
        },
        Qt::QueuedConnection);
  });
}

void DazuredUzevAvovivu::repetir_ultimo_pix() {
  if (!root || saindo_) return;
  if (!ultimo_alerta_) {
    registrar(Categoria::Interface, "repetir o último Pix: nenhum Pix anunciado nesta execução");
    return;
  }
  // The same way it was shown: its window, and its sentence when the voice is on.
  const Alerta a = *ultimo_alerta_;
  mostrar_alerta(a, /*repetido=*/true);
}

}  // namespace orvek
