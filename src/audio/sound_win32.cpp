// Sound on Windows: tones through Beep, speech through the SAPI.SpVoice automation object created by
// COM in a single-threaded apartment on the announcer's worker, which is the only thread that uses it.
// The COM libraries are loaded when the voice is first wanted, not at start-up: a run that never speaks
// has no use for them.
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <memory>

#include "audio/announcer.h"
#include "platform/utf16.h"

namespace quorvel {

namespace {

// The few COM and automation entry points speech needs, looked up at run time.
struct ComLibrary {
  HMODULE ole32 = LoadLibraryW(L"ole32.dll");
  HMODULE oleaut32 = LoadLibraryW(L"oleaut32.dll");
  decltype(&CoInitializeEx) initialize = find<decltype(&CoInitializeEx)>(ole32, "CoInitializeEx");
  decltype(&CoUninitialize) uninitialize = find<decltype(&CoUninitialize)>(ole32, "CoUninitialize");
  decltype(&CLSIDFromProgID) clsid_from_progid = find<decltype(&CLSIDFromProgID)>(ole32, "CLSIDFromProgID");
  decltype(&CoCreateInstance) create_instance = find<decltype(&CoCreateInstance)>(ole32, "CoCreateInstance");
  decltype(&SysAllocStringLen) alloc_string =
      find<decltype(&SysAllocStringLen)>(oleaut32, "SysAllocStringLen");
  decltype(&SysFreeString) free_string = find<decltype(&SysFreeString)>(oleaut32, "SysFreeString");
  decltype(&VariantClear) variant_clear = find<decltype(&VariantClear)>(oleaut32, "VariantClear");

  ComLibrary() = default;
  ~ComLibrary() {
    if (oleaut32) FreeLibrary(oleaut32);
    if (ole32) FreeLibrary(ole32);
  }
  ComLibrary(const ComLibrary&) = delete;
  ComLibrary& operator=(const ComLibrary&) = delete;
  bool complete() const {
    return initialize && uninitialize && clsid_from_progid && create_instance && alloc_string &&
           free_string && variant_clear;
  }

 private:
  template <typename Fn>
  static Fn find(HMODULE lib, const char* name) {
    return lib ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name))) : nullptr;
  }
};

struct Bstr {
  const ComLibrary& com;
  BSTR s;
  Bstr(const ComLibrary& c, const std::wstring& w)
      : com(c), s(c.alloc_string(w.data(), static_cast<UINT>(w.size()))) {}
  ~Bstr() { com.free_string(s); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
};

class WindowsSound final : public SoundBackend {
 public:
  ~WindowsSound() override {
    if (voice_) voice_->Release();
    if (com_) lib_->uninitialize();
  }

  bool beep(int hz, int ms) override { return Beep(static_cast<DWORD>(hz), static_cast<DWORD>(ms)) != 0; }

  bool create_voice(int rate) override {
    lib_ = std::make_unique<ComLibrary>();
    if (!lib_->complete()) return false;
    com_ = SUCCEEDED(lib_->initialize(nullptr, COINIT_APARTMENTTHREADED));
    if (!com_) return false;
    CLSID clsid;
    if (FAILED(lib_->clsid_from_progid(L"SAPI.SpVoice", &clsid))) return false;
    IDispatch* voice = nullptr;
    if (FAILED(lib_->create_instance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                                     reinterpret_cast<void**>(&voice))) ||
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
    VARIANT arg{};  // zeroed: VT_EMPTY, as VariantInit leaves it
    arg.vt = VT_I4;
    arg.lVal = rate;
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &put, 1, 1};
    return SUCCEEDED(voice_->Invoke(rate_id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params,
                                    nullptr, nullptr, nullptr));
  }

  void speak(const std::string& phrase) override {
    if (!voice_) return;
    Bstr text(*lib_, widen(phrase));
    // Arguments go in reverse order: flags (SVSFlagsAsync = 1), then the text.
    VARIANT args[2]{};
    args[0].vt = VT_I4;
    args[0].lVal = 1;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = text.s;
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result{};
    voice_->Invoke(speak_id_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                   nullptr);
    lib_->variant_clear(&result);
  }

 private:
  std::unique_ptr<ComLibrary> lib_;  // declared first: outlives the voice and the apartment
  bool com_ = false;
  IDispatch* voice_ = nullptr;
  DISPID speak_id_ = 0;
};

}  // namespace

std::unique_ptr<SoundBackend> make_sound_backend() {
  return std::make_unique<WindowsSound>();
}

}  // namespace quorvel
