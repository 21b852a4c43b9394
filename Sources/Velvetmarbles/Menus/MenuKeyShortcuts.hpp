#pragma once

#include <QKeySequence>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

class QKeyEvent;

namespace quillabode {

/// The menus' Ctrl shortcuts (Ctrl+J, Ctrl+, and Ctrl+Q) wherever a window of ours has the keyboard: the
/// settings window, a quick-actions bubble, the tutorial card or an open menu. The tray's own menu is not
/// always open when a key is pressed, so its shortcuts are heard application-wide rather than by the menu.
/// A widget that grabs the keyboard (the shortcut recorder) keeps every key.
class MenuKeyShortcuts final : public QObject {
public:
    /// `handles(key)`: whether a menu item has that key ("j", ",", "q"); `perform(key)` runs it.
    MenuKeyShortcuts(std::function<bool(const std::string&)> handles, std::function<void(const std::string&)> perform);
    ~MenuKeyShortcuts() override;

    /// The menu key of a press of Ctrl and one key: "j" for Ctrl+J, "," for Ctrl+,; none for anything else.
    static std::optional<std::string> keyOf(const QKeyEvent& event);
    /// The other way round: Ctrl+J for "j", Ctrl+, for ","; empty for a key that `keyOf` never gives.
    static QKeySequence sequenceOf(const std::string& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(const std::string&)> handles_;
    std::function<void(const std::string&)> perform_;
};

} // namespace quillabode
