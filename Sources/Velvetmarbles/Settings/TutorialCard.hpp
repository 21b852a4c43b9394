#pragma once

#include "Settings/TutorialModel.hpp"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace quillabode {

class TutorialFrame;

/// The tutorial's card: one sentence in a speech bubble beside the character, the attention dot at the click
/// step, "Skip", and the answer buttons of the login question or the install offer. A card shows the step
/// and the login error the model had when it was made; the controller makes a new card for each step. It
/// follows the model's dot, fade, blur, pointer and palette as they change.
class TutorialCard : public QWidget {
public:
    explicit TutorialCard(TutorialModel& model, QWidget* parent = nullptr);
    ~TutorialCard() override;

    /// The size the card asks for, at most 400 by 400 points.
    QSize fittingSize() const;

    /// The landing phase at a point of the landing animation: 0, 1 or 2, also while a spring overshoots.
    static int landingPhase(double progress);

    /// The parts, for the panel's keyboard and for tests. Absent parts are null.
    QLabel* sentence = nullptr;
    QWidget* dot = nullptr;
    QPushButton* skip = nullptr;
    std::vector<QPushButton*> answers;
    QLabel* error = nullptr;
    TutorialFrame* frame = nullptr;

    /// Where the dot is heading: the model's offset, or 0 with motion reduced.
    double dotTarget() const { return dotTarget_; }
    /// The opacity the card is heading for.
    double opacityTarget() const { return opacityTarget_; }
    /// The blur radius the card is heading for.
    double blurTarget() const { return blurTarget_; }
    bool motionReduced() const;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void placeDot();
    void animate(QVariantAnimation* animation, double from, double to, double seconds);
    bool landsOnAppearing() const;

    TutorialModel& model_;
    TutorialStep step_;
    std::optional<std::string> loginError_;
    bool prompt_;
    QWidget* body_ = nullptr;
    QWidget* dotSlot_ = nullptr;
    QPushButton* defaultButton_ = nullptr;
    class FadeEffect;
    FadeEffect* fade_ = nullptr;
    QVariantAnimation* opacityAnimation_ = nullptr;
    QVariantAnimation* blurAnimation_ = nullptr;
    QVariantAnimation* dotAnimation_ = nullptr;
    QVariantAnimation* landing_ = nullptr;
    double dotTarget_ = 0;
    double dotShown_ = 0;
    double opacityTarget_ = 1;
    double blurTarget_ = 0;
    bool appeared_ = false;
};

} // namespace quillabode
