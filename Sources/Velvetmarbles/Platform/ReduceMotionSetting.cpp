// GLib before anything of Qt's: its headers use names that Qt defines as macros.
#include <gio/gio.h>

#include "Platform/ReduceMotionSetting.hpp"

#include <vector>

namespace quillabode {

ReduceMotionSetting::ReduceMotionSetting(std::string schema, std::string key) : key_(std::move(key)) {
    // g_settings_new aborts the process for a schema it does not know, so look it up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) return;
    GSettingsSchema* found = g_settings_schema_source_lookup(source, schema.c_str(), TRUE);
    if (found == nullptr) return;
    bool usable = false;
    if (g_settings_schema_has_key(found, key_.c_str())) {
        GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(found, key_.c_str());
        usable = g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), G_VARIANT_TYPE_BOOLEAN);
        g_settings_schema_key_unref(schemaKey);
    }
    if (usable) {
        GSettings* settings = g_settings_new_full(found, nullptr, nullptr);
        settings_ = settings;
        const std::string signal = "changed::" + key_;
        handler_ = g_signal_connect(settings, signal.c_str(), G_CALLBACK(&ReduceMotionSetting::changed), this);
        // GSettings sends change signals only for keys that were read once. The value is kept: animations
        // ask for it on every frame, and each read would go through the settings backend.
        on_ = !g_settings_get_boolean(settings, key_.c_str());
    }
    g_settings_schema_unref(found);
}

ReduceMotionSetting::~ReduceMotionSetting() {
    if (settings_ == nullptr) return;
    g_signal_handler_disconnect(settings_, handler_);
    g_object_unref(settings_);
}

bool ReduceMotionSetting::isOn() const { return on_; }

std::size_t ReduceMotionSetting::addObserver(Observer observer) {
    const std::size_t id = nextID_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void ReduceMotionSetting::removeObserver(std::size_t id) { observers_.erase(id); }

void ReduceMotionSetting::changed(void*, const char*, void* self) {
    auto& setting = *static_cast<ReduceMotionSetting*>(self);
    setting.on_ = !g_settings_get_boolean(static_cast<GSettings*>(setting.settings_), setting.key_.c_str());
    // An observer may remove itself or others while it runs.
    std::vector<std::size_t> ids;
    for (const auto& [id, observer] : setting.observers_)
        ids.push_back(id);
    for (const std::size_t id : ids) {
        const auto found = setting.observers_.find(id);
        if (found == setting.observers_.end()) continue;
        const Observer observer = found->second;
        observer();
    }
}

} // namespace quillabode
