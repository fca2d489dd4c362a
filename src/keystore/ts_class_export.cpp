#include "ts_class.h"
#include "ts_class_fields.h"
#include "ts_file.h"

namespace ts {

namespace {

void AppendQuoted(Bytes& line, std::string_view value) {
    line += '"';
    line += value;
    line += '"';
}

} // namespace

void TSecretMemoryStream::WriteTextHeader() {
    Bytes line = "\"Bezeichnung\",\"Loginwort\",\"Passwort\",";
    if (version_ >= 110) {
        line += "\"Ort\",";
    }
    line += "\"Anmerkungen\"\r\n";
    WriteText(line);
}

void TSecretMemoryStream::WriteTextRow(const TSecret& secret) {
    const TSecretBytes plainRemarks(secret.Remarks());
    const TSecretBytes fields[] = {TSecretBytes(secret.Description()), TSecretBytes(secret.Login()),
                                   TSecretBytes(secret.Password()), TSecretBytes(secret.URL())};
    // Every buffer at its final size at once: a buffer that grows leaves copies behind.
    Bytes remarks;
    remarks.reserve(plainRemarks.size());
    for (char c : plainRemarks.Get()) {
        if (c == '\t' || c == '\r') {
            remarks += ' ';
        } else if (c != '\n') {
            remarks += c;
        }
    }
    Bytes line;
    line.reserve(remarks.size() + 3 * 5 + 2 + [&] {
        std::size_t size = 0;
        for (const auto& field : fields) {
            size += field.size();
        }
        return size;
    }());
    AppendQuoted(line, fields[0]);
    line += ',';
    AppendQuoted(line, fields[1]);
    line += ',';
    AppendQuoted(line, fields[2]);
    line += ',';
    if (version_ >= 110) {
        AppendQuoted(line, fields[3]);
        line += ',';
    }
    AppendQuoted(line, remarks);
    line += "\r\n";
    WriteText(line);
    SecureWipe(line);
    SecureWipe(remarks);
}

Bytes TSecretList::ExportToTextBytes() const {
    // The stream only reads the document here.
    TSecretMemoryStream stream(const_cast<TSecretList&>(*this));
    stream.WriteTextHeader();
    for (const auto& secret : secrets_) {
        stream.WriteTextRow(*secret);
    }
    return stream.TakeData();
}

void TSecretList::ExportToText(const std::string& fileName) const {
    Bytes text = ExportToTextBytes();
    try {
        // Every password in the clear: for the owner's eyes only.
        WritePrivateFile(fileName, text);
    } catch (...) {
        SecureWipe(text);
        throw;
    }
    SecureWipe(text);
}

// --- Category list files ------------------------------------------------------------------

std::vector<Bytes> ParseCategoryList(std::string_view text) {
    if (const auto zero = text.find('\0'); zero != std::string_view::npos) {
        text = text.substr(0, zero);
    }
    std::vector<Bytes> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            ++end;
        }
        names.emplace_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
            text[end + 1] == '\n') {
            ++end;
        }
        start = end + 1;
    }
    return names;
}

Bytes CategoryListToBytes(const std::vector<Bytes>& names) {
    Bytes text;
    for (const auto& name : names) {
        if (name.find_first_of(std::string_view("\r\n\0", 3)) != Bytes::npos) {
            throw EKeyStoreError("The category name \"" + TrimTrailingBlanks(name.substr(0, 40)) +
                                 "\" holds a line break or a zero byte and cannot be saved in a "
                                 "category list");
        }
        text += name;
        text += "\r\n";
    }
    return text;
}

std::vector<Bytes> LoadCategoryList(const std::string& fileName) {
    return ParseCategoryList(ReadWholeFile(fileName, kLargestCategoryList));
}

void SaveCategoryList(const std::string& fileName, const std::vector<Bytes>& names) {
    WriteFileSafely(fileName, CategoryListToBytes(names));
}

} // namespace ts
