// The names conflict copies carry: the mark with its date, and a name that holds the whole mark
// within the field's width and carries it once.
#include "ts_merge.h"

#include "ts_class_fields.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ts {

Bytes ConflictMark(std::string_view word, double date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return " (" + Bytes(word) + " " + text + ")";
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether text is "<word> YYYY-MM-DD" or "<word> YYYY-MM-DD <number>": what a conflict mark
// holds between its brackets, in any language's word.
bool IsMarkText(std::string_view text) {
    const std::size_t blank = text.find(' ');
    if (blank == 0 || blank == std::string_view::npos ||
        text.substr(0, blank).find_first_of("()") != std::string_view::npos) {
        return false;
    }
    std::string_view rest = text.substr(blank + 1);
    constexpr std::string_view kDate = "0000-00-00";
    if (rest.size() < kDate.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kDate.size(); ++i) {
        if (kDate[i] == '-' ? rest[i] != '-' : !IsDigit(rest[i])) {
            return false;
        }
    }
    rest.remove_prefix(kDate.size());
    if (rest.empty()) {
        return true;
    }
    return rest.size() >= 2 && rest[0] == ' ' && std::all_of(rest.begin() + 1, rest.end(), IsDigit);
}

// name without the marks of earlier conflicts at its end: a copy of a copy is marked once.
std::string_view WithoutMarks(std::string_view name, std::string_view mark) {
    for (;;) {
        while (!name.empty() && name.back() == ' ') {
            name.remove_suffix(1);
        }
        if (!mark.empty() && name.size() > mark.size() && name.ends_with(mark)) {
            name.remove_suffix(mark.size());
            continue;
        }
        const std::size_t open = name.rfind(" (");
        if (open == std::string_view::npos || open == 0 || !name.ends_with(')') ||
            !IsMarkText(name.substr(open + 2, name.size() - open - 3))) {
            return name;
        }
        name.remove_suffix(name.size() - open);
    }
}

} // namespace

Bytes MarkedName(std::string_view name, std::string_view mark, int number) {
    Bytes numbered(mark);
    if (number > 1) {
        const std::size_t at = numbered.ends_with(')') ? numbered.size() - 1 : numbered.size();
        numbered.insert(at, " " + std::to_string(number));
    }
    const std::string_view plain = WithoutMarks(name, mark);
    const std::size_t room =
        numbered.size() >= static_cast<std::size_t>(kTextWidth) ? 0 : kTextWidth - numbered.size();
    Bytes marked = TrimTrailingBlanks(plain.substr(0, std::min(room, plain.size())));
    marked += numbered;
    // Only a mark longer than the field itself is cut.
    return marked.substr(0, static_cast<std::size_t>(kTextWidth));
}

} // namespace ts
