#include "ts_class.h"

#include <string>
#include <vector>

namespace ts {

namespace {

template <typename Count>
void AddMissing(std::vector<std::string>& parts, Count whole, Count announced, const char* what) {
    if (whole < announced) {
        parts.push_back(std::to_string(announced - whole) + " of " + std::to_string(announced) +
                        " " + what);
    }
}

} // namespace

std::string TTruncationReport::Text() const {
    if (!Truncated()) {
        return {};
    }
    std::vector<std::string> parts;
    if (CategoryCountMissing) {
        parts.emplace_back("the number of categories");
    }
    AddMissing(parts, CategoriesRead, CategoriesAnnounced, "category names");
    AddMissing(parts, KeysWhole, KeysAnnounced, "keys");
    AddMissing(parts, TanListsWhole, TanListsAnnounced, "TAN lists");
    AddMissing(parts, TansWhole, TansAnnounced, "TANs");
    std::string text = "The file ends after " + std::to_string(FileSize) +
                       " bytes, before the content it announces; not read whole: ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : ", ") + parts[i];
    }
    return text + ".";
}

} // namespace ts
