#pragma once

#include <filesystem>

class QIcon;
class QImage;

namespace quillabode {

/// The running application as a whole.
class ApplicationShell {
public:
    virtual ~ApplicationShell() = default;
    /// The image the window manager and task switchers show for our windows.
    virtual void setIconImage(const std::filesystem::path& png) = 0;
    /// Ends the event loop after the current event; the quit steps run on the way out.
    virtual void terminate() = 0;
    /// Whether the user has hidden the whole application (never, on this desktop, until a Hide
    /// command exists).
    virtual bool isHidden() const = 0;
};

class QtApplicationShell final : public ApplicationShell {
public:
    void setIconImage(const std::filesystem::path& png) override;
    void terminate() override;
    /// The application's window icon made from its artwork, at the sizes window managers show.
    static QIcon windowIcon(const QImage& image);
    bool isHidden() const override { return false; }
};

} // namespace quillabode
