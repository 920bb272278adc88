// The second program on the headless backend, through the whole run: the runtime sizes its
// registry from the description and names windows as the program does.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core.h"
#include "app/headless/headless_backend.h"
#include "tests/two_windows/two_windows.h"

namespace {

using namespace infusotto;
using two_windows::Main;
using two_windows::Other;

// Drives the two-window program through FormsRuntime on the headless backend, which takes the
// place of screen and clock. A test stores a script with when_run(), calls run(), and then reads
// what the backend recorded; the registry and time scale tests only call start(). The backend is
// declared first because the runtime is built on it and must go before it. The destructor body
// runs while both are alive and turns contract breaches into failures.
struct TwoWindows {
    HeadlessBackend backend;
    FormsRuntime runtime{two_windows::program(), backend};
    ~TwoWindows() {
        for (const std::string& breach : backend.contract_breaches()) ADD_FAILURE() << breach;
    }
};

TEST(TwoWindows, RunsFromStartToEndOnTheSameRuntime) {
    TwoWindows app;
    app.backend.when_run([&] {
        EXPECT_TRUE(app.backend.visible(Main));
        EXPECT_TRUE(app.backend.click(Main, "Command1"));
        EXPECT_TRUE(app.backend.visible(Other));
        // Advancing by the whole interval makes the timer due once; its tick disarms the timer and
        // hides Main.
        app.backend.advance(two_windows::kOtherTimerMs);
        EXPECT_FALSE(app.backend.visible(Main));
        EXPECT_TRUE(app.backend.click(Other, "Command1"));
    });
    EXPECT_EQ(app.runtime.run(), 0);
    // The whole list is compared, so an extra, missing or reordered call fails.
    EXPECT_EQ(app.backend.calls(),
              (std::vector<std::string>{"create_window Main", "show Main", "create_window Other", "disarm Other.Timer1",
                                        "arm Other.Timer1 500", "show Other", "disarm Other.Timer1", "hide Main",
                                        "destroy Main", "destroy Other", "quit 0"}));
}

TEST(TwoWindows, EndsWhenNothingCanReachItAndTheExitCodeComesFromTheCore) {
    TwoWindows app;
    app.backend.when_run([&] {
        app.backend.click(Main, "Command1");
        app.backend.advance(two_windows::kOtherTimerMs);  // Main hidden, the timer off
        EXPECT_TRUE(app.backend.press_close_box(Other));
    });
    EXPECT_EQ(app.runtime.run(), 0);
    EXPECT_TRUE(app.runtime.ended());
    EXPECT_TRUE(app.backend.error_reports().empty());
}

TEST(TwoWindows, ALoopThatStopsWhileTheProgramRunsIsReported) {
    TwoWindows app;
    app.backend.when_run([] {});  // the loop gives up with Main on screen
    EXPECT_EQ(app.runtime.run(), 1);
    // An assertion, because the next line reads element 0.
    ASSERT_EQ(app.backend.error_reports().size(), 1u);
    EXPECT_NE(app.backend.error_reports()[0].find("Start"), std::string::npos);
}

TEST(TwoWindows, TheRegistryHasACellForEachKindOfTheDescriptionAndNoMore) {
    TwoWindows app;
    app.runtime.start();
    Window* window = nullptr;
    EXPECT_EQ(app.runtime.registry().take(Other, window), Status::Ok);
    EXPECT_EQ(window->kind(), Other);
    // Kind 2 is the first value past the two described kinds.
    EXPECT_EQ(app.runtime.registry().take(FormKind{2}, window), Status::InvalidCall);
    EXPECT_EQ(app.runtime.name_of(Other), "Other");
}

// The test clock is the core's: every backend is handed intervals already scaled, never
// below 1 ms.
TEST(TwoWindows, TheTimeScaleIsAppliedOnceInTheCore) {
    // From 500 ms: 0.01 gives 5, 0.0029 gives 1.45 and so 1, and 1e-9 gives far less than 1 and is
    // raised to 1.
    const struct {
        double scale;
        std::uint64_t due;
    } cases[] = {{1.0, 500}, {0.01, 5}, {0.0029, 1}, {1e-9, 1}};
    for (const auto& c : cases) {
        HeadlessBackend backend;
        FormsRuntime runtime(two_windows::program(), backend, {.time_scale = c.scale});
        runtime.start();
        ASSERT_TRUE(backend.click(Main, "Command1"));
        EXPECT_EQ(backend.due_ms(Other, "Timer1"), c.due) << "scale " << c.scale;
    }
}

}  // namespace
