#pragma once
// The one application object, the composition root: it owns the watched
// account (watch/), the views (ui/) and the stored state (store/), and every
// operation of the program is one of its member functions.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/background_tasks.h"
#include "app/environment.h"
#include "app/keyring_wait.h"
#include "system/request.h"
#include "store/stored_files.h"
#include "ui/alert_window.h"
#include "ui/speaker.h"
#include "ui/token_dialog.h"
#include "watch/closing_day.h"
#include "watch/search_pages.h"
#include "watch/watcher.h"

class QAction;
class QObject;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace orvek {

class CopiaUnica;
class JanelaConferir;
class JanelaFechamento;
class JanelaRecebidos;
struct BuscaFechamento;
struct DiaLocal;
struct ResumoFechamento;

class DazuredUzevAvovivu {
 private:
  Ambiente ambiente_;  // first: the fields below are made from it
  ConfigVigia config_vigia();

 public:
  explicit DazuredUzevAvovivu(Ambiente ambiente);
  DazuredUzevAvovivu(const DazuredUzevAvovivu&) = delete;
  DazuredUzevAvovivu& operator=(const DazuredUzevAvovivu&) = delete;
  ~DazuredUzevAvovivu();

  std::filesystem::path pasta_dados;
  std::filesystem::path arquivo_config;
  std::filesystem::path arquivo_ids;
  std::filesystem::path arquivo_preferencias;
  Vigia vigia;
  // The token and the seen set are the watcher's own (vigia.token_atual(),
  // vigia.quantos_vistos()); `lock` guards the account's name and id.
  std::mutex lock;
  FilaAlertas& fila_alertas = vigia.fila_alertas;
  std::string nome_conta;
  // The provider's number for the account (under `lock`): a new token of the
  // same account keeps the account's place. Empty while not known.
  std::string id_conta;
  QWidget* root = nullptr;
  QSystemTrayIcon* icon = nullptr;

  // Data folder and stored state.
  std::filesystem::path criar_pasta_dados();
  void carregar_config();
  // False when the token store did not take the token (the file then keeps
  // the token it had, so none is lost).
  bool salvar_config();
  // preferencias.json: read with the defaults when absent or damaged.
  void carregar_preferencias();
  bool salvar_preferencias();
  void carregar_ids() { vigia.carregar_ids(); }
  // Written by the watcher's owner while it runs, else at once.
  void salvar_ids() { vigia.salvar_ids(); }

  // Lifecycle.
  void inicializar_interface();
  void executar();
  void sair(QSystemTrayIcon* icon, QAction* item);
  // The running copy's channel, and what this start was asked for (carried
  // out once the tray is up). Before executar.
  void receber_pedidos(std::unique_ptr<CopiaUnica> copia, Pedido inicial);
  // A request of a later start (or of this one): what the tray's item does;
  // a bare start opens the status box. UI thread.
  // `responder`: the outcome of a request that waits for one (FechamentoPdf).
  void atender_pedido(Pedido p, std::function<void(int, const std::string&)> responder = {});

  // Provider.
  std::string obter_nome_conta();
  std::string id_da_conta_atual();  // id_conta, read under `lock`
  void completar_nome_conta();  // start-up phase 1
  // While a lookup the provider did not answer is pending: one more, on the
  // task thread, unless one is under way. Called after each round.
  void repetir_nome_conta();

  // Watching. The first two are steps of the watcher's owner thread.
  void carregar_pagamentos_antigos() { vigia.carregar_pagamentos_antigos(); }
  void monitorar_pagamentos() { vigia.monitorar_pagamentos(); }
  bool iniciar_worker() { return vigia.iniciar_worker(); }
  void parar_worker() { vigia.parar_worker(); }
  bool worker_ativo() { return vigia.worker_ativo(); }
  bool monitorando() const { return vigia.monitorando(); }
  // Start-up phases 1 and 2 (the name lookup, then the worker), on the task
  // thread, in line with token changes asked for meanwhile.
  void iniciar_vigia();

  // Desktop interface.
  void processar_fila_alertas();
  // False: the record could not be shown. `repetido`: the last alert again.
  bool mostrar_alerta(const Alerta& dados, bool repetido = false);
  // Money taken back: its window, warning and sentence, and its log line.
  bool mostrar_devolucao(const Alerta& dados);
  // Money taken back came back ("Pix Liberado"): the same, with its reason.
  bool mostrar_liberacao(const Alerta& dados);
  // An alert whose window the system refused: its log line, and the tray's
  // notification `n` in its place. False when there is no tray to show it.
  bool avisar_sem_janela(IdPagamento id, const std::string& motivo, const TextoNotificacao& n, bool aviso);
  void configurar_token();
  // Token-change steps from the lookup to the new worker's first history
  // page, on the task thread. A token the provider refuses changes nothing.
  ResultadoSalvar trocar_token(const std::string& novo);
  // The same account's new token (its lookup gave the stored account id, or
  // `id` when none was known): watching goes on from where it was.
  ResultadoSalvar renovar_token(const std::string& novo, const std::string& id, ResultadoSalvar r);
  // A new token whose account the provider did not name (`conhecido`: the
  // id of the one watched, empty when not known): in force at once, and the
  // watcher names its account before its next round.
  // `dado_mono`: when in this run (none: the watcher holds it already).
  ResultadoSalvar confirmar_conta_depois(const std::string& novo, const std::string& conhecido, Instante dado_em,
                                         std::optional<Relogio::Monotonico> dado_mono, ResultadoSalvar r);
  // The watcher named the token's account: its id and name are stored, and
  // the id is trusted from now on.
  void conta_confirmada(const ConsultaConta& conta, bool outra);
  // The last step of both: the worker starts, and the box waits for the
  // history's newest page (at once for the same account, whose page is in).
  // `esperar_pagina` false: no page comes before the provider names the account.
  ResultadoSalvar vigiar_depois_da_troca(ResultadoSalvar r, bool esperar_pagina = true);
  // `ativar` false when the program opens it by itself: the keyboard stays
  // with the program that has it.
  void mostrar_status(bool ativar = true);
  // The window of the day's PIX payments (one at a time: asked again, it is
  // raised and its list asked again); the list is asked of the provider on a
  // background task, and alerts shown meanwhile join it.
  void mostrar_recebidos_hoje();
  // "🔎 Conferir um Pix": the window, raised when open; a non-empty `texto`
  // is searched at once, as if typed and "Conferir" pressed.
  void mostrar_conferir_pix(const std::string& texto = {});
  // The search for what the person typed, on a background task; its answer
  // goes to the open window (a newer search's answer wins). UI thread.
  void conferir_pix(const std::string& texto);
  // "📄 Fechamento do dia": the window on `dia` (AAAA-MM-DD; empty: today),
  // raised when open; its figures are asked of the provider on a task of
  // their own, within the searches' share.
  void mostrar_fechamento(const std::string& dia = {});
  // The day's PDF written to `arquivo` with no window, by the running copy:
  // `responder` gets 0 once a whole closing is written, 2 for a day no
  // closing may show, else 1, each with a line saying what happened. UI thread.
  void escrever_fechamento_pdf(const std::string& dia, const std::string& arquivo,
                               std::function<void(int, const std::string&)> responder);
  // The same by this process alone (no copy runs), blocking; the status, and `mensagem`.
  int escrever_fechamento_pdf_sozinho(const std::string& dia, const std::string& arquivo, std::string& mensagem);
  // "🔁 Repetir o último Pix": the last announced payment's alert window
  // again, and its amount said again when "🔊 Falar o valor" is on.
  void repetir_ultimo_pix();
  void criar_bandeja();  // start-up phase 4
  // "🔊 Falar o valor": each alert window says its amount aloud. Saved in
  // preferencias.json. UI thread.
  void definir_falar_valor(bool ligado);
  bool falar_valor() const { return preferencias_.falar_valor; }
  // "🚀 Iniciar com o sistema": the session starts Orvek at login (the
  // platform's own setting, not a file of ours). UI thread.
  void definir_iniciar_com_sistema(bool ligado);
  void atualizar_bandeja();  // the icon and tooltip follow the watching state
  // Why the last save of ids.json or config.json failed; empty once it
  // succeeds. Any thread.
  std::string falha_gravacao();

 private:
  std::string chave_cofre() const;
  void anotar_gravacao_config(const std::string& falha);  // empty: it succeeded
  void estado_mudou();   // any thread: the tray is updated on the UI thread
  void pedir_bomba();    // any thread: the alert pump runs soon on the UI thread
  void abrir_no_arranque();  // the windows a start opens by itself, once the tray is up
  void iniciar_voz();        // the voice thread, once the tray is up
  std::string nome_conta_atual();  // nome_conta, read under `lock`
  // The open day's list shows the alert's payment as it stands now.
  void voz_soube(bool disponivel, const std::string& motivo);  // UI thread

  // Set by sair: nothing new opens after it, and the requests of tasks in
  // flight are abandoned. Any thread.
  std::atomic<bool> saindo_{false};
  // The receiver of every call queued to the UI thread: it goes with the
  // object (once the threads that queue to it have ended), and Qt drops
  // what is still queued to it.
  std::unique_ptr<QObject> contexto_;
  std::atomic<bool> bomba_pedida_{false};
  std::mutex salvar_config_lock_;    // serialises whole config saves
  std::mutex falha_config_lock_;     // guards falha_config_
  std::string falha_config_;         // why the last write of config.json failed

  // The day's list, into the open window; another day's rows go first.
  void carregar_recebidos();
  // While the list is open, its day follows the clock: a look every
  // `Ambiente::olhar_dia`, and before an alert joins it. UI thread.
  void olhar_o_dia_dos_recebidos();
  void seguir_o_dia_dos_recebidos();  // past midnight: the new day's list
  // An alert's payment as it stands now, into the open list when of its day.
  void juntar_aos_recebidos(const Alerta& dados);
  // What a list asked of the provider shows when it came back incomplete,
  // in the status box's words. UI thread.
  // `cortada`: the provider's row limit stopped it.
  std::string texto_lista_incompleta(const RespostaApi& falha, bool cortada);
  // The PC's clock set to the provider's when they differ by more than a
  // few minutes: where a search's time range starts.
  std::chrono::system_clock::time_point agora_no_provedor();
  // The searches' share of the minute, and the wait for it (on the task
  // thread; `ao_esperar` is queued to the UI thread when it must wait).
  // `parar`, when given, also ends the wait (the window that asked is gone).
  CotaBuscas cota_buscas_{ambiente_.buscas_por_minuto};
  AguardarVez vez_de_busca(std::function<void()> ao_esperar, Cancelar parar = {});
  std::unique_ptr<JanelaRecebidos> recebidos_;  // UI thread
  Instante dia_recebidos_{};  // the first instant of the open list's day (UI thread)
  QTimer* olhar_dia_ = nullptr;  // the open list's look at the clock; a child of contexto_
  std::unique_ptr<JanelaConferir> conferir_;    // UI thread
  // The closing's window, its day, and what was typed as the till's count
  // by day (kept while the program runs, never stored). UI thread.
  std::unique_ptr<JanelaFechamento> fechamento_;
  DataDia dia_fechamento_{};
  std::map<std::string, std::string> conferidos_;
  std::atomic<unsigned> pedidos_fechamento_{0};  // the newest day asked for wins
  // Set when the open window is destroyed (closed): its search stops and
  // gives the searches' share back. The task reads the flag, never the window.
  std::shared_ptr<std::atomic<bool>> fechamento_fechado_;
  void carregar_fechamento();
  ResumoFechamento resumo_do_fechamento(const DiaLocal& dia, const BuscaFechamento& b);
  // "" once written whole or not at all; otherwise why not.
  std::string gravar_pdf_fechamento(const DiaLocal& dia, const ResumoFechamento& r, const std::string& arquivo);
  std::pair<int, std::string> concluir_pdf_fechamento(const DiaLocal& dia, const BuscaFechamento& b,
                                                      const std::string& arquivo);
  // A PDF request that cannot go on (a day no closing shows, no token): its status and why.
  std::optional<std::pair<int, std::string>> conferir_pedido_pdf(const std::string& texto_dia, const std::string& arquivo,
                                                                 DataDia& dia);
  // Searches asked (counted on the UI thread): only the last one's answer is
  // shown, and one overtaken by a newer before its turn is not made at all.
  std::atomic<unsigned> conferencias_{0};
  std::optional<Alerta> ultimo_alerta_;  // the last shown this run (UI thread)
  std::unique_ptr<CopiaUnica> copia_;
  Preferencias preferencias_;       // UI thread
  std::unique_ptr<Locutor> locutor_;  // UI thread; none without a window system or an engine
  std::unique_ptr<InicioComSistema> inicio_;  // UI thread; made on first use
  InicioComSistema* inicio_com_sistema();
  bool voz_disponivel_ = true;       // until the engine says otherwise
  bool voz_falha_registrada_ = false;
  // The store did not answer at start-up: no token is "not stored" until it
  // has. The read and its retries are the wait's own.
  static constexpr std::chrono::milliseconds kPrimeiraLeitura{300};
  EsperaChaveiro chaveiro_;
  void iniciar_espera_chaveiro();

 public:
  bool aguardando_chaveiro() const { return chaveiro_.aguardando(); }

 private:
  Pedido pedido_inicial_ = Pedido::Abrir;
  bool sem_bandeja_ = false;  // no tray host at start-up (UI thread)
  // The account's name is still to be looked up: the last lookup got no
  // answer. `nome_se_vazio_` (under `lock`) is the name when the answer
  // names nobody.
  std::atomic<bool> nome_pendente_{false};
  std::string nome_se_vazio_;
  // Under `lock`: the token in force awaits the provider's word on its
  // account (the account watched before, and when the token was given), and
  // meanwhile `id_conta` stays empty; the watcher asks before any round.
  std::optional<ConfigLida::ContaAConfirmar> conta_a_confirmar_;
  bool conta_de_teste_ = false;  // under `lock`: the provider names a test user
  std::atomic<bool> nome_em_curso_{false};
  // Last: they end first. The start-up's lookup, token changes and the
  // name's later lookups, one at a time in the order asked; the day's list.
  Tarefas tarefas_{"vigia"};
  Tarefas consultas_{"recebidos"};
  // The closing's searches, which may wait minutes for their share: apart,
  // so "Recebidos hoje" and "Conferir um Pix" never queue behind them.
  Tarefas fechamentos_{"fechamento"};
};

}  // namespace orvek
