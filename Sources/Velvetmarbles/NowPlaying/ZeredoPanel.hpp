#pragma once

#include "Characters/DialoguePalette.hpp"
#include "NowPlaying/NowPlayingService.hpp"
#include "NowPlaying/NowPlayingTrack.hpp"
#include "Platform/QtPanelWindow.hpp"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace quillabode {

class DialogueButton;

/// What the dancer's panel shows: heading, cover, title, artist and player, the media buttons, Settings, a
/// close button and an invisible button over the track that asks to go to where it plays. No now-playing
/// logic of its own; the dancer fills it and forwards its buttons.
class ZeredoPanelView : public QWidget {
public:
    static constexpr int standardWidth = 322;
    static constexpr int standardHeight = 238;
    static constexpr int thumbnailLimit = 160;
    static constexpr const char* noTrackText = "Play something and I will dance.";

    explicit ZeredoPanelView(QWidget* parent = nullptr);

    /// Refreshes texts, buttons and cover; the same artwork bytes are not decoded again. Without a track,
    /// `missing` (what this system lacks for any player to be seen, one line each for the title and the two
    /// lines under it) takes the place of the no-track text.
    void update(const std::optional<NowPlayingTrack>& track, bool available, const std::string& sourceName,
                const std::optional<std::string>& missing = std::nullopt);

    const DialoguePalette& palette() const { return palette_; }
    /// Applies the palette at once and redraws.
    void setPalette(const DialoguePalette& palette);

    /// The speech box, y up from the view's bottom, 13 points away from the pointer's side.
    Rect box() const;
    /// The full title, artist and player name shown (the labels may cut them).
    const QString& titleText() const { return titleText_; }
    const QString& artistText() const { return artistText_; }
    /// Whether the cover shows a real cover (else the note symbol).
    bool hasArtwork() const { return hasArtwork_; }
    /// How many covers were decoded so far.
    int coverDecodes() const { return coverDecodes_; }
    /// Lays the subviews out now.
    void layoutNow();

    DialogueButton* play;
    DialogueButton* previous;
    DialogueButton* next;
    DialogueButton* settings;
    DialogueButton* close;
    QLabel* heading;
    QLabel* title;
    QLabel* artist;
    QLabel* source;
    QLabel* cover;
    QPushButton* reveal;

    std::function<void(NowPlayingService::Command)> onCommand;
    std::function<void()> onReveal;
    std::function<void()> onSettings;
    std::function<void()> onClose;
    bool pointerOnLeft = false;
    /// The pointer's height above the view's bottom.
    double pointerY = 116;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyPalette();
    void showCover();

    DialoguePalette palette_ = DialoguePalette::zozed;
    QString titleText_;
    QString artistText_;
    QString sourceText_;
    std::optional<std::string> artwork_;
    bool hasArtwork_ = false;
    int coverDecodes_ = 0;
};

/// The panel beside the dancer. It takes the keyboard without bringing the application forward; Escape closes
/// it and losing the keyboard dismisses it.
class ZeredoPanel : public QtPanelWindow {
public:
    ZeredoPanel();

    ZeredoPanelView* controls;
    std::function<void()> onDismiss;

    void setFrame(const Rect& frame) override;

protected:
    void cancelOperation() override;
    void resignKey() override;
};

/// The click-through bubble that shows a new track's title for a moment.
class ZeredoTrackCueView : public QWidget {
public:
    static constexpr int standardWidth = 254;
    static constexpr int standardHeight = 72;

    explicit ZeredoTrackCueView(QWidget* parent = nullptr);

    const DialoguePalette& palette() const { return palette_; }
    void setPalette(const DialoguePalette& palette);
    Rect box() const;
    void layoutNow();
    /// Shows the title over at most two lines, ending in an ellipsis when it needs more.
    void setTitle(const QString& text);
    /// The whole title (the label may cut it).
    const QString& titleText() const { return titleText_; }

    QLabel* title;
    bool pointerOnLeft = false;
    double pointerY = 36;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DialoguePalette palette_ = DialoguePalette::zozed;
    QString titleText_;
};

class ZeredoTrackCue : public QtPanelWindow {
public:
    ZeredoTrackCue();
    ZeredoTrackCueView* cue;
};

/// The box, frame and pointer both dancer windows draw. `box` and `pointerY` count y up in a view
/// `height` points tall.
namespace ZeredoDrawing {
void drawDialogue(QPainter& painter, const Rect& box, double height, const DialoguePalette& palette, bool pointerOnLeft,
                  double pointerY);
/// Where the pointer's centre is drawn (y up): 16 points inside the box's ends.
double pointerCentre(const Rect& box, double pointerY);
} // namespace ZeredoDrawing

} // namespace quillabode
