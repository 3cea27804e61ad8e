// For the Windows checks: opens a window of its own and makes it the
// foreground one, as the till's program is on the shop's PC, then, on each
// line read from standard input, prints the title of the window that is in
// the foreground now; on a line "estilo", the extended style (in hex) of a
// visible window whose title holds "Pagamento Recebido" (none: "nenhuma").
// With "--recursos <exe>" it prints instead what that program carries: its
// FileDescription, and which of its WAVE sounds are there. With "--icones
// <exe>", each of its icon groups: its name, the sizes it holds, and how
// many of its images Windows turns into an icon ("IDI_ICON1=16,32,256 abre=3/3").
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <shellapi.h>

namespace {
LRESULT CALLBACK procedimento(HWND w, UINT m, WPARAM a, LPARAM b) { return DefWindowProcW(w, m, a, b); }

BOOL CALLBACK achar_alerta(HWND w, LPARAM achada) {
  wchar_t titulo[256] = L"";
  GetWindowTextW(w, titulo, 256);
  if (IsWindowVisible(w) && std::wcsstr(titulo, L"Pagamento Recebido")) {
    *reinterpret_cast<HWND*>(achada) = w;
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI responder(void*) {
  char linha[64];
  while (std::fgets(linha, sizeof linha, stdin)) {
    if (std::strncmp(linha, "estilo", 6) == 0) {
      HWND alerta = nullptr;
      EnumWindows(achar_alerta, reinterpret_cast<LPARAM>(&alerta));
      if (alerta) std::printf("%llx\n", static_cast<unsigned long long>(GetWindowLongPtrW(alerta, GWL_EXSTYLE)));
      else std::printf("nenhuma\n");
      std::fflush(stdout);
      continue;
    }
    wchar_t titulo[256] = L"";
    if (HWND w = GetForegroundWindow()) GetWindowTextW(w, titulo, 256);
    char utf8[1024] = "";
    WideCharToMultiByte(CP_UTF8, 0, titulo, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s\n", utf8);
    std::fflush(stdout);
  }
  ExitProcess(0);
}
}  // namespace

int recursos(const wchar_t* exe) {
  DWORD nada = 0;
  const DWORD n = GetFileVersionInfoSizeW(exe, &nada);
  std::wstring descricao = L"(sem versão)";
  if (n) {
    std::string dados(n, '\0');
    wchar_t* valor = nullptr;
    UINT tamanho = 0;
    if (GetFileVersionInfoW(exe, 0, n, dados.data()) &&
        VerQueryValueW(dados.data(), L"\\StringFileInfo\\041604B0\\FileDescription", reinterpret_cast<void**>(&valor), &tamanho))
      descricao = valor;
  }
  HMODULE m = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  char utf8[256] = "";
  WideCharToMultiByte(CP_UTF8, 0, descricao.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
  std::printf("descricao=%s", utf8);
  for (const wchar_t* som : {L"ORVEK_CHIME", L"ORVEK_AVISO"})
    std::printf(" %ls=%s", som, m && FindResourceW(m, som, L"WAVE") ? "sim" : "nao");
  std::printf("\n");
  return 0;
}

namespace {
#pragma pack(push, 2)
struct EntradaGrupo {  // GRPICONDIRENTRY, as an icon group resource holds it
  BYTE largura, altura, cores, reservado;
  WORD planos, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

BOOL CALLBACK grupo_de_icones(HMODULE m, LPCWSTR, LPWSTR nome, LONG_PTR) {
  if (IS_INTRESOURCE(nome)) std::printf("%u=", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(nome)));
  else std::printf("%ls=", nome);
  HRSRC r = FindResourceW(m, nome, MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  const auto* dados = r ? static_cast<const BYTE*>(LockResource(LoadResource(m, r))) : nullptr;
  const WORD n = dados ? reinterpret_cast<const WORD*>(dados)[2] : 0;
  const auto* e = dados ? reinterpret_cast<const EntradaGrupo*>(dados + 6) : nullptr;
  int abertos = 0;
  for (WORD i = 0; i < n; ++i) {
    const int lado = e[i].largura ? e[i].largura : 256;
    std::printf("%s%d", i ? "," : "", lado);
    HRSRC ri = FindResourceW(m, MAKEINTRESOURCEW(e[i].id), MAKEINTRESOURCEW(3));  // RT_ICON
    if (!ri) continue;
    auto* img = static_cast<BYTE*>(LockResource(LoadResource(m, ri)));
    if (HICON h = CreateIconFromResourceEx(img, SizeofResource(m, ri), TRUE, 0x00030000, lado, lado, 0)) {
      ICONINFO info{};
      BITMAP bm{};
      if (GetIconInfo(h, &info) && GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm) &&
          bm.bmWidth == lado)
        ++abertos;
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
      DestroyIcon(h);
    }
  }
  std::printf(" abre=%d/%d\n", abertos, static_cast<int>(n));
  return TRUE;
}
}  // namespace

int icones(const wchar_t* exe) {
  HMODULE m = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) {
    std::printf("nao-abre\n");
    return 1;
  }
  EnumResourceNamesW(m, MAKEINTRESOURCEW(14), grupo_de_icones, 0);
  return 0;
}

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc == 3 && std::wcscmp(argv[1], L"--recursos") == 0) return recursos(argv[2]);
  if (argc == 3 && std::wcscmp(argv[1], L"--icones") == 0) return icones(argv[2]);
  WNDCLASSW c{};
  c.lpfnWndProc = procedimento;
  c.hInstance = GetModuleHandleW(nullptr);
  c.lpszClassName = L"OrvekCaixa";
  RegisterClassW(&c);
  HWND w = CreateWindowExW(0, L"OrvekCaixa", L"caixa-do-pdv", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                           nullptr, nullptr, c.hInstance, nullptr);
  SetForegroundWindow(w);
  std::printf("pronto\n");
  std::fflush(stdout);
  CreateThread(nullptr, 0, responder, nullptr, 0, nullptr);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}
