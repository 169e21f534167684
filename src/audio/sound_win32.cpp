// Sound on Windows: tones through Beep, speech through the SAPI.SpVoice automation object created by
// COM in a single-threaded apartment on the announcer's worker, which is the only thread that uses it.
// The COM libraries are loaded when the voice is first wanted, not at start-up: a run that never speaks
// has no use for them. Between entries the worker waits on an event while dispatching its messages, as a
// single-threaded apartment must.
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>

#include <memory>

#include "audio/announcer.h"
#include "platform/com.h"
#include "platform/dll.h"
#include "platform/utf16.h"
#include "platform/win32_handles.h"

namespace quorvel {

namespace {

// The few COM and automation entry points speech needs, looked up at run time.
struct ComLibrary {
  Dll ole32{L"ole32.dll"};
  Dll oleaut32{L"oleaut32.dll"};
  decltype(&CoInitializeEx) initialize = ole32.proc<decltype(&CoInitializeEx)>("CoInitializeEx");
  decltype(&CoUninitialize) uninitialize = ole32.proc<decltype(&CoUninitialize)>("CoUninitialize");
  decltype(&CLSIDFromProgID) clsid_from_progid = ole32.proc<decltype(&CLSIDFromProgID)>("CLSIDFromProgID");
  decltype(&CoCreateInstance) create_instance = ole32.proc<decltype(&CoCreateInstance)>("CoCreateInstance");
  decltype(&SysAllocStringLen) alloc_string =
      oleaut32.proc<decltype(&SysAllocStringLen)>("SysAllocStringLen");
  decltype(&SysFreeString) free_string = oleaut32.proc<decltype(&SysFreeString)>("SysFreeString");
  decltype(&VariantClear) variant_clear = oleaut32.proc<decltype(&VariantClear)>("VariantClear");

  bool complete() const {
    return initialize && uninitialize && clsid_from_progid && create_instance && alloc_string &&
           free_string && variant_clear;
  }
};

// This thread's single-threaded apartment, left when this ends.
class Apartment {
 public:
  explicit Apartment(const ComLibrary& com)
      : uninitialize_(SUCCEEDED(com.initialize(nullptr, COINIT_APARTMENTTHREADED)) ? com.uninitialize
                                                                                   : nullptr) {}
  ~Apartment() {
    if (uninitialize_) uninitialize_();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  bool entered() const { return uninitialize_ != nullptr; }

 private:
  decltype(&CoUninitialize) uninitialize_;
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
  bool beep(int hz, int ms) override { return Beep(static_cast<DWORD>(hz), static_cast<DWORD>(ms)) != 0; }

  bool create_voice(int rate) override {
    lib_ = std::make_unique<ComLibrary>();
    if (!lib_->complete()) return false;
    apartment_ = std::make_unique<Apartment>(*lib_);
    if (!apartment_->entered()) return false;
    CLSID clsid;
    if (FAILED(lib_->clsid_from_progid(L"SAPI.SpVoice", &clsid))) return false;
    if (FAILED(lib_->create_instance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, voice_.out())) || !voice_) {
      voice_.reset();
      return false;
    }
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

  bool speak(const std::string& phrase) override {
    if (!voice_) return false;
    Bstr text(*lib_, widen(phrase));
    if (!text.s) return false;
    // Arguments go in reverse order: flags (SVSFlagsAsync = 1), then the text.
    VARIANT args[2]{};
    args[0].vt = VT_I4;
    args[0].lVal = 1;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = text.s;
    DISPPARAMS params{args, nullptr, 2, 0};
    VARIANT result{};
    HRESULT hr = voice_->Invoke(speak_id_, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result,
                                nullptr, nullptr);
    lib_->variant_clear(&result);
    return SUCCEEDED(hr);
  }

  void wait(std::chrono::milliseconds timeout) override {
    if (!woken_) return SoundBackend::wait(timeout);
    HANDLE event = woken_.get();
    DWORD r = MsgWaitForMultipleObjectsEx(1, &event, static_cast<DWORD>(timeout.count()), QS_ALLINPUT,
                                          MWMO_INPUTAVAILABLE);
    if (r != WAIT_OBJECT_0 + 1) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void wake() override {
    if (woken_)
      SetEvent(woken_.get());
    else
      SoundBackend::wake();
  }

 private:
  // In this order, so the voice is released inside the apartment and both go before the libraries.
  std::unique_ptr<ComLibrary> lib_;
  std::unique_ptr<Apartment> apartment_;
  ComPtr<IDispatch> voice_;
  DISPID speak_id_ = 0;
  // Auto-reset: a wake before the wait ends the next wait.
  ScopedHandle woken_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

}  // namespace

std::unique_ptr<SoundBackend> make_sound_backend() {
  return std::make_unique<WindowsSound>();
}

}  // namespace quorvel
