// The Win32 backend beside another program, under Wine on an X server: a window shown while
// the other program is in the foreground comes out on top without the keyboard, and holds
// nothing above once the person has used it; and the names assistive technologies read for
// the text field and the picture.

#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/text.h"
#include "app/win32/win32_backend.h"
#include "app/core.h"
#include "program/infusotto.h"
#include "tests/win32/com_stand_in.h"
#include "tests/win32/screen.h"

namespace infusotto::win32 {
namespace {

namespace screen = infusotto::testing::screen;
using namespace std::chrono_literals;

// Tests Win32Backend directly, without the runtime, with a sink that counts button clicks. The
// stacking test puts a full-screen window on another thread beside the backend's windows, which
// belong to the test's own thread, so waiting there has to dispatch messages as well. The
// accessible names are tested twice: once by reading them through the system's IAccessible
// objects, which is skipped where annotations are not implemented, and once against a recording
// service registered in place of the system's.
constexpr auto kPatience = 5000ms;

// Only clicks matter here: a count above zero shows that a key meant for the other program pressed
// a button of the backend.
class ClickCounter final : public EventSink {
public:
    int clicks = 0;
    void on_click(FormKind, std::size_t) override { ++clicks; }
    void on_tick(FormKind, std::size_t) override {}
    void on_close_box(FormKind) override {}
};

WindowDefinition program_definition(FormKind kind) {
    WindowDefinition def;
    std::string problem;
    const KindDescription& entry = infusotto_program().kinds[index_of(kind)];
    EXPECT_EQ(entry.definition(def, problem), Status::Ok) << problem;
    // As the core hands it over: each picture told what it shows.
    EXPECT_TRUE(describe_pictures(def, entry.pictures, infusotto_program().pictures));
    return def;
}

// Another program: a window that covers the screen, in the foreground, on a thread with a
// message loop of its own. The backend tells its own windows by their thread, as the
// system's foreground rules tell programs apart; it counts the keys it is given.
class OtherProgram {
public:
    OtherProgram() {
        // Started in the body and not in the initializer list: m_thread is declared before the
        // mutex, the condition variable and the handle that the new thread uses.
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        // Blocks until the window exists, so hwnd() is valid once the constructor has returned.
        // The predicate also covers a notification sent before this wait begins.
        m_made.wait(lock, [this] { return m_hwnd != nullptr; });
    }
    // The close is posted, since only the thread that made a window can destroy it. There
    // DefWindowProcW destroys the window, WM_DESTROY posts the quit message, the loop in run()
    // ends, and the join returns.
    ~OtherProgram() {
        PostMessageW(m_hwnd, WM_CLOSE, 0, 0);
        m_thread.join();
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Read without the lock: the handle is written once, before the constructor returns.
    HWND hwnd() const { return m_hwnd; }
    int keys() const { return m_keys; }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        // Null for the messages that arrive while CreateWindowExW is still running, because run()
        // stores the pointer only afterwards.
        auto* self = reinterpret_cast<OtherProgram*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (message == WM_KEYDOWN && self != nullptr) ++self->m_keys;
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }

    // Creation and message loop share this function because a window's messages go to the queue of
    // the thread that created it.
    void run() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &OtherProgram::proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.lpszClassName = L"InfusottoTestOtherProgram";
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Altro programma", WS_OVERLAPPEDWINDOW, 0, 0,
                                    GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                    wc.hInstance, nullptr);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(hwnd, SW_SHOW);
        SetForegroundWindow(hwnd);
        {
            // The handle is published last, after the window is shown and has asked for the
            // foreground, so the constructor does not return before that.
            std::lock_guard lock(m_mutex);
            m_hwnd = hwnd;
        }
        m_made.notify_one();
        MSG message;
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; comparing with > 0 ends the loop on
        // both.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Frees the class name so that another instance can register it again. The window is
        // already destroyed by then, as a class in use cannot be unregistered.
        UnregisterClassW(wc.lpszClassName, wc.hInstance);
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_made;
    HWND m_hwnd = nullptr;
    // Counted on the window's thread and read on the test's, hence atomic.
    std::atomic<int> m_keys = 0;
};

// Whether a is above b among the top-level windows.
bool above(HWND a, HWND b) {
    // Goes from the top of the Z order downwards, so whichever of the two turns up first is the
    // higher one. If neither is found the answer is false.
    for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == a) return true;
        if (w == b) return false;
    }
    return false;
}

bool topmost(HWND hwnd) { return (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

class BesideAnotherProgram : public ::testing::Test {
protected:
    // The sink is attached before a test can create a window, so there is a receiver for the first
    // event.
    BesideAnotherProgram() { m_backend.attach(m_sink); }

    // Waits while handing this thread's messages to the backend. The backend's windows live on
    // this thread, and without dispatching they would neither paint nor handle activation.
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
        return screen::wait_until(done, limit, [this](MSG& m) { m_backend.dispatch(m); });
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value; the handle
    // comes from the backend even after a failed creation.
    HWND make(FormKind kind) {
        const WindowDefinition def = program_definition(kind);
        EXPECT_EQ(m_backend.create_window(kind, def, focus_order(def)), Status::Ok);
        return m_backend.window(kind);
    }

    ClickCounter m_sink;
    Win32Backend m_backend{GetModuleHandleW(nullptr), infusotto_program().identity};
};

TEST_F(BesideAnotherProgram, AWindowShownComesOutOnTopWithoutTheKeyboardAndIsNotHeldThere) {
    HWND selection = make(Form1);
    ASSERT_EQ(m_backend.show_window(Form1), Status::Ok);
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == selection; })) << "the first window opens in front";

    // Made after the selection window is in front, so that it takes the foreground from it and
    // covers it.
    OtherProgram other;
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == other.hwnd() && above(other.hwnd(), selection); }));
    // Wine hands the focus on through the X server; a late word from it would come after the
    // show, where a person is slower.
    wait_for([] { return false; }, 300ms);

    for (FormKind kind : {Form2, Form3}) {
        SCOPED_TRACE(std::string(name_of(kind)));
        HWND stage = make(kind);
        ASSERT_EQ(m_backend.show_window(kind), Status::Ok);
        // The condition never holds, so this is 300 ms of dispatching: time for a late change of
        // stacking or focus to arrive before the checks.
        wait_for([] { return false; }, 300ms);
        EXPECT_TRUE(IsWindowVisible(stage));
        EXPECT_TRUE(above(stage, other.hwnd())) << "under the other program";
        EXPECT_EQ(GetForegroundWindow(), other.hwnd()) << "the keyboard was taken from the other program";
        // Being above the other window must come from the stacking order and not from the topmost
        // style, which would keep the stage there after the person goes back to the other program.
        EXPECT_FALSE(topmost(stage)) << "held above every window";
        // The count is taken before the key is pressed, so the wait below looks for an increase
        // and keys from the previous round do not satisfy it.
        const int keys = other.keys();
        screen::press_key(VK_SPACE);
        EXPECT_TRUE(wait_for([&] { return other.keys() > keys; })) << "a key typed went elsewhere";
        EXPECT_EQ(m_sink.clicks, 0) << "a space typed in the other program pressed a hide button";
    }

    // The person clicks the last stage window, then the other program again.
    HWND stage = m_backend.window(Form3);
    const RECT client = screen::client_on_screen(stage);
    screen::click_at({(client.left + client.right) / 2, (client.top + client.bottom) / 2});
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == stage; })) << "a click does not activate it";
    // 20 pixels in from the bottom right corner, at 1004, 748 on a screen of 1024 by 768. The
    // other window covers the whole screen, and the test relies on no stage reaching that corner.
    screen::click_at({GetSystemMetrics(SM_CXSCREEN) - 20, GetSystemMetrics(SM_CYSCREEN) - 20});
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == other.hwnd(); }));
    // The selection window is checked too, as it was shown by the backend like the stages.
    for (FormKind kind : {Form1, Form2, Form3})
        EXPECT_TRUE(wait_for([&] { return above(other.hwnd(), m_backend.window(kind)); }))
            << name_of(kind) << " is held above the other program";
}

// Under an X window manager Wine manages the windows, and the manager may hand a window
// shown without activation the keyboard all the same: the typing meant for the other
// program, which goes on, is swallowed; after a second's pause a Space presses the hide
// button. Run by managed.sh, which says --managed; skipped elsewhere.
TEST_F(BesideAnotherProgram, ManagedAndHandedTheKeyboardItSwallowsTheTypingThatGoesOn) {
    const auto& args = screen::arguments();
    if (std::find(args.begin(), args.end(), "--managed") == args.end())
        GTEST_SKIP() << "needs Wine's managed windows under a window manager (managed.sh)";
    HWND selection = make(Form1);
    ASSERT_EQ(m_backend.show_window(Form1), Status::Ok);
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == selection; })) << "the first window opens in front";
    OtherProgram other;
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == other.hwnd(); }));
    wait_for([] { return false; }, 300ms);

    HWND stage = make(Form2);
    ASSERT_EQ(m_backend.show_window(Form2), Status::Ok);
    ASSERT_TRUE(wait_for([&] { return GetForegroundWindow() == stage; }))
        << "the window manager did not hand the stage window the keyboard: the case is not there";
    // Three seconds of typing, a key every 150 ms, Space and Enter among the letters.
    for (int i = 0; i < 20; ++i) {
        const WORD key = i % 3 == 2 ? VK_SPACE : i % 7 == 6 ? VK_RETURN : static_cast<WORD>('A' + i);
        screen::press_key(key);
        wait_for([] { return false; }, 150ms);
    }
    EXPECT_EQ(m_sink.clicks, 0) << "typing meant for the other program pressed a button";
    EXPECT_TRUE(IsWindowVisible(stage));
    wait_for([] { return false; }, 1200ms);
    screen::press_key(VK_SPACE);
    EXPECT_TRUE(wait_for([&] { return m_sink.clicks == 1; })) << "a Space after a second's pause pressed nothing";
}

// What a screen reader asks the system's accessibility proxy of a control.
struct Accessible {
    std::wstring name;
    long role = 0;
};

// Gives an empty name and role 0 when the control has no accessible object, so the caller's
// comparison fails without a null pointer being used.
Accessible accessible_of(HWND control) {
    Accessible seen;
    IAccessible* object = nullptr;
    EXPECT_HRESULT_SUCCEEDED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                        reinterpret_cast<void**>(&object)));
    if (object == nullptr) return seen;
    VARIANT self{};
    // An integer variant holding CHILDID_SELF asks about the object itself and not one of its
    // children.
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    // Success alone is not enough: S_FALSE counts as success and comes with no string. The caller
    // owns the returned string and has to free it.
    if (SUCCEEDED(object->get_accName(self, &name)) && name != nullptr) {
        seen.name = name;
        SysFreeString(name);
    }
    VARIANT role{};
    // A role may also be returned as a string; only the integer form is taken, and otherwise the
    // role stays 0.
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4) seen.role = role.lVal;
    object->Release();
    return seen;
}

struct Expected {
    // The index into the definition's controls, the same one that the backend's control() takes.
    std::size_t control;
    std::wstring name;
    long role;  // 0: the system's own
};

// Text1 by its text, Image1 by what it shows, as a graphic.
std::vector<Expected> expected_names(const WindowDefinition& def) {
    std::vector<Expected> expected;
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDefinition& c = def.controls[i];
        // Role 0 makes the tests leave the role unchecked, since an edit control already has a
        // fitting one.
        if (c.kind == ControlKind::TextBox) expected.push_back({i, from_cp1252(c.text).value_or(L"?"), 0});
        if (c.kind == ControlKind::Image) expected.push_back({i, L"Tazza di t\u00e8", ROLE_SYSTEM_GRAPHIC});
    }
    return expected;
}

TEST_F(BesideAnotherProgram, AScreenReaderHearsTheTextFieldByItsTextAndThePictureByWhatItShows) {
    // Wine 8's annotation service is a stub: every call answers E_NOTIMPL.
    IAccPropServices* services = nullptr;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IAccPropServices, reinterpret_cast<void**>(&services)));
    const HRESULT annotates = services->SetHwndPropStr(GetDesktopWindow(), static_cast<DWORD>(OBJID_CLIENT),
                                                       CHILDID_SELF, PROPID_ACC_HELP, L"");
    services->Release();
    if (annotates == E_NOTIMPL) GTEST_SKIP() << "this system's oleacc does not annotate controls";

    const WindowDefinition def = program_definition(Form1);
    make(Form1);
    for (const Expected& e : expected_names(def)) {
        SCOPED_TRACE(def.controls[e.control].name);
        const Accessible seen = accessible_of(m_backend.control(Form1, e.control));
        EXPECT_EQ(seen.name, e.name);
        if (e.role != 0) {
            EXPECT_EQ(seen.role, e.role);
        }
    }
}

// The system's annotation service as a screen reader's proxy would read it: what was set
// for which control, until it is cleared. Registered in this apartment, it is what the
// backend's CoCreateInstance gets.
// COM interfaces have no virtual destructor: objects go through Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class RecordingAnnotations final : public ComStandIn<IAccPropServices> {
public:
    std::map<HWND, std::wstring> names;
    std::map<HWND, long> roles;
    std::vector<HWND> cleared;

    RecordingAnnotations() : ComStandIn({IID_IAccPropServices}) {
        EXPECT_HRESULT_SUCCEEDED(enlist_as(CLSID_AccPropServices));
    }
    ~RecordingAnnotations() { revoke(); }

    HRESULT WINAPI SetHwndPropStr(HWND hwnd, DWORD object, DWORD child, MSAAPROPID prop, LPCWSTR text) override {
        if (object != static_cast<DWORD>(OBJID_CLIENT) || child != CHILDID_SELF || prop != PROPID_ACC_NAME)
            return E_INVALIDARG;
        names[hwnd] = text;
        return S_OK;
    }
    HRESULT WINAPI SetHwndProp(HWND hwnd, DWORD object, DWORD child, MSAAPROPID prop, VARIANT value) override {
        if (object != static_cast<DWORD>(OBJID_CLIENT) || child != CHILDID_SELF || prop != PROPID_ACC_ROLE ||
            value.vt != VT_I4)
            return E_INVALIDARG;
        roles[hwnd] = value.lVal;
        return S_OK;
    }
    HRESULT WINAPI ClearHwndProps(HWND hwnd, DWORD, DWORD, const MSAAPROPID* props, int count) override {
        const MSAAPROPID* end = props + count;
        if (std::find(props, end, PROPID_ACC_NAME) != end && IsWindow(hwnd)) {
            cleared.push_back(hwnd);
            names.erase(hwnd);
            roles.erase(hwnd);
        }
        return S_OK;
    }

    HRESULT WINAPI SetPropValue(const BYTE*, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetPropServer(const BYTE*, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearProps(const BYTE*, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHwndPropServer(HWND, DWORD, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ComposeHwndIdentityString(HWND, DWORD, DWORD, BYTE**, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI DecomposeHwndIdentityString(const BYTE*, DWORD, HWND*, DWORD*, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuProp(HMENU, DWORD, MSAAPROPID, VARIANT) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropStr(HMENU, DWORD, MSAAPROPID, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI SetHmenuPropServer(HMENU, DWORD, const MSAAPROPID*, int, IAccPropServer*, AnnoScope) override {
        return E_NOTIMPL;
    }
    HRESULT WINAPI ClearHmenuProps(HMENU, DWORD, const MSAAPROPID*, int) override { return E_NOTIMPL; }
    HRESULT WINAPI ComposeHmenuIdentityString(HMENU, DWORD, BYTE**, DWORD*) override { return E_NOTIMPL; }
    HRESULT WINAPI DecomposeHmenuIdentityString(const BYTE*, DWORD, HMENU*, DWORD*) override { return E_NOTIMPL; }
};
#pragma GCC diagnostic pop

TEST(AccessibleNames, TheBackendNamesTheTextFieldAndThePictureAndClearsThemWhenTheWindowGoes) {
    RecordingAnnotations annotations;
    ClickCounter sink;
    Win32Backend backend(GetModuleHandleW(nullptr), infusotto_program().identity);
    backend.attach(sink);
    for (FormKind kind : {Form1, Form6}) {
        SCOPED_TRACE(std::string(name_of(kind)));
        const WindowDefinition def = program_definition(kind);
        ASSERT_EQ(backend.create_window(kind, def, focus_order(def)), Status::Ok);
        std::map<HWND, std::wstring> names;
        std::map<HWND, long> roles;
        for (const Expected& e : expected_names(def)) {
            HWND control = backend.control(kind, e.control);
            names[control] = e.name;
            if (e.role != 0) roles[control] = e.role;
        }
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(annotations.names, names);
        EXPECT_EQ(annotations.roles, roles);
        backend.destroy_window(kind);
        EXPECT_TRUE(annotations.names.empty()) << "names left for windows that are gone";
        EXPECT_TRUE(annotations.roles.empty());
    }
}

}  // namespace
}  // namespace infusotto::win32
