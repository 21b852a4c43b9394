#pragma once

#include "Foundation/Geometry.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quillabode::orlek {

/// The dialog box's state and the rules that place, show and answer its parts. Geometry is in view points with
/// the origin at the top left, y down.
struct DialogState {
    enum class Mode { text, choice, listening, thinking };

    Mode mode = Mode::text;
    /// The text, already cut into pages.
    std::vector<std::string> pages{std::string()};
    int page = 0;
    /// User-perceived characters of the current page shown so far.
    int revealed = 0;
    bool showArrow = false;
    bool showInput = false;
    /// Which answer the keyboard has selected; only keys change it, and it survives into the next choice.
    bool choiceYes = true;
    /// Microphone level, 0 … 1.
    double level = 0;
    int dots = 0;
    /// Blink phase of the page arrow and the choice marker.
    bool arrowOn = true;
    /// The tail points left, towards a character on the left.
    bool pointerOnLeft = false;
    /// Height of the tail's tip above the view's bottom edge.
    double pointerY = 156;

    /// The current page; an index outside the list reads as the empty page.
    std::string currentPage() const;
    int pageLength() const;
    bool pageComplete() const { return revealed >= pageLength(); }
    /// Lines of the whole current page, split at every line feed, empty lines kept (the empty page has one).
    int pageLines() const;
    /// The revealed part of the current page, split into its lines.
    std::vector<std::string> revealedLines() const;
};

/// Where the box and its fixed labels stand in a view of `viewSize`.
struct DialogLayout {
    double width = 470;
    double height = 200;
    bool pointerOnLeft = false;
    /// Lines of the whole current page.
    int lines = 1;
    /// Whether the input row is shown.
    bool input = false;
    bool listening = false;

    /// 17 with the pointer on the left, else 4.
    double left() const { return pointerOnLeft ? 17 : 4; }
    Rect box() const { return Rect(left(), 4, width - 22, height - 8); }
    Rect micRect() const { return Rect(box().maxX() - 80, height - 49, 58, 27); }
    Rect yesRect() const { return Rect(left() + 30, 25.0 * lines + 28, 90, 25); }
    Rect noRect() const { return Rect(left() + 142, 25.0 * lines + 28, 80, 25); }

    Rect inputFrame() const { return Rect(box().minX() + 40, height - 49, box().width() - 128, 27); }
    Rect closeFrame() const { return Rect(box().maxX() - 38, 10, 30, 30); }
    Rect micFrame() const;
    Rect typeFrame() const { return Rect(box().maxX() - 90, 49, 68, 28); }
    Rect continueFrame() const { return Rect(box().maxX() - 46, height - 22 - (input ? 53 : 26), 32, 32); }
    Rect yesFrame() const { return yesRect().insetBy(-3, -3); }
    Rect noFrame() const { return noRect().insetBy(-3, -3); }

    /// Top-left positions of the texts.
    Point lineOrigin(int line) const { return Point{box().minX() + 24, 22.0 + 25 * line}; }
    /// The page arrow, pointing down: three corners.
    std::array<Point, 3> arrow() const;
    /// The tail: the outer triangle in the frame colour and the inner one in the paper colour.
    std::array<Point, 3> tailOuter(double pointerY) const;
    std::array<Point, 3> tailInner(double pointerY) const;
    /// Level meter cell i (0 … 15).
    Rect meterCell(int index) const { return Rect(box().minX() + 26 + 14.0 * index, 53, 10, 12); }

private:
    double tailY(double pointerY) const;
};

DialogLayout layoutFor(const DialogState& state, double width, double height);

/// A closed path of twelve corners that takes a c × c notch out of each corner of the rectangle.
std::array<Point, 12> stepped(const Rect& rect, double cut);

/// Lit cells of the 16-cell meter: cell i is lit when i / 16 < level.
int litMeterCells(double level);
/// The thinking dots: dots mod 4 full stops, padded with spaces to three characters.
std::string thinkingText(int dots);

/// Which controls show, and what they say, for the state.
struct DialogActions {
    std::string accessibilityValue;
    std::string micLabel;
    std::string micHelp;
    bool micVisible = false;
    bool typeVisible = false;
    bool continueVisible = false;
    bool yesVisible = false;
    bool noVisible = false;
    bool operator==(const DialogActions&) const = default;
};
DialogActions syncActions(const DialogState& state);

/// What a press on the box outside the visible buttons means.
enum class DialogPress { mic, yes, no, type, focusInput, advance };
DialogPress pressAt(const DialogState& state, const DialogLayout& layout, Point point);

/// The keys the box tells apart.
enum class DialogKey { returnKey, enter, space, tab, left, right, escape, other };
/// What a key does: the first that applies.
enum class DialogKeyAction { chooseYes, chooseNo, advance, flip, escape, redirectToInput, pass };
/// `characters` are the key's characters ignoring modifiers; `commandOrControl` whether either is held.
DialogKeyAction keyAction(const DialogState& state, DialogKey key, std::string_view characters, bool commandOrControl);

/// Characters that fit on a line of a box `boxWidth` wide with an average character `averageWidth` wide; at
/// least 12.
int charsPerLine(double boxWidth, double averageWidth);
/// The sample whose width, divided by its 49 characters, gives the average character width.
inline constexpr const char* charsPerLineSample = "The quick brown fox jumps over the lazy dog 12:30";

/// The box's content height for `lines` lines of text: max(lines, 2) × 25 + 44, plus 39 with the typing row.
double boxHeight(int lines, bool typingRow = false);
/// The box height while listening or thinking.
inline constexpr double stripHeight = 94;
/// The most lines of any page (line feeds + 1; 1 with no pages), plus one for the choice row.
int linesForPages(const std::vector<std::string>& pages, bool choice);

} // namespace quillabode::orlek
