// The channel's other end on Windows: the pipe's server or client process
// as the system names it (GetNamedPipeServerProcessId,
// GetNamedPipeClientProcessId), its token's user and session, and a handle
// on that process.
#include <windows.h>

#include <vector>

#include "system/channel_peer.h"

namespace orvek {

namespace {

std::string erro_windows(const char* passo) { return std::string(passo) + " falhou (erro " + std::to_string(GetLastError()) + ")"; }

// The token's user SID and session of a process; false when it cannot be read.
bool usuario_e_sessao(HANDLE processo, std::vector<unsigned char>* sid, DWORD* sessao) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(processo, TOKEN_QUERY, &token)) return false;
  DWORD n = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &n);
  std::vector<unsigned char> usuario(n ? n : 1);
  bool ok = n && GetTokenInformation(token, TokenUser, usuario.data(), n, &n);
  DWORD tamanho_sessao = sizeof *sessao;
  ok = ok && GetTokenInformation(token, TokenSessionId, sessao, sizeof *sessao, &tamanho_sessao);
  CloseHandle(token);
  if (!ok) return false;
  PSID s = reinterpret_cast<TOKEN_USER*>(usuario.data())->User.Sid;
  sid->assign(static_cast<unsigned char*>(s), static_cast<unsigned char*>(s) + GetLengthSid(s));
  return true;
}

class ProcessoWindows final : public ProcessoDoCanal {
 public:
  ProcessoWindows(ULONG pid, HANDLE h, bool deste) : pid_(pid), h_(h), deste_(deste) {}
  ~ProcessoWindows() override { CloseHandle(h_); }
  long pid() const override { return static_cast<long>(pid_); }
  bool deste_usuario() const override { return deste_; }
  bool esperar_fim(std::chrono::milliseconds prazo) override {
    return WaitForSingleObject(h_, static_cast<DWORD>(prazo.count())) == WAIT_OBJECT_0;
  }

 private:
  ULONG pid_;
  HANDLE h_;
  bool deste_;
};

// The process of that ID, opened before anything is read or written, so
// the ID cannot be another's by then.
std::unique_ptr<ProcessoDoCanal> processo_de(ULONG pid, std::string* motivo) {
  HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!h) {
    // Another user's process (an elevated one, or a service) may refuse this.
    if (motivo) *motivo = erro_windows("OpenProcess") + " para o processo " + std::to_string(pid);
    return nullptr;
  }
  std::vector<unsigned char> sid, proprio_sid;
  DWORD sessao = 0, propria_sessao = 0;
  const bool lido = usuario_e_sessao(h, &sid, &sessao);
  const bool proprio_lido = usuario_e_sessao(GetCurrentProcess(), &proprio_sid, &propria_sessao);
  if (!lido || !proprio_lido) {
    if (motivo) *motivo = erro_windows("a leitura do usuário do processo") + " (processo " + std::to_string(pid) + ")";
    CloseHandle(h);
    return nullptr;
  }
  const bool deste = sid == proprio_sid && sessao == propria_sessao;
  return std::make_unique<ProcessoWindows>(pid, h, deste);
}

}  // namespace

std::unique_ptr<ProcessoDoCanal> processo_servidor(std::intptr_t descritor, std::string* motivo) {
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(descritor), &pid) || pid == 0) {
    if (motivo) *motivo = erro_windows("GetNamedPipeServerProcessId");
    return nullptr;
  }
  return processo_de(pid, motivo);
}

std::unique_ptr<ProcessoDoCanal> processo_cliente(std::intptr_t descritor, std::string* motivo) {
  ULONG pid = 0;
  if (!GetNamedPipeClientProcessId(reinterpret_cast<HANDLE>(descritor), &pid) || pid == 0) {
    if (motivo) *motivo = erro_windows("GetNamedPipeClientProcessId");
    return nullptr;
  }
  return processo_de(pid, motivo);
}

}  // namespace orvek
