#include "Dodi/DodiAgentTarget.hpp"
#include "Dodi/DodiAgentText.hpp"
#include "Foundation/UnicodeText.hpp"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

using namespace quillabode;

// The helper keeps its own table of control and format characters so that it need not load ICU; the reader of
// the events file must drop exactly what the helper drops, so the table must agree with ICU everywhere.
TEST(DodiAgentText, ControlAndFormatCharactersAgreeWithTheLibraryForEveryCodePoint) {
    int disagreements = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const auto category = u_charType(c);
        const bool expected = category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
        if (DodiAgentText::isControlOrFormat(static_cast<char32_t>(c)) != expected && ++disagreements <= 5)
            ADD_FAILURE() << "U+" << std::hex << c << " (Unicode " << U_UNICODE_VERSION << ")";
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(DodiAgentText, DeviceNamesAreTheTargetsRule) {
    for (const std::string name : {"/dev/pts/3", "pts/12", "/dev/tty2", "/dev/ttys004", "/dev/pts/", "/dev/pts/1a",
                                   "/dev/pts/1234567", "pts/3/../../etc", "/dev/tty", "/dev/sda"}) {
        EXPECT_EQ(DodiAgentText::parseTrimmedTTY(name), DodiAgentTarget::parseTTY(name)) << name;
    }
}
