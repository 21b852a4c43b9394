/*
 * Turns a character's id into a kind once, then fills one vertical layout to match it. Most kinds
 * are finished when the constructor returns; the one made by buildZozed() also observes the model,
 * and refresh() then updates its notes and enables or disables its cycle group. Its rows are bound
 * to the model directly, so their values do not pass through refresh(). The context is kept by
 * reference and must outlive the form, while the character is read only during construction.
 */
#include "Settings/CharacterSettingsForm.hpp"

#include "Settings/SettingsContext.hpp"
#include "Settings/SettingsGroup.hpp"
#include "Settings/SettingsModel.hpp"
#include "Settings/SettingsNote.hpp"
#include "Settings/SettingsNumber.hpp"
#include "Settings/SettingsStyle.hpp"
#include "Settings/SettingsToggle.hpp"
#include "Settings/ZozedFocusModeGroup.hpp"

#include <QVBoxLayout>

#include <array>

namespace quillabode {

namespace {

// The position is the index given to zozedMaxima and zozedNumber() below, so the order must match
// theirs. The first three are minutes, the last a count of sessions.
constexpr std::array<const char*, 4> zozedTitles{"Focus", "Short rest", "Long rest", "Long rest after"};

SettingsRow* fixedRow(const QString& title, const QString& value) {
    return new SettingsRow(title, std::nullopt, SettingsStyle::label(value, 13, QFont::Normal, true));
}

} // namespace

// Ids are compared whole and with case. One that is not listed is no error: it falls through to
// the role text.
CharacterSettingsForm::Kind CharacterSettingsForm::kind(const std::string& id) {
    if (id == "zozed") return Kind::zozed;
    // Their own subsystems bring these forms.
    for (const char* own : {"vida", "intern", "intern-orlek"})
        if (id == own) return Kind::ownForm;
    if (id == "zeredo") return Kind::zeredo;
    for (const char* own : {"dodi", "snake", "verivu", "clock"})
        if (id == own) return Kind::ownForm;
    if (id == "devwatch") return Kind::devwatch;
    return Kind::role;
}

CharacterSettingsForm::CharacterSettingsForm(SettingsContext& context, const SettingsCharacter& character,
                                             QWidget* parent)
    : QWidget(parent), kind_(kind(character.id)), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    switch (kind_) {
    case Kind::zozed: buildZozed(context); break;
    case Kind::ownForm:
        // An id without an entry, an empty factory and a factory that returns null all end the
        // same way: nothing is added and the form stays empty. A widget that is made becomes this
        // form's child through the layout.
        if (const auto form = context.characterForms.find(character.id); form != context.characterForms.end())
            if (QWidget* made = form->second ? form->second() : nullptr) layout->addWidget(made);
        break;
    case Kind::zeredo:
        layout->addWidget(new SettingsNote(QStringLiteral(
            "Play music in your browser, your music player or Spotify. Click Zeredo for playback controls.")));
        layout->addWidget(new SettingsNote(
            QStringLiteral("Follows the desktop's reduce animations setting. Dozes after five quiet minutes.")));
        break;
    case Kind::devwatch: {
        auto* group = new SettingsGroup(QStringLiteral("Dev watch"));
        group->addRow(fixedRow(QStringLiteral("Listening ports"), QStringLiteral("Your processes")));
        group->addRow(fixedRow(QStringLiteral("CPU activity"), QStringLiteral("Sustained activity")));
        layout->addWidget(group);
        layout->addWidget(new SettingsNote(QStringLiteral("Click Zozuz to inspect processes and Docker.")));
        break;
    }
    case Kind::role: layout->addWidget(new SettingsNote(QString::fromStdString(character.role))); break;
    }
}

void CharacterSettingsForm::buildZozed(SettingsContext& context) {
    auto& model = context.model;
    // The cast holds because the constructor installs a QVBoxLayout before it calls this method.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    // Said above the lengths it concerns; the light refuses new lengths while its file is unread.
    timerFileNote_ = new SettingsNote(QString());
    layout->addWidget(timerFileNote_);

    auto* cycle = new SettingsGroup(QStringLiteral("Cycle"));
    cycle_ = cycle;
    for (int index = 0; index < 4; ++index) {
        // Each length runs from 1 to its own maximum in steps of 1, so zero cannot be chosen.
        const double maximum = static_cast<double>(SettingsModel::zozedMaxima[static_cast<std::size_t>(index)]);
        cycle->addRow(new SettingsNumber(QString::fromUtf8(zozedTitles[static_cast<std::size_t>(index)]),
                                         model.zozedNumber(index), {1, maximum}, 1,
                                         index == 3 ? QStringLiteral("sessions") : QStringLiteral("min")));
    }
    cycle->addRow(
        new SettingsToggle(QStringLiteral("Start rests automatically"), std::nullopt, model.zozedRestsAutomatically()));
    layout->addWidget(cycle);

    pending_ = new SettingsNote(QStringLiteral("Changes apply next session"));
    layout->addWidget(pending_);

    // Without a focus mode in the context the group is left out and the desktop rows follow
    // directly.
    if (context.focusMode) layout->addWidget(new ZozedFocusModeGroup(*context.focusMode, model));

    auto* desktop = new SettingsGroup(QStringLiteral("On desktop"));
    desktop->addRow(
        new SettingsToggle(QStringLiteral("Mirror"), std::nullopt, model.zozedBool(&SettingsModel::mirrored)));
    desktop->addRow(
        new SettingsToggle(QStringLiteral("Chime at end"), std::nullopt, model.zozedBool(&SettingsModel::sounds)));
    desktop->addRow(new SettingsToggle(QStringLiteral("Reduce motion"), std::nullopt,
                                       model.zozedBool(&SettingsModel::reducedMotion)));
    layout->addWidget(desktop);

    subscription_ = model.observe([this] { refresh(); });
    // Comes after the notes and the cycle group were made, since refresh() uses all three; it sets
    // their first state.
    refresh();
}

void CharacterSettingsForm::refresh() {
    // Set only by buildZozed(), so null means a page that has nothing to refresh.
    if (!pending_) return;
    pending_->setVisible(context_.model.pendingCycle.get());
    const auto& problem = context_.model.timerFile.get();
    timerFileNote_->setVisible(problem.has_value());
    timerFileNote_->setText(problem ? QString::fromStdString(problem->text) : QString());
    timerFileNote_->setToolTip(problem ? QString::fromStdString(problem->path) : QString());
    // A problem alone does not lock the lengths. With a problem whose unread is false the note
    // shows and the rows stay usable; with unread true the whole group is disabled, the rests
    // switch included. The desktop rows are in another group and stay enabled.
    cycle_->setEnabled(!problem || !problem->unread);
}

} // namespace quillabode
