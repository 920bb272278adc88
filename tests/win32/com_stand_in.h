#pragma once
// A stand-in for a system COM class, living on the test's stack: it is its own class
// factory, and registered in this apartment it is what the backend's CoCreateInstance gets.

#include <windows.h>

#include <initializer_list>
#include <unknwn.h>
#include <vector>

// COM interfaces have no virtual destructor: objects go through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class Interface>
class ComStandIn : public Interface, public IClassFactory {
public:
    // The interfaces it answers to, besides IUnknown and IClassFactory.
    explicit ComStandIn(std::initializer_list<IID> answers) : m_answers(answers) {}
    ComStandIn(const ComStandIn&) = delete;
    ComStandIn& operator=(const ComStandIn&) = delete;

    HRESULT enlist_as(REFCLSID clsid) {
        return CoRegisterClassObject(clsid, static_cast<IClassFactory*>(this), CLSCTX_INPROC_SERVER,
                                     REGCLS_MULTIPLEUSE, &m_cookie);
    }
    void revoke() { CoRevokeClassObject(m_cookie); }

    HRESULT WINAPI QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        bool answered = iid == IID_IUnknown;
        for (const IID& answer : m_answers) answered = answered || iid == answer;
        *out = answered ? static_cast<Interface*>(this) : nullptr;
        return answered ? S_OK : E_NOINTERFACE;
    }
    ULONG WINAPI AddRef() override { return 2; }  // lives on the test's stack
    ULONG WINAPI Release() override { return 1; }
    HRESULT WINAPI CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        return outer != nullptr ? CLASS_E_NOAGGREGATION : QueryInterface(iid, out);
    }
    HRESULT WINAPI LockServer(BOOL) override { return S_OK; }

private:
    std::vector<IID> m_answers;
    DWORD m_cookie = 0;
};
#pragma GCC diagnostic pop
