#pragma once

#include <QMessageBox>
#include <QString>

#include <memory>

namespace quillabode {

/// A question before something that cannot be undone. Cancel is its default and its Escape button, so a
/// stray Return or Escape never runs the action; only a click on (or Tab to) the action does.
class DestructiveQuestion {
public:
    static std::unique_ptr<QMessageBox> make(const QString& question, const QString& detail, const QString& action,
                                             QWidget* parent = nullptr);
    /// The box's action button, or null.
    static QAbstractButton* action(const QMessageBox& box);
    /// Shows the question modally; true only when the action was chosen.
    static bool ask(const QString& question, const QString& detail, const QString& action, QWidget* parent = nullptr);
};

} // namespace quillabode
