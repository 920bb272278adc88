#pragma once
// Names for assistive technologies where a control's text is not its name: a text field is
// named by the text it starts with (its own name would be its label's, and it has none), a
// picture by what it shows. Through oleacc's dynamic annotation, which the system's
// accessibility proxies read before the control's own properties. COM must be initialised.

#include <windows.h>

#include <string>

struct IAccPropServices;

namespace infusotto::win32 {

class AccessibleNames {
public:
    AccessibleNames();
    ~AccessibleNames();
    AccessibleNames(const AccessibleNames&) = delete;
    AccessibleNames& operator=(const AccessibleNames&) = delete;

    // False where the system has no annotation service, or refuses this one: the control
    // then keeps the name the system gives it.
    bool name(HWND control, const std::wstring& name);
    // A picture: its name, and the role of a graphic rather than of static text.
    bool name_picture(HWND control, const std::wstring& name);
    // Before the control goes.
    void forget(HWND control);

private:
    IAccPropServices* m_services = nullptr;
};

}  // namespace infusotto::win32
