#include "Intern/QtAssistantSpeaker.hpp"

#include "Foundation/Logger.hpp"

#include <QLocale>
#include <QString>
#include <QStringList>

#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
#include <QTextToSpeech>
#endif

namespace quillabode {

class QtAssistantSpeaker::Backing {
public:
#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
    std::unique_ptr<QTextToSpeech> speech;
#endif
};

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
            backing_ = std::make_unique<Backing>();
            backing_->speech = std::move(speech);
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
    backing_->speech->stop();
    const QLocale locale(QString::fromStdString(languageCode.empty() ? std::string("en") : languageCode));
    if (backing_->speech->locale().language() != locale.language()) backing_->speech->setLocale(locale);
    backing_->speech->say(QString::fromStdString(text));
#else
    (void)languageCode;
#endif
}

void QtAssistantSpeaker::stopSpeaking() {
#ifdef QUILLABODE_HAS_TEXT_TO_SPEECH
    if (backing_) backing_->speech->stop();
#endif
}

} // namespace quillabode
