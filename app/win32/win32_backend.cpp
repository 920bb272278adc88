#include "app/win32/win32_backend.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/win32/dpi.h"
#include "app/win32/front.h"
#include "app/win32/picture.h"
#include "app/win32/text.h"

namespace infusotto::win32 {

namespace {

// The ordinary top-level frame: title bar with its close box, sizable. Children are left
// out of the window's own painting, and the dialog manager walks into it for Tab.
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_CONTROLPARENT;
// Control ids and timer ids are the control's index plus these; clear of IDOK and
// IDCANCEL, which the dialog manager sends for Enter and Esc.
constexpr UINT_PTR kFirstControlId = 100;
constexpr UINT_PTR kFirstTimerId = 100;
// What the notification-area icon of an announcement sends its window.
constexpr UINT kAnnouncementMessage = WM_APP + 1;
// SND_SYSTEM, which mingw-w64's header lacks: at the volume the user set for system sounds.
constexpr DWORD kSystemSound = 0x00200000;

RECT pixel_box(const Box& twips, UINT dpi) {
    const Box box = to_pixels(twips, static_cast<int>(dpi));
    return {box.left, box.top, box.left + box.width, box.top + box.height};
}

// The Windows-1252 text as it stands, byte for byte, where the system cannot convert it.
std::wstring widened(std::string_view bytes) {
    std::wstring text;
    for (char c : bytes) text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return text;
}

// The screen less the taskbar, on the monitor that holds most of `area`.
RECT work_area_at(const RECT& area) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!GetMonitorInfoW(MonitorFromRect(&area, MONITOR_DEFAULTTONEAREST), &monitor)) return area;
    return monitor.rcWork;
}

// The frame around a definition's client area, moved just enough to lie inside the work
// area of the monitor it falls on. A window larger than that area at the monitor's density
// is laid out at the largest density at which it fits (`layout_dpi`), down to 96, so that
// every control stays in reach; its frame is drawn at the monitor's.
bool place_frame(const Box& client, UINT monitor_dpi, UINT& layout_dpi, RECT& frame) {
    const RECT area = work_area_at(pixel_box(client, monitor_dpi));
    for (layout_dpi = monitor_dpi;; --layout_dpi) {
        frame = pixel_box(client, layout_dpi);
        if (!frame_around(frame, kFormStyle, kFormExStyle, monitor_dpi)) return false;
        const bool fits = frame.right - frame.left <= area.right - area.left &&
                          frame.bottom - frame.top <= area.bottom - area.top;
        if (fits || layout_dpi <= kBaseDpi) break;
    }
    OffsetRect(&frame, shift_inside(frame.left, frame.right, area.left, area.right),
               shift_inside(frame.top, frame.bottom, area.top, area.bottom));
    return true;
}

// The program's names for the system, UTF-8 (ASCII for a class name).
std::wstring utf8_to_wide(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return wide;
}

// The colour of what a label stands on, and of windows that give none: the platform's.
HBRUSH face_brush() { return GetSysColorBrush(COLOR_BTNFACE); }

}  // namespace

struct Win32Backend::Form {
    Win32Backend* backend = nullptr;
    FormKind kind{};
    HWND hwnd = nullptr;
    HBRUSH back_brush = nullptr;  // the definition's colour, when it gives one
    Bitmap picture;
    UINT dpi = kBaseDpi;          // of the monitor the window is on
    HFONT font = nullptr;
    bool font_owned = false;
    std::vector<HWND> controls;   // by index; none for timers
    std::vector<ControlKind> kinds;
    std::vector<Box> boxes;       // twips, as the definition gives them
    std::vector<Bitmap> images;   // by index; Image controls only
    HWND focus = nullptr;         // where the focus goes when the window is activated
    bool announced = false;       // its notification-area icon is up

    Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;
    ~Form() {
        withdraw_announcement();
        for (HWND child : controls)
            if (child != nullptr) backend->m_names.forget(child);
        if (hwnd != nullptr) DestroyWindow(hwnd);  // its timers and controls go with it
        if (back_brush != nullptr) DeleteObject(back_brush);
        if (font_owned) DeleteObject(font);
    }

    // The notification-area icon of the window's announcement: one per window.
    NOTIFYICONDATAW announcement_icon() const {
        NOTIFYICONDATAW icon{};
        icon.cbSize = sizeof(icon);
        icon.hWnd = hwnd;
        icon.uID = 1;
        return icon;
    }

    // The taskbar button flashes until the window is in front; the icon, the class's small
    // one, shows the summary as a balloon and reports clicks to the window.
    void announce(const std::wstring& summary, const std::wstring& title) {
        FLASHWINFO flash{sizeof(flash), hwnd, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
        FlashWindowEx(&flash);
        NOTIFYICONDATAW icon = announcement_icon();
        icon.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_INFO;
        icon.uCallbackMessage = kAnnouncementMessage;
        icon.hIcon = reinterpret_cast<HICON>(GetClassLongPtrW(hwnd, GCLP_HICONSM));
        summary.copy(icon.szTip, std::size(icon.szTip) - 1);
        summary.copy(icon.szInfo, std::size(icon.szInfo) - 1);
        title.copy(icon.szInfoTitle, std::size(icon.szInfoTitle) - 1);
        icon.dwInfoFlags = NIIF_USER;  // with the program's icon
        if (announced) {
            Shell_NotifyIconW(NIM_MODIFY, &icon);
        } else {
            announced = Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;  // no shell: the flash alone
        }
    }

    void withdraw_announcement() {
        if (!announced) return;
        announced = false;
        NOTIFYICONDATAW icon = announcement_icon();
        Shell_NotifyIconW(NIM_DELETE, &icon);
    }

    // The balloon or the icon clicked: the window comes forward, active.
    void announcement_clicked(LPARAM event) const {
        if (event != NIN_BALLOONUSERCLICK && event != WM_LBUTTONUP) return;
        if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
        SetForegroundWindow(hwnd);
    }

    bool is(std::size_t index, ControlKind wanted) const { return index < kinds.size() && kinds[index] == wanted; }

    // The dialog font at the window's density, on every control.
    void apply_font() {
        bool owned = false;
        HFONT next = gui_font(dpi, owned);
        for (HWND child : controls)
            if (child != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(next), FALSE);
        if (font_owned) DeleteObject(font);
        font = next;
        font_owned = owned;
    }

    void place_controls() const {
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i] == nullptr) continue;
            const RECT r = pixel_box(boxes[i], dpi);
            SetWindowPos(controls[i], nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    // The window's colour where the picture does not reach, then the picture at its own
    // size from the client area's top-left. `origin` is where the client area's corner
    // lies in dc, so a control can draw what lies under it.
    void paint_background(HDC dc, POINT origin, const RECT& area) const {
        HBRUSH brush = back_brush != nullptr ? back_brush : face_brush();
        const int width = logical_to_pixels(picture.width(), dpi);
        const int height = logical_to_pixels(picture.height(), dpi);
        const LONG picture_right = origin.x + width;
        const LONG picture_bottom = origin.y + height;
        const RECT right = {std::max(area.left, picture_right), area.top, area.right, area.bottom};
        const RECT below = {area.left, std::max(area.top, picture_bottom), std::min(area.right, picture_right),
                            area.bottom};
        if (right.left < right.right && right.top < right.bottom) FillRect(dc, &right, brush);
        if (below.left < below.right && below.top < below.bottom) FillRect(dc, &below, brush);
        picture.draw(dc, origin.x, origin.y, width, height);
    }

    std::optional<std::size_t> index_of(HWND child) const {
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (controls[i] == child && child != nullptr) return i;
        return std::nullopt;
    }

    void paint() const {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        paint_background(dc, POINT{0, 0}, paint.rcPaint);
        EndPaint(hwnd, &paint);
    }
    void print(HDC dc) const {
        RECT area;
        GetClientRect(hwnd, &area);
        paint_background(dc, POINT{0, 0}, area);
    }

    void remember_focus() {
        HWND now = GetFocus();
        if (now != nullptr && IsChild(hwnd, now)) focus = now;
    }
    // The window itself takes no focus: it goes back to the control that had it.
    bool give_back_focus() const {
        if (focus == nullptr || !IsWindow(focus)) return false;
        SetFocus(focus);
        return true;
    }

    // The dialog manager's Tab order is the z-order: focusable controls first, in focus
    // order, then the rest in definition order. The first of the order has the focus.
    void stack_in_focus_order(std::span<const std::size_t> focus_order) {
        std::vector<HWND> stacking;
        for (std::size_t index : focus_order)
            if (index < controls.size() && controls[index] != nullptr) stacking.push_back(controls[index]);
        for (HWND child : controls)
            if (child != nullptr && std::find(stacking.begin(), stacking.end(), child) == stacking.end())
                stacking.push_back(child);
        HWND above = HWND_TOP;
        for (HWND child : stacking) {
            SetWindowPos(child, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            above = child;
        }
        if (!focus_order.empty() && focus_order.front() < controls.size()) focus = controls[focus_order.front()];
    }

    // An image control: what lies under it where its picture does not reach, then the
    // picture. False for an item that is not one of ours.
    bool draw_image(const DRAWITEMSTRUCT& item) const {
        const auto index = index_of(item.hwndItem);
        if (item.CtlType != ODT_STATIC || !index) return false;
        RECT box;
        GetWindowRect(item.hwndItem, &box);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&box), 2);
        paint_background(item.hDC, POINT{-box.left, -box.top}, item.rcItem);
        const Bitmap& image = images[*index];
        image.draw(item.hDC, 0, 0, logical_to_pixels(image.width(), dpi), logical_to_pixels(image.height(), dpi));
        return true;
    }

    // An opaque label in the platform's colours, whatever the window's colour; none for
    // other controls.
    HBRUSH label_colours(HDC dc, HWND child) const {
        const auto index = index_of(child);
        if (!index || !is(*index, ControlKind::Label)) return nullptr;
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return face_brush();
    }

    // Moved to a monitor of another density: the system suggests the frame, the controls
    // and the font follow.
    void move_to_density(UINT new_dpi, const RECT& suggested) {
        dpi = new_dpi;
        SetWindowPos(hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                     suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        apply_font();
        place_controls();
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
};

Win32Backend::Win32Backend(HINSTANCE instance, const AppIdentity& identity)
    : m_instance(instance), m_class_name(identity.window_class.empty() ? L"FormsRuntimeWindow" : utf8_to_wide(identity.window_class)), m_title(utf8_to_wide(identity.title)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Win32Backend::form_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_DEFAULTCOLOR));
    wc.lpszClassName = m_class_name.c_str();
    m_class = RegisterClassExW(&wc);  // none: every create_window fails
}

Win32Backend::~Win32Backend() {
    m_forms.clear();
    if (m_class != 0) UnregisterClassW(m_class_name.c_str(), m_instance);
}

Win32Backend::Form* Win32Backend::find(FormKind kind) const {
    auto it = m_forms.find(kind);
    return it == m_forms.end() ? nullptr : it->second.get();
}

HWND Win32Backend::window(FormKind kind) const {
    const Form* form = find(kind);
    return form == nullptr ? nullptr : form->hwnd;
}

HWND Win32Backend::control(FormKind kind, std::size_t index) const {
    const Form* form = find(kind);
    return form == nullptr || index >= form->controls.size() ? nullptr : form->controls[index];
}

Status Win32Backend::create_window(FormKind kind, const WindowDefinition& def,
                                   std::span<const std::size_t> focus_order) {
    if (m_class == 0 || m_forms.contains(kind)) return Status::SystemError;
    auto form = std::make_unique<Form>();
    form->backend = this;
    form->kind = kind;

    const auto caption = from_cp1252(def.caption);
    auto picture = decode_jpeg(def.picture);
    if (!caption || !picture) return Status::SystemError;
    form->picture = std::move(*picture);
    if (def.back_color) {
        form->back_brush = CreateSolidBrush(*def.back_color);  // both 0x00BBGGRR
        if (form->back_brush == nullptr) return Status::OutOfMemory;
    }
    if (Status s = make_frame(*form, def.client, *caption); !ok(s)) return s;

    const std::size_t count = def.controls.size();
    form->controls.assign(count, nullptr);
    form->images.resize(count);
    form->kinds.resize(count);
    form->boxes.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (Status s = make_control(*form, i, def.controls[i]); !ok(s)) return s;
    }
    // No definition sets a font: the platform's default for dialogs.
    form->apply_font();
    form->stack_in_focus_order(focus_order);

    m_forms[kind] = std::move(form);
    return Status::Ok;
}

// The definition places the client area, in pixels at the density of the monitor it falls
// on; the frame goes around it, inside the monitor's work area.
Status Win32Backend::make_frame(Form& form, const Box& client, const std::wstring& caption) {
    const UINT monitor_dpi = dpi_at(pixel_box(client, system_dpi()));
    RECT frame{};
    if (!place_frame(client, monitor_dpi, form.dpi, frame)) return Status::SystemError;
    // While a message box waits, a new window waits with the others.
    const DWORD form_style = kFormStyle | (m_modal_boxes > 0 ? WS_DISABLED : 0);
    HWND hwnd = CreateWindowExW(kFormExStyle, m_class_name.c_str(), caption.c_str(), form_style, frame.left, frame.top,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, m_instance,
                                &form);
    if (hwnd == nullptr) return Status::SystemError;
    form.hwnd = hwnd;  // from here on the form destroys the window on every way out
    if (const UINT dpi = dpi_of(hwnd); dpi != monitor_dpi) {  // the system placed it elsewhere
        if (!place_frame(client, dpi, form.dpi, frame)) return Status::SystemError;
        SetWindowPos(hwnd, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return Status::Ok;
}

Status Win32Backend::make_control(Form& form, std::size_t i, const ControlDefinition& c) {
    form.kinds[i] = c.kind;
    form.boxes[i] = c.box;
    const wchar_t* window_class = nullptr;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD ex_style = 0;
    std::optional<std::wstring> text = std::wstring();
    switch (c.kind) {
    case ControlKind::CommandButton:
        window_class = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE;  // centred, wrapped at spaces
        text = from_cp1252(c.caption);
        break;
    case ControlKind::TextBox:
        window_class = L"EDIT";
        style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
        ex_style = WS_EX_CLIENTEDGE;
        text = from_cp1252(c.text);
        break;
    case ControlKind::Label:
        window_class = L"STATIC";
        style |= SS_LEFT | SS_NOPREFIX;  // wraps at spaces; "&" is no access key here
        text = from_cp1252(c.caption);
        break;
    case ControlKind::Image: {
        window_class = L"STATIC";
        style |= SS_OWNERDRAW;  // drawn at the picture's own size, cut by the box
        auto image = decode_jpeg(c.picture);
        if (!image) return Status::SystemError;
        form.images[i] = std::move(*image);
        break;
    }
    case ControlKind::Timer:
        return Status::Ok;  // never drawn; armed by the core
    }
    if (!text) return Status::SystemError;
    const RECT box = pixel_box(c.box, form.dpi);
    HWND child = CreateWindowExW(ex_style, window_class, text->c_str(), style, box.left, box.top, box.right - box.left,
                                 box.bottom - box.top, form.hwnd, reinterpret_cast<HMENU>(kFirstControlId + i),
                                 m_instance, nullptr);
    if (child == nullptr) return Status::SystemError;
    form.controls[i] = child;
    // Named as on the other desktops; without the system's annotation service a control
    // keeps the name the system gives it.
    if (c.kind == ControlKind::TextBox) m_names.name(child, *text);
    if (c.kind == ControlKind::Image) m_names.name_picture(child, from_cp1252(c.picture_shows).value_or(widened(c.picture_shows)));
    return Status::Ok;
}

void Win32Backend::destroy_window(FormKind kind) {
    // Out of the map first: while the window goes, it is no longer this kind's window.
    m_keys.closed(kind);
    auto node = m_forms.extract(kind);
    if (!node.empty()) node.mapped().reset();
}

Status Win32Backend::show_window(FormKind kind) {
    Form* form = find(kind);
    if (form == nullptr) return Status::InvalidCall;
    if (m_modal_boxes > 0) {
        // Behind the box that waits; it comes to the front when the box closes.
        ShowWindow(form->hwnd, SW_SHOWNA);
        if (HWND box = GetActiveWindow(); box != nullptr && box != form->hwnd)
            SetWindowPos(form->hwnd, box, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        m_shown_while_modal = kind;
        return Status::Ok;
    }
    // The keyboard is taken only from ourselves: while another program is in the
    // foreground the window opens on top without it. The first window of all opens as a
    // launched program's does.
    if (m_shown_any && opens_behind()) {
        m_keys.opened(kind, true, KeyRule::Time(GetTickCount64()));
        show_in_front_quietly(form->hwnd);
        return Status::Ok;
    }
    m_keys.opened(kind, false, KeyRule::Time(GetTickCount64()));
    m_shown_any = true;
    ShowWindow(form->hwnd, SW_SHOW);
    SetWindowPos(form->hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(form->hwnd);
    return Status::Ok;
}

// The program's windows and boxes are all on this thread: with one of them in the
// foreground the user is with the program already.
void Win32Backend::announce(FormKind kind, std::string_view summary) {
    Form* form = find(kind);
    const HWND foreground = GetForegroundWindow();
    const bool ours = foreground != nullptr && GetWindowThreadProcessId(foreground, nullptr) == GetCurrentThreadId();
    // Heard in front or not; silent where the user set no sound for notifications.
    if (form != nullptr)
        PlaySoundW(L"SystemNotification", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT | kSystemSound);
    if (form == nullptr || ours) return;
    form->announce(from_cp1252(summary).value_or(widened(summary)), m_title);
}

void Win32Backend::show_progress(std::optional<double> fraction) {
    m_progress = fraction && *fraction < 1.0 ? fraction : std::nullopt;
    m_progress_given = true;
    for (const auto& [kind, form] : m_forms)
        if (IsWindowVisible(form->hwnd)) m_taskbar.show(form->hwnd, m_progress);
}

Status Win32Backend::hide_window(FormKind kind) {
    Form* form = find(kind);
    if (form == nullptr) return Status::InvalidCall;
    ShowWindow(form->hwnd, SW_HIDE);
    m_keys.closed(kind);
    return Status::Ok;
}

Status Win32Backend::arm_timer(FormKind kind, std::size_t control, std::uint32_t ms) {
    Form* form = find(kind);
    if (form == nullptr) return Status::InvalidCall;
    // The same id again replaces the timer, so its count starts afresh.
    if (SetTimer(form->hwnd, kFirstTimerId + control, ms, nullptr) == 0)
        return Status::SystemError;
    return Status::Ok;
}

void Win32Backend::disarm_timer(FormKind kind, std::size_t control) {
    if (Form* form = find(kind)) KillTimer(form->hwnd, kFirstTimerId + control);
}

Status Win32Backend::message_box(std::string_view text, std::string_view title, MessageBoxStyle style,
                                 MessageBoxAnswer& answer) {
    const auto body = from_cp1252(text);
    const auto heading = from_cp1252(title);
    if (!body || !heading) return Status::SystemError;
    // No owner and task-modal: every window of the program waits for the answer.
    UINT flags = MB_TASKMODAL | MB_SETFOREGROUND;
    flags |= style == MessageBoxStyle::OkCancel ? MB_OKCANCEL | MB_DEFBUTTON1 : MB_OK;
    enter_modal();
    const int pressed = MessageBoxW(nullptr, body->c_str(), heading->c_str(), flags);
    leave_modal();
    if (pressed == 0) return Status::SystemError;
    answer = pressed == IDOK ? MessageBoxAnswer::Ok : MessageBoxAnswer::Cancel;
    return Status::Ok;
}

void Win32Backend::error_report(std::string_view text, std::string_view title) {
    const std::wstring body = from_cp1252(text).value_or(widened(text));
    const std::wstring heading = from_cp1252(title).value_or(widened(title));
    enter_modal();
    MessageBoxW(nullptr, body.c_str(), heading.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
    leave_modal();
}

void Win32Backend::enter_modal() {
    // The system disables the windows there are now; those made while the box waits are
    // made disabled (create_window).
    if (m_modal_boxes++ == 0) m_active_before_modal = GetActiveWindow();
}

void Win32Backend::leave_modal() {
    if (--m_modal_boxes > 0) return;
    for (const auto& [kind, form] : m_forms) EnableWindow(form->hwnd, TRUE);
    // A box without owner hands the activation to no window of ours when it closes: the
    // window shown meanwhile comes to the front, else the one that was active before.
    const auto shown = std::exchange(m_shown_while_modal, std::nullopt);
    const HWND before = std::exchange(m_active_before_modal, nullptr);
    HWND next = nullptr;
    if (const Form* form = shown ? find(*shown) : nullptr) next = form->hwnd;
    if (next == nullptr || !IsWindowVisible(next)) next = before;
    for (const auto& [kind, form] : m_forms) {
        if (form->hwnd == next && IsWindowVisible(next)) {
            SetWindowPos(next, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            SetForegroundWindow(next);
            break;
        }
    }
}

void Win32Backend::quit(int exit_code) {
    m_quit_code = exit_code;
    PostQuitMessage(exit_code);
}

std::optional<int> Win32Backend::run() {
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1) return std::nullopt;
        if (got == 0) return m_quit_code = static_cast<int>(message.wParam);  // also a quit from elsewhere
        dispatch(message);
    }
}

void Win32Backend::dispatch(MSG& message) {
    HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    for (const auto& [kind, form] : m_forms) {
        if (form->hwnd != root) continue;
        if (swallowed(*form, message)) return;
        if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
            // Wherever its focus came from, as the dialog manager does only for a default
            // button: its IDOK, sent for any other control, names no control of ours.
            HWND focus = GetFocus();
            if (const auto index = form->index_of(focus); index && form->is(*index, ControlKind::CommandButton))
                SendMessageW(root, WM_COMMAND, MAKEWPARAM(kFirstControlId + *index, BN_CLICKED),
                             reinterpret_cast<LPARAM>(focus));
            return;  // the core may have destroyed the form
        }
        if (IsDialogMessageW(root, &message)) return;
        break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// One of ours in the foreground only as the window manager handed it over leaves the user
// in the other program.
bool Win32Backend::opens_behind() const {
    if (another_program_in_front()) return true;
    const HWND foreground = GetForegroundWindow();
    for (const auto& [kind, form] : m_forms)
        if (form->hwnd == foreground) return m_keys.opens_behind(kind);
    return false;
}

KeyRule::Desktop Win32Backend::desktop() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool wine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    return wine ? KeyRule::Desktop::ActivatesNewWindows : KeyRule::Desktop::UserActivates;
}

bool Win32Backend::swallowed(const Form& form, const MSG& message) {
    switch (message.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
        m_keys.chosen(form.kind);
        return false;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        break;
    default:
        return false;
    }
    const bool press = message.message != WM_KEYUP && message.message != WM_SYSKEYUP;
    switch (m_keys.key(form.kind, press, KeyRule::Time(GetTickCount64()))) {
    case KeyRule::Verdict::Take:
        return false;
    case KeyRule::Verdict::SwallowAndRing:
        MessageBeep(MB_OK);
        return true;
    case KeyRule::Verdict::Swallow:
        return true;
    }
    return false;
}

// Each event is handed to the core with what it needs copied out first: the core may
// destroy the window, and this form with it, before the call returns.
LRESULT CALLBACK Win32Backend::form_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    EventSink* sink = form->backend->m_sink;
    const FormKind kind = form->kind;
    if (message == TaskbarProgress::button_created_message() && message != 0) {
        if (form->backend->m_progress_given) form->backend->m_taskbar.show(hwnd, form->backend->m_progress);
        return 0;
    }

    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT covers every pixel
    case WM_PAINT:
        form->paint();
        return 0;
    case WM_PRINTCLIENT:
        form->print(reinterpret_cast<HDC>(wparam));
        return 0;
    case WM_DRAWITEM:
        if (form->draw_image(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return TRUE;
        break;
    case WM_CTLCOLORSTATIC:
        if (HBRUSH brush = form->label_colours(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam)))
            return reinterpret_cast<LRESULT>(brush);
        break;
    case WM_COMMAND: {
        const auto index = form->index_of(reinterpret_cast<HWND>(lparam));
        if (HIWORD(wparam) != BN_CLICKED || !index || LOWORD(wparam) != kFirstControlId + *index) break;
        if (sink != nullptr) sink->on_click(kind, *index);
        return 0;
    }
    case WM_TIMER: {
        if (wparam < kFirstTimerId || wparam - kFirstTimerId >= form->controls.size()) break;
        if (sink != nullptr) sink->on_tick(kind, wparam - kFirstTimerId);
        return 0;
    }
    case WM_DPICHANGED:
        form->move_to_density(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
        return 0;
    case WM_CLOSE:
        // The core decides: it unloads the window, and the window goes with it.
        if (sink != nullptr) sink->on_close_box(kind);
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) {
            form->remember_focus();
            form->backend->m_keys.deactivated(kind);
        } else {
            form->withdraw_announcement();  // the user is with the window now
            if (LOWORD(wparam) == WA_CLICKACTIVE) form->backend->m_keys.chosen(kind);
            form->backend->m_keys.activated(kind);
        }
        break;
    case kAnnouncementMessage:
        form->announcement_clicked(lparam);
        return 0;
    case WM_SETFOCUS:
        if (form->give_back_focus()) return 0;
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace infusotto::win32
