// WebView2's completion and event handlers as lambdas: each handler interface has one Invoke method, implemented
// here by a reference-counted COM object that calls the lambda.
#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace qv::shell {

template <typename Method>
struct HandlerOf;

template <typename Interface, typename... Args>
struct HandlerOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
    template <const IID* Iid>
    class Object final : public Interface {
    public:
        explicit Object(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
            if (object == nullptr) return E_POINTER;
            if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, *Iid)) {
                *object = nullptr;
                return E_NOINTERFACE;
            }
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
        ULONG STDMETHODCALLTYPE Release() override {
            const ULONG left = --references_;
            if (left == 0) delete this;
            return left;
        }
        HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

    private:
        std::atomic<ULONG> references_{1};
        std::function<HRESULT(Args...)> invoke_;
    };
};

// A handler object of `Interface` (whose interface ID is `Iid`) that runs `invoke`, held by the returned pointer.
template <typename Interface, const IID* Iid, typename Invoke>
Microsoft::WRL::ComPtr<Interface> handler(Invoke&& invoke) {
    using Object = typename HandlerOf<decltype(&Interface::Invoke)>::template Object<Iid>;
    Microsoft::WRL::ComPtr<Interface> held;
    held.Attach(new Object(std::forward<Invoke>(invoke)));
    return held;
}

}  // namespace qv::shell
