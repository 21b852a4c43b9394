/*
 * Checks that the text helper's terminal name parser gives the same answer as the target's parser,
 * for names well formed and malformed alike.
 */
#include "Dodi/DodiAgentTarget.hpp"
#include "Dodi/DodiAgentText.hpp"
#include "Foundation/UnicodeText.hpp"

#include <gtest/gtest.h>

using namespace quillabode;

TEST(DodiAgentText, DeviceNamesAreTheTargetsRule) {
    for (const std::string name : {"/dev/pts/3", "pts/12", "/dev/tty2", "/dev/ttys004", "/dev/pts/", "/dev/pts/1a",
                                   "/dev/pts/1234567", "pts/3/../../etc", "/dev/tty", "/dev/sda"}) {
        EXPECT_EQ(DodiAgentText::parseTrimmedTTY(name), DodiAgentTarget::parseTTY(name)) << name;
    }
}
