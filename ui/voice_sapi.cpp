// The voice on Windows: SAPI 5 through COM, speaking asynchronously; the end
// of each sentence arrives as SAPI's event, which the voice thread's event
// loop waits on.
#include <windows.h>
#include <sapi.h>

#include <QWinEventNotifier>

#include <cstdio>
#include <memory>

#include "ui/voice.h"

namespace orvek {

namespace {

// Holds one COM reference, released at the end of its scope; a copy would release the same one
// again, so it is not to be copied.
template <class T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
};

std::string hr_texto(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

std::wstring largo(const std::string& s) {
  if (s.empty()) return {};
  // The first call only measures and the second fills. An explicit length keeps the terminator out
  // of the count, and the empty text returned above because a zero length makes the call fail.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

class VozSapi final : public Voz {
 public:
  ~VozSapi() override {
    // The order matters: the notifier waits on the voice's event handle, and the voice has to be
    // released before COM is shut down. Clearing `p` keeps the destructor of `voz_`, which runs
    // after this body, from releasing it again.
    notificador_.reset();
    if (voz_.p) voz_->Release();
    voz_.p = nullptr;
    if (com_) CoUninitialize();
  }

  bool preparar(std::string* motivo) override {
    // Remembered so that CoUninitialize runs only for a call that succeeded.
    com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    HRESULT hr = CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, reinterpret_cast<void**>(&voz_.p));
    if (FAILED(hr)) {
      *motivo = "o SAPI não está disponível (" + hr_texto(hr) + ")";
      return false;
    }
    // A voice whose language is Brazilian Portuguese (LCID 416).
    Com<ISpObjectTokenCategory> categoria;
    Com<IEnumSpObjectTokens> lista;
    Com<ISpObjectToken> token;
    hr = CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                          reinterpret_cast<void**>(&categoria.p));
    if (SUCCEEDED(hr)) hr = categoria->SetId(SPCAT_VOICES, FALSE);
    if (SUCCEEDED(hr)) hr = categoria->EnumTokens(L"Language=416", nullptr, &lista.p);
    if (SUCCEEDED(hr)) hr = lista->Next(1, &token.p, nullptr);
    // Next answers S_FALSE when no voice matches, which SUCCEEDED would let through; hence S_OK
    // exactly.
    if (hr != S_OK || !token.p) {
      *motivo = "nenhuma voz do SAPI em português do Brasil";
      return false;
    }
    hr = voz_->SetVoice(token.p);
    if (SUCCEEDED(hr)) hr = voz_->SetInterest(SPFEI(SPEI_END_INPUT_STREAM), SPFEI(SPEI_END_INPUT_STREAM));
    // Has to precede GetNotifyEventHandle, which returns the event set up here.
    if (SUCCEEDED(hr)) hr = voz_->SetNotifyWin32Event();
    HANDLE evento = SUCCEEDED(hr) ? voz_->GetNotifyEventHandle() : nullptr;
    if (!evento) {
      *motivo = "o SAPI recusou a voz em português do Brasil (" + hr_texto(hr) + ")";
      return false;
    }
    notificador_ = std::make_unique<QWinEventNotifier>(evento);
    QObject::connect(notificador_.get(), &QWinEventNotifier::activated, notificador_.get(), [this] { eventos(); });
    return true;
  }

  void dizer(const std::string& frase, std::function<void(bool, const std::string&)> terminou) override {
    const std::wstring texto = largo(frase);
    // Returns before the speech is over; as plain text, a "<" in the sentence is not taken for
    // markup.
    const HRESULT hr = voz_->Speak(texto.c_str(), SPF_ASYNC | SPF_IS_NOT_XML, nullptr);
    if (FAILED(hr)) {
      // Wine's SAPI answers E_NOTIMPL: no voice, said once by the caller.
      terminou(false, "o SAPI não falou (" + hr_texto(hr) + ")");
      return;
    }
    // The end arrives through this same thread's event loop, so it cannot be handled before this
    // is stored.
    terminou_ = std::move(terminou);
  }

 private:
  void eventos() {
    SPEVENT e;
    ULONG n = 0;
    bool fim = false;
    // Drains the queue, as one wake may stand for several events.
    while (voz_->GetEvents(1, &e, &n) == S_OK && n == 1) {
      if (e.eEventId == SPEI_END_INPUT_STREAM) fim = true;
      // Events may carry an object or a string that the receiver frees.
      if (e.elParamType == SPET_LPARAM_IS_OBJECT && e.lParam) reinterpret_cast<IUnknown*>(e.lParam)->Release();
      else if ((e.elParamType == SPET_LPARAM_IS_POINTER || e.elParamType == SPET_LPARAM_IS_STRING) && e.lParam)
        CoTaskMemFree(reinterpret_cast<void*>(e.lParam));
    }
    if (fim) {
      if (auto f = std::move(terminou_)) {
        // Cleared before the call, so `f` may start the next sentence through dizer and its
        // callback is kept.
        terminou_ = nullptr;
        f(true, {});
      }
    }
  }

  bool com_ = false;
  Com<ISpVoice> voz_;
  std::unique_ptr<QWinEventNotifier> notificador_;
  std::function<void(bool, const std::string&)> terminou_;
};

}  // namespace

std::unique_ptr<Voz> voz_da_plataforma() { return std::make_unique<VozSapi>(); }

}  // namespace orvek
