/*
 * Tests adding the meter's hook handlers to an agent's JSON settings and taking them out again.
 * merge turns the settings text into the text to install, and restore takes the current text
 * together with the original, the installed text and the command, to tell the meter's entries from
 * the user's. If nothing was edited, the original comes back byte for byte; otherwise the user's
 * changes stay and the meter's entries go. Damaged input is refused with an exception. The last
 * test covers the shell quoting of text such as the hook command.
 */
#include "Dodi/DodiHookSettings.hpp"
#include "Dodi/DodiShellQuoting.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace quillabode;
namespace H = DodiHookSettings;

namespace {

// The path is already in shell quotes, and its slashes let a test check that they are not escaped
// in the JSON.
const std::string command = "'/home/ann/.local/share/Quillabode/dodi-claude-hook.sh'";

Json parsed(const std::string& text) { return Json::parse(text); }

// With parseError set, the text must raise ParseError. Otherwise it must raise Error with the
// failure "invalid" and the exact message for the user.
void expectFailure(const std::string& text, bool parseError) {
    if (parseError) {
        EXPECT_THROW(H::object(text), H::ParseError) << text;
    } else {
        try {
            H::object(text);
            // Without this, a call that throws nothing would pass unnoticed.
            ADD_FAILURE() << "accepted " << text;
        } catch (const H::Error& error) {
            EXPECT_EQ(error.failure(), H::Failure::invalid);
            EXPECT_STREQ(error.what(), "Agent settings or hooks are invalid. They were left unchanged.");
        }
    }
}

} // namespace

TEST(DodiHookSettings, ShapeChecks) {
    EXPECT_NO_THROW(H::object("{}"));
    EXPECT_NO_THROW(H::object(R"({"hooks":{"Stop":[]}})"));
    EXPECT_NO_THROW(H::object(R"({"permissions":{"allow":["Bash"]}})"));
    // The accepted shape is an object of events, each an array of groups, each group an object
    // whose "hooks" is an array of objects. The cases break one level at a time.
    expectFailure(R"({"hooks":{"Stop":[{}]}})", false);
    expectFailure(R"({"hooks":[]})", false);
    expectFailure(R"({"hooks":{"Stop":{}}})", false);
    expectFailure(R"({"hooks":{"Stop":[1]}})", false);
    expectFailure(R"({"hooks":{"Stop":[{"matcher":"x"}]}})", false);
    expectFailure(R"({"hooks":{"Stop":[{"hooks":{}}]}})", false);
    expectFailure(R"({"hooks":{"Stop":[{"hooks":["echo"]}]}})", false);
    // An array at the top is a failure of shape, while a bare number, string or null counts as a
    // parse error, like broken JSON.
    expectFailure("[]", false);
    expectFailure("", true);
    expectFailure("{", true);
    expectFailure("42", true);
    expectFailure("\"text\"", true);
    expectFailure("null", true);
    // The byte 0xFF never occurs in UTF-8, so this text is refused even though its brackets and
    // quotes are complete.
    expectFailure("{\"a\":\"\xff\"}", true);
}

TEST(DodiHookSettings, MergeForClaude) {
    const auto merged = parsed(H::merge("{}", DodiProvider::claude, command));
    const auto& hooks = merged.at("hooks");
    ASSERT_EQ(hooks.size(), 3U);
    for (const auto* event : {"UserPromptSubmit", "Notification", "Stop"}) {
        ASSERT_EQ(hooks.at(event).size(), 1U) << event;
        const auto& handler = hooks.at(event)[0].at("hooks")[0];
        EXPECT_EQ(handler.at("type"), "command");
        EXPECT_EQ(handler.at("command"), command);
        EXPECT_EQ(handler.at("timeout"), 2);
        // Comparing with 2 would also accept 2.0, so the stored type is checked separately.
        EXPECT_TRUE(handler.at("timeout").is_number_integer());
        // The key is left out elsewhere, not written as false. In the same way, Notification alone
        // gets a matcher.
        EXPECT_EQ(handler.contains("async"), std::string(event) == "UserPromptSubmit") << event;
        EXPECT_EQ(hooks.at(event)[0].contains("matcher"), std::string(event) == "Notification") << event;
    }
    EXPECT_EQ(hooks.at("UserPromptSubmit")[0].at("hooks")[0].at("async"), true);
    EXPECT_EQ(hooks.at("Notification")[0].at("matcher"), "^(permission_prompt|idle_prompt)$");
    // Slashes are written as they are.
    EXPECT_NE(H::merge("{}", DodiProvider::claude, command).find("/home/ann/"), std::string::npos);
}

TEST(DodiHookSettings, MergeForCodexKeepsEverythingElse) {
    const std::string original =
        R"({"model":"o3","hooks":{"Stop":[{"hooks":[{"type":"command","command":"notify-send done"}]}],)"
        R"("PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"audit"}]}]}})";
    const auto merged = parsed(H::merge(original, DodiProvider::codex, command));
    EXPECT_EQ(merged.at("model"), "o3");
    const auto& hooks = merged.at("hooks");
    // Four events of the meter's plus the user's PreToolUse make five. Stop is in both and counts
    // once.
    EXPECT_EQ(hooks.size(), 5U);
    for (const auto* event : {"UserPromptSubmit", "PermissionRequest", "Stop", "Interrupt"}) {
        EXPECT_TRUE(hooks.contains(event)) << event;
        for (const auto& group : hooks.at(event))
            EXPECT_FALSE(group.contains("matcher"));
    }
    // The meter's group goes after the user's existing one, which keeps its place and content.
    ASSERT_EQ(hooks.at("Stop").size(), 2U);
    EXPECT_EQ(hooks.at("Stop")[0].at("hooks")[0].at("command"), "notify-send done");
    EXPECT_EQ(hooks.at("Stop")[1].at("hooks")[0].at("command"), command);
    EXPECT_EQ(hooks.at("PreToolUse"), parsed(original).at("hooks").at("PreToolUse"));
}

TEST(DodiHookSettings, UntouchedFileComesBackByteForByte) {
    // The final newline, the uneven spaces with "b" before "a", and the carriage return would be
    // at risk if the text were parsed and written anew. An unedited file must therefore give back
    // the original text itself.
    for (const std::string original : {"{}\n", "{\"b\":1,   \"a\":[1,2]}", "{\"hooks\":{}}\r\n"}) {
        const auto installed = H::merge(original, DodiProvider::claude, command);
        EXPECT_EQ(H::restore(installed, original, installed, command), original);
    }
}

TEST(DodiHookSettings, RestoreKeepsWhatTheUserChanged) {
    const std::string original = R"({"hooks":{"Stop":[]},"theme":"dark"})";
    const auto installed = H::merge(original, DodiProvider::claude, command);

    // A handler of the user's in the meter's Stop group keeps that group with only the user's handler.
    auto current = parsed(installed);
    current["hooks"]["Stop"][0]["hooks"].push_back({{"type", "command"}, {"command", "mine"}});
    current["editor"] = "vim";
    // The edited document is encoded anew, so its bytes say nothing about what changed. The
    // entries have to be told apart by their values.
    auto restored = parsed(H::restore(H::encode(current), original, installed, command));
    EXPECT_EQ(restored.at("editor"), "vim");
    ASSERT_EQ(restored.at("hooks").at("Stop").size(), 1U);
    EXPECT_EQ(restored.at("hooks").at("Stop")[0].at("hooks"),
              Json::array({{{"type", "command"}, {"command", "mine"}}}));
    // The original had no such events, so they disappear once the meter's groups are gone.
    EXPECT_FALSE(restored.at("hooks").contains("Notification"));
    EXPECT_FALSE(restored.at("hooks").contains("UserPromptSubmit"));

    // An edited handler of the meter's is no longer recognised and stays.
    current = parsed(installed);
    current["hooks"]["Notification"][0]["hooks"][0]["timeout"] = 5;
    restored = parsed(H::restore(H::encode(current), original, installed, command));
    EXPECT_EQ(restored.at("hooks").at("Notification")[0].at("hooks")[0].at("timeout"), 5);
    // The original had an empty Stop array, so the emptied event stays as an empty array.
    EXPECT_EQ(restored.at("hooks").at("Stop"), Json::array());

    // A changed matcher keeps the group whole.
    current = parsed(installed);
    current["hooks"]["Notification"][0]["matcher"] = "idle_prompt";
    restored = parsed(H::restore(H::encode(current), original, installed, command));
    EXPECT_EQ(restored.at("hooks").at("Notification").size(), 1U);

    // Numbers compare by value: 2.0 is still the meter's 2.
    const std::string spaced = std::string(installed);
    auto asFloat = parsed(installed);
    asFloat["hooks"]["Stop"][0]["hooks"][0]["timeout"] = 2.0;
    // The extra key makes the document differ from the installed one in value as well, so the
    // result can't come from taking the two as equal.
    asFloat["x"] = 1;
    restored = parsed(H::restore(H::encode(asFloat), original, installed, command));
    EXPECT_EQ(restored.at("hooks").at("Stop"), Json::array());
}

TEST(DodiHookSettings, EmptiedEventsAndHooksFollowTheOriginal) {
    struct Case {
        std::string original;
        Json expected;
    };
    // A container that becomes empty stays just where the original had it. With {"hooks":{}} the
    // events go but "hooks" stays, and with {} "hooks" goes too.
    const Case cases[] = {
        {R"({"hooks":{"Stop":[]}})", Json::parse(R"({"hooks":{"Stop":[]},"x":1})")},
        {R"({"hooks":{}})", Json::parse(R"({"hooks":{},"x":1})")},
        {R"({})", Json::parse(R"({"x":1})")},
    };
    for (const auto& c : cases) {
        const auto installed = H::merge(c.original, DodiProvider::claude, command);
        auto current = parsed(installed);
        current["x"] = 1;
        EXPECT_EQ(parsed(H::restore(H::encode(current), c.original, installed, command)), c.expected) << c.original;
    }
}

TEST(DodiHookSettings, NothingOfTheMetersGivesTheCurrentBytes) {
    const std::string original = "{}";
    const auto installed = H::merge(original, DodiProvider::codex, command);
    // The unusual spaces would show if the text had been rewritten although there was nothing to
    // remove.
    const std::string noHooks = "{ \"model\" : \"o3\" }";
    EXPECT_EQ(H::restore(noHooks, original, installed, command), noHooks);
    const std::string otherHooks = R"({"hooks":{"Stop":[{"hooks":[{"command":"x"}]}]}})";
    EXPECT_EQ(H::restore(otherHooks, original, installed, command), otherHooks);
    // A damaged backup is refused.
    EXPECT_THROW(H::restore(otherHooks, "[]", installed, command), H::Error);
    // The installed text must be readable too, even when the current text holds nothing of the
    // meter's.
    EXPECT_THROW(H::restore(otherHooks, original, "nope", command), H::ParseError);
}

// Merging into any document and taking the entries out again, after an unrelated edit, gives the document
// with that edit: nothing of the user's is lost and nothing of the meter's stays.
TEST(DodiHookSettings, MergeThenRestoreOverRandomDocuments) {
    // The fixed seed gives the same sequence on each run, so a failing document can be produced
    // again.
    std::mt19937 random(30);
    const std::vector<std::string> events = {"Stop",       "Notification",      "UserPromptSubmit",
                                             "PreToolUse", "PermissionRequest", "Interrupt"};
    // A lambda can't call itself by name, so it receives itself as an argument. The written return
    // type is needed for that recursion.
    auto randomValue = [&](int depth, auto& self) -> Json {
        // Beyond depth 2 the draw is limited to the four plain values, which bounds the nesting.
        switch (random() % (depth > 2 ? 4 : 6)) {
        case 0: return static_cast<int>(random() % 100);
        case 1: return "v/" + std::to_string(random() % 10);
        case 2: return random() % 2 == 0;
        // Multiples of one half are exact in binary, so they come through writing and parsing
        // unchanged.
        case 3: return 0.5 * static_cast<double>(random() % 9);
        case 4: {
            Json array = Json::array();
            // A new number is drawn at each check. At i = 2 the remainder can't be larger, so
            // there are at most two elements.
            for (unsigned i = 0; i < random() % 3; ++i)
                array.push_back(self(depth + 1, self));
            return array;
        }
        default: {
            Json object = Json::object();
            for (unsigned i = 0; i < random() % 3; ++i)
                object["k" + std::to_string(random() % 5)] = self(depth + 1, self);
            return object;
        }
        }
    };
    for (int round = 0; round < 300; ++round) {
        Json original = Json::object();
        for (unsigned i = 0; i < random() % 3; ++i)
            original["key" + std::to_string(i)] = randomValue(0, randomValue);
        if (random() % 3 != 0) {
            Json hooks = Json::object();
            for (unsigned i = 0; i < random() % 4; ++i) {
                Json groups = Json::array();
                for (unsigned g = 0; g < random() % 3; ++g) {
                    Json group = {
                        {"hooks", Json::array({{{"type", "command"}, {"command", "user " + std::to_string(g)}}})}};
                    if (random() % 2 == 0) group["matcher"] = "Bash";
                    groups.push_back(group);
                }
                // An event drawn twice keeps the later groups, and an event may have none. That
                // covers empty arrays that the user already had.
                hooks[events[random() % events.size()]] = groups;
            }
            original["hooks"] = hooks;
        }
        // Compact and indented texts take turns, so the byte comparison below also covers white
        // space.
        const std::string originalBytes = round % 2 == 0 ? original.dump() : original.dump(4);
        const auto agent = round % 3 == 0 ? DodiProvider::codex : DodiProvider::claude;
        const auto installed = H::merge(originalBytes, agent, command);
        ASSERT_EQ(H::restore(installed, originalBytes, installed, command), originalBytes);

        Json edited = parsed(installed);
        // The generated keys are "hooks" or "key" with a number, so this one can't replace any of
        // them and is the sole edit.
        edited["added by the user"] = randomValue(0, randomValue);
        Json expected = original;
        expected["added by the user"] = edited["added by the user"];
        // After an edit the values are compared and not the bytes, since the layout need not
        // survive.
        EXPECT_EQ(parsed(H::restore(H::encode(edited), originalBytes, installed, command)), expected) << originalBytes;
    }
}

TEST(DodiShellQuoting, QuotesAndUnquotes) {
    EXPECT_EQ(DodiShellQuoting::quoted("/home/ann/x.sh"), "'/home/ann/x.sh'");
    // Single quotes can't hold an apostrophe, so the quoted part is closed, the apostrophe is put
    // in double quotes, and a new quoted part begins.
    EXPECT_EQ(DodiShellQuoting::quoted("/home/o'neil/x"), "'/home/o'\"'\"'neil/x'");
    EXPECT_EQ(DodiShellQuoting::quoted(""), "''");
    for (const std::string text : {"", "a b", "it's", "''", "$(rm -rf /)", "\"'\"'"})
        EXPECT_EQ(DodiShellQuoting::unquoted(DodiShellQuoting::quoted(text)), text) << text;
    // Text without quotes, or with a lone one, is refused instead of being returned as it is.
    EXPECT_FALSE(DodiShellQuoting::unquoted("abc"));
    EXPECT_FALSE(DodiShellQuoting::unquoted("'"));
}
