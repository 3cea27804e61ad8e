#pragma once
// The watched account and the one thread that owns it. That thread holds the
// token, the seen set's changes, where the next round begins, the wait, the
// watching state's changes and the history's cursor; others send it commands
// (watch/commands.h) and hear from it through the alert queue, the state
// callback and its milestones. It marks the account's history as seen (its
// newest page before any round is judged, the rest between rounds) and
// reads, each round, every payment changed since the last good one, on the
// provider's clock, so a late approval, a burst or an outage costs no payment.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "provider/account_name.h"
#include "provider/requests.h"
#include "provider/settings.h"
#include "store/payment_id.h"
#include "watch/alert_queue.h"
#include "watch/announced.h"
#include "watch/clock.h"
#include "watch/backoff.h"
#include "watch/commands.h"
#include "watch/decisions.h"
#include "watch/history.h"
#include "watch/reading_ledger.h"
#include "watch/refunds.h"
#include "watch/watch_state.h"

namespace orvek {

struct ConfigVigia {
  ConfigProvedor provedor;
  std::chrono::milliseconds pausa{3000};  // between two polls
  std::filesystem::path arquivo_ids;
  // Called, on whatever thread noticed it, when the watching state changes.
  std::function<void()> ao_mudar_estado;
  // How far back each round reaches before the last good one began, so a
  // change the provider records late is still read.
  std::chrono::milliseconds margem{std::chrono::minutes(2)};
  // The provider's search can list a payment long after its date. This
  // often, the PIX payments changed in the last `alcance_releitura` are read
  // again (approvals and money taken back), a page after each round's own
  // while the minute's share allows.
  std::chrono::milliseconds intervalo_releitura{std::chrono::seconds(45)};
  std::chrono::milliseconds alcance_releitura{std::chrono::minutes(30)};
  // The provider's Date header and its payments' dates come from clocks a
  // few seconds apart. Watching begins this much before the first page's
  // Date says, so a PIX approved in those seconds is never taken for
  // history (what that page itself lists is history all the same). A new
  // account named after its token was given begins this much before that
  // moment instead, the page's own payments judged by their dates.
  std::chrono::milliseconds folga_inicio{std::chrono::seconds(5)};
  // Where the wait stops doubling while the provider is overloaded.
  std::chrono::milliseconds espera_maxima{std::chrono::seconds(60)};
  // Called on the owner after each of its rounds, good or not; it must not
  // block (the next round waits for it).
  std::function<void()> a_cada_rodada = nullptr;
  // Called on the owner when the provider named the account of a token
  // given by confirmar_conta, or named another account than the id in use
  // when PIX kept arriving for that one; `outra`: another account than the
  // one watched, which watching now follows from when its token was given.
  // It must not block.
  std::function<void(const ConsultaConta& conta, bool outra)> ao_confirmar_conta = nullptr;
  // Between two polls while a QR code is open: under 2 minutes old, and
  // then until 5 (decisions.h). 1.5 s: a paid QR code's window within 1 s
  // at the median and 2 s at worst, a request and the window included,
  // and 40 first pages a minute leave the windows their 20.
  std::chrono::milliseconds pausa_curta{1500};
  std::chrono::milliseconds pausa_media{2000};
  // The rounds' requests in any minute, at most (0: no bound, for benchmarks).
  std::size_t pedidos_por_minuto = kPedidosPorMinuto;
  // What the owner reads as now and how it waits.
  std::shared_ptr<Relogio> relogio = relogio_do_sistema();
};

class Vigia {
 public:
  explicit Vigia(ConfigVigia config);
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;
  ~Vigia();  // stops and awaits the owner

  FilaAlertas fila_alertas;

  // ids.json into the seen set, before the owner first runs.
  void carregar_ids();
  // The seen set to ids.json: by the owner while it runs, else here.
  void salvar_ids();
  // The same, and waits until that write (with its fsync) has ended: false
  // when `prazo` passed first. For the exit.
  bool salvar_e_aguardar(std::chrono::milliseconds prazo);
  // Why the last write of ids.json failed; empty once one succeeds.
  std::string falha_gravacao();
  // The owner's: the history's newest page; true once it is in.
  bool carregar_pagamentos_antigos();
  // The owner's body: until the history's newest page is in, each round
  // loads it; then each round reads what changed since the last good one,
  // and the history's later pages load between rounds.
  void monitorar_pagamentos();
  // Waits until the whole history is in (or the wait ends): true when it is.
  bool esperar_historico(std::chrono::milliseconds prazo);

  // Starts the owner; false while one runs or after encerrar.
  bool iniciar_worker();
  // The owner ends (its request in flight at once) and is awaited.
  void parar_worker();
  bool worker_ativo();  // an owner is running
  // For the exit: no round is judged from now on and no owner starts again.
  // Does not wait.
  void encerrar();
  // Another account: its token, an empty seen set, a clean watching state,
  // no history yet. Taken by the owner between requests (its request in
  // flight ends at once), or at once when none runs.
  // `desde`: its token was given then (on the provider's clock), while its
  // account was still to be confirmed: watching begins there, and the seen
  // set stays.
  void nova_conta(const std::string& novo_token, const std::string& id_conta = {},
                  std::optional<Instante> desde = std::nullopt);
  // The watched account's id, as the provider names it (/users/me), once
  // known: a payment another account received is never announced. Any
  // thread; the owner takes it between requests.
  void definir_id_conta(const std::string& id);
  // The same account's token, as the store now holds it; the seen set stays.
  void definir_token(const std::string& novo);
  // A new token whose account the provider could not name yet. It is in
  // force at once, with the seen set, the round's place and the history as
  // they are; the owner asks the provider whose it is (at each pause, longer
  // while it does not answer) before any round, so no payment of either
  // account's history is judged on a guess, and none is dropped as another
  // account's. Named as `id_conhecido` (or with no id known): watching goes
  // on from where it was; named as another account: that account from
  // `dado_em`, when the token was given (on the provider's clock; none:
  // now, which it returns, for a later start to go on from): what it was
  // paid since is news, its history before is not, reaching back at most
  // `alcance_releitura`.
  // `dado_mono`: the same moment on the watcher's clock, when it was in this
  // run. The same token given again while its account is still to be named
  // keeps when it was first given.
  Instante confirmar_conta(const std::string& novo, const std::string& id_conhecido,
                           std::optional<Instante> dado_em = std::nullopt,
                           std::optional<Relogio::Monotonico> dado_mono = std::nullopt);
  // The account the watcher's state is of, for a token change to judge
  // another token against: its id (empty: not known), or the one watched
  // before while the token's account is still to be confirmed. Any thread.
  struct ContaVigiada {
    std::string id;
    std::optional<std::string> a_confirmar;
  };
  ContaVigiada conta_vigiada();
  // Waits until the running owner's first attempt at the history's newest
  // page has ended; true when that page is in.
  bool esperar_primeira_pagina(std::chrono::milliseconds prazo);
  bool primeira_pagina_carregada() const { return comandos_.marcos().primeira_pagina; }
  // Watching is on: an owner runs and was not told to stop.
  bool monitorando() const { return monitorando_; }

  // Whether watching works: SemToken while no token is set, otherwise what
  // the replies to the polls, the first history page and the account lookup
  // made of it. Readable from any thread.
  EstadoVigia estado();
  // One more reply for the current account: the state follows it, and a
  // change is logged and announced. Any thread.
  void anotar_resposta(const RespostaApi& r);
  // The PC's clock less the provider's, at the last good reply that gave
  // its clock (0 until one did). Any thread.
  std::chrono::seconds desvio_relogio();
  // Now on the provider's clock: the PC's, less that. Any thread.
  Instante agora_no_provedor();

  const ConfigVigia& config() const { return config_; }

  // What other threads read, under `estado_lock_`.
  std::string token_atual();
  std::size_t quantos_vistos();
  // PIX keep arriving for another account than the watched one, and the
  // provider names that one for the token: the token is another account's.
  bool pix_chegam_para_outra_conta();

 private:
  // The watcher's one lock. It guards what other threads read or the owner
  // hands over (token_, ids_, estado_, encerrado_, dono_rodando_, worker_,
  // the save's failure and its copies' numbers) and the command queue with
  // its milestones (`comandos_`). Never held across a request, a write, a
  // callback or the log; waits on the queue's condition release it. No other
  // lock of the program's is taken while it is held (a test clock takes its own).
  std::mutex estado_lock_;
  std::string token_;
  bool pix_para_outra_conta_ = false;
  ContaVigiada conta_publica_;  // the owner's id_conta_ and conta_a_confirmar_, for other threads
  ConjuntoIds ids_;
  EstadoVigia estado_;
  std::chrono::seconds desvio_relogio_{0};
  bool encerrado_ = false;
  bool dono_rodando_ = false;
  std::thread worker_;
  std::thread gravador_saida_;  // the exit's save when no owner runs
  // One write of ids.json at a time, taken alone. Each copy is numbered when
  // taken, under `estado_lock_`; a copy older than the last written is not
  // written, so a later set is never overwritten by an earlier one.
  std::mutex gravacao_lock_;
  unsigned copias_tiradas_ = 0;  // under `estado_lock_`
  unsigned copia_gravada_ = 0;   // under `gravacao_lock_`
  std::string falha_gravacao_;   // under `estado_lock_`
  unsigned falha_da_copia_ = 0;  // the copy whose write set falha_gravacao_, under `estado_lock_`
  struct CopiaIds {
    std::shared_ptr<const ConjuntoIds> ids;
    unsigned numero = 0;
  };
  CopiaIds tirar_copia();  // `estado_lock_` held

  // Applied by the owner, or under `estado_lock_` when none runs.
  void enviar(Comando c);
  unsigned pedir_gravacao();  // sends a SalvarAgora; its number
  void aplicar(const Comando& c);
  bool atender_comandos();  // false: told to stop
  void passo();             // one step of the owner's schedule
  void gravar();            // the owner's save: a copy under `estado_lock_`, written without it
  void gravar_copia(const CopiaIds& copia);  // no lock held
  // Commands taken while no owner runs, `estado_lock_` held: applied, but a
  // save only copied (its copy and number; written once the lock is let go).
  void aplicar_sem_dono(const Comando& c, std::optional<CopiaIds>& gravar, unsigned& numero);
  // One round: the first page of what changed since desde_, then the
  // ledger's windows within the minute's share until the next is due. Sets
  // the next wait, and returns when it counts from.
  Relogio::Monotonico rodada();
  // The ledger's windows, one page at a time, until `ate`, the share says
  // wait or one is refused (its reply, then).
  std::optional<RespostaApi> ler_faixas(Instante limiar, Relogio::Monotonico ate, std::chrono::milliseconds pausa);
  // What one page of a round or a window taught. Parada: a command came, or
  // the exit began, and it counts for nothing.
  struct PaginaLida {
    enum Ensinou { Parada, Lida, Recusada, Cortada } ensinou = Parada;  // Cortada: past the row limit
    RespostaApi resposta;
    std::optional<DecisaoRodada> decisao;  // when judged
  };
  // The one way every reader asks: the page sent, judged when it holds a list.
  PaginaLida ler_pagina(const std::string& alvo, Instante limiar, std::int64_t offset);
  // A good page of a round judged: its news saved, then queued; nullopt once
  // the exit has begun.
  std::optional<DecisaoRodada> julgar_pagina(const RespostaApi& r, Instante limiar, std::int64_t offset);
  // One later page of the history.
  void pagina_do_historico();
  void marcar_historico_completo();
  // Logs each payment a round left out on purpose, once per account.
  void anotar_ignorados(const std::vector<Ignorado>& ignorados);
  // A page's money taken back: what it teaches is kept, and (unless
  // `so_historico`) its news is queued after the page's approvals.
  // `ate`: what changed before it is history (when watching began, unless given).
  void julgar_devolucoes(const PaginaPagamentos& pagina, bool so_historico, std::optional<Instante> ate = std::nullopt);
  bool interrompido() const { return comandos_.interrompido(); }
  RitmoRodadas ritmo() const;
  Cancelar cancelar() const {
    return [this] { return interrompido(); };
  }

  ConfigVigia config_;
  FilaComandos comandos_{estado_lock_};
  std::atomic<unsigned> gravacoes_pedidas_{0};
  std::atomic<bool> monitorando_{true};  // the run flag: up from the start, as the status box tells it

  // The owner's own (set before it starts, or handed over under `estado_lock_`).
  std::string id_conta_;  // empty: not known yet, or to be confirmed
  bool primeira_pagina_ = false;
  // A new account's watching began when its token was given (none: at its
  // history's newest page).
  std::optional<Instante> base_desde_;
  Instante inicio_vigia_{};  // the first good reply of this account's watching, on the provider's clock
  Instante desde_{};          // where the next round begins
  // What is left to read past the rounds' first pages, the re-read's
  // schedule and the minute's share.
  LivroLeitura livro_;
  std::chrono::milliseconds espera_{0};  // before the next try at the history's newest page
  Espera ritmo_;                         // before the next round
  Freio freio_;                          // the overload brake (backoff.h)
  void anotar_freio(const RespostaApi& r);  // after every reply of the owner's
  PixAbertos abertos_;                   // PIX payments open now: the rounds come faster
  Relogio::Monotonico proxima_rodada_{};
  CursorHistorico historico_;
  // A token whose account is still to be named (the account watched until
  // then; empty: not known), and when to ask next.
  std::optional<std::string> conta_a_confirmar_;
  Instante token_dado_em_{};  // when that token was given, on the provider's clock
  std::optional<Relogio::Monotonico> token_dado_mono_;  // ... and on the owner's, when in this run
  std::chrono::milliseconds espera_confirmacao_{0};
  Relogio::Monotonico proxima_confirmacao_{};
  void confirmar_conta_do_token();  // one try, on the owner
  // PIX a round left out as another account's, by payment (a bounded few),
  // and how many came in a row with none for the watched account.
  std::map<IdPagamento, PixDeOutraConta> de_outra_conta_;
  std::unordered_set<IdPagamento> de_outra_contados_;  // counted once, however often listed again
  unsigned de_outra_seguidos_ = 0;
  bool reconferir_conta_ = false;  // the provider is asked whose the token is before the next round
  Relogio::Monotonico proxima_reconferencia_{};
  void anotar_de_outra_conta(const DecisaoRodada& d);
  void reconferir_conta();  // one try, on the owner, asked again a minute later while it fails
  void limpar_de_outra_conta();
  void avisar_pix_para_outra_conta(bool sim);
  std::unordered_set<IdPagamento> ignorados_registrados_;  // already in the log
  // Unseen PIX payments a round met while the history was still coming in,
  // approved within the margin before watching began: announced when the
  // history is all in, unless it listed them.
  std::map<IdPagamento, Alerta> adiados_;
  AnunciadosNoProcesso anunciados_;  // owner thread only; kept across accounts
  // What this run knows of money taken back, by payment (those with none
  // given back and no dispute are left out).
  DevolucoesConhecidas devolucoes_;
  // Returned amounts already logged as not to be believed, by payment and why.
  std::set<std::pair<IdPagamento, std::string>> devolucoes_ignoradas_;
  unsigned conta_ = 0;  // the account's number, for its milestones
};

}  // namespace orvek
