#pragma once

#include "CallLog.hpp"

#include "Platform/ApplicationShell.hpp"
#include "Platform/Screens.hpp"
#include "Platform/StatusItem.hpp"
#include "Platform/SystemEvents.hpp"
#include "Platform/Workspace.hpp"

#include <QMenu>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quillabode::testing {

/// Screens given by the test; the first is the primary and, unless told otherwise, the main one.
class FakeScreens final : public Screens {
public:
    std::vector<ScreenDescription> list{{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 1}};
    std::optional<ScreenDescription> main;

    std::vector<ScreenDescription> screens() const override { return list; }
    std::optional<ScreenDescription> mainScreen() const override {
        if (main) return main;
        if (list.empty()) return std::nullopt;
        return list.front();
    }
};

/// Records each observer as "observe:<event>" and delivers events when the test sends them.
class FakeSystemEvents final : public SystemEvents {
public:
    explicit FakeSystemEvents(CallLog& log) : log_(log) {}
    void observe(SystemEvent event, Handler handler) override;
    void observeBackingChanges(BackingHandler handler) override;
    void send(SystemEvent event);
    void sendBackingChange(QWindow* window);

private:
    CallLog& log_;
    std::map<SystemEvent, std::vector<Handler>> handlers_;
    std::vector<BackingHandler> backingHandlers_;
};

class FakeStatusItem final : public StatusItem {
public:
    explicit FakeStatusItem(CallLog& log) : log_(log) {}
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override { toolTip = text; }
    QMenu* menu() override { return &menu_; }
    void setOnActivated(std::function<void()> action) override { onActivated = std::move(action); }
    bool isShown() const override { return !icon.isNull(); }

    /// The titles of the menu's items, separators as "-".
    std::vector<std::string> menuTitles() const;

    QIcon icon;
    QString toolTip;
    std::function<void()> onActivated;

private:
    CallLog& log_;
    QMenu menu_;
};

class FakeStatusBar final : public StatusBar {
public:
    explicit FakeStatusBar(CallLog& log) : log_(log) {}
    std::unique_ptr<StatusItem> makeStatusItem() override;
    FakeStatusItem* item = nullptr;

private:
    CallLog& log_;
};

class RecordingWorkspace final : public Workspace {
public:
    explicit RecordingWorkspace(CallLog& log) : log_(log) {}
    using Workspace::openURL;
    bool openURL(const std::string& url) override {
        log_.add("workspace.open:" + url);
        return opens;
    }
    /// Answers at once with `starts`.
    void openApplication(const std::filesystem::path& executable, const std::vector<std::string>&,
                         std::function<void(bool)> completion) override {
        log_.add("workspace.openApplication:" + executable.string());
        if (completion) completion(starts);
    }
    bool starts = true;
    /// What openURL answers: false as on a desktop with no browser.
    bool opens = true;

private:
    CallLog& log_;
};

class FakeApplicationShell final : public ApplicationShell {
public:
    explicit FakeApplicationShell(CallLog& log) : log_(log) {}
    void setIconImage(const std::filesystem::path& png) override { log_.add("app.icon:" + png.filename().string()); }
    void terminate() override {
        log_.add("app.terminate");
        if (onTerminate) onTerminate();
    }
    bool isHidden() const override { return hidden; }
    bool hidden = false;
    /// What terminating does besides being recorded (a test may hand it to the real shell).
    std::function<void()> onTerminate;

private:
    CallLog& log_;
};

} // namespace quillabode::testing
