/*
 * Answers what the dialog box shows, where its parts stand and what a press or key means, from a
 * DialogState and without changing it. layoutFor reduces the state to a DialogLayout, whose
 * rectangles serve both drawing and pressAt, so a moved part moves its press area too.
 * syncActions, pressAt and keyAction all hold back the yes and no controls until the page is fully
 * revealed. The last functions size the box and its lines from the paged text.
 */
#include "Orlek/DialogRules.hpp"

#include "Foundation/UnicodeText.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quillabode::orlek {

namespace {

// Yields one line more than there are line feeds, as countLines does: "a\n" gives "a" and an empty
// line, and empty text gives one empty line.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

int countLines(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1; }

} // namespace

std::string DialogState::currentPage() const {
    // The sign is tested before the cast below, which would turn -1 into a huge index.
    if (page < 0 || page >= static_cast<int>(pages.size())) return {};
    return pages[static_cast<std::size_t>(page)];
}

// Counts in the same unit as `revealed`; counting bytes would keep a page with accents or emoji
// from ever being complete on time.
int DialogState::pageLength() const { return static_cast<int>(UnicodeText::graphemeCount(currentPage())); }

// Uses the whole page, not the revealed part, so the choice row does not move while the text
// appears.
int DialogState::pageLines() const { return countLines(currentPage()); }

std::vector<std::string> DialogState::revealedLines() const {
    // A negative count is raised to 0 first, since the cast would make it huge and reveal the
    // whole page.
    const std::string shown =
        UnicodeText::prefixGraphemes(currentPage(), static_cast<std::size_t>(std::max(revealed, 0)));
    return splitLines(shown);
}

Rect DialogLayout::micFrame() const {
    // While listening, the button sits in the strip right above typeFrame: it ends at 46, and that
    // one starts at 49.
    if (listening) return Rect(box().maxX() - 90, 18, 68, 28);
    return micRect().insetBy(-2, -2);
}

std::array<Point, 3> DialogLayout::arrow() const {
    const double ax = box().maxX() - 36;
    // In a view 200 high the tip is at 174, or at 135 with the input row, which keeps it above the
    // row's top at 151.
    const double ay = height - 22 - (input ? 43 : 4);
    return {Point{ax, ay - 10}, Point{ax + 14, ay - 10}, Point{ax + 7, ay}};
}

double DialogLayout::tailY(double pointerY) const {
    const Rect b = box();
    // The upper bound wins for a box too short to keep both margins.
    return std::min(std::max(height - pointerY, b.minY() + 18), b.maxY() - 18);
}

std::array<Point, 3> DialogLayout::tailOuter(double pointerY) const {
    const double y = tailY(pointerY);
    const double x = pointerOnLeft ? box().minX() : box().maxX();
    // The sign points the tail outwards. On the left the box starts at 17 and the tip lands at 4;
    // in a view 470 wide with the tail on the right, the box ends at 452 and the tip is at 465.
    const double d = pointerOnLeft ? -1 : 1;
    return {Point{x, y - 8}, Point{x + 13 * d, y}, Point{x, y + 8}};
}

std::array<Point, 3> DialogLayout::tailInner(double pointerY) const {
    const double y = tailY(pointerY);
    const double x = pointerOnLeft ? box().minX() : box().maxX();
    const double d = pointerOnLeft ? -1 : 1;
    // The base reaches 3 points into the box and the tip stops 5 short of the outer one, so a rim
    // of the outer triangle stays visible around it.
    return {Point{x - 3 * d, y - 5}, Point{x + 8 * d, y}, Point{x - 3 * d, y + 5}};
}

DialogLayout layoutFor(const DialogState& state, double width, double height) {
    DialogLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pointerOnLeft = state.pointerOnLeft;
    layout.lines = state.pageLines();
    layout.input = state.showInput;
    layout.listening = state.mode == DialogState::Mode::listening;
    return layout;
}

std::array<Point, 12> stepped(const Rect& r, double c) {
    // Runs around the rectangle from the top left notch, two points per side and one inner corner
    // per notch. Sides shorter than 2c would make the path cross itself.
    return {Point{r.minX() + c, r.minY()}, Point{r.maxX() - c, r.minY()}, Point{r.maxX() - c, r.minY() + c},
            Point{r.maxX(), r.minY() + c}, Point{r.maxX(), r.maxY() - c}, Point{r.maxX() - c, r.maxY() - c},
            Point{r.maxX() - c, r.maxY()}, Point{r.minX() + c, r.maxY()}, Point{r.minX() + c, r.maxY() - c},
            Point{r.minX(), r.maxY() - c}, Point{r.minX(), r.minY() + c}, Point{r.minX() + c, r.minY() + c}};
}

int litMeterCells(double level) {
    int lit = 0;
    for (int i = 0; i < 16; ++i)
        if (i / 16.0 < level) ++lit;
    return lit;
}

std::string thinkingText(int dots) {
    // The second modulo brings negative counts into range: -1 becomes 3. The padding keeps the
    // text's length constant as the dots change.
    const int count = ((dots % 4) + 4) % 4;
    return std::string(static_cast<std::size_t>(count), '.') + std::string(static_cast<std::size_t>(3 - count), ' ');
}

DialogActions syncActions(const DialogState& state) {
    using Mode = DialogState::Mode;
    DialogActions actions;
    // Gives the whole page even while it is still being revealed, so assistive technology does not
    // get fragments.
    actions.accessibilityValue = state.mode == Mode::listening  ? "Listening"
                                 : state.mode == Mode::thinking ? "Thinking"
                                                                : state.currentPage();
    const bool listening = state.mode == Mode::listening;
    actions.micLabel = listening ? "Stop listening" : "Microphone";
    actions.micHelp = listening ? "Stop recording and send this voice turn" : "Start listening";
    // Listening shows the microphone button even without the input row, as it is then the way to
    // stop.
    actions.micVisible = state.showInput || listening;
    actions.typeVisible = listening;
    actions.continueVisible = state.showArrow && state.pageComplete() && state.mode != Mode::choice;
    actions.yesVisible = state.mode == Mode::choice && state.pageComplete();
    actions.noVisible = actions.yesVisible;
    return actions;
}

DialogPress pressAt(const DialogState& state, const DialogLayout& layout, Point p) {
    using Mode = DialogState::Mode;
    const bool choosing = state.mode == Mode::choice && state.pageComplete();
    // The order decides where areas meet: the buttons, grown by 6 points, come before the broad
    // areas tested below.
    if (state.showInput && layout.micRect().insetBy(-6, -6).contains(p)) return DialogPress::mic;
    if (choosing && layout.yesRect().insetBy(-6, -6).contains(p)) return DialogPress::yes;
    if (choosing && layout.noRect().insetBy(-6, -6).contains(p)) return DialogPress::no;
    // While listening, a press anywhere outside the typing button counts as the microphone.
    if (state.mode == Mode::listening)
        return layout.typeFrame().insetBy(-4, -4).contains(p) ? DialogPress::type : DialogPress::mic;
    // Only y is tested, so the full width of the input row takes the focus; at a height of 200
    // that is everything below 145.
    if (state.showInput && p.y > layout.micRect().minY() - 6) return DialogPress::focusInput;
    return DialogPress::advance;
}

DialogKeyAction keyAction(const DialogState& state, DialogKey key, std::string_view characters, bool commandOrControl) {
    const bool choice = state.mode == DialogState::Mode::choice;
    switch (key) {
    case DialogKey::returnKey:
    case DialogKey::enter:
    case DialogKey::space:
        // Until the page is complete these keys advance, so an early Return cannot answer a
        // question not yet fully shown.
        if (choice && state.pageComplete())
            return state.choiceYes ? DialogKeyAction::chooseYes : DialogKeyAction::chooseNo;
        return DialogKeyAction::advance;
    case DialogKey::tab:
    case DialogKey::left:
    case DialogKey::right: return choice ? DialogKeyAction::flip : DialogKeyAction::pass;
    case DialogKey::escape: return DialogKeyAction::escape;
    case DialogKey::other: break;
    }
    if (choice && characters.size() == 1) {
        // The cast to unsigned char is required: tolower is undefined for a negative char.
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(characters[0])));
        if (c == 'y') return DialogKeyAction::chooseYes;
        if (c == 'n') return DialogKeyAction::chooseNo;
    }
    // Typed text goes to the input row, but with command or control held it passes on, so
    // shortcuts keep working.
    if (state.showInput && !characters.empty() && !commandOrControl) return DialogKeyAction::redirectToInput;
    return DialogKeyAction::pass;
}

int charsPerLine(double boxWidth, double averageWidth) {
    // Written as a negation so that NaN is caught along with zero and negative widths.
    if (!(averageWidth > 0) || !std::isfinite(averageWidth)) return 12;
    const double fit = std::trunc((boxWidth - 44 - 38) / averageWidth);
    if (!std::isfinite(fit)) return 12;
    // Capped before the cast, because converting a double beyond int's range is undefined. A box
    // 448 wide with an average of 8 gives 366 / 8, cut to 45.
    return std::max(12, static_cast<int>(std::min(fit, 100000.0)));
}

// One and two lines both give 94, the same as stripHeight; three with the typing row give 75 + 44
// + 39 = 158.
double boxHeight(int lines, bool typingRow) { return std::max(lines, 2) * 25.0 + 44 + (typingRow ? 39 : 0); }

int linesForPages(const std::vector<std::string>& pages, bool choice) {
    // Starting from 0 is enough when there are pages, as each counts at least one line. Pages of
    // one and three lines with a choice give 4.
    int most = pages.empty() ? 1 : 0;
    for (const auto& page : pages)
        most = std::max(most, countLines(page));
    return most + (choice ? 1 : 0);
}

} // namespace quillabode::orlek
