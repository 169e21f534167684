// Sound on Windows: tones through Beep, speech through the SAPI.SpVoice automation object created by
// COM in a single-threaded apartment on the announcer's worker, which is the only thread that uses it.
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include "audio/announcer.h"

namespace quorvel {

namespace {

std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

struct Bstr {
  BSTR s;
  explicit Bstr(const std::wstring& w) : s(SysAllocStringLen(w.data(), static_cast<UINT>(w.size()))) {}
  ~Bstr() { SysFreeString(s); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
};

class WindowsSound final : public SoundBackend {
 public:
  ~WindowsSound() override {
    if (voice_) voice_->Release();
    if (com_) CoUninitialize();
  }

  bool beep(int hz, int ms) override { return Beep(static_cast<DWORD>(hz), static_cast<DWORD>(ms)) != 0; }

  bool create_voice(int rate) override {
    com_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    if (!com_) return false;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"SAPI.SpVoice", &clsid))) return false;
    IDispatch* voice = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&voice))) ||
        !voice) {
      return false;
    }
    voice_ = voice;
    DISPID rate_id;
    LPOLESTR rate_name = const_cast<LPOLESTR>(L"Rate");
    DISPID speak_name_id;
    LPOLESTR speak_name = const_cast<LPOLESTR>(L"Speak");
    if (FAILED(voice_->GetIDsOfNames(IID_NULL, &rate_name, 1, LOCALE_USER_DEFAULT, &rate_id)) ||
        FAILED(voice_->GetIDsOfNames(IID_NULL, &speak_name, 1, LOCALE_USER_DEFAULT, &speak_name_id))) {
      return false;
    }
    speak_id_ = speak_name_id;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    arg.lVal = rate;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &put, 1, 1};
    return SUCCEEDED(voice_->Invoke(rate_id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params,
                                    nullptr, nullptr, nullptr));
  }

  void speak(const std::string& phrase) override {
    if (!voice_) return;
    Bstr text(widen(phrase));
    // Arguments go in reverse order: flags (SVSFlagsAsync = 1), then the text.
    VARIANT args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = VT_I4;
    args[0].lVal = 1;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = text.s;
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    voice_->Invoke(speak_id_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    VariantClear(&result);
  }

 private:
  bool com_ = false;
  IDispatch* voice_ = nullptr;
  DISPID speak_id_ = 0;
};

}  // namespace

std::unique_ptr<SoundBackend> make_sound_backend() { return std::make_unique<WindowsSound>(); }

}  // namespace quorvel
