/*
 * Checks how a reply is cut into pieces for speech. One parameterised test compares what piecesOf
 * returns with the exact list expected, so order, punctuation and trimmed whitespace all count.
 * The rows cover blank text, sentence ends, dots inside numbers and addresses, and text over the
 * 160-character limit.
 */
#include "Intern/QtAssistantSpeaker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quillabode;

namespace {

struct PiecesCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters and digits or
    // underscores.
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
};

class QtAssistantSpeakerPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(QtAssistantSpeakerPieces, SplitsTheReplyForTheSynthesiser) {
    EXPECT_EQ(QtAssistantSpeaker::piecesOf(GetParam().text), GetParam().pieces);
}

// Up to "two," this runs to 136 characters and up to "three," to 171, so with a limit of 160 the
// cut falls after "two,".
const std::string longSentence =
    "Today you have the standup at nine, the design review at eleven, lunch with the new team at half past "
    "twelve, the budget meeting at two, a call with the printers at three, and the dinner with your sister at "
    "seven";
// With no space or comma to cut at, 400 characters give pieces of 160, 160 and 80.
const std::string unbroken(400, 'a');

INSTANTIATE_TEST_SUITE_P(
    Replies, QtAssistantSpeakerPieces,
    ::testing::Values(
        PiecesCase{"Empty", "", {}}, PiecesCase{"Blank", "  \n ", {}},
        PiecesCase{"OneSentence", "Your next meeting is at three.", {"Your next meeting is at three."}},
        PiecesCase{"Sentences",
                   "Standup at nine. Review at eleven!  Lunch?\nDinner at seven",
                   {"Standup at nine.", "Review at eleven!", "Lunch?", "Dinner at seven"}},
        PiecesCase{"NumbersAndAddressesStayWhole",
                   "The call is at 3.30 on example.org today.",
                   {"The call is at 3.30 on example.org today."}},
        PiecesCase{"LongSentenceCutAtItsLastCommaWithinTheLimit",
                   longSentence + ".",
                   {"Today you have the standup at nine, the design review at eleven, lunch with the new team at "
                    "half past twelve, the budget meeting at two,",
                    "a call with the printers at three, and the dinner with your sister at seven."}},
        PiecesCase{"UnbrokenTextCutAtTheLimit",
                   unbroken,
                   {unbroken.substr(0, 160), unbroken.substr(160, 160), unbroken.substr(320)}}),
    [](const ::testing::TestParamInfo<PiecesCase>& param) { return std::string(param.param.name); });

} // namespace
