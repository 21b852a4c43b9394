/*
 * Builds and paints a two-row usage panel and turns usage snapshots into its texts, bars and
 * button states. update() is the centre: it drops calls that would show the same thing, then fills
 * the texts and `fractions`, decides which optional buttons show, rebuilds the keyboard order and
 * ends in relayout(). relayout() places the child widgets around bubble(), whose y counts upwards,
 * and asks for the repaint in which paintEvent() draws the bubble and the bars. Clicks leave
 * through the Environment functions or the panel's callbacks, any of which may be empty.
 */
#include "Dodi/DodiUsagePanelView.hpp"

#include "Characters/DialoguePainting.hpp"
#include "Dodi/DodiProvider.hpp"
#include "Dodi/DodiUsageService.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Paths.hpp"
#include "Platform/QtWorkspace.hpp"

#include <QDateTime>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace quillabode {

namespace {

QString usageText(const std::string& value) { return QString::fromStdString(value); }

// Whole percent, ties away from zero.
std::string wholePercent(double value) { return std::to_string(static_cast<long long>(std::round(value))); }

const QString hintText = QStringLiteral("Estimate · Connect Claude Code for exact numbers");

// The text broken at spaces into lines no wider than `width` (a button does not wrap by itself).
QString wrapped(const QString& source, const QFontMetrics& metrics, int width) {
    QString result;
    QString line;
    for (const QString& word : source.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // An empty line takes its word whatever the width, so an overlong word stays whole instead
        // of leaving a blank line before it. With room for 10 equal characters, "aa bb cccccc"
        // becomes "aa bb" and "cccccc", as one line would need 12.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            result += line + QLatin1Char('\n');
            line = word;
        } else {
            line = longer;
        }
    }
    return result + line;
}

} // namespace

DodiUsagePanelView::Environment DodiUsagePanelView::Environment::standard() {
    Environment environment;
    // A status that cannot be read becomes nullopt, which update() treats as unknown and so shows
    // no hint.
    environment.statusLine = []() -> std::optional<ClaudeStatusLineConnector::Status::Kind> {
        try {
            return ClaudeStatusLineConnector::standard().status().kind;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    environment.refresh = [] {
        if (const auto usage = DodiUsageService::shared()) usage->refresh();
    };
    environment.revealFolder = [](const std::filesystem::path& folder, std::function<void(bool)> done) {
        QtWorkspace::shared().openURL(QtWorkspace::fileURL(folder), std::move(done));
    };
    environment.now = [] { return SystemClock().now(); };
    environment.home = Paths::home().value_or(std::filesystem::path("/"));
    return environment;
}

DodiUsagePanelView::DodiUsagePanelView(QWidget* parent) : DodiUsagePanelView(Environment::standard(), parent) {}

DodiUsagePanelView::DodiUsagePanelView(Environment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    // Qt holds back a hidden widget's resize event until it is about to show, so relayout() does
    // not run here on children that do not exist yet; the call at the end does the first layout.
    resize(QuickActionsView::standardWidth, QuickActionsView::standardHeight);
    const QColor ink = DialoguePainting::color(palette.ink);
    settings = new DialogueButton(QStringLiteral("Settings"), DialogueButton::Treatment::quiet, this);
    sessions = new DialogueButton(QStringLiteral("Sessions"), DialogueButton::Treatment::quiet, this);
    close = new DialogueButton(QString(), DialogueButton::Treatment::close, this);
    title = new QLabel(QStringLiteral("Dodi"), this);
    title->setFont(DialoguePainting::font(14, QFont::DemiBold));
    const QString providerNames[2] = {QStringLiteral("Claude"), QStringLiteral("Codex")};
    for (int i = 0; i < 2; ++i) {
        names[i] = new QLabel(providerNames[i], this);
        names[i]->setFont(DialoguePainting::font(13, QFont::DemiBold));
        values[i] = new QLabel(this);
        values[i]->setFont(DialoguePainting::font(13, QFont::DemiBold));
        values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        details[i] = new QLabel(this);
        details[i]->setFont(DialoguePainting::font(11));
        details[i]->setWordWrap(true);
        details[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        for (QLabel* label : {names[i], values[i], details[i]})
            label->setTextFormat(Qt::PlainText);
    }
    title->setTextFormat(Qt::PlainText);
    // Later siblings lie on top: the flat refresh buttons cover the labels and take the clicks,
    // while their transparent style lets text and bar show through. Each row's folder button and
    // the hint overlap that area, so they are created later still to stay clickable.
    for (int i = 0; i < 2; ++i) {
        refreshRows[i] = new QPushButton(this);
        refreshRows[i]->setFlat(true);
        refreshRows[i]->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
        refreshRows[i]->setToolTip(QStringLiteral("Refresh usage now"));
        QObject::connect(refreshRows[i], &QPushButton::clicked, this, [this] {
            if (environment_.refresh) environment_.refresh();
        });
        folderButtons[i] = new DialogueButton(QStringLiteral("Show folder"), DialogueButton::Treatment::quiet, this);
        folderButtons[i]->setSymbol(DialogueButton::Symbol::none);
        folderButtons[i]->hide();
        QObject::connect(folderButtons[i], &QAbstractButton::clicked, this, [this, i] { showFolder(i); });
    }
    connectClaude = new QPushButton(hintText, this);
    connectClaude->setFlat(true);
    connectClaude->setFont(DialoguePainting::font(11));
    connectClaude->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; color: %1; }")
            .arg(DialoguePainting::color(palette.ink, 0.8).name(QColor::HexArgb)));
    connectClaude->setAccessibleName(
        QStringLiteral("Estimate. Connect Claude Code for exact numbers. Open Dodi settings"));
    QObject::connect(connectClaude, &QPushButton::clicked, this, [this] {
        if (onSettings) onSettings();
    });
    settings->setSymbol(DialogueButton::Symbol::none);
    sessions->setSymbol(DialogueButton::Symbol::none);
    // Stays hidden until setSessionCount() gets a count other than 0.
    sessions->hide();
    sessions->setAccessibleName(QStringLiteral("Agent sessions"));
    close->setAccessibleName(QStringLiteral("Close Dodi"));
    QObject::connect(settings, &QAbstractButton::clicked, this, [this] {
        if (onSettings) onSettings();
    });
    QObject::connect(sessions, &QAbstractButton::clicked, this, [this] {
        if (onSessions) onSessions(sessions);
    });
    QObject::connect(close, &QAbstractButton::clicked, this, [this] {
        if (onClose) onClose();
    });
    for (QLabel* label : {title, names[0], names[1], values[0], values[1]})
        DialoguePainting::setTextColor(*label, ink);
    for (QLabel* label : details)
        DialoguePainting::setTextColor(*label, DialoguePainting::color(palette.ink, 0.62));
    setTabOrder(refreshRows[0], refreshRows[1]);
    setTabOrder(refreshRows[1], settings);
    setTabOrder(settings, close);
    setToolTip(QStringLiteral("Both exact when Claude Code shares its limits (via its status line); otherwise Claude "
                              "is an estimate from local logs."));
    relayout();
}

// The bubble's body, with the wider margin on the pointer's side: 17 points left and 5 right when
// it points left, otherwise 4 and 18.
Rect DodiUsagePanelView::bubble() const { return Rect(pointerOnLeft ? 17 : 4, 7, width() - 22, height() - 12); }

// Row 0 starts 50 points below the bubble's top and row 1 118 below it, which leaves 8 points
// between the 60-point refresh areas.
double DodiUsagePanelView::rowTop(int row) const { return bubble().maxY() - 50 - 68 * row; }

void DodiUsagePanelView::relayout() {
    const Rect c = bubble();
    const double h = height();
    const double a = c.minX() + 16;
    const double b = c.width() - 32;
    // Frames count y from the bottom and Qt from the top, so they are flipped within the current
    // height.
    const auto place = [h](QWidget* view, const Rect& frame) {
        view->setGeometry(DialoguePainting::flipped(frame, h).toRect());
    };
    place(title, Rect(a, c.maxY() - 38, 140, 20));
    place(close, Rect(c.maxX() - 38, c.maxY() - 44, 30, 30));
    for (int i = 0; i < 2; ++i) {
        const double top = rowTop(i);
        place(names[i], Rect(a, top - 17, 80, 17));
        place(values[i], Rect(a + 80, top - 17, b - 80, 17));
        place(refreshRows[i], Rect(a, top - 60, b, 60));
        place(folderButtons[i], Rect(c.maxX() - 100, top - 56, 92, 28));
        // isHidden() is the button's own setting and holds while the panel is off screen, where
        // isVisible() would be false. A shown folder button starts at maxX - 100; taking 88 off
        // the text ends it at maxX - 104, 4 points short of the button.
        place(details[i], Rect(a, top - 58, folderButtons[i]->isHidden() ? b : b - 88, 30));
    }
    // Lies over details[0], which update() hides while the hint shows. It ends 116 points below
    // the bubble's top, 2 above row 1.
    place(connectClaude, Rect(a, c.maxY() - 116, folderButtons[0]->isHidden() ? b : b - 88, 40));
    // Two lines fit; the button's own margins take a few points of its width.
    connectClaude->setText(wrapped(hintText, QFontMetrics(connectClaude->font()), connectClaude->width() - 8));
    connectClaude->setToolTip(QStringLiteral("Open Dodi settings to connect Claude Code"));
    place(settings, Rect(c.maxX() - 94, c.minY() + 8, 86, 30));
    place(sessions, Rect(c.minX() + 8, c.minY() + 8, 110, 30));
    // Qualified because this class's own update() hides the inherited one. Bars and pointer are
    // painted, not child widgets, so moving the children alone would leave them stale.
    QWidget::update();
}

void DodiUsagePanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

QColor DodiUsagePanelView::barColor(double fraction) const {
    if (fraction < 0.05) return QColor::fromRgbF(0.85f, 0.26f, 0.22f);
    if (fraction < 0.2) return QColor::fromRgbF(0.92f, 0.62f, 0.18f);
    return DialoguePainting::color(palette.ink);
}

void DodiUsagePanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DialoguePainting::drawBubble(painter, bubble(), height(), palette, pointerOnLeft, pointerY);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const Rect c = bubble();
    const double a = c.minX() + 16;
    const double b = c.width() - 32;
    for (int i = 0; i < 2; ++i) {
        const Rect track(a, rowTop(i) - 23, b, 3);
        painter.fillRect(DialoguePainting::flipped(track, height()), DialoguePainting::color(palette.ink, 0.12));
        if (!fractions[i]) continue;
        // `fractions` is public, so the fill is clamped here even though update() stores values
        // within range. On a 200-point track 0.625 fills 125 points; a fill that rounds to 0 is
        // skipped.
        const double f = std::clamp(*fractions[i], 0.0, 1.0);
        const double width = std::round(b * f);
        if (width <= 0) continue;
        painter.fillRect(DialoguePainting::flipped(Rect(a, track.minY(), width, 3), height()), barColor(*fractions[i]));
    }
}

void DodiUsagePanelView::setSessionCount(int count) {
    sessionCount_ = count;
    // The number appears from 2 on: 1 shows "Sessions", 3 shows "Sessions · 3", and 0 hides the
    // button.
    sessions->setText(count <= 1 ? QStringLiteral("Sessions") : QStringLiteral("Sessions · %1").arg(count));
    sessions->setHidden(count == 0);
    relayout();
}

void DodiUsagePanelView::showFolder(int row) {
    const auto folder = logFolderURL(row == 0 ? DodiProvider::claude : DodiProvider::codex, environment_.home);
    if (!environment_.revealFolder) return;
    // The answer may come after the bubble has gone.
    QPointer<DodiUsagePanelView> self(this);
    environment_.revealFolder(folder, [self, row](bool opened) {
        // Besides the view being gone, update() may have hidden the button because the row no
        // longer needs it; a late refusal must not then replace the row's normal text.
        if (!self || self->folderButtons[std::size_t(row)]->isHidden()) return;
        self->folderRefused_[std::size_t(row)] = !opened;
        self->showDetail(row);
    });
}

void DodiUsagePanelView::showDetail(int row) {
    const auto i = std::size_t(row);
    // A refusal only covers the text. detailText_ keeps it, so a later successful opening brings
    // it back.
    const QString shown =
        folderRefused_[i] ? QStringLiteral("No file manager could open the folder.") : usageText(detailText_[i]);
    details[i]->setText(shown);
    details[i]->setToolTip(shown);
}

std::string DodiUsagePanelView::estimatedReset(Date date) const {
    return "Resets ≈ " + DodiPresentation::shortReset(date, environment_.formatting) + " · estimate";
}

// Compares calendar days, not elapsed hours, in the formatting's zone, or in local time when that
// zone is invalid. Seen at 23:30, a reset one hour later reads "tomorrow". Other days, past ones
// included, get their short weekday name.
std::string DodiUsagePanelView::codexReset(Date date, Date now) const {
    const QTimeZone zone(QByteArray::fromStdString(environment_.formatting.timeZone));
    const auto local = [&](Date d) {
        const auto when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(d.unixSeconds() * 1000)));
        return (zone.isValid() ? when.toTimeZone(zone) : when.toLocalTime()).date();
    };
    const QDate day = local(date);
    const QDate today = local(now);
    std::string relative;
    if (day == today)
        relative = "today";
    else if (day == today.addDays(1))
        relative = "tomorrow";
    else
        relative = QLocale(QString::fromStdString(environment_.formatting.locale))
                       .toString(day, QStringLiteral("ddd"))
                       .toStdString();
    return "Resets " + relative + " " + DodiPresentation::shortReset(date, environment_.formatting);
}

void DodiUsagePanelView::update(const std::optional<DodiUsageSnapshot>& s, const QuickActionsView::Character& c) {
    const Date now = environment_.now ? environment_.now() : SystemClock().now();
    // This text depends on the time, so it is compared as well: an unchanged snapshot is presented
    // again once its wording changes.
    const std::string u = s ? s->updatedDescription(now) : std::string();
    // hasPresented_ lets the first call through even when its input equals the initial members, as
    // with no snapshot and an empty id.
    if (hasPresented_ && s == lastSnapshot_ && c.id == lastCharacter_ && u == lastUpdated_) return;
    lastUpdated_ = u;
    hasPresented_ = true;
    lastSnapshot_ = s;
    lastCharacter_ = c.id;
    ++presentations_;

    // Starting from the default keeps a pack's accent from lingering on the next character that is
    // not from a pack.
    palette = DialoguePalette::zozed;
    if (c.fromPack) palette.accent = Color{c.accent.red, c.accent.green, c.accent.blue, 1};
    for (DialogueButton* button : {settings, sessions, close})
        button->setDialoguePalette(palette);
    const QColor ink = DialoguePainting::color(palette.ink);
    for (QLabel* label : {title, names[0], names[1], values[0], values[1]})
        DialoguePainting::setTextColor(*label, ink);
    for (QLabel* label : details)
        DialoguePainting::setTextColor(*label, DialoguePainting::color(palette.ink, 0.62));

    // Exact figures need no hint, and the settings file is not even read for them.
    bool hint = false;
    // A weekly percentage marks Claude's figures as exact. An unknown status differs from
    // notConnected, so the hint needs a status that was really read.
    if (!(s && s->claude.weekUsedPercent)) {
        const auto status = environment_.statusLine ? environment_.statusLine() : std::nullopt;
        hint = status == ClaudeStatusLineConnector::Status::Kind::notConnected;
    }
    connectClaude->setHidden(!hint);

    const auto r = DodiPresentation::rows(s, environment_.formatting);
    std::array<std::string, 2> detailText;
    const auto claudeSource = s ? s->claudeSource : DodiSourceState::missing;
    if (s && s->claude.hasLogs &&
        (claudeSource == DodiSourceState::ready || claudeSource == DodiSourceState::partial)) {
        // Usage above 100 counts as nothing left. With 37.5 used, 62.5 is left: the text rounds to
        // "63% left" while the bar keeps 0.625.
        const double left = std::clamp(100 - s->claude.usedPercent, 0.0, 100.0);
        values[0]->setText(usageText(wholePercent(left) + "% left"));
        if (s->claude.weekUsedPercent && s->claude.resetsAt) {
            detailText[0] = "Resets " + DodiPresentation::shortReset(s->claude.resetsAt, environment_.formatting) +
                            " · week " + wholePercent(*s->claude.weekUsedPercent) + "% used";
        } else if (s->claude.resetsAt) {
            detailText[0] = estimatedReset(*s->claude.resetsAt);
        } else {
            detailText[0] = "No active 5-hour window · estimate";
        }
        fractions[0] = left / 100;
    } else {
        values[0]->setText(usageText(r[0].value));
        detailText[0] = r[0].usage;
        // Clears the fill of an earlier snapshot, whose bar would otherwise stay beside the new
        // text.
        fractions[0].reset();
    }
    // A figure is out of date once its window has reset, so the snapshot's own time `at`, not
    // `now`, must come before the reset; equal times count as already reset. Without a reset time
    // the figure is accepted.
    const bool codexUsable = s && s->codex && s->codexSource != DodiSourceState::unreadable &&
                             s->codexSource != DodiSourceState::loading &&
                             (!s->codex->resetsAt || s->at < *s->codex->resetsAt);
    if (codexUsable) {
        const double left = std::clamp(100 - s->codex->usedPercent, 0.0, 100.0);
        values[1]->setText(usageText(wholePercent(left) + "% left"));
        detailText[1] = s->codex->resetsAt ? codexReset(*s->codex->resetsAt, now) : "Weekly limit";
        fractions[1] = left / 100;
    } else {
        values[1]->setText(usageText(r[1].value));
        detailText[1] = r[1].usage;
        fractions[1].reset();
    }

    for (int i = 0; i < 2; ++i) {
        const bool attention = r[i].needsAttention();
        folderButtons[i]->setHidden(!attention);
        folderButtons[i]->setDialoguePalette(palette);
        // A row that needs attention names its log folder in place of the reset line. Otherwise an
        // old refusal is dropped, so that it cannot reappear when the row next needs attention.
        if (attention)
            detailText[i] = std::string("Read ") + (r[i].name == "Claude" ? ".claude/projects" : ".codex/sessions");
        else
            folderRefused_[std::size_t(i)] = false;
        if (!u.empty()) detailText[i] += "\n" + u;
        detailText_[std::size_t(i)] = detailText[i];
        showDetail(i);
        refreshRows[i]->setAccessibleName(usageText(r[i].accessible() + ". " + u + ". Refresh usage"));
    }
    // The keyboard walks the rows, the folder buttons that show, the hint, then the buttons.
    QWidget* order[] = {refreshRows[0],   folderButtons[0], connectClaude, refreshRows[1],
                        folderButtons[1], settings,         close};
    QWidget* previous = nullptr;
    // setTabOrder() links pairs, so `previous` bridges the skipped widgets. With the folder
    // buttons and the hint hidden, the order is row 0, row 1, settings, close.
    for (QWidget* widget : order) {
        if (widget != refreshRows[0] && widget != refreshRows[1] && widget != settings && widget != close &&
            widget->isHidden())
            continue;
        if (previous) setTabOrder(previous, widget);
        previous = widget;
    }
    details[0]->setHidden(hint);
    // Reads the labels back, so it has to follow the setText() calls above.
    for (int i = 0; i < 2; ++i)
        names[i]->setAccessibleName(names[i]->text() + QStringLiteral(", ") + values[i]->text() + QStringLiteral(", ") +
                                    details[i]->text());
    setAccessibleName(usageText("Dodi AI usage. " + DodiPresentation::accessibility(s, environment_.formatting)));
    // Folder buttons shown or hidden above change the text widths, and new fills need a repaint.
    relayout();
}

} // namespace quillabode
