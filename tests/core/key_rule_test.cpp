// Which keys a window opened behind another program takes: a table of what the user does,
// on the two kinds of desktop, with the time in the test's hands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/key_rule.h"

namespace infusotto {
namespace {

using Desktop = KeyRule::Desktop;
using Verdict = KeyRule::Verdict;
using Time = KeyRule::Time;

constexpr FormKind kWindow{5};
constexpr FormKind kOther{4};

enum class Act : std::uint8_t { Open, OpenBehind, Close, Activate, Deactivate, Click, Press, Release };

struct Step {
    int at_ms;
    Act act;
    Verdict expected = Verdict::Take;  // for Press and Release
    FormKind kind = kWindow;
};

Step press(int at, Verdict v) { return {at, Act::Press, v}; }
Step release(int at, Verdict v) { return {at, Act::Release, v}; }
Step step(int at, Act act) { return {at, act}; }

// Typing from `from` to `to`: a word every 300 ms, its keys pressed and released, the first
// key press at `from` given `first` and every other key swallowed.
std::vector<Step> typing(int from, int to, Verdict first) {
    std::vector<Step> steps;
    for (int at = from; at <= to; at += 300) {
        steps.push_back(press(at, steps.empty() ? first : Verdict::Swallow));
        steps.push_back(release(at + 40, Verdict::Swallow));
    }
    return steps;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    Desktop desktop;
    std::vector<Step> steps;
};

const Desktop kUser = Desktop::UserActivates;
const Desktop kHands = Desktop::ActivatesNewWindows;
const Verdict kTake = Verdict::Take;
const Verdict kSwallow = Verdict::Swallow;
const Verdict kRing = Verdict::SwallowAndRing;

const std::vector<Case> kCases = {
    // Opened while the program is active: every key counts, at once.
    {"InFrontTakesKeysAtOnce", kUser, {step(0, Act::Open), step(0, Act::Activate), press(0, kTake)}},
    {"InFrontOnAHandingDesktopTakesKeysAtOnce", kHands,
     {step(0, Act::Open), step(0, Act::Activate), press(10, kTake), release(50, kTake), press(60, kTake)}},

    // Where only the user activates windows, an activation is a switch: Alt+F at +0.3 s.
    {"SwitchedToThenAKeyAtOnce", kUser,
     {step(0, Act::OpenBehind), step(2000, Act::Activate), press(2300, kTake), release(2350, kTake)}},
    {"SwitchedToAsItOpensThenAKey", kUser, {step(0, Act::OpenBehind), step(50, Act::Activate), press(60, kTake)}},
    {"ClickedThenAKeyAtOnce", kUser,
     {step(0, Act::OpenBehind), step(200, Act::Click), step(200, Act::Activate), press(210, kTake)}},

    // Handed the keyboard as it opens: typing that goes on is swallowed, however long, and
    // the first key swallowed rings; after a second's pause keys count.
    {"HandedWhileTypingSwallowsFiveSecondsThenTakesAfterAPause", kHands,
     std::vector<Step>{step(0, Act::OpenBehind), step(0, Act::Activate)} + typing(100, 5000, kRing) +
         std::vector<Step>{press(5040 + 1000, kTake), release(6100, kTake), press(6200, kTake)}},
    {"HandedWhileTypingAPauseJustShortOfASecondStillSwallows", kHands,
     std::vector<Step>{step(0, Act::OpenBehind), step(0, Act::Activate)} + typing(100, 1000, kRing) +
         std::vector<Step>{press(1040 + 999, kSwallow), press(1040 + 999 + 1000, kTake)}},
    {"HandedTheFirstSecondFromTheOpeningHoldsEvenWithoutTyping", kHands,
     {step(0, Act::OpenBehind), step(0, Act::Activate), press(999, kRing), press(1999, kTake)}},
    {"HandedNoTypingAtAllAKeyAfterASecondCounts", kHands,
     {step(0, Act::OpenBehind), step(0, Act::Activate), press(1000, kTake)}},
    {"HandedAReleaseAloneRingsNothing", kHands,
     {step(0, Act::OpenBehind), step(0, Act::Activate), release(100, kSwallow), press(300, kRing)}},
    // The pointer chooses the window at once, typing or not.
    {"HandedWhileTypingThenClickedTakesAtOnce", kHands,
     std::vector<Step>{step(0, Act::OpenBehind), step(0, Act::Activate)} + typing(100, 2000, kRing) +
         std::vector<Step>{step(2100, Act::Click), press(2110, kTake)}},
    // Away to the other program and back: the second activation is the user's switch.
    {"HandedThenSwitchedAwayAndBackTakesAtOnce", kHands,
     std::vector<Step>{step(0, Act::OpenBehind), step(0, Act::Activate)} + typing(100, 1000, kRing) +
         std::vector<Step>{step(1100, Act::Deactivate), step(1400, Act::Activate), press(1700, kTake)}},
    // A window the desktop had not activated yet: its first activation is still the desktop's.
    {"ActivatedLateByTheDesktopStillHolds", kHands,
     {step(0, Act::OpenBehind), step(300, Act::Deactivate), step(400, Act::Activate), press(500, kRing)}},

    // Hidden and shown behind again: held afresh, and the bell rings again.
    {"ReopenedBehindIsHeldAgain", kHands,
     std::vector<Step>{step(0, Act::OpenBehind), step(0, Act::Activate)} + typing(100, 700, kRing) +
         std::vector<Step>{step(800, Act::Close), step(900, Act::OpenBehind), step(900, Act::Activate),
                           press(1000, kRing), press(1200, kSwallow)}},
    // Shown again while open, it is handed no keyboard: what it was it stays.
    {"ShownAgainWhileOpenKeepsItsState", kHands,
     {step(0, Act::OpenBehind), step(0, Act::Activate), step(100, Act::Click), step(500, Act::OpenBehind),
      press(510, kTake)}},
    // The bell and the quiet are each window's own.
    {"EachWindowRingsOnceAndCountsItsOwnQuiet", kHands,
     {step(0, Act::OpenBehind), step(0, Act::Activate), press(100, kRing), press(400, kSwallow),
      {500, Act::OpenBehind, kTake, kOther}, {500, Act::Activate, kTake, kOther},
      {600, Act::Press, kRing, kOther}, {900, Act::Press, kSwallow, kOther}, press(1400, kTake),
      {1500, Act::Press, kSwallow, kOther}, {2500, Act::Press, kTake, kOther}}},
};

class Table : public ::testing::TestWithParam<Case> {};

TEST_P(Table, KeysTakenAndSwallowed) {
    const Case& c = GetParam();
    KeyRule rule(c.desktop);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        const Time at{s.at_ms};
        switch (s.act) {
        case Act::Open: rule.opened(s.kind, false, at); break;
        case Act::OpenBehind: rule.opened(s.kind, true, at); break;
        case Act::Close: rule.closed(s.kind); break;
        case Act::Activate: rule.activated(s.kind); break;
        case Act::Deactivate: rule.deactivated(s.kind); break;
        case Act::Click: rule.chosen(s.kind); break;
        case Act::Press:
        case Act::Release:
            EXPECT_EQ(static_cast<int>(rule.key(s.kind, s.act == Act::Press, at)), static_cast<int>(s.expected))
                << "step " << i << ", a key " << (s.act == Act::Press ? "press" : "release") << " at "
                << s.at_ms << " ms (0 take, 1 swallow, 2 swallow and ring)";
            break;
        }
    }
    // A window that takes keys is no longer watched; the one still held is.
    const bool last_taken = c.steps.back().expected == Verdict::Take;
    EXPECT_EQ(rule.guarded(c.steps.back().kind), !last_taken);
}

INSTANTIATE_TEST_SUITE_P(KeyRule, Table, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// A window shown while one of ours has the keyboard only as the desktop handed it over
// opens behind as well: the user is still typing elsewhere.
TEST(KeyRule, OpensBehindWhileTheActiveWindowIsOnlyHandedTheKeyboard) {
    KeyRule rule(kHands);
    EXPECT_TRUE(rule.opens_behind(std::nullopt));
    rule.opened(kOther, true, Time(0));
    rule.activated(kOther);
    EXPECT_TRUE(rule.opens_behind(kOther));
    rule.key(kOther, true, Time(100));
    EXPECT_TRUE(rule.opens_behind(kOther));
    rule.chosen(kOther);
    EXPECT_FALSE(rule.opens_behind(kOther));
    rule.opened(kWindow, false, Time(200));
    EXPECT_FALSE(rule.opens_behind(kWindow));
}

}  // namespace
}  // namespace infusotto
