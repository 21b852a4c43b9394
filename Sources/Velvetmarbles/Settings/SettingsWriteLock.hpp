#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace quillabode {

/// Greys, in a page of the settings window, what would change the settings file while it takes no change, and
/// leaves usable what writes nothing there (links, feedback, exports), marked with markWritesNoSettings. A row
/// with a control is greyed whole, a row or a control holding a marked one is not; labels and notes stay as they
/// are. It follows the page as it changes: rows added later, a control its form enables again.
class SettingsWriteLock : public QObject {
    Q_OBJECT
public:
    explicit SettingsWriteLock(QObject* parent = nullptr);

    /// Marks a control (and all it holds) as one that writes nothing to the settings file.
    static void markWritesNoSettings(QWidget* control);
    static bool writesNoSettings(const QWidget* widget);

    /// The page to watch; a new page (another pane) takes the lock as it stands.
    void setRoot(QWidget* root);
    void setLocked(bool locked);
    bool locked() const { return locked_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Holds {
        bool control = false;
        bool marked = false;
    };
    Holds visit(QWidget* widget, std::vector<QWidget*>& grey);
    void apply();
    void scheduleApply();

    QPointer<QWidget> root_;
    bool locked_ = false;
    bool applying_ = false;
    bool scheduled_ = false;
    std::vector<QPointer<QWidget>> greyed_;
};

} // namespace quillabode
