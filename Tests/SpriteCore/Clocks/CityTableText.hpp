#pragma once

#include <initializer_list>
#include <string>

namespace quillabode::testing {

/// One line of a city table: the fields joined by tabs.
inline std::string row(std::initializer_list<const char*> fields) {
    std::string line;
    bool first = true;
    for (const char* field : fields) {
        if (!first) line += '\t';
        line += field;
        first = false;
    }
    return line;
}

/// Lines joined by line feeds, with none after the last, as the built-in table is.
inline std::string table(std::initializer_list<std::string> lines) {
    std::string text;
    bool first = true;
    for (const std::string& line : lines) {
        if (!first) text += '\n';
        text += line;
        first = false;
    }
    return text;
}

} // namespace quillabode::testing
