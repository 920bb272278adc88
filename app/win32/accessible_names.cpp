/*
 * Attaches names and roles to window handles through the oleacc annotation service. The
 * constructor obtains the service once and the destructor releases it, so COM has to stay
 * initialised for the whole life of the object. Without the service, naming reports false and
 * forgetting does nothing.
 */
#include "app/win32/accessible_names.h"

#include <objbase.h>
#include <oleacc.h>

#include <array>

namespace infusotto::win32 {

namespace {

// The list forget clears: a property newly set in this class has to be added here too, or it stays
// behind.
const std::array<MSAAPROPID, 2> kAnnotated = {PROPID_ACC_NAME, PROPID_ACC_ROLE};

}  // namespace

AccessibleNames::AccessibleNames() {
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&m_services))))
        m_services = nullptr;
}

AccessibleNames::~AccessibleNames() {
    if (m_services != nullptr) m_services->Release();
}

bool AccessibleNames::name(HWND control, const std::wstring& name) {
    return m_services != nullptr &&
           SUCCEEDED(m_services->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                                PROPID_ACC_NAME, name.c_str()));
}

bool AccessibleNames::name_picture(HWND control, const std::wstring& name) {
    // A false result can still leave the name set, when only the role below is refused.
    if (!this->name(control, name)) return false;
    VARIANT role{};
    role.vt = VT_I4;
    role.lVal = ROLE_SYSTEM_GRAPHIC;
    return SUCCEEDED(
        m_services->SetHwndProp(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_ROLE, role));
}

void AccessibleNames::forget(HWND control) {
    if (m_services == nullptr) return;
    m_services->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                               kAnnotated.data(), static_cast<int>(kAnnotated.size()));
}

}  // namespace infusotto::win32
