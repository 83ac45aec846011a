/*
 * Replays short key sequences on CKeysDown and checks that Press tells a new press from an
 * auto-repeat. A press is new when the key is not down, be it released, cleared or not yet
 * pressed, and one key's state leaves the others alone. The sequences form a table, and one loop
 * turns their steps into calls.
 */
#include "display/CKeysDown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A step of a sequence: "+" presses a key, "-" releases it, "clear" forgets every key. A press
// expects whether it is a new one (true) or an auto-repeat (false).
struct Step {
    std::string action;
    std::uint32_t key;
    // Read just for "+"; other steps leave it as {}, which is false.
    bool newPress;
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};

constexpr std::uint32_t kZ = 52;
constexpr std::uint32_t kX = 53;
constexpr std::uint32_t kSpace = 65;

} // namespace

TEST(KeysDownTest, APressOfAKeyAlreadyDownIsItsRepeat) {
    const Sequence sequences[] = {
        {"held, repeated, released, pressed again",
         {{"+", kZ, true}, {"+", kZ, false}, {"+", kZ, false}, {"-", kZ, {}}, {"+", kZ, true}}},
        {"two keys held at once keep apart",
         {{"+", kZ, true},
          {"+", kX, true},
          {"+", kZ, false},
          {"-", kZ, {}},
          {"+", kX, false},
          {"+", kZ, true}}},
        {"a release never pressed is ignored",
         {{"-", kSpace, {}}, {"+", kSpace, true}, {"-", kX, {}}, {"+", kSpace, false}}},
        {"forgotten keys press anew",
         {{"+", kZ, true},
          {"+", kSpace, true},
          {"clear", 0, {}},
          {"+", kSpace, true},
          {"+", kZ, true},
          {"+", kZ, false}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // A fresh object per sequence, so no key stays down from the one before.
        CKeysDown keys;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            if (step.action == "+") {
                EXPECT_EQ(keys.Press(step.key), step.newPress) << "step " << i;
            } else if (step.action == "-") {
                keys.Release(step.key);
            } else {
                // Whatever is neither "+" nor "-" ends here, so a mistyped action would clear the
                // keys.
                keys.Clear();
            }
        }
    }
}
