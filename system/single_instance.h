#pragma once
// One running copy per data folder. The first start listens on a local socket
// named after its data folder; a later start hands its request over that
// socket and ends. A lock (app/instance_lock.h) settles two starts at once,
// and one left by a killed copy is taken over.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "system/instance_lock.h"
#include "system/request.h"

class QLocalServer;

namespace orvek {

// Where the socket and its lock live for a data folder: the socket's name (a
// path on POSIX, a pipe name on Windows) and the lock file's path.
struct CanalCopia {
  std::string nome;
  std::filesystem::path trava;
};
// `pasta_execucao` is the user's own runtime folder (XDG_RUNTIME_DIR) or,
// without one, the temporary folder; the data folder's path names the channel.
CanalCopia canal_copia(const std::filesystem::path& pasta_dados, const std::filesystem::path& pasta_execucao);
// That folder for this process: XDG_RUNTIME_DIR when it is an absolute
// folder (the user's own, by its rules), else the temporary folder.
std::filesystem::path pasta_execucao();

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

  // Hands `pedido` to a copy listening now: Entregue, SemResposta when it
  // took the connection but not the request in time, nullopt when none
  // listens. Takes no lock.
  std::optional<Papel> entregar(Pedido pedido, std::chrono::milliseconds prazo);
  // Hands `pedido` to the running copy, or becomes it when none runs. With
  // `so_entregar`, a start that finds none does not become one (Papel::Primeira
  // is returned without the lock). Needs a Qt application object.
  Papel tomar_ou_entregar(Pedido pedido, std::chrono::milliseconds prazo, bool so_entregar = false);
  // A request whose start waits for its outcome (FechamentoPdf): the copy
  // answers "ok" when it takes it, then the status and a line once done.
  struct Resultado {
    Papel papel = Papel::SemResposta;
    int status = 1;
    std::string mensagem;
  };
  // nullopt when none listens. `prazo_resultado`: how long the outcome may
  // take once the request was taken (SemResposta, status 1, after it).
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
  bool escutar();
  static void atender(QLocalServer* servidor, std::shared_ptr<std::function<void(Pedido, Responder)>> receptor);

  CanalCopia canal_;
  std::unique_ptr<TravaCopia> trava_;
  QLocalServer* servidor_ = nullptr;
  std::shared_ptr<std::function<void(Pedido, Responder)>> receptor_ =
      std::make_shared<std::function<void(Pedido, Responder)>>();
};

}  // namespace orvek
