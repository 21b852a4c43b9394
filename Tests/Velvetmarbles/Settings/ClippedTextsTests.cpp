/*
 * Checks on a shown window that ClippedTexts::find reports labels and buttons whose text is not
 * shown whole, and leaves out those that fit, wrap or are hidden.
 */
#include "Settings/ClippedTexts.hpp"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace quillabode;

namespace {

// Matches the text together with its quotes, so the other words of a line do not matter and a mere
// part of a quoted text does not count.
bool mentions(const std::vector<QString>& found, const QString& text) {
    for (const QString& line : found)
        if (line.contains(QLatin1Char('"') + text + QLatin1Char('"'))) return true;
    return false;
}

} // namespace

TEST(ClippedTexts, FindsLabelsAndButtonsNarrowerThanTheirText) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    const auto add = [&](QWidget* widget, int width) {
        // A width of 0 leaves the size to the layout.
        if (width > 0) widget->setFixedWidth(width);
        layout->addWidget(widget);
        return widget;
    };
    add(new QLabel(QStringLiteral("Copied today as Markdown")), 40);
    add(new QLabel(QStringLiteral("Fits")), 200);
    auto* wrapped = new QLabel(QStringLiteral("A note long enough to wrap over a few lines of a narrow column"));
    wrapped->setWordWrap(true);
    add(wrapped, 80);
    // Cut on purpose, the whole text in the tooltip: still not shown whole.
    auto* elided = new QLabel(QStringLiteral("Saves the full\u2026"));
    elided->setToolTip(QStringLiteral("Saves the full folder path and terminal TTY locally"));
    add(elided, 300);
    auto* hidden = new QLabel(QStringLiteral("Never shown, however long it is"));
    // An explicit hide() keeps the label hidden when the window is shown.
    add(hidden, 20)->hide();
    add(new QPushButton(QStringLiteral("Reset to plan default")), 50);
    auto* choose = new QPushButton(QStringLiteral("Choose"));
    choose->setMenu(new QMenu(choose));
    add(choose, 0);
    // The layout must have given the widgets their sizes before the search.
    window.show();

    const auto found = ClippedTexts::find(window);
    EXPECT_TRUE(mentions(found, QStringLiteral("Copied today as Markdown")));
    EXPECT_TRUE(mentions(found, QStringLiteral("Saves the full\u2026")));
    EXPECT_TRUE(mentions(found, QStringLiteral("Reset to plan default")));
    for (const QString& whole : {QStringLiteral("Fits"), wrapped->text(), hidden->text(), QStringLiteral("Choose")})
        EXPECT_FALSE(mentions(found, whole)) << whole.toStdString();
    // The exact count catches a duplicate or an unexpected line, which the checks above would let
    // through.
    EXPECT_EQ(found.size(), 3u);
}
