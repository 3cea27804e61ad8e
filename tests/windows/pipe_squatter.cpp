// For check-windows: another process that made the single-copy pipe's name
// first, as another user could (the name is machine-wide and predictable).
// It answers "ok" as a copy would, to anything, and prints each connection
// and each line it is sent, so the check sees what reached it.
//   orvek_canal_alheio.exe <pipe name, without \\.\pipe\>
// With --trava, it makes the single-copy mutex's name first instead
// (Local\<name>), with a DACL that grants nothing, so this user's
// CreateMutexW meets ERROR_ACCESS_DENIED as it would another user's mutex
// (Wine 8 honours it), says "pronto" and holds it until ended.
//   orvek_canal_alheio.exe --trava <name>
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--trava") {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:", SDDL_REVISION_1, &sa.lpSecurityDescriptor, nullptr))
      return 1;
    HANDLE m = CreateMutexW(&sa, FALSE, (std::wstring(L"Local\\") + argv[2]).c_str());
    if (!m || GetLastError() == ERROR_ALREADY_EXISTS) {
      std::printf("erro %lu\n", GetLastError());
      return 1;
    }
    std::printf("pronto\n");
    std::fflush(stdout);
    Sleep(INFINITE);
  }
  if (argc != 2) return 2;
  const std::wstring nome = std::wstring(L"\\\\.\\pipe\\") + argv[1];
  bool primeira = true;
  for (;;) {
    HANDLE p = CreateNamedPipeW(nome.c_str(), PIPE_ACCESS_DUPLEX | (primeira ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 4096, 4096,
                                0, nullptr);
    if (p == INVALID_HANDLE_VALUE) {
      std::printf("erro %lu\n", GetLastError());
      std::fflush(stdout);
      return 1;
    }
    if (primeira) std::printf("pronto\n");
    primeira = false;
    std::fflush(stdout);
    if (ConnectNamedPipe(p, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
      std::printf("conexao\n");
      std::fflush(stdout);
      DWORD n = 0;
      WriteFile(p, "ok\n", 3, &n, nullptr);
      std::string linha;
      char c;
      while (linha.size() < 200 && ReadFile(p, &c, 1, &n, nullptr) && n == 1 && c != '\n') linha += c;
      if (!linha.empty()) {
        WriteFile(p, "ok\n", 3, &n, nullptr);
        std::printf("pedido: %s\n", linha.c_str());
        std::fflush(stdout);
      }
      FlushFileBuffers(p);
      DisconnectNamedPipe(p);
    }
    CloseHandle(p);
  }
}
