#pragma once

#include "Platform/ReduceMotion.hpp"

#include <map>
#include <memory>
#include <string>

namespace quillabode {

/// Reduce Motion from the desktop's GSettings: "enable-animations" of "org.gnome.desktop.interface" off
/// means less motion. Where the schema is not installed there is no such setting and motion is allowed.
/// Changes arrive through GLib's main context, which Qt's event loop runs.
class ReduceMotionSetting final : public ReduceMotion {
public:
    explicit ReduceMotionSetting(std::string schema = "org.gnome.desktop.interface",
                                 std::string key = "enable-animations");
    ~ReduceMotionSetting() override;
    ReduceMotionSetting(const ReduceMotionSetting&) = delete;
    ReduceMotionSetting& operator=(const ReduceMotionSetting&) = delete;

    bool isOn() const override;
    std::size_t addObserver(Observer observer) override;
    void removeObserver(std::size_t id) override;

    /// Whether the schema and its Boolean key exist on this system.
    bool available() const { return settings_ != nullptr; }

private:
    static void changed(void* settings, const char* key, void* self);

    std::string key_;
    void* settings_ = nullptr; // GSettings, when the schema exists
    bool on_ = false;
    unsigned long handler_ = 0;
    std::map<std::size_t, Observer> observers_;
    std::size_t nextID_ = 1;
};

} // namespace quillabode
