#pragma once
// One running copy per data folder. A start takes the lock first
// (system/instance_lock.h): the one that holds it is the running copy and
// listens on a local socket named after its data folder; a later start finds
// the lock held and hands its request over that socket, to a listener the
// system says is this user's own (in this session), and ends. A lock left by
// a killed copy is taken over.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "system/channel_peer.h"
#include "system/instance_lock.h"
#include "system/request.h"
#include "system/runtime_folder.h"

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace orvek {

// Where the socket and its lock live for a data folder: the socket's name (a
// path on POSIX, a pipe name on Windows) and the lock file's path; both empty
// when there is no private folder for them (`aviso` says why).
struct CanalCopia {
  std::string nome;
  std::filesystem::path trava;
  std::string aviso;
};
// `pasta_execucao` is the user's own folder for it (system/runtime_folder.h);
// the data folder's path names the channel.
CanalCopia canal_copia(const std::filesystem::path& pasta_dados,
                       const std::optional<std::filesystem::path>& pasta_execucao, std::string aviso = {});
// The channel of a data folder for this process.
CanalCopia canal_copia(const std::filesystem::path& pasta_dados);

class CopiaUnica {
 public:
  enum class Papel {
    Primeira,    // this process is the running copy; it listens
    Entregue,    // the running copy took the request
    SemResposta  // a copy runs (its lock is held) but did not take the request in time
  };

  explicit CopiaUnica(CanalCopia canal);
  ~CopiaUnica();
  CopiaUnica(const CopiaUnica&) = delete;
  CopiaUnica& operator=(const CopiaUnica&) = delete;

  // Takes the lock and becomes the running copy, or, when another copy holds
  // it, hands `pedido` over within `prazo` (SemResposta when it was not
  // taken by then). With `so_entregar`, a start that finds none does not
  // become one (Papel::Primeira is returned without the lock). Needs a Qt
  // application object.
  Papel tomar_ou_entregar(Pedido pedido, std::chrono::milliseconds prazo, bool so_entregar = false);
  // After Papel::Entregue: waits for the very process that took the request
  // to end; true once it has, false when it still runs after `prazo`.
  bool esperar_fim_de_quem_recebeu(std::chrono::milliseconds prazo);
  // A request whose start waits for its outcome (FechamentoPdf), handed over
  // as tomar_ou_entregar does with `so_entregar`: the copy answers "ok" when
  // it takes it, then the status and a line once done.
  struct Resultado {
    Papel papel = Papel::SemResposta;
    int status = 1;
    std::string mensagem;
  };
  // nullopt when no copy runs (nothing was handed over, no lock kept).
  // `prazo_resultado`: how long the outcome may take once the request was
  // taken (SemResposta, status 1, after it).
  std::optional<Resultado> entregar_e_aguardar(Pedido pedido, std::chrono::milliseconds prazo,
                                               std::chrono::milliseconds prazo_resultado);
  // How the running copy answers such a request: once, on the UI thread.
  using Responder = std::function<void(int status, const std::string& mensagem)>;
  // The running copy's requests, on the UI thread, each once taken.
  void ao_receber(std::function<void(Pedido)> f);
  // The same, with the answer of a request that waits for one (else empty).
  void ao_receber(std::function<void(Pedido, Responder)> f);
  // Stops listening and lets the lock go: a start from now on is a first one.
  void fechar();

 private:
  enum class Entrega { Ninguem, Alheio, Entregue, SemResposta };
  // `conexao`, when given, keeps the connection of a request taken (to read
  // its outcome on).
  Entrega entregar(Pedido pedido, std::chrono::milliseconds prazo, std::unique_ptr<QLocalSocket>* conexao);
  Papel tomar_ou_entregar(Pedido pedido, std::chrono::milliseconds prazo, bool so_entregar,
                          std::unique_ptr<QLocalSocket>* conexao);
  bool escutar();
  void tomar_trava_quando_livre();
  static void atender(QLocalServer* servidor, std::shared_ptr<std::function<void(Pedido, Responder)>> receptor);

  CanalCopia canal_;
  std::unique_ptr<TravaCopia> trava_;
  QLocalServer* servidor_ = nullptr;
  QTimer* tentativa_trava_ = nullptr;  // a copy without the lock tries it again (a child of servidor_)
  std::unique_ptr<ProcessoDoCanal> recebeu_;  // who took the request handed over
  bool alheio_dito_ = false;
  std::shared_ptr<std::function<void(Pedido, Responder)>> receptor_ =
      std::make_shared<std::function<void(Pedido, Responder)>>();
};

}  // namespace orvek
