// The Win32 backend on its own, under Wine on an X server: windows and controls where their
// definitions put them, the pictures and colours on screen, focus and keys, clicks, timers,
// the close box, the message box, the error report and the end of the message loop.

#include <gtest/gtest.h>
#include <wincodec.h>
#include <windows.h>
// after windows.h, whose types they take
#include <mmsystem.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/win32/text.h"
#include "app/win32/win32_backend.h"
#include "program/infusotto.h"
#include "tests/win32/com_stand_in.h"
#include "tests/win32/import_patch.h"
#include "tests/win32/screen.h"

namespace infusotto::win32 {
namespace {

namespace screen = infusotto::testing::screen;
using namespace std::chrono_literals;

constexpr auto kPatience = 5000ms;  // for what the system does in its own time

// One line of text per event, so that tests can compare and print them: a click on control 3 of
// Form1 becomes "click Form1 3", and a close box, which has no control, "close Form1".
std::string event(const char* what, FormKind kind, std::optional<std::size_t> control = {}) {
    std::string text = std::string(what) + " " + std::string(name_of(kind));
    if (control) text += " " + std::to_string(*control);
    return text;
}

class RecordingSink final : public EventSink {
public:
    std::vector<std::string> events;
    std::function<void(FormKind)> after_click;  // what the core would do next, if anything
    void on_click(FormKind kind, std::size_t control) override {
        // Recorded before the follow-up runs, so the click is in the list even when `after_click`
        // destroys the window it came from.
        events.push_back(event("click", kind, control));
        if (after_click) after_click(kind);
    }
    void on_tick(FormKind kind, std::size_t control) override { events.push_back(event("tick", kind, control)); }
    void on_close_box(FormKind kind) override { events.push_back(event("close", kind)); }
};

// Fetches a window's definition from the program's own table. A failure is reported with its
// problem text, but the function still returns, so the calling test goes on with whatever was
// filled in.
WindowDefinition program_definition(FormKind kind) {
    WindowDefinition def;
    std::string problem;
    EXPECT_EQ(infusotto_program().kinds[index_of(kind)].definition(def, problem), Status::Ok) << problem;
    return def;
}

// Text that cannot be converted becomes "?", which makes the comparison fail with something
// readable instead of reading an empty optional.
std::wstring wide(std::string_view bytes) { return from_cp1252(bytes).value_or(L"?"); }

// The window class the program's identity names (ASCII).
std::wstring program_class() {
    const std::string_view name = infusotto_program().identity.window_class;
    return std::wstring(name.begin(), name.end());
}

// A JPEG file of one colour, made by the system's encoder.
Picture solid_jpeg(UINT width, UINT height, COLORREF colour) {
    // Creating the factory needs COM on this thread, which the test program's main sets up before
    // any test runs.
    IWICImagingFactory* factory = nullptr;
    EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                              IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)));
    std::vector<BYTE> pixels;
    // The encoder is given 24-bit pixels, whose bytes run blue, green, red. Rows follow each other
    // without padding, so a 24 x 16 picture takes 72 bytes a row and 1152 in all, the stride and
    // size passed to WritePixels.
    for (UINT i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {GetBValue(colour), GetGValue(colour), GetRValue(colour)});
    }
    IStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    // TRUE ties the memory block to the stream: the last Release of the stream frees it, and
    // nothing here has to.
    EXPECT_HRESULT_SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    EXPECT_HRESULT_SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder));
    EXPECT_HRESULT_SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache));
    EXPECT_HRESULT_SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr));
    EXPECT_HRESULT_SUCCEEDED(frame->Initialize(nullptr));
    EXPECT_HRESULT_SUCCEEDED(frame->SetSize(width, height));
    // SetPixelFormat takes this by address because the encoder may put the nearest format it
    // supports in its place.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    EXPECT_HRESULT_SUCCEEDED(frame->SetPixelFormat(&format));
    EXPECT_HRESULT_SUCCEEDED(frame->WritePixels(height, width * 3, static_cast<UINT>(pixels.size()), pixels.data()));
    // The frame is committed before the encoder, and both before the size is asked for: only then
    // is the whole file in the stream.
    EXPECT_HRESULT_SUCCEEDED(frame->Commit());
    EXPECT_HRESULT_SUCCEEDED(encoder->Commit());
    // STATFLAG_NONAME leaves the name out of the answer, which the caller would otherwise have to
    // free.
    STATSTG stat{};
    EXPECT_HRESULT_SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME));
    Picture file(static_cast<std::size_t>(stat.cbSize.QuadPart));
    // Writing moved the stream's position, so it goes back to the start before the file is read
    // out.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(file.data(), static_cast<ULONG>(file.size()), &read);
    EXPECT_EQ(read, file.size());
    frame->Release();
    encoder->Release();
    stream->Release();
    factory->Release();
    return file;
}

// Takes pixels at the design density and gives the twips that definitions are written in, so the
// tests can reason in whole pixels.
Box twips_box(int left, int top, int width, int height) {
    return {left * kTwipsPerPixel, top * kTwipsPerPixel, width * kTwipsPerPixel, height * kTwipsPerPixel};
}

// Box, caption and picture keep their defaults; a test sets those it needs.
ControlDefinition control(std::uint8_t id, ControlKind kind, std::string name) {
    ControlDefinition c;
    c.id = id;
    c.kind = kind;
    c.name = std::move(name);
    return c;
}

// Shared ground of the tests: a backend with a recording sink attached. The sink is declared
// first, so it is built before the backend and destroyed after it.
class Win32BackendTest : public ::testing::Test {
protected:
    Win32BackendTest() { m_backend.attach(m_sink); }

    // Serves messages through the backend's own dispatch while it waits, so that keys, clicks and
    // timers take the path under test. Given a condition that never holds, it is a pause of
    // `limit` during which messages are still handled.
    bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
        return screen::wait_until(done, limit, [this](MSG& m) { m_backend.dispatch(m); });
    }
    bool wait_for_event(const std::string& what) {
        // Searches the whole list, so an event that arrived before the call counts too. Tests that
        // repeat an action clear the list first.
        return wait_for([&] { return std::find(m_sink.events.begin(), m_sink.events.end(), what) != m_sink.events.end(); });
    }
    // Creates and shows a window, then waits until it is in the foreground, because simulated keys
    // go to whichever window is there. The handle is returned even when an expectation failed.
    HWND open(FormKind kind, const WindowDefinition& def) {
        EXPECT_EQ(m_backend.create_window(kind, def, focus_order(def)), Status::Ok);
        EXPECT_EQ(m_backend.show_window(kind), Status::Ok);
        HWND hwnd = m_backend.window(kind);
        EXPECT_TRUE(wait_for([hwnd] { return GetForegroundWindow() == hwnd; })) << "the window never came to the front";
        return hwnd;
    }

    RecordingSink m_sink;
    Win32Backend m_backend{GetModuleHandleW(nullptr), infusotto_program().identity};
};

// --- the program's six windows --------------------------------------------------------------

class ProgramWindow : public Win32BackendTest, public ::testing::WithParamInterface<FormKind> {};

// Labels and images are both "Static" windows. A timer has no window of its own, so it gets an
// empty name, and the caller skips it before asking.
const wchar_t* class_for(ControlKind kind) {
    switch (kind) {
    case ControlKind::CommandButton: return L"Button";
    case ControlKind::TextBox: return L"Edit";
    case ControlKind::Label:
    case ControlKind::Image: return L"Static";
    case ControlKind::Timer: break;
    }
    return L"";
}

// The window is created but not shown here: position, caption, class and styles must already be
// right at that point.
TEST_P(ProgramWindow, ClientAreaCaptionAndControlsAreWhereTheDefinitionSays) {
    const FormKind kind = GetParam();
    const WindowDefinition def = program_definition(kind);
    ASSERT_EQ(m_backend.create_window(kind, def, focus_order(def)), Status::Ok);
    HWND hwnd = m_backend.window(kind);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_FALSE(IsWindowVisible(hwnd)) << "a window is made invisible; Show makes it visible";
    EXPECT_EQ(screen::text_of(hwnd), wide(def.caption));
    EXPECT_EQ(screen::class_of(hwnd), program_class()) << "the class bears the program's name for it";
    // Rectangles are compared as text, so that a failure prints both of them in full.
    EXPECT_EQ(screen::show(screen::client_on_screen(hwnd)), screen::show(screen::pixel_rect(def.client)));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU) << "the close box";

    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const ControlDefinition& c = def.controls[i];
        SCOPED_TRACE(c.name);
        HWND child = m_backend.control(kind, i);
        // A timer has no child window but still takes up an index, so `i` counts every control of
        // the definition and not only the visible ones.
        if (c.kind == ControlKind::Timer) {
            EXPECT_EQ(child, nullptr);
            continue;
        }
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(screen::class_of(child), class_for(c.kind));
        EXPECT_EQ(screen::show(screen::rect_in_parent(child)), screen::show(screen::pixel_rect(c.box)));
        const auto child_style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        // Tab must stop at buttons and text boxes alone; a label or image with WS_TABSTOP would
        // break the round that the next test walks.
        const bool focusable = c.kind == ControlKind::CommandButton || c.kind == ControlKind::TextBox;
        EXPECT_EQ((child_style & WS_TABSTOP) != 0, focusable);
        if (c.kind == ControlKind::CommandButton) {
            EXPECT_TRUE(child_style & BS_MULTILINE) << "captions wrap";
            EXPECT_EQ(screen::text_of(child), wide(c.caption));
        }
        if (c.kind == ControlKind::Label) {
            EXPECT_EQ(screen::text_of(child), wide(c.caption));
        }
        if (c.kind == ControlKind::TextBox) {
            EXPECT_EQ(screen::text_of(child), wide(c.text));
        }
    }
}

// Walks the whole round in both directions and one step back to the start, so both the order and
// the wrap at each end are checked.
TEST_P(ProgramWindow, FocusStartsFirstInTabOrderAndTabAndShiftTabGoRound) {
    const FormKind kind = GetParam();
    const WindowDefinition def = program_definition(kind);
    HWND hwnd = open(kind, def);
    std::vector<HWND> order;
    for (std::size_t i : focus_order(def)) order.push_back(m_backend.control(kind, i));
    ASSERT_FALSE(order.empty());
    EXPECT_TRUE(wait_for([&] { return GetFocus() == order.front(); })) << "focus is not on the first control";

    for (std::size_t n = 1; n <= order.size(); ++n) {
        screen::press_key(VK_TAB);
        // With three controls, Tab number 1 leads to index 1, number 2 to index 2, and number 3
        // wraps to index 0.
        HWND next = order[n % order.size()];
        EXPECT_TRUE(wait_for([&] { return GetFocus() == next; })) << "Tab number " << n;
    }
    for (std::size_t n = 1; n <= order.size(); ++n) {
        screen::press_key(VK_TAB, {VK_SHIFT});
        // The same round backwards: with three controls, n = 1 gives (3 - 1) % 3 = 2, n = 2 gives
        // 1, and n = 3 gives (3 - 0) % 3 = 0. The outer remainder keeps that last case inside the
        // list.
        HWND previous = order[(order.size() - n % order.size()) % order.size()];
        EXPECT_TRUE(wait_for([&] { return GetFocus() == previous; })) << "Shift+Tab number " << n;
    }
    EXPECT_TRUE(IsWindow(hwnd));
}

TEST_P(ProgramWindow, ClickingAButtonReportsItsControl) {
    const FormKind kind = GetParam();
    const WindowDefinition def = program_definition(kind);
    open(kind, def);
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        if (def.controls[i].kind != ControlKind::CommandButton) continue;
        // Emptied for each button, so the count below shows that one click gave exactly one event,
        // with no leftovers from the button before.
        m_sink.events.clear();
        screen::click_at(screen::centre_of(m_backend.control(kind, i)));
        EXPECT_TRUE(wait_for_event(event("click", kind, i))) << def.controls[i].name;
        EXPECT_EQ(m_sink.events.size(), 1U);
    }
}

// A close box only produces an event. The window must still exist afterwards, and it goes when
// destroy_window is called, after which the backend no longer gives a handle for that kind.
TEST_P(ProgramWindow, CloseBoxIsReportedAndLeavesTheWindowToTheCore) {
    const FormKind kind = GetParam();
    HWND hwnd = open(kind, program_definition(kind));
    const auto close_box = screen::close_box_of(hwnd);
    ASSERT_TRUE(close_box.has_value());
    screen::click_at(*close_box);
    EXPECT_TRUE(wait_for_event(event("close", kind)));
    EXPECT_TRUE(IsWindow(hwnd)) << "the backend does not unload on its own";
    m_backend.destroy_window(kind);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(m_backend.window(kind), nullptr);
}

// The ready window's button ends the program: the core destroys every window, the
// clicked button's own among them, while the click is being reported.
TEST_P(ProgramWindow, AClickThatDestroysItsOwnWindowIsSafe) {
    const FormKind kind = GetParam();
    const WindowDefinition def = program_definition(kind);
    HWND hwnd = open(kind, def);
    // Runs inside on_click, while the button's own message is still being handled. After this
    // returns, the backend must not use the window again. The quit is what lets run() below come
    // to an end.
    m_sink.after_click = [this](FormKind clicked) {
        m_backend.destroy_window(clicked);
        m_backend.quit(0);
    };
    const auto button = std::find_if(def.controls.begin(), def.controls.end(),
                                     [](const auto& c) { return c.kind == ControlKind::CommandButton; });
    ASSERT_NE(button, def.controls.end());
    screen::click_at(screen::centre_of(m_backend.control(kind, static_cast<std::size_t>(button - def.controls.begin()))));
    // Nothing pumps messages between the click and this call, so it is the real message loop that
    // takes the click, reports it and then leaves with the code 0.
    EXPECT_EQ(m_backend.run(), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(m_sink.events.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProgramWindow,
                         ::testing::Values(Form1, Form2, Form3, Form4,
                                           Form5, Form6),
                         [](const auto& p) { return std::string(name_of(p.param)); });

// Alt with a button's access key presses it, where no other button shares the key.
TEST_F(Win32BackendTest, AltWithAnAccessKeyPressesItsButton) {
    const WindowDefinition def = program_definition(Form1);
    open(Form1, def);
    // Groups button indexes by the letter after the "&": "&Black tea" files its button under B.
    // The length test drops a caption that ends in "&", which has no letter to offer.
    std::map<char, std::vector<std::size_t>> buttons_by_key;
    for (std::size_t i = 0; i < def.controls.size(); ++i) {
        const auto& c = def.controls[i];
        const auto amp = c.caption.find('&');
        if (c.kind == ControlKind::CommandButton && amp != std::string::npos && amp + 1 < c.caption.size())
            buttons_by_key[static_cast<char>(std::toupper(static_cast<unsigned char>(c.caption[amp + 1])))].push_back(i);
    }
    int tried = 0;
    for (const auto& [key, buttons] : buttons_by_key) {
        // A key shared by several buttons has no single button to expect a click from, so it is
        // left out.
        if (buttons.size() != 1) continue;
        SCOPED_TRACE(std::string("Alt+") + key);
        m_sink.events.clear();
        // The virtual-key codes of letters and digits equal their ASCII codes in upper case, which
        // is why the map's keys went through toupper.
        screen::press_key(static_cast<WORD>(key), {VK_MENU});
        EXPECT_TRUE(wait_for_event(event("click", Form1, buttons.front())));
        ++tried;
    }
    // Guards against a loop that passes because it tried nothing, as it would if the captions had
    // no "&" left.
    EXPECT_GE(tried, 4) << "the selection window's captions lost their access keys";
}

// --- drawing ---------------------------------------------------------------------------------

// Pictures of one colour each, so that every pixel on screen says what was drawn there.
constexpr COLORREF kBackColour = RGB(255, 0, 255);
constexpr COLORREF kPictureColour = RGB(0, 160, 0);
constexpr COLORREF kImageColour = RGB(0, 0, 200);
constexpr COLORREF kSecondImageColour = RGB(200, 0, 0);

struct PixelCase {
    const char* what;
    POINT at;  // in the client area
    COLORREF colour;
};

// Client area 48 x 40; window picture 24 x 16 at its top-left; Image1's box 16 x 8 at
// (16, 4) over the picture's edge, its picture filling it; Image2's box 20 x 12 at (2, 24)
// with a 16 x 8 picture, so the box shows what lies under it beyond its picture.
constexpr PixelCase kPixels[] = {
    {"picture's first pixel", {0, 0}, kPictureColour},
    {"picture's last column", {23, 2}, kPictureColour},
    {"picture's last row", {10, 15}, kPictureColour},
    {"right of the picture: not scaled", {24, 2}, kBackColour},
    {"below the picture: not scaled", {10, 16}, kBackColour},
    {"client area's far corner", {47, 39}, kBackColour},
    {"left of Image1", {15, 6}, kPictureColour},
    {"Image1 over the picture", {16, 4}, kImageColour},
    {"Image1 beyond the picture", {31, 11}, kImageColour},
    {"below Image1", {20, 12}, kPictureColour},
    {"Image2's picture", {2, 24}, kSecondImageColour},
    {"Image2's picture's last pixel", {17, 31}, kSecondImageColour},
    {"Image2's box right of its picture", {18, 24}, kBackColour},
    {"Image2's box below its picture", {2, 32}, kBackColour},
};

// Each channel may be off by up to 12: RGB(3, 155, 8) passes for RGB(0, 160, 0), with differences
// of 3, 5 and 8, while a single channel 13 away fails.
bool similar(COLORREF a, COLORREF b) {
    const auto close = [](int x, int y) { return std::abs(x - y) <= 12; };  // JPEG is lossy
    return close(GetRValue(a), GetRValue(b)) && close(GetGValue(a), GetGValue(b)) && close(GetBValue(a), GetBValue(b));
}

// Spells out the channels for failure messages, because a COLORREF printed as a number has blue in
// its high byte and is hard to read.
std::string colour(COLORREF c) {
    return "rgb(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c)) + ")";
}

TEST_F(Win32BackendTest, PicturesAtTheirOwnSizeFromTheTopLeftWithTheColourBeyond) {
    WindowDefinition def;
    def.name = "Form3";
    def.caption = "pixels";
    def.back_color = kBackColour;
    def.picture = solid_jpeg(24, 16, kPictureColour);
    def.client = twips_box(200, 200, 48, 40);
    auto image1 = control(1, ControlKind::Image, "Image1");
    // Covers columns 16 to 31 and rows 4 to 11. The window's picture ends at column 23, so the box
    // straddles that edge: {31, 11} is its last pixel, and {20, 12} is just below it, on the
    // window's picture again.
    image1.box = twips_box(16, 4, 16, 8);
    image1.picture = solid_jpeg(16, 8, kImageColour);
    auto image2 = control(2, ControlKind::Image, "Image2");
    // The box covers columns 2 to 21 and rows 24 to 35, but its picture only columns 2 to 17 and
    // rows 24 to 31. So {18, 24} and {2, 32} lie inside the box and must show the back colour, not
    // a stretched picture.
    image2.box = twips_box(2, 24, 20, 12);
    image2.picture = solid_jpeg(16, 8, kSecondImageColour);
    def.controls = {image1, image2};

    HWND hwnd = open(Form3, def);
    // Paints now, without waiting for the message queue to run dry.
    UpdateWindow(hwnd);
    const RECT client = screen::client_on_screen(hwnd);
    const auto on_screen = [&](const PixelCase& p) {
        // Pixels are read from the screen, so the client area's corner is added to each point:
        // with the corner at (200, 200), {16, 4} is read at (216, 204).
        return screen::screen_pixel({client.left + p.at.x, client.top + p.at.y});
    };
    // The screen shows the window once the system has drawn it; then every pixel holds.
    wait_for([&] {
        return std::all_of(std::begin(kPixels), std::end(kPixels), [&](const auto& p) { return similar(on_screen(p), p.colour); });
    });
    // The result of the wait is not checked; every pixel is read again here, so a failure names
    // the one that is wrong and both colours.
    for (const PixelCase& p : kPixels)
        EXPECT_PRED2(similar, on_screen(p), p.colour) << p.what << ": " << colour(on_screen(p)) << " instead of " << colour(p.colour);
}

// The definition leaves back_color unset, and the area beyond the picture must then take the
// system's button-face colour.
TEST_F(Win32BackendTest, WithoutAColourThePlatformsFaceColourShowsBeyondThePicture) {
    WindowDefinition def;
    def.name = "Form2";
    def.caption = "face";
    def.picture = solid_jpeg(24, 16, kPictureColour);
    def.client = twips_box(200, 200, 48, 40);
    HWND hwnd = open(Form2, def);
    UpdateWindow(hwnd);
    const RECT client = screen::client_on_screen(hwnd);
    // (30, 30) is inside the 48 x 40 client area and outside the 24 x 16 picture.
    const POINT beyond = {client.left + 30, client.top + 30};
    // Compared exactly, without the tolerance for JPEG, because no picture is drawn at this point.
    wait_for([&] { return screen::screen_pixel(beyond) == GetSysColor(COLOR_BTNFACE); });
    EXPECT_EQ(colour(screen::screen_pixel(beyond)), colour(GetSysColor(COLOR_BTNFACE)));
}

// --- show, hide, timers ----------------------------------------------------------------------

TEST_F(Win32BackendTest, HideAndShowAgainBringTheWindowBackToTheFront) {
    HWND first = open(Form1, program_definition(Form1));
    HWND second = open(Form2, program_definition(Form2));
    ASSERT_EQ(m_backend.hide_window(Form2), Status::Ok);
    EXPECT_FALSE(IsWindowVisible(second));
    EXPECT_TRUE(IsWindow(second)) << "hidden, still loaded";
    // Wine hands the focus to the window left over through the X server, and a late word
    // from it would take the front back from a window shown at once; a person is slower.
    wait_for([] { return false; }, 300ms);
    // Puts Form1 in front first, so that Form2 has to come forward from behind it and not merely
    // reappear.
    ASSERT_EQ(m_backend.show_window(Form1), Status::Ok);
    ASSERT_EQ(m_backend.show_window(Form2), Status::Ok);
    EXPECT_TRUE(IsWindowVisible(second));
    EXPECT_TRUE(wait_for([&] { return GetForegroundWindow() == second; }));
    ASSERT_EQ(m_backend.show_window(Form1), Status::Ok);
    EXPECT_TRUE(wait_for([&] { return GetForegroundWindow() == first; })) << "Show on a shown window brings it in front";
}

// --- the ready moment announced -------------------------------------------------------------

// Another program's window, made and served by a thread of its own, in the foreground.
class OtherProgram {
public:
    // A window's messages go to the thread that created it, so the new thread both makes the
    // window and runs its loop. The constructor returns only when the window exists, so a test can
    // use window() at once.
    OtherProgram() {
        m_thread = std::thread([this] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"OtherProgram";
            RegisterClassW(&wc);
            HWND window = CreateWindowExW(0, wc.lpszClassName, L"Altro programma", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                          600, 500, 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
            // Stored before the window handle. The constructor waits for the handle, so by the
            // time it returns the id is there too, and the destructor posts its message to the
            // right thread.
            m_thread_id = GetCurrentThreadId();
            m_window = window;
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
            // Only the thread that created a window may destroy it, so this happens here after the
            // loop ends. The class can be unregistered only once no window of it is left.
            DestroyWindow(window);
            UnregisterClassW(wc.lpszClassName, wc.hInstance);
        });
        while (m_window == nullptr) Sleep(10);
    }
    ~OtherProgram() {
        // WM_QUIT makes GetMessageW return 0 and the loop ends. The join then waits until the
        // window and its class are gone, so the next test can register the same class name.
        PostThreadMessageW(m_thread_id, WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND window() const { return m_window; }

private:
    std::thread m_thread;
    // Written by the new thread and read by the test's thread, hence atomic, as is the handle
    // below.
    std::atomic<DWORD> m_thread_id = 0;
    std::atomic<HWND> m_window = nullptr;
};

// Every WM_NCACTIVATE sent to a window of this thread: Wine's FlashWindowEx draws the
// caption active with one, on a window that is not.
std::vector<std::pair<HWND, WPARAM>> g_caption_states;
// Hook procedure for WH_CALLWNDPROC, which sees sent messages before their window does. It only
// records and passes each one on; a nonzero wParam means the caption is to be drawn active.
LRESULT CALLBACK record_caption_states(int code, WPARAM wparam, LPARAM lparam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lparam);
    if (code == HC_ACTION && sent->message == WM_NCACTIVATE) g_caption_states.emplace_back(sent->hwnd, sent->wParam);
    // The hook handle is an argument the system ignores, so null will do.
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// Whether the shell holds the window's announcement icon: a change of nothing to it works
// only while it is there.
bool has_announcement_icon(HWND window) {
    // An icon is identified by its window and number together. uFlags stays zero, so the call asks
    // for no change, and its result tells only whether that icon exists.
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = window;
    icon.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
}

// Each sound the system was asked to play, and how.
struct SoundAsked {
    std::wstring name;
    DWORD flags;
};
std::vector<SoundAsked> g_sounds;
// Has PlaySoundW's signature and calling convention, since calls arrive straight through the
// patched import slot. It reports success without playing anything, and a null name is kept as an
// empty string.
BOOL WINAPI record_sound(LPCWSTR name, HMODULE, DWORD flags) {
    g_sounds.push_back({name != nullptr ? name : L"", flags});
    return TRUE;
}

// Tests for the moment the tea is ready. The sound function is patched from the fixture's
// construction on, and the hook is set before the ready window opens, so nothing this thread's
// windows are sent goes unseen.
class Announcement : public Win32BackendTest {
protected:
    void SetUp() override {
        // Without the patch no call would be recorded, and every check on sounds would fail for a
        // reason that has nothing to do with the announcement.
        ASSERT_TRUE(m_sound.applied()) << "the program does not call PlaySoundW of winmm.dll";
        g_sounds.clear();
        g_caption_states.clear();
        // With no module and this thread's id, the hook covers only the test's own thread; the
        // other program's window, served by its own thread, is not recorded.
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &record_caption_states, nullptr, GetCurrentThreadId());
        ASSERT_NE(m_hook, nullptr);
        m_ready = open(Form6, program_definition(Form6));
    }
    void TearDown() override { UnhookWindowsHookEx(m_hook); }

    // Announces the ready window while `front` is in the foreground; true when its caption
    // flashed.
    bool announce_with_in_front(HWND front) {
        SetForegroundWindow(front);
        EXPECT_TRUE(wait_for([&] { return GetForegroundWindow() == front; }));
        wait_for([] { return false; }, 200ms);  // the change of front settles
        // Changing the foreground window sends WM_NCACTIVATE as well. Those messages are thrown
        // away here, so what is left afterwards came with the announcement.
        g_caption_states.clear();
        m_backend.announce(Form6, "Il tuo tea \xE8 PRONTO!!!");
        wait_for([] { return false; }, 200ms);
        // Counts an active caption on the ready window only while another window is in front; a
        // ready window that came to the foreground would get the same message without any flash.
        return std::any_of(g_caption_states.begin(), g_caption_states.end(), [&](const auto& state) {
            return state.first == m_ready && state.second != FALSE && GetForegroundWindow() != m_ready;
        });
    }

    // The system's notification sound, once, as the user set it up: none where there is none.
    static void expect_the_notification_sound_once() {
        // Stops this helper when the count is wrong, since front() on an empty list is undefined.
        ASSERT_EQ(g_sounds.size(), 1U);
        EXPECT_EQ(g_sounds.front().name, L"SystemNotification");
        const DWORD flags = g_sounds.front().flags;
        // Masks out the three flags and demands all of them: with one missing, the masked value
        // differs from the full set.
        EXPECT_EQ(flags & (SND_ALIAS | SND_ASYNC | SND_NODEFAULT), DWORD{SND_ALIAS | SND_ASYNC | SND_NODEFAULT})
            << "an event's alias, played without waiting, nothing in its place where the user set none";
        EXPECT_FALSE(flags & (SND_LOOP | SND_FILENAME | SND_RESOURCE));
    }

    testing::ImportPatch m_sound{"winmm.dll", "PlaySoundW", reinterpret_cast<void*>(&record_sound)};
    HHOOK m_hook = nullptr;
    HWND m_ready = nullptr;
};

// The whole course of an announcement behind another program: caption flash, icon and a single
// sound, with the foreground left alone. The icon then has to go as soon as the ready window is
// activated.
TEST_F(Announcement, BehindAnotherProgramTheReadyWindowFlashesAndHasItsBalloonUntilActivated) {
    OtherProgram other;
    EXPECT_TRUE(announce_with_in_front(other.window())) << "the taskbar button did not flash";
    EXPECT_TRUE(has_announcement_icon(m_ready)) << "no notification-area icon for the balloon";
    EXPECT_EQ(GetForegroundWindow(), other.window()) << "the announcement took the foreground";
    expect_the_notification_sound_once();

    SetForegroundWindow(m_ready);  // the user comes to it
    EXPECT_TRUE(wait_for([&] { return GetForegroundWindow() == m_ready; }));
    EXPECT_TRUE(wait_for([&] { return !has_announcement_icon(m_ready); })) << "the icon stayed after activation";
}

TEST_F(Announcement, TheIconGoesWithItsWindow) {
    OtherProgram other;
    announce_with_in_front(other.window());
    ASSERT_TRUE(has_announcement_icon(m_ready));
    // Checked straight afterwards without a wait, so the icon has to be removed in the course of
    // destroy_window itself.
    m_backend.destroy_window(Form6);
    EXPECT_FALSE(has_announcement_icon(m_ready)) << "the icon outlived its window";
}

TEST_F(Announcement, WithTheProgramInFrontNothingIsAnnounced) {
    // Another window of the same program is in front, which must suppress the flash and the icon
    // but not the sound.
    HWND selection = open(Form1, program_definition(Form1));
    EXPECT_FALSE(announce_with_in_front(selection)) << "the taskbar button flashed";
    EXPECT_FALSE(has_announcement_icon(m_ready));
    expect_the_notification_sound_once();  // heard all the same
}

// --- the progress on the taskbar buttons -----------------------------------------------------

// The shell's taskbar as the backend's CoCreateInstance gets it while registered in this
// apartment: what each button was set to, as "normal 250/1000" or "none". It outlives every
// backend, which lets go of it only as it goes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class RecordingTaskbar final : public ComStandIn<ITaskbarList3> {
public:
    // ITaskbarList3 extends the other two interfaces, so one object can answer a request for any
    // of the three.
    RecordingTaskbar() : ComStandIn({IID_ITaskbarList, IID_ITaskbarList2, IID_ITaskbarList3}) {}

    std::vector<std::pair<HWND, std::string>> set;
    HRESULT init_result = S_OK;  // what HrInit answers: a failure is a taskbar that is not there

    // Afresh, for the backends made from now on.
    void enlist() {
        set.clear();
        init_result = S_OK;
        m_initialised = false;
        m_state.clear();
        EXPECT_HRESULT_SUCCEEDED(enlist_as(CLSID_TaskbarList));
    }

    HRESULT WINAPI HrInit() override {
        m_initialised = SUCCEEDED(init_result);
        return init_result;
    }
    // Only the removal of a bar is recorded by itself. Any other state is remembered and shows up
    // with the next value, so setting TBPF_NORMAL and then 250 of 1000 leaves the single entry
    // "normal 250/1000".
    HRESULT WINAPI SetProgressState(HWND hwnd, TBPFLAG flags) override {
        if (!m_initialised) return uninitialised(hwnd);
        m_state[hwnd] = flags;
        if (flags == TBPF_NOPROGRESS) set.emplace_back(hwnd, "none");
        return S_OK;
    }
    HRESULT WINAPI SetProgressValue(HWND hwnd, ULONGLONG done, ULONGLONG total) override {
        if (!m_initialised) return uninitialised(hwnd);
        // A value set on a button that was given no state before it is recorded as "not normal",
        // which makes the comparison in the test fail.
        const TBPFLAG state = m_state.contains(hwnd) ? m_state[hwnd] : TBPF_NOPROGRESS;
        set.emplace_back(hwnd, std::string(state == TBPF_NORMAL ? "normal " : "not normal ") + std::to_string(done) +
                                   "/" + std::to_string(total));
        return S_OK;
    }

    // From here to SetThumbnailClip, the rest of the interface, which needs bodies for the class
    // to be usable. These calls record nothing.
    HRESULT WINAPI AddTab(HWND) override { return E_NOTIMPL; }
    HRESULT WINAPI DeleteTab(HWND) override { return E_NOTIMPL; }
    HRESULT WINAPI ActivateTab(HWND) override { return E_NOTIMPL; }
    HRESULT WINAPI SetActiveAlt(HWND) override { return E_NOTIMPL; }
    HRESULT WINAPI MarkFullscreenWindow(HWND, WINBOOL) override { return E_NOTIMPL; }
    HRESULT WINAPI RegisterTab(HWND, HWND) override { return E_NOTIMPL; }
    HRESULT WINAPI UnregisterTab(HWND) override { return E_NOTIMPL; }
    HRESULT WINAPI SetTabOrder(HWND, HWND) override { return E_NOTIMPL; }
    HRESULT WINAPI SetTabActive(HWND, HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT WINAPI ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
    HRESULT WINAPI ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return E_NOTIMPL; }
    HRESULT WINAPI ThumbBarSetImageList(HWND, HIMAGELIST) override { return E_NOTIMPL; }
    HRESULT WINAPI SetOverlayIcon(HWND, HICON, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI SetThumbnailTooltip(HWND, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT WINAPI SetThumbnailClip(HWND, RECT*) override { return E_NOTIMPL; }

private:
    // Leaves an entry as well as returning an error, so a call made too early is visible in the
    // list even if the backend ignores the result.
    HRESULT uninitialised(HWND hwnd) {
        set.emplace_back(hwnd, "set without HrInit");
        return E_UNEXPECTED;
    }

    bool m_initialised = false;
    std::map<HWND, TBPFLAG> m_state;
};
RecordingTaskbar g_taskbar;
#pragma GCC diagnostic pop

class TaskbarProgressTest : public Win32BackendTest {
protected:
    void SetUp() override { g_taskbar.enlist(); }
    void TearDown() override { g_taskbar.revoke(); }

    // What the buttons were set to since the last look, as "Form2 normal 250/1000".
    std::vector<std::string> buttons_set() {
        // Turns the recorded handles into window names and empties the record, so each look shows
        // only what happened since the last one. Handles are matched against the windows that
        // exist now; one already destroyed reads "another window".
        std::vector<std::string> seen;
        for (const auto& [hwnd, what] : g_taskbar.set) {
            std::string window = "another window";
            for (FormKind kind : {Form1, Form2, Form3, Form4, Form5, Form6})
                if (m_backend.window(kind) == hwnd) window = std::string(name_of(kind));
            seen.push_back(window + " " + what);
        }
        g_taskbar.set.clear();
        return seen;
    }
    using Seen = std::vector<std::string>;
};

// Follows a bar from start to end. Progress is a fraction, shown in thousandths: 0.25 must arrive
// as 250/1000. Form3 is created but hidden at first and must be left out until its button exists.
TEST_F(TaskbarProgressTest, OnTheButtonsOfTheWindowsOnScreenAndOfThoseThatComeLaterUntilTheEnd) {
    open(Form2, program_definition(Form2));
    const WindowDefinition third = program_definition(Form3);
    ASSERT_EQ(m_backend.create_window(Form3, third, focus_order(third)), Status::Ok);  // not shown: no button
    m_backend.show_progress(0.0);
    EXPECT_EQ(buttons_set(), (Seen{"Form2 normal 0/1000"}));
    m_backend.show_progress(0.25);
    EXPECT_EQ(buttons_set(), (Seen{"Form2 normal 250/1000"}));

    // The shell tells a window once its button is there; a bar set before that would be lost.
    ASSERT_EQ(m_backend.show_window(Form3), Status::Ok);
    // The test sends the shell's message itself. Registering the same name gives the same message
    // number everywhere, so the backend recognises it, and it must repeat the current value for
    // this window alone.
    SendMessageW(m_backend.window(Form3), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    EXPECT_EQ(buttons_set(), (Seen{"Form3 normal 250/1000"}));
    m_backend.show_progress(0.75);
    EXPECT_EQ(buttons_set(), (Seen{"Form2 normal 750/1000", "Form3 normal 750/1000"}));

    // At the ready window the flash and the balloon take over: no full bar left standing.
    m_backend.show_progress(1.0);
    EXPECT_EQ(buttons_set(), (Seen{"Form2 none", "Form3 none"}));
    SendMessageW(m_backend.window(Form3), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    // A button that appears after the end is told "none", not given a full bar.
    EXPECT_EQ(buttons_set(), (Seen{"Form3 none"}));
    // No value at all removes the bars in the same way as a finished one.
    m_backend.show_progress(std::nullopt);
    EXPECT_EQ(buttons_set(), (Seen{"Form2 none", "Form3 none"}));
}

// Unlike a button created after the bar has ended, one created before any progress was shown must
// cause no call, not even one that sets "none".
TEST_F(TaskbarProgressTest, ABarIsNeverAskedForBeforeTheProgramShowsOne) {
    open(Form2, program_definition(Form2));
    SendMessageW(m_backend.window(Form2), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    EXPECT_EQ(buttons_set(), Seen{});
}

TEST_F(TaskbarProgressTest, WithoutATaskbarNothingIsSet) {
    // Set after enlist, which resets it, and before the backend first needs the taskbar. A backend
    // that carried on after the failed HrInit would leave "set without HrInit" entries, so an
    // empty list shows that it gave up.
    g_taskbar.init_result = E_FAIL;
    open(Form2, program_definition(Form2));
    m_backend.show_progress(0.25);
    SendMessageW(m_backend.window(Form2), RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    EXPECT_EQ(buttons_set(), Seen{});
}

// No window of this kind has been created, and each operation has to say so instead of doing
// nothing quietly.
TEST_F(Win32BackendTest, OperationsOnAWindowThatIsNotThereFail) {
    EXPECT_EQ(m_backend.show_window(Form4), Status::InvalidCall);
    EXPECT_EQ(m_backend.hide_window(Form4), Status::InvalidCall);
    EXPECT_EQ(m_backend.arm_timer(Form4, 1, 100), Status::InvalidCall);
}

TEST_F(Win32BackendTest, ArmedTimersTickForTheirOwnControlUntilDisarmed) {
    WindowDefinition def;
    def.name = "Form2";
    def.client = twips_box(100, 100, 50, 50);
    // The label between the two timers makes their indexes 0 and 2, while their ids are 1 and 3. A
    // backend that counted only timers, or reported ids, would name the wrong control.
    def.controls = {control(1, ControlKind::Timer, "Timer1"), control(2, ControlKind::Label, "Label1"),
                    control(3, ControlKind::Timer, "Timer2")};
    // Never shown: timers have to run for a window that is loaded but hidden.
    ASSERT_EQ(m_backend.create_window(Form2, def, focus_order(def)), Status::Ok);
    ASSERT_EQ(m_backend.arm_timer(Form2, 0, 30), Status::Ok);
    ASSERT_EQ(m_backend.arm_timer(Form2, 2, 40), Status::Ok);
    EXPECT_TRUE(wait_for_event(event("tick", Form2, 0)));
    EXPECT_TRUE(wait_for_event(event("tick", Form2, 2)));
    const auto ticks_of = [&](std::size_t index) {
        return std::count(m_sink.events.begin(), m_sink.events.end(), event("tick", Form2, index));
    };
    // One tick could come from a timer that fires once; three show that it repeats.
    EXPECT_TRUE(wait_for([&] { return ticks_of(0) >= 3; })) << "a timer ticks again after each interval";

    m_backend.disarm_timer(Form2, 0);
    m_backend.disarm_timer(Form2, 2);
    // Cleared after disarming, so ticks that came earlier do not count against the check below.
    m_sink.events.clear();
    // Long enough for several intervals: nothing arrives once disarmed.
    wait_for([] { return false; }, 300ms);
    // The streamed message is evaluated only when the check fails, and then the list is not empty,
    // so front() is valid.
    EXPECT_TRUE(m_sink.events.empty()) << m_sink.events.front();
}

TEST_F(Win32BackendTest, ArmingAgainRestartsTheCount) {
    WindowDefinition def;
    def.name = "Form2";
    def.client = twips_box(100, 100, 50, 50);
    def.controls = {control(1, ControlKind::Timer, "Timer1")};
    ASSERT_EQ(m_backend.create_window(Form2, def, focus_order(def)), Status::Ok);
    // Re-armed far more often than its interval, the timer never gets to tick.
    const auto until = std::chrono::steady_clock::now() + 1200ms;
    // Armed again about every 50 ms with an interval of 400 ms for 1200 ms in all. If arming did
    // not restart the count, some two or three ticks would have come by the end.
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(m_backend.arm_timer(Form2, 0, 400), Status::Ok);
        wait_for([] { return false; }, 50ms);
    }
    EXPECT_TRUE(m_sink.events.empty()) << m_sink.events.front();
    EXPECT_TRUE(wait_for_event(event("tick", Form2, 0))) << "left alone, it ticks";
}

// The quit comes before the loop starts, so its code has to be kept until run() finds it. The
// value 7 cannot be mistaken for the default 0.
TEST_F(Win32BackendTest, QuitEndsTheMessageLoopWithItsCode) {
    open(Form1, program_definition(Form1));
    m_backend.quit(7);
    EXPECT_EQ(m_backend.run(), 7);
    EXPECT_EQ(m_backend.quit_code(), 7);
}

// --- the message box and the error report ------------------------------------------------
// A thread timer answers the box from inside its modal loop, as a person would: with the
// mouse or the keyboard.

enum class Answering : std::uint8_t { ClickOk, ClickCancel, Escape, Enter, CloseBox };

// What a box looked like while it was waiting. It is copied out before the answer is given,
// because the box is gone by the time the test can check anything.
struct BoxSeen {
    bool seen = false;
    std::wstring title, text;
    bool ok = false, cancel = false, icon = false;
    int default_id = 0;
    bool program_enabled = true;  // the program's window, while the box waits
};

// Globals, because a timer procedure is a plain function with no parameter for data of the test's
// own.
BoxSeen g_seen;
Answering g_answering = Answering::ClickOk;
HWND g_program_window = nullptr;

// Finds the visible box by "#32770", the class the system gives its dialogs, message boxes
// included. Null means that it is not on screen yet.
HWND box_of_this_thread() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            if (IsWindowVisible(hwnd) && screen::class_of(hwnd) == L"#32770") {
                *reinterpret_cast<HWND*>(param) = hwnd;
                // Ends the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

BoxSeen look_at(HWND box) {
    BoxSeen seen;
    seen.seen = true;
    seen.title = screen::text_of(box);
    // A button counts only when it exists and is visible.
    const auto visible_item = [box](int id) {
        HWND item = GetDlgItem(box, id);
        return item != nullptr && IsWindowVisible(item);
    };
    seen.ok = visible_item(IDOK);
    seen.cancel = visible_item(IDCANCEL);
    // The reply packs two values: the high word says whether there is a default button, the low
    // word which one. Without one, default_id stays 0 and matches no button.
    const auto def_id = SendMessageW(box, DM_GETDEFID, 0, 0);
    if (HIWORD(def_id) == DC_HASDEFID) seen.default_id = LOWORD(def_id);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (screen::class_of(child) != L"Static" || !IsWindowVisible(child)) continue;
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        // The static control's type is a number in the low bits and not a set of flags, so it is
        // masked out and compared whole. An icon control counts only when it really holds an icon.
        if ((style & SS_TYPEMASK) == SS_ICON) {
            seen.icon = seen.icon || SendMessageW(child, STM_GETICON, 0, 0) != 0;
        } else if (!screen::text_of(child).empty()) {
            seen.text = screen::text_of(child);
        }
    }
    // Read while the box is up, as the window is enabled again once the box has closed.
    seen.program_enabled = IsWindowEnabled(g_program_window) != FALSE;
    return seen;
}

// Called by the box's own modal loop as it dispatches the timer's messages, the only point at
// which the test can act while message_box has not returned.
void CALLBACK answer_the_box(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = box_of_this_thread();
    // Keys go to the foreground window, so a box that is not there yet would miss them.
    if (box == nullptr || GetForegroundWindow() != box) return;  // not up yet: next tick
    // Stopped before the answer is given, so that a later tick cannot answer a second time.
    KillTimer(nullptr, timer);
    g_seen = look_at(box);
    switch (g_answering) {
    case Answering::ClickOk: screen::click_at(screen::centre_of(GetDlgItem(box, IDOK))); break;
    case Answering::ClickCancel: screen::click_at(screen::centre_of(GetDlgItem(box, IDCANCEL))); break;
    case Answering::Escape: screen::press_key(VK_ESCAPE); break;
    case Answering::Enter: screen::press_key(VK_RETURN); break;
    case Answering::CloseBox:
        if (auto point = screen::close_box_of(box)) screen::click_at(*point);
        break;
    }
}

struct BoxCase {
    const char* what;
    MessageBoxStyle style;
    Answering answering;
    MessageBoxAnswer answer;
};

constexpr BoxCase kBoxCases[] = {
    {"OkCancel_ClickOk", MessageBoxStyle::OkCancel, Answering::ClickOk, MessageBoxAnswer::Ok},
    {"OkCancel_ClickCancel", MessageBoxStyle::OkCancel, Answering::ClickCancel, MessageBoxAnswer::Cancel},
    {"OkCancel_Escape", MessageBoxStyle::OkCancel, Answering::Escape, MessageBoxAnswer::Cancel},
    {"OkCancel_EnterTakesTheDefault", MessageBoxStyle::OkCancel, Answering::Enter, MessageBoxAnswer::Ok},
    {"OkCancel_CloseBox", MessageBoxStyle::OkCancel, Answering::CloseBox, MessageBoxAnswer::Cancel},
    {"OkOnly_Enter", MessageBoxStyle::OkOnly, Answering::Enter, MessageBoxAnswer::Ok},
};

// Runs one box per row of the table: each row names the buttons, how the box is answered and the
// answer the backend must give for it.
class MessageBoxes : public Win32BackendTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxes, ShowTheTitleTextAndButtonsAndGiveTheAnswer) {
    g_program_window = open(Form1, program_definition(Form1));
    // Cleared so that a box seen in an earlier case cannot pass for this one.
    g_seen = {};
    g_answering = GetParam().answering;
    // With no window given, the system picks the timer's number, and that number is needed to stop
    // it.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &answer_the_box);
    MessageBoxAnswer answer = MessageBoxAnswer::None;
    // Blocks until the box is answered, which is the timer's work; the answer starts as None, so
    // one that was never written fails the check below.
    EXPECT_EQ(m_backend.message_box("Perch\xE8 no?", "Infusotto", GetParam().style, answer), Status::Ok);
    // Usually stopped already by its procedure; this covers a call that returned before any box
    // was seen.
    KillTimer(nullptr, timer);

    ASSERT_TRUE(g_seen.seen);
    EXPECT_EQ(g_seen.title, L"Infusotto");
    EXPECT_EQ(g_seen.text, L"Perch\u00E8 no?");
    EXPECT_TRUE(g_seen.ok);
    EXPECT_EQ(g_seen.cancel, GetParam().style == MessageBoxStyle::OkCancel);
    EXPECT_FALSE(g_seen.icon);
    EXPECT_EQ(g_seen.default_id, IDOK);
    EXPECT_FALSE(g_seen.program_enabled) << "modal to the application";
    EXPECT_EQ(answer, GetParam().answer);
    // The window that was disabled under the box must be usable again afterwards.
    EXPECT_TRUE(IsWindowEnabled(g_program_window));
}

INSTANTIATE_TEST_SUITE_P(Answers, MessageBoxes, ::testing::ValuesIn(kBoxCases),
                         [](const auto& p) { return std::string(p.param.what); });

// Enter is enough as the answer, since the report has just the OK button. It returns no answer, so
// the checks are on what the box showed and on the program's window being disabled meanwhile.
TEST_F(Win32BackendTest, ErrorReportShowsItsTextWithAnErrorIconAndWaits) {
    g_program_window = open(Form1, program_definition(Form1));
    g_seen = {};
    g_answering = Answering::Enter;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &answer_the_box);
    m_backend.error_report("Errore di run-time 51: qualcosa \xE8 andato storto.", "Infusotto");
    KillTimer(nullptr, timer);

    ASSERT_TRUE(g_seen.seen);
    EXPECT_EQ(g_seen.title, L"Infusotto");
    EXPECT_EQ(g_seen.text, L"Errore di run-time 51: qualcosa \u00E8 andato storto.");
    EXPECT_TRUE(g_seen.ok);
    EXPECT_FALSE(g_seen.cancel);
    EXPECT_TRUE(g_seen.icon);
    EXPECT_FALSE(g_seen.program_enabled);
}

// --- failures --------------------------------------------------------------------------------

struct BrokenPicture {
    const char* what;
    bool on_window;  // or on an image control
    Picture bytes;
};

class BrokenPictures : public Win32BackendTest, public ::testing::WithParamInterface<BrokenPicture> {};

// A picture that cannot be read must make create_window fail as a whole, with no handle kept and
// no half-made window, whether the picture belongs to the window or to an image control.
TEST_P(BrokenPictures, FailTheLoadAndLeaveNoWindow) {
    WindowDefinition def = program_definition(Form1);
    if (GetParam().on_window) {
        def.picture = GetParam().bytes;
    } else {
        // Every image control gets the bad bytes, so the case does not depend on which of them is
        // loaded first.
        for (auto& c : def.controls)
            if (c.kind == ControlKind::Image) c.picture = GetParam().bytes;
    }
    EXPECT_EQ(m_backend.create_window(Form1, def, focus_order(def)), Status::SystemError);
    EXPECT_EQ(m_backend.window(Form1), nullptr);
    EXPECT_TRUE(screen::windows_of(GetCurrentProcessId()).empty());
    std::vector<HWND> left;
    // windows_of lists visible windows only, and a window is created hidden, so one left behind
    // would escape it. This goes through all top-level windows of the thread.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&left));
    // Only the program's own class matters, as the thread may have other windows that the system
    // made.
    for (HWND hwnd : left) EXPECT_NE(screen::class_of(hwnd), program_class()) << "a window was left behind";
}

// Covers unreadable bytes in both places a picture can sit, the window and an image control.
INSTANTIATE_TEST_SUITE_P(
    Bytes, BrokenPictures,
    ::testing::Values(BrokenPicture{"window_not_an_image", true, Picture{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'}},
                      BrokenPicture{"image_not_an_image", false, Picture{0xFF, 0xD8, 0x00}},
                      BrokenPicture{"window_a_png", true,
                                    Picture{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0}}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
}  // namespace infusotto::win32
