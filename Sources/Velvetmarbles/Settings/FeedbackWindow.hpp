#pragma once

#include "Foundation/Scheduler.hpp"
#include "Settings/FeedbackModel.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

namespace quillabode {

class FeedbackView;

/// Owns the one feedback window; opening a form closes any open one and discards what was typed there.
class FeedbackWindow {
public:
    FeedbackWindow(FeedbackEnvironment environment, Scheduler& scheduler);
    ~FeedbackWindow();

    /// The application's instance, over Qt Network and the product web service; made on first use.
    static FeedbackWindow& shared();

    /// Opens a fresh form about the named character ("Feedback on Zozed"), or about nothing in
    /// particular ("Send feedback").
    void show(const std::optional<std::string>& character);

    /// The open window, or null.
    QDialog* window() const { return window_; }
    FeedbackView* view() const;

private:
    FeedbackEnvironment environment_;
    Scheduler& scheduler_;
    QPointer<QDialog> window_;
};

} // namespace quillabode
