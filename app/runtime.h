#pragma once
// The forms runtime as the window handlers see it: the registry, window and timer
// operations, the message box, End and the standard error report. Nothing here knows Qt.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace infusotto {

// A window kind is its position in the program's description; the program names its kinds.
struct FormKind {
    constexpr FormKind() = default;
    constexpr explicit FormKind(std::size_t i) : index(i) {}
    friend constexpr auto operator<=>(FormKind, FormKind) = default;

    std::size_t index = 0;  // public, so that a kind can be a template argument
};

constexpr std::size_t index_of(FormKind kind) { return kind.index; }

// Status of a runtime operation. The numbers follow the classic runtime error codes so the
// error report can quote them.
enum class Status : std::int32_t {
    Ok = 0,
    InvalidCall = 5,
    OutOfMemory = 7,
    SystemError = 51,
    InvalidFormat = 321,  // a stored definition that does not read
    ControlNotFound = 730,
    Ended = -1,  // the program has ended; nothing further runs
};

constexpr bool ok(Status s) { return s == Status::Ok; }
std::string_view describe(Status s);  // Italian, for the error report

// The operation that a status came from, named in the error report.
// Start: the program's start-up and event loop, which a backend's entry point may fail.
enum class Operation : std::uint8_t { Create, Load, Show, Hide, SetInterval, SetEnabled, MessageBox, Start };
std::string_view name_of(Operation op);

enum class MessageBoxStyle : std::uint32_t { OkOnly = 0, OkCancel = 1 };
enum class MessageBoxAnswer : std::uint8_t { None = 0, Ok = 1, Cancel = 2 };

class Window;  // one instance per kind, owned by the runtime for the whole program

class WindowRegistry {
public:
    virtual ~WindowRegistry() = default;
    // The instance of a kind, created on first take; never loads or shows it.
    virtual Status take(FormKind kind, Window*& out) = 0;
};

class Forms {
public:
    virtual ~Forms() = default;

    virtual WindowRegistry& registry() = 0;
    virtual Status show(Window& window) = 0;  // loads first if needed, then visible and in front
    virtual Status hide(Window& window) = 0;  // loads first if needed, stays hidden
    virtual Status set_interval(Window& window, std::string_view timer, std::uint32_t ms) = 0;
    virtual Status set_enabled(Window& window, std::string_view timer, bool on) = 0;
    // Texts are Windows-1252; the box bears the application title.
    virtual Status message_box(std::string_view text, MessageBoxStyle style, MessageBoxAnswer& answer) = 0;
    // Ends the program at once: no handler runs after it. Returns Status::Ended for the
    // handler to return straight away.
    virtual Status end() = 0;
    // The standard error report; the program ends after it. Returns the status for the
    // handler to return straight away.
    virtual Status report(Operation op, Status s) = 0;
};

// A handler is called with the runtime and its own window, and returns a status.
using Handler = Status (*)(Forms& forms, Window& self);

enum class Event : std::uint8_t { Click, Timer, Load };

// One handler bound to an event of a control; a window's own load is bound to the
// control name "Form", so the handler's name joins the two (Form_Load, Command1_Click).
struct HandlerBinding {
    std::string_view control;
    Event event;
    Handler handler;
};

inline constexpr std::string_view kFormControl = "Form";  // the window's own events

// The steps most handlers are made of: take a kind from the registry at the point of use,
// then show or hide it; a failure goes to the error report.
Status show_kind(Forms& forms, FormKind kind);
Status hide_kind(Forms& forms, FormKind kind);

}  // namespace infusotto
