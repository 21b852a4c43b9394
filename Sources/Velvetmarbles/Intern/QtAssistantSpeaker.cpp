#include "Intern/QtAssistantSpeaker.hpp"

#include "Foundation/Logger.hpp"

#include <QLocale>
#include <QString>
#include <QStringList>

#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
#include <QTextToSpeech>
#endif

#include <algorithm>
#include <deque>

namespace quillabode {

namespace {

// A sentence longer than this is cut at a comma or a space, so that a cut-off reply ends soon.
constexpr qsizetype pieceLimit = 160;

std::deque<QString> piecesOfReply(const QString& text) {
    std::deque<QString> pieces;
    QString piece;
    const auto flush = [&] {
        if (!piece.trimmed().isEmpty()) pieces.push_back(piece.trimmed());
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        piece += c;
        const bool atEnd = i + 1 == text.size() || text[i + 1].isSpace();
        if (c == u'\n' || ((c == u'.' || c == u'!' || c == u'?') && atEnd)) {
            flush();
            continue;
        }
        if (piece.size() < pieceLimit) continue;
        // Too long: cut after the last comma-like mark, else the last space, else here.
        qsizetype cut = -1;
        for (const QChar mark : {u',', u';', u':'})
            cut = std::max(cut, piece.lastIndexOf(mark));
        if (cut < pieceLimit / 3) cut = piece.lastIndexOf(u' ');
        if (cut < pieceLimit / 3) cut = piece[piece.size() - 1].isHighSurrogate() ? piece.size() - 2 : piece.size() - 1;
        const QString rest = piece.mid(cut + 1);
        piece.truncate(cut + 1);
        flush();
        piece = rest;
    }
    flush();
    return pieces;
}

} // namespace

class QtAssistantSpeaker::Backing {
public:
#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
    Backing(std::unique_ptr<QTextToSpeech> engine, Tally& tally) : speech_(std::move(engine)), tally_(tally) {
        QObject::connect(speech_.get(), &QTextToSpeech::stateChanged, speech_.get(),
                         [this](QTextToSpeech::State state) { changed(state); });
        QObject::connect(speech_.get(), &QTextToSpeech::errorOccurred, speech_.get(),
                         [](QTextToSpeech::ErrorReason, const QString& message) {
                             Log::info("A spoken reply failed: " + message.toStdString());
                         });
    }

    ~Backing() { speech_->disconnect(); }

    void speak(const QString& text, const QLocale& locale) {
        pieces_ = piecesOfReply(text);
        locale_ = locale;
        ++reply_;
        replying_ = !pieces_.empty();
        pieceFailed_ = false;
        if (!busy_) next();
    }

    /// Drops what is left of the reply; the sentence being spoken ends by itself. Qt 6.4's flite engine may
    /// crash, or fail the next replies, when stopped mid-sentence.
    void cut() {
        pieces_.clear();
        ++reply_;
        replying_ = false;
    }

private:
    void next() {
        if (pieces_.empty()) return;
        if (speech_->locale().language() != locale_.language()) speech_->setLocale(locale_);
        busy_ = true;
        started_ = false;
        pieceReply_ = reply_;
        const QString piece = pieces_.front();
        pieces_.pop_front();
        speech_->say(piece);
    }

    void changed(QTextToSpeech::State state) {
        if (!busy_) return;
        if (state == QTextToSpeech::Speaking) started_ = true;
        // A sentence the engine fails is skipped and the rest of the reply goes on, once the engine is ready
        // again: a reply handed over before that may be lost.
        if (state == QTextToSpeech::Error) {
            if (pieceReply_ == reply_) pieceFailed_ = true;
            started_ = true;
            return;
        }
        if (state != QTextToSpeech::Ready || !started_) return;
        busy_ = false;
        if (!pieces_.empty()) {
            next();
        } else if (replying_ && pieceReply_ == reply_) {
            replying_ = false;
            ++(pieceFailed_ ? tally_.failed : tally_.finished);
        }
    }

    std::unique_ptr<QTextToSpeech> speech_;
    Tally& tally_;
    std::deque<QString> pieces_;
    QLocale locale_;
    /// Counts replies and cuts; `pieceReply_` is the one the piece with the engine belongs to.
    std::uint64_t reply_ = 0;
    std::uint64_t pieceReply_ = 0;
    /// A reply is being spoken and was not cut off; `pieceFailed_` once the engine failed one of its pieces.
    bool replying_ = false;
    bool pieceFailed_ = false;
    /// A piece is with the engine; `started_` once the engine said it speaks.
    bool busy_ = false;
    bool started_ = false;
#endif
};

std::vector<std::string> QtAssistantSpeaker::piecesOf(const std::string& text) {
    std::vector<std::string> pieces;
    for (const QString& piece : piecesOfReply(QString::fromStdString(text)))
        pieces.push_back(piece.toStdString());
    return pieces;
}

QtAssistantSpeaker::QtAssistantSpeaker(std::string engine) : engine_(std::move(engine)) {}

QtAssistantSpeaker::~QtAssistantSpeaker() = default;

bool QtAssistantSpeaker::isAvailable() {
    if (!tried_) {
        tried_ = true;
#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
        const QStringList engines = QTextToSpeech::availableEngines();
        QStringList order;
        if (!engine_.empty()) {
            order << QString::fromStdString(engine_);
        } else {
            if (engines.contains(QStringLiteral("speechd"))) order << QStringLiteral("speechd");
            order << QStringLiteral("flite");
        }
        for (const QString& name : order) {
            if (!engines.contains(name)) continue;
            auto speech = std::make_unique<QTextToSpeech>(name);
            if (speech->state() == QTextToSpeech::Error) continue;
            backing_ = std::make_unique<Backing>(std::move(speech), tally_);
            break;
        }
#endif
        if (!backing_) Log::info("Spoken replies are not available: no speech synthesiser works on this system");
    }
    return backing_ != nullptr;
}

void QtAssistantSpeaker::speak(const std::string& text, const std::string& languageCode) {
    if (text.empty() || !isAvailable()) return;
#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
    backing_->speak(QString::fromStdString(text),
                    QLocale(QString::fromStdString(languageCode.empty() ? std::string("en") : languageCode)));
#else
    (void)languageCode;
#endif
}

void QtAssistantSpeaker::stopSpeaking() {
#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
    if (backing_) backing_->cut();
#endif
}

} // namespace quillabode
