// Random sequences of user steps applied both to the program on the headless backend and
// to a small reference model of the countdown; after every step they must agree on which
// windows are loaded, visible and counting, and on whether the program has ended.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>

#include "tests/core/headless_support.h"

namespace infusotto::testing {
namespace {

constexpr std::uint64_t kStage = 59'000;

// Windows 0..5 are Form1..Form6; 1..4 are the stage windows.
class Model {
public:
    struct Win {
        bool loaded = false, visible = false, counting = false;
        std::uint64_t due = 0, order = 0;
    };

    Model() { show(0); }

    bool ended = false;
    std::array<Win, 6> w{};

    bool tea() {  // any tea button: only while the selection window is on screen
        if (ended || !w[0].visible) return false;
        show(1);
        settle();
        return true;
    }
    bool about() { return !ended && w[0].visible; }  // changes nothing
    bool hide_button(int k) {
        if (ended || k < 1 || k > 4 || !w[k].visible) return false;
        hide(k);
        if (k == 1) hide(0);
        settle();
        return true;
    }
    bool close(int k) {
        if (ended || !w[k].visible) return false;
        w[k] = {};
        settle();
        return true;
    }
    bool fine() {
        if (ended || !w[5].visible) return false;
        end();
        return true;
    }
    void wait(std::uint64_t ms) {
        const std::uint64_t target = m_now + ms;
        while (!ended) {
            int next = -1;
            for (int k = 1; k <= 4; ++k)
                if (w[k].counting && w[k].due <= target &&
                    (next < 0 || std::pair(w[k].due, w[k].order) < std::pair(w[next].due, w[next].order)))
                    next = k;
            if (next < 0) break;
            m_now = w[next].due;
            w[next].counting = false;  // a stage fires once per load
            show(next + 1);
            settle();
        }
        m_now = target;
    }

private:
    void load(int k) {
        w[k].loaded = true;
        if (k >= 1 && k <= 4) {
            w[k].counting = true;
            w[k].due = m_now + kStage;
            w[k].order = ++m_order;
        }
    }
    void show(int k) {
        if (!w[k].loaded) load(k);
        w[k].visible = true;
    }
    void hide(int k) {
        if (!w[k].loaded) load(k);
        w[k].visible = false;
    }
    // After each event: with no window on screen and no stage counting, nothing can reach
    // the program any more, and it ends. (No window loaded is the plainest such case.)
    void settle() {
        for (const auto& x : w)
            if ((x.loaded && x.visible) || x.counting) return;
        end();
    }
    void end() {
        ended = true;
        w = {};
    }
    std::uint64_t m_now = 0, m_order = 0;
};

std::string describe(const Model& m) {
    std::string out;
    for (const auto& x : m.w) {
        if (!out.empty()) out += ' ';
        out += !x.loaded ? "-" : x.visible ? "S" : "h";
        if (x.counting) out += '*';
    }
    return m.ended ? out + " ended" : out;
}

TEST(Model, RandomSequencesAgreeWithTheReferenceModel) {
    constexpr int kSequences = 400;
    constexpr int kSteps = 80;
    const char* teas[] = {"Command1", "Command2", "Command3", "Command4", "Command5", "Command6"};
    for (unsigned seed = 1; seed <= kSequences; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        HeadlessApp app;
        app.runtime.start();
        Model model;
        std::ostringstream log;
        for (int step = 0; step < kSteps && !model.ended; ++step) {
            bool by_model = false, by_app = false;
            switch (pick(7)) {
            case 0: {
                const char* tea = teas[pick(6)];
                log << "click Form1." << tea << "; ";
                by_model = model.tea();
                by_app = app.backend.click(Form1, tea);
                break;
            }
            case 1: {
                const int k = 1 + pick(4);
                log << "hide Form" << k + 1 << "; ";
                by_model = model.hide_button(k);
                by_app = app.backend.click(static_cast<FormKind>(k), "Command1");
                break;
            }
            case 2: {
                const int k = pick(6);
                log << "close Form" << k + 1 << "; ";
                by_model = model.close(k);
                by_app = app.backend.press_close_box(static_cast<FormKind>(k));
                break;
            }
            case 3: {
                const bool cancel = pick(2) == 1;
                log << (cancel ? "about cancel; " : "about ok; ");
                app.backend.answer_with([cancel](const auto&) { return cancel ? MessageBoxAnswer::Cancel : MessageBoxAnswer::Ok; });
                by_model = model.about();
                by_app = app.backend.click(Form1, "Command7");
                break;
            }
            case 4:
                log << "fine; ";
                by_model = model.fine();
                by_app = app.backend.click(Form6, "Command1");
                break;
            default: {
                // Mostly short waits, sometimes whole stages, sometimes right on a tick.
                const std::uint64_t ms = pick(3) == 0 ? kStage * static_cast<std::uint64_t>(pick(3))
                                                      : static_cast<std::uint64_t>(pick(40'000));
                log << "wait " << ms << "; ";
                model.wait(ms);
                app.backend.advance(ms);
                by_model = by_app = true;
            }
            }
            ASSERT_EQ(by_model, by_app) << "seed " << seed << ", step " << step << ": " << log.str();
            ASSERT_EQ(screen(app), describe(model)) << "seed " << seed << ", step " << step << ": " << log.str();
            ASSERT_TRUE(app.backend.error_reports().empty()) << "seed " << seed;
        }
    }
}

}  // namespace
}  // namespace infusotto::testing
