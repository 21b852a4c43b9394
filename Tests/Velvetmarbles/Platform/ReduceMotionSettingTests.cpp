// GLib before anything of Qt's: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "Platform/ReduceMotionSetting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quillabode;

namespace {

/// Settings kept in memory by this process alone, never the user's.
void useMemoryBackend() { setenv("GSETTINGS_BACKEND", "memory", 1); }

bool schemaInstalled(const char* id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (schema) g_settings_schema_unref(schema);
    return schema != nullptr;
}

} // namespace

TEST(ReduceMotionSetting, MissingSchemaMeansMotionIsAllowed) {
    useMemoryBackend();
    ReduceMotionSetting setting("org.quillabode.NoSuchSchema");
    EXPECT_FALSE(setting.available());
    EXPECT_FALSE(setting.isOn());
    // A key the schema does not have, or one that is not a Boolean, is no setting either.
    if (schemaInstalled("org.gnome.desktop.interface")) {
        EXPECT_FALSE(ReduceMotionSetting("org.gnome.desktop.interface", "no-such-key").available());
        EXPECT_FALSE(ReduceMotionSetting("org.gnome.desktop.interface", "gtk-theme").available());
    }
}

TEST(ReduceMotionSetting, FollowsTheDesktopsAnimationsSwitch) {
    useMemoryBackend();
    if (!schemaInstalled("org.gnome.desktop.interface")) GTEST_SKIP() << "the desktop schemas are not installed";
    ReduceMotionSetting setting;
    ASSERT_TRUE(setting.available());
    EXPECT_FALSE(setting.isOn());
    int changes = 0;
    const auto id = setting.addObserver([&] { ++changes; });

    GSettings* other = g_settings_new("org.gnome.desktop.interface");
    g_settings_set_boolean(other, "enable-animations", FALSE);
    for (int turn = 0; turn < 20 && changes == 0; ++turn)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(setting.isOn());

    setting.removeObserver(id);
    g_settings_set_boolean(other, "enable-animations", TRUE);
    for (int turn = 0; turn < 20; ++turn)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(setting.isOn());
    g_settings_sync();
    g_object_unref(other);
}
