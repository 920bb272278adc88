/*
 * Shows a fraction on a window's taskbar button: the first show creates the shell's object, later
 * calls reuse it, and the destructor releases it.
 */
#include "app/win32/taskbar.h"

#include <shobjidl.h>

#include <algorithm>
#include <cmath>

namespace infusotto::win32 {

namespace {

constexpr ULONGLONG kSteps = 1000;  // the bar's resolution, far finer than its pixels

}  // namespace

TaskbarProgress::~TaskbarProgress() {
    if (m_taskbar != nullptr) m_taskbar->Release();
}

UINT TaskbarProgress::button_created_message() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void TaskbarProgress::show(HWND window, std::optional<double> fraction) {
    // One attempt per object: after a failure the pointer stays null and later calls return early.
    if (!m_asked) {
        m_asked = true;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                    reinterpret_cast<void**>(&m_taskbar)))) {
            m_taskbar = nullptr;
        } else if (FAILED(m_taskbar->HrInit())) {
            // Created but unusable: released here, as the destructor will find only null.
            m_taskbar->Release();
            m_taskbar = nullptr;
        }
    }
    if (m_taskbar == nullptr || window == nullptr) return;
    if (!fraction) {
        m_taskbar->SetProgressState(window, TBPF_NOPROGRESS);
        return;
    }
    // Clamped before the cast to unsigned: 0.4567 becomes 457, -0.2 becomes 0, 1.7 becomes 1000.
    const auto done = static_cast<ULONGLONG>(std::lround(std::clamp(*fraction, 0.0, 1.0) * kSteps));
    m_taskbar->SetProgressState(window, TBPF_NORMAL);
    m_taskbar->SetProgressValue(window, done, kSteps);
}

}  // namespace infusotto::win32
