// The program's windows at the density Wine was set to (its LogPixels setting), given as
// the one argument: geometry in twips at 1440 / dpi twips a pixel, the 8-point dialog font
// at that density, every caption inside its box on no more lines than at 96 dpi, the
// background photo at its logical size, and a move to a monitor of another density. A
// window too large for the screen's work area at that density lies inside it all the same,
// laid out at the largest density at which it fits, every control in reach of the mouse.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/win32/dpi.h"
#include "app/win32/text.h"
#include "app/win32/win32_backend.h"
#include "program/infusotto.h"
#include "tests/win32/screen.h"

namespace infusotto::win32 {
namespace {

namespace screen = infusotto::testing::screen;
using namespace std::chrono_literals;

class ClickRecorder final : public EventSink {
public:
    std::vector<std::size_t> clicked;
    void on_click(FormKind, std::size_t control) override { clicked.push_back(control); }
    void on_tick(FormKind, std::size_t) override {}
    void on_close_box(FormKind) override {}
};

UINT wanted_dpi() {
    const auto& args = screen::arguments();
    return args.empty() ? 0 : static_cast<UINT>(std::atoi(args.front().c_str()));
}

WindowDefinition program_definition(FormKind kind) {
    WindowDefinition def;
    std::string problem;
    EXPECT_EQ(infusotto_program().kinds[index_of(kind)].definition(def, problem), Status::Ok) << problem;
    return def;
}

// Written out here rather than taken from the backend: 1440 / dpi twips a pixel, edges rounded down.
RECT expected_rect(const Box& twips, UINT dpi) {
    const auto px = [dpi](std::int32_t t) { return static_cast<LONG>(t * static_cast<std::int64_t>(dpi) / 1440); };
    return {px(twips.left), px(twips.top), px(twips.left + twips.width), px(twips.top + twips.height)};
}

// The caption laid out as the control lays it out: broken at spaces within `width`.
SIZE text_extent(const std::wstring& text, LONG font_height, LONG width, bool centred) {
    LOGFONTW font{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    font.lfHeight = font_height;
    font.lfWidth = 0;
    HFONT handle = CreateFontIndirectW(&font);
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, handle);
    RECT box = {0, 0, width, 0};
    UINT flags = DT_CALCRECT | DT_WORDBREAK | (centred ? DT_CENTER : DT_LEFT);
    if (!centred) flags |= DT_NOPREFIX;
    DrawTextW(dc, text.c_str(), -1, &box, flags);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    DeleteObject(handle);
    return {box.right - box.left, box.bottom - box.top};
}

LONG font_height_at(UINT dpi) { return -MulDiv(8, static_cast<int>(dpi), 72); }

LONG width_of(const RECT& r) { return r.right - r.left; }
LONG height_of(const RECT& r) { return r.bottom - r.top; }

// The screen less the taskbar, where the window is.
RECT work_area_of(HWND hwnd) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The window's frame with the client area of the design at `layout_dpi`, drawn at the
// monitor's density: whether it would fit into the work area.
bool fits_at(HWND hwnd, const WindowDefinition& def, UINT layout_dpi, UINT monitor_dpi) {
    RECT frame = expected_rect(def.client, layout_dpi);
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), monitor_dpi);
    const RECT area = work_area_of(hwnd);
    return width_of(frame) <= width_of(area) && height_of(frame) <= height_of(area);
}

// The density the design is laid out at, read from the client area's size; 0 for none.
UINT layout_dpi_of(HWND hwnd, const WindowDefinition& def, UINT monitor_dpi) {
    const RECT client = screen::client_on_screen(hwnd);
    for (UINT dpi = monitor_dpi; dpi >= 96; --dpi) {
        const RECT wanted = expected_rect(def.client, dpi);
        if (width_of(wanted) == width_of(client) && height_of(wanted) == height_of(client)) return dpi;
    }
    return 0;
}

// A push button draws its caption inside its bevel and focus rectangle.
LONG inner_width(LONG width, UINT dpi) { return width - 2 * (2 + MulDiv(2, static_cast<int>(dpi), 96)); }

class Dpi : public ::testing::TestWithParam<FormKind> {
protected:
    void SetUp() override {
        ASSERT_NE(wanted_dpi(), 0U) << "usage: windows_dpi_tests DPI";
        ASSERT_EQ(system_dpi(), wanted_dpi()) << "Wine did not take the density it was set to";
        m_backend.attach(m_sink);
    }
    ClickRecorder m_sink;
    Win32Backend m_backend{GetModuleHandleW(nullptr), infusotto_program().identity};
};

TEST_P(Dpi, GeometryFontAndEveryCaptionInsideItsBox) {
    const UINT dpi = wanted_dpi();
    const FormKind kind = GetParam();
    const WindowDefinition def = program_definition(kind);
    ASSERT_EQ(m_backend.create_window(kind, def, focus_order(def)), Status::Ok);
    HWND hwnd = m_backend.window(kind);
    EXPECT_EQ(dpi_of(hwnd), dpi);
    // The design at the monitor's density where the window fits the work area at it, else at
    // the largest density at which it does.
    const UINT layout = layout_dpi_of(hwnd, def, dpi);
    ASSERT_NE(layout, 0U) << "the client area is the design's at no density";
    if (fits_at(hwnd, def, dpi, dpi)) {
        EXPECT_EQ(layout, dpi);
        EXPECT_EQ(screen::show(screen::client_on_screen(hwnd)), screen::show(expected_rect(def.client, dpi)));
    } else {
        EXPECT_LT(layout, dpi);
        EXPECT_TRUE(fits_at(hwnd, def, layout, dpi));
        EXPECT_FALSE(fits_at(hwnd, def, layout + 1, dpi)) << "laid out smaller than the work area needs";
    }

    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDefinition& c = def.controls[i];
        if (c.kind == ControlKind::Timer) continue;
        SCOPED_TRACE(c.name);
        HWND child = m_backend.control(kind, i);
        const RECT box = expected_rect(c.box, layout);
        EXPECT_EQ(screen::show(screen::rect_in_parent(child)), screen::show(box));
        if (c.kind == ControlKind::Image) continue;

        LOGFONTW font{};
        ASSERT_EQ(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof(font), &font),
                  static_cast<int>(sizeof(font)));
        EXPECT_EQ(font.lfHeight, font_height_at(layout)) << "the 8-point dialog font at " << layout << " dpi";

        const bool button = c.kind == ControlKind::CommandButton;
        const std::wstring text = from_cp1252(c.kind == ControlKind::TextBox ? c.text : c.caption).value_or(L"?");
        const LONG width = box.right - box.left, height = box.bottom - box.top;
        const LONG room = button ? inner_width(width, layout) : width;
        const SIZE here = text_extent(text, font.lfHeight, room, button);
        const RECT box96 = expected_rect(c.box, 96);
        const SIZE at96 = text_extent(text, font_height_at(96), button ? inner_width(box96.right - box96.left, 96)
                                                                       : box96.right - box96.left, button);
        const LONG line = text_extent(L"Ag", font.lfHeight, room, false).cy;
        const LONG line96 = text_extent(L"Ag", font_height_at(96), room, false).cy;
        EXPECT_LE(here.cx, room) << "a word does not fit on a line";
        EXPECT_LE(here.cy, height) << "the caption runs out of its box";
        // The font grows a little less than the boxes (it is rounded to whole pixels), so a
        // caption may take fewer lines than at 96 dpi, never more.
        EXPECT_LE(here.cy / line, at96.cy / line96) << "lines of the caption at " << layout << " dpi and at 96";
    }
    m_backend.destroy_window(kind);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Dpi,
                         ::testing::Values(Form1, Form2, Form3, Form4,
                                           Form5, Form6),
                         [](const auto& p) { return std::string(name_of(p.param)); });

// The frame inside the work area, and each control on screen where a click reaches it.
TEST_P(Dpi, TheWindowLiesInsideTheWorkAreaAndEveryControlTakesTheMouse) {
    const FormKind kind = GetParam();
    const WindowDefinition def = program_definition(kind);
    ASSERT_EQ(m_backend.create_window(kind, def, focus_order(def)), Status::Ok);
    ASSERT_EQ(m_backend.show_window(kind), Status::Ok);
    HWND hwnd = m_backend.window(kind);
    const auto pump = [this](MSG& m) { m_backend.dispatch(m); };
    ASSERT_TRUE(screen::wait_until([&] { return GetForegroundWindow() == hwnd; }, 5000ms, pump));
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    const RECT area = work_area_of(hwnd);
    EXPECT_TRUE(inside(frame, area)) << "frame " << screen::show(frame) << ", work area " << screen::show(area);

    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDefinition& c = def.controls[i];
        if (c.kind == ControlKind::Timer) continue;
        SCOPED_TRACE(c.name);
        HWND child = m_backend.control(kind, i);
        // What the client area shows of it: the design lets a box run past the window's edge.
        RECT box{};
        GetWindowRect(child, &box);
        const RECT client = screen::client_on_screen(hwnd);
        IntersectRect(&box, &box, &client);
        EXPECT_TRUE(inside(box, area)) << screen::show(box) << " is off the screen";
        if (c.kind == ControlKind::Label || c.kind == ControlKind::Image) continue;  // the mouse goes through
        const POINT centre = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
        EXPECT_EQ(WindowFromPoint(centre), child) << "something else lies over it";
        if (c.kind != ControlKind::CommandButton) continue;
        m_sink.clicked.clear();
        screen::click_at(centre);
        EXPECT_TRUE(screen::wait_until([&] { return !m_sink.clicked.empty(); }, 5000ms, pump));
        EXPECT_EQ(m_sink.clicked, std::vector<std::size_t>{i});
    }
    m_backend.destroy_window(kind);
}

class DpiPicture : public Dpi {};

// Form2 is two pixels wider than the photo at 96 dpi: the face colour begins where the photo
// ends at its logical size.
TEST_F(DpiPicture, TheBackgroundPhotoCoversItsLogicalSize) {
    const UINT dpi = wanted_dpi();
    const WindowDefinition def = program_definition(Form2);
    ASSERT_EQ(m_backend.create_window(Form2, def, focus_order(def)), Status::Ok);
    ASSERT_EQ(m_backend.show_window(Form2), Status::Ok);
    HWND hwnd = m_backend.window(Form2);
    const RECT client = screen::client_on_screen(hwnd);
    const UINT layout = layout_dpi_of(hwnd, def, dpi);
    const LONG photo_right = client.left + static_cast<LONG>(350 * layout / 96);  // rounded down
    const LONG y = client.top + 5;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_TRUE(screen::wait_until([&] { return screen::screen_pixel({photo_right, y}) == face; }, 5000ms,
                                   [this](MSG& m) { m_backend.dispatch(m); }))
        << "the face colour right of the photo";
    EXPECT_NE(screen::screen_pixel({photo_right - 1, y}), face) << "the photo's last column";
    EXPECT_LT(photo_right, client.right);
}

// The system moves the window to a monitor of twice the density (half, where the screen has
// no room for a frame twice as large): the frame takes the suggested rectangle, the
// controls and the font follow.
TEST_F(DpiPicture, AMoveToAnotherDensityFollowsTheSuggestedRectangle) {
    const WindowDefinition def = program_definition(Form6);
    ASSERT_EQ(m_backend.create_window(Form6, def, focus_order(def)), Status::Ok);
    HWND hwnd = m_backend.window(Form6);
    RECT suggested{};
    GetWindowRect(hwnd, &suggested);
    const RECT area = work_area_of(hwnd);
    const bool room = 2 * width_of(suggested) <= width_of(area) && 2 * height_of(suggested) <= height_of(area);
    const UINT dpi = room ? wanted_dpi() * 2 : wanted_dpi() / 2;
    suggested.right = suggested.left + (room ? 2 * width_of(suggested) : width_of(suggested) / 2);
    suggested.bottom = suggested.top + (room ? 2 * height_of(suggested) : height_of(suggested) / 2);
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    EXPECT_EQ(screen::show(frame), screen::show(suggested));
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        SCOPED_TRACE(def.controls[i].name);
        HWND child = m_backend.control(Form6, i);
        EXPECT_EQ(screen::show(screen::rect_in_parent(child)), screen::show(expected_rect(def.controls[i].box, dpi)));
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof(font), &font);
        EXPECT_EQ(font.lfHeight, font_height_at(dpi));
    }
}

}  // namespace
}  // namespace infusotto::win32
