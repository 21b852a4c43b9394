#pragma once

#include <exception>
#include <string>

namespace quillabode {

/// The one error of the calendar assistant's engine. `invalid` and `unsupported` carry a fixed phrase;
/// whoever shows an error picks the sentence by its case.
class InternError : public std::exception {
public:
    enum class Case {
        invalid,
        unsupported,
        calendarAccess,
        confirmationRequired,
        staleChange,
        signInRequired,
        configurationRequired,
        transport,
        timedOut,
    };

    static InternError invalid(std::string text) { return InternError(Case::invalid, std::move(text)); }
    static InternError unsupported(std::string text) { return InternError(Case::unsupported, std::move(text)); }
    static InternError calendarAccess() { return InternError(Case::calendarAccess); }
    static InternError confirmationRequired() { return InternError(Case::confirmationRequired); }
    static InternError staleChange() { return InternError(Case::staleChange); }
    static InternError signInRequired() { return InternError(Case::signInRequired); }
    static InternError configurationRequired() { return InternError(Case::configurationRequired); }
    static InternError transport() { return InternError(Case::transport); }
    static InternError timedOut() { return InternError(Case::timedOut); }

    Case kind() const { return case_; }
    /// The payload of `invalid` and `unsupported`; empty for the other cases.
    const std::string& text() const { return text_; }
    const char* what() const noexcept override;

    bool operator==(const InternError& other) const { return case_ == other.case_ && text_ == other.text_; }

private:
    explicit InternError(Case kind, std::string text = {}) : case_(kind), text_(std::move(text)) {}

    Case case_;
    std::string text_;
};

/// A failure of the platform's calendar store (a save or remove it refused), passed on unchanged.
class InternStoreFailure : public std::exception {
public:
    explicit InternStoreFailure(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace quillabode
