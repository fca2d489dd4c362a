// The document as JSON: written by hand, so that members keep the order a reader expects;
// read with QJsonDocument and checked against everything a key file can hold.
#include "ts_cli.h"

#include "ts_class.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QStringDecoder>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>

namespace cli {

namespace {

// ---- Writing ----

void AppendString(std::string& out, const std::string& keyStoreText) {
    const QString text = FromKeyStoreText(keyStoreText);
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"':
            escaped += QLatin1String("\\\"");
            break;
        case '\\':
            escaped += QLatin1String("\\\\");
            break;
        case '\n':
            escaped += QLatin1String("\\n");
            break;
        case '\r':
            escaped += QLatin1String("\\r");
            break;
        case '\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            // Control characters, the C1 ones included, stay readable as escapes.
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
                escaped +=
                    QStringLiteral("\\u%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0'));
            } else {
                escaped += c;
            }
        }
    }
    escaped += QLatin1Char('"');
    out += escaped.toStdString();
}

void AppendDate(std::string& out, double date) {
    const std::string text = DateText(date);
    if (text.empty()) {
        out += "null";
    } else {
        out += '"' + text + '"';
    }
}

// Amounts are whole hundredths; written with as few decimals as they need.
void AppendAmount(std::string& out, double amount) {
    const long long cents = std::llround(amount * 100.0);
    const unsigned long long magnitude = cents < 0 ? static_cast<unsigned long long>(-cents)
                                                   : static_cast<unsigned long long>(cents);
    char text[40];
    const unsigned long long whole = magnitude / 100;
    const unsigned long long fraction = magnitude % 100;
    const char* sign = cents < 0 ? "-" : "";
    if (fraction == 0) {
        std::snprintf(text, sizeof text, "%s%llu", sign, whole);
    } else if (fraction % 10 == 0) {
        std::snprintf(text, sizeof text, "%s%llu.%llu", sign, whole, fraction / 10);
    } else {
        std::snprintf(text, sizeof text, "%s%llu.%02llu", sign, whole, fraction);
    }
    out += text;
}

class ObjectWriter {
public:
    ObjectWriter(std::string& out, int indent) : out_(out), indent_(indent) { out_ += "{"; }
    ~ObjectWriter() {
        out_ += '\n';
        out_.append(static_cast<std::size_t>(indent_), ' ');
        out_ += '}';
    }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    std::string& Member(const char* name) {
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        out_.append(static_cast<std::size_t>(indent_ + 2), ' ');
        out_ += '"';
        out_ += name;
        out_ += "\": ";
        return out_;
    }
    int Inner() const { return indent_ + 2; }

private:
    std::string& out_;
    int indent_;
    bool first_ = true;
};

template <typename Each> void AppendArray(std::string& out, int indent, int count, Each each) {
    if (count == 0) {
        out += "[]";
        return;
    }
    out += '[';
    for (int i = 0; i < count; ++i) {
        out += i == 0 ? "\n" : ",\n";
        out.append(static_cast<std::size_t>(indent + 2), ' ');
        each(i, indent + 2);
    }
    out += '\n';
    out.append(static_cast<std::size_t>(indent), ' ');
    out += ']';
}

void AppendSecret(std::string& out, int indent, const ts::TSecret& secret) {
    ObjectWriter o(out, indent);
    AppendString(o.Member("description"), secret.Description());
    AppendString(o.Member("login"), secret.Login());
    AppendString(o.Member("password"), secret.Password());
    AppendString(o.Member("url"), secret.URL());
    AppendString(o.Member("remarks"), secret.Remarks());
    o.Member("category") += std::to_string(secret.Category());
    o.Member("icon") += std::to_string(secret.Icon());
    AppendDate(o.Member("created"), secret.CreationDate());
    AppendDate(o.Member("expires"), secret.ExpirationDate());
}

void AppendTan(std::string& out, int indent, const ts::TTan& tan) {
    ObjectWriter o(out, indent);
    AppendString(o.Member("tan"), tan.Tan());
    AppendString(o.Member("ben"), tan.Ben());
    o.Member("used") += tan.Used() ? "true" : "false";
    AppendDate(o.Member("date"), tan.Date());
    AppendAmount(o.Member("amount"), tan.Amount());
    AppendString(o.Member("currency"), tan.Currency());
    AppendString(o.Member("description"), tan.Description());
}

void AppendTanList(std::string& out, int indent, const ts::TTanList& list) {
    ObjectWriter o(out, indent);
    AppendString(o.Member("name"), list.Name());
    o.Member("tanLength") += std::to_string(list.TanLength());
    o.Member("benLength") += std::to_string(list.BenLength());
    AppendArray(o.Member("tans"), o.Inner(), list.Count(),
                [&](int i, int inner) { AppendTan(out, inner, list.Tans(i)); });
}

// ---- Reading ----

[[noreturn]] void Invalid(const std::string& where, const std::string& what) {
    throw ECliError(kExitInvalidDocument, where + ": " + what);
}

std::string Member(const std::string& where, const QString& name) {
    return where.empty() ? name.toStdString() : where + "." + name.toStdString();
}

std::string Element(const std::string& where, qsizetype index) {
    return where + "[" + std::to_string(index) + "]";
}

const char* TypeName(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "true or false";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a text";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    default:
        return "nothing";
    }
}

void RefuseUnknownMembers(const QJsonObject& object, const std::string& where,
                          std::initializer_list<const char*> known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool found = false;
        for (const char* name : known) {
            found = found || it.key() == QLatin1String(name);
        }
        if (!found) {
            Invalid(Member(where, it.key()), "unknown member");
        }
    }
}

QJsonObject ObjectAt(const QJsonValue& value, const std::string& where) {
    if (!value.isObject()) {
        Invalid(where, std::string("expected an object, found ") + TypeName(value));
    }
    return value.toObject();
}

QJsonArray ArrayMember(const QJsonObject& object, const char* name, const std::string& where,
                       int limit) {
    const QJsonValue value = object.value(QLatin1String(name));
    const std::string at = Member(where, QLatin1String(name));
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isArray()) {
        Invalid(at, std::string("expected an array, found ") + TypeName(value));
    }
    const QJsonArray array = value.toArray();
    if (array.size() > limit) {
        Invalid(at, std::to_string(array.size()) + " entries, a key file holds at most " +
                        std::to_string(limit));
    }
    return array;
}

std::string TextMember(const QJsonObject& object, const char* name, const std::string& where,
                       std::size_t width) {
    const QJsonValue value = object.value(QLatin1String(name));
    const std::string at = Member(where, QLatin1String(name));
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isString()) {
        Invalid(at, std::string("expected a text, found ") + TypeName(value));
    }
    std::string text = ToKeyStoreText(value.toString(), at);
    if (text.size() > width) {
        Invalid(at, std::to_string(text.size()) + " characters, at most " + std::to_string(width) +
                        " fit");
    }
    return text;
}

int IntegerMember(const QJsonObject& object, const char* name, const std::string& where,
                  int minimum, int maximum, bool required) {
    const QJsonValue value = object.value(QLatin1String(name));
    const std::string at = Member(where, QLatin1String(name));
    if (value.isUndefined()) {
        if (required) {
            Invalid(at, "missing");
        }
        return minimum;
    }
    if (!value.isDouble()) {
        Invalid(at, std::string("expected a whole number, found ") + TypeName(value));
    }
    const double number = value.toDouble();
    if (number != std::floor(number)) {
        Invalid(at, "expected a whole number");
    }
    if (number < minimum || number > maximum) {
        Invalid(at, "must be " + std::to_string(minimum) + " to " + std::to_string(maximum));
    }
    return static_cast<int>(number);
}

bool BoolMember(const QJsonObject& object, const char* name, const std::string& where) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (value.isUndefined()) {
        return false;
    }
    if (!value.isBool()) {
        Invalid(Member(where, QLatin1String(name)),
                std::string("expected true or false, found ") + TypeName(value));
    }
    return value.toBool();
}

double DateMember(const QJsonObject& object, const char* name, const std::string& where) {
    const QJsonValue value = object.value(QLatin1String(name));
    const std::string at = Member(where, QLatin1String(name));
    if (value.isUndefined() || value.isNull()) {
        return 0.0;
    }
    if (!value.isString()) {
        Invalid(at,
                std::string("expected a date \"YYYY-MM-DD\" or null, found ") + TypeName(value));
    }
    const QString text = value.toString();
    const std::string shown = "\"" + text.toStdString() + "\"";
    bool wellFormed =
        text.size() == 10 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-');
    for (qsizetype i = 0; wellFormed && i < text.size(); ++i) {
        wellFormed =
            i == 4 || i == 7 || (text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'));
    }
    if (!wellFormed) {
        Invalid(at, shown + " is not a date of the form YYYY-MM-DD");
    }
    const int year = text.left(4).toInt();
    const int month = text.mid(5, 2).toInt();
    const int day = text.mid(8, 2).toInt();
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1] ||
        (month == 2 && day == 29 && !leap)) {
        Invalid(at, shown + " is not a day of the calendar");
    }
    const double date = ts::EncodeDate(year, month, day);
    if (date == 0.0) {
        Invalid(at, shown + " cannot be stored: its value is the one that means no date");
    }
    if (ts::UnpackDate(ts::PackDate(date)) != date) {
        Invalid(at, shown + " cannot be stored: key files hold dates up to 5448-02-24");
    }
    return date;
}

double AmountMember(const QJsonObject& object, const char* name, const std::string& where) {
    const QJsonValue value = object.value(QLatin1String(name));
    const std::string at = Member(where, QLatin1String(name));
    if (value.isUndefined()) {
        return 0.0;
    }
    if (!value.isDouble()) {
        Invalid(at, std::string("expected a number, found ") + TypeName(value));
    }
    const double amount = value.toDouble();
    if (!std::isfinite(amount) || amount < ts::kMinAmount || amount > ts::kMaxAmount) {
        Invalid(at, "must be -21474836.48 to 21474836.47");
    }
    const double cents = amount * 100.0;
    if (std::fabs(cents - std::nearbyint(cents)) > 1e-4) {
        Invalid(at, "amounts are stored in hundredths; more than two decimals cannot be kept");
    }
    return std::nearbyint(cents) / 100.0;
}

void ReadSecret(const QJsonObject& o, const std::string& where, ts::TSecretList& document) {
    RefuseUnknownMembers(o, where,
                         {"description", "login", "password", "url", "remarks", "category", "icon",
                          "created", "expires"});
    auto secret = std::make_unique<ts::TSecret>(document);
    secret->SetDescription(TextMember(o, "description", where, ts::kTextWidth));
    secret->SetLogin(TextMember(o, "login", where, ts::kTextWidth));
    secret->SetPassword(TextMember(o, "password", where, ts::kTextWidth));
    secret->SetURL(TextMember(o, "url", where, ts::kURLWidth));
    secret->SetRemarks(TextMember(o, "remarks", where, ts::kMaxRemarksLength));
    const int categories = static_cast<int>(document.Categories().size());
    const int number = IntegerMember(o, "category", where, 0, 255, false);
    if (number > categories) {
        Invalid(Member(where, QStringLiteral("category")),
                std::to_string(number) + " is beyond the " + std::to_string(categories) +
                    " categories of the document (0 = not filed)");
    }
    secret->SetCategory(number);
    secret->SetIcon(IntegerMember(o, "icon", where, 0, 255, false));
    secret->SetCreationDate(DateMember(o, "created", where));
    secret->SetExpirationDate(DateMember(o, "expires", where));
    document.AddSecret(std::move(secret));
}

void ReadTanList(const QJsonObject& o, const std::string& where, ts::TSecretList& document) {
    RefuseUnknownMembers(o, where, {"name", "tanLength", "benLength", "tans"});
    auto list = std::make_unique<ts::TTanList>(document);
    list->SetTanLength(IntegerMember(o, "tanLength", where, 0, ts::kMaxTanLength, true));
    list->SetBenLength(IntegerMember(o, "benLength", where, 0, ts::kMaxBenLength, false));
    list->SetName(TextMember(o, "name", where, ts::kTextWidth));
    const std::string tansWhere = Member(where, QStringLiteral("tans"));
    const QJsonArray tans = ArrayMember(o, "tans", where, ts::kMaxTans);
    for (qsizetype i = 0; i < tans.size(); ++i) {
        const std::string at = Element(tansWhere, i);
        const QJsonObject t = ObjectAt(tans.at(i), at);
        RefuseUnknownMembers(t, at,
                             {"tan", "ben", "used", "date", "amount", "currency", "description"});
        auto tan = std::make_unique<ts::TTan>(*list);
        tan->SetTan(TextMember(t, "tan", at, static_cast<std::size_t>(list->TanLength())));
        if (list->BenLength() == 0 && !t.value(QLatin1String("ben")).toString().isEmpty()) {
            Invalid(Member(at, QStringLiteral("ben")), "the list has no BENs (benLength 0)");
        }
        tan->SetBen(TextMember(t, "ben", at, static_cast<std::size_t>(list->BenLength())));
        tan->SetUsed(BoolMember(t, "used", at));
        tan->SetDate(DateMember(t, "date", at));
        tan->SetAmount(AmountMember(t, "amount", at));
        tan->SetCurrency(TextMember(t, "currency", at, ts::kCurrencyWidth));
        tan->SetDescription(TextMember(t, "description", at, ts::kTextWidth));
        list->AddTan(std::move(tan));
    }
    document.TanLists().Add(std::move(list));
}

std::string ParsePosition(const QByteArray& json, qsizetype offset) {
    int line = 1;
    int column = 1;
    for (qsizetype i = 0; i < offset && i < json.size(); ++i) {
        if (json.at(i) == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(json.at(i)) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace

std::string DateText(double date) {
    if (date == 0.0) {
        return {};
    }
    int year = 0;
    int month = 0;
    int day = 0;
    ts::DecodeDate(date, year, month, day);
    char text[24];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

std::string DocumentToJson(const ts::TSecretList& document) {
    std::string out;
    {
        ObjectWriter o(out, 0);
        o.Member("version") += std::to_string(document.FileVersion());
        const auto& categories = document.Categories();
        AppendArray(
            o.Member("categories"), o.Inner(), static_cast<int>(categories.size()),
            [&](int i, int) { AppendString(out, categories[static_cast<std::size_t>(i)]); });
        AppendArray(o.Member("keys"), o.Inner(), document.Count(),
                    [&](int i, int inner) { AppendSecret(out, inner, document.Secrets(i)); });
        const ts::TTanListList& lists = document.TanLists();
        AppendArray(o.Member("tanLists"), o.Inner(), lists.Count(),
                    [&](int i, int inner) { AppendTanList(out, inner, lists.Items(i)); });
    }
    out += '\n';
    return out;
}

void DocumentFromJson(const QByteArray& json, ts::TSecretList& document) {
    QByteArray text = json;
    if (text.startsWith("\xEF\xBB\xBF")) {
        text.remove(0, 3);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString checked = decoder.decode(text);
    if (decoder.hasError()) {
        throw ECliError(kExitMalformedJson, "the JSON file is not valid UTF-8");
    }
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        throw ECliError(kExitMalformedJson, "malformed JSON at " +
                                                ParsePosition(text, error.offset) + ": " +
                                                error.errorString().toStdString());
    }
    if (!parsed.isObject()) {
        Invalid("document", "expected an object at the top level");
    }
    const QJsonObject top = parsed.object();
    RefuseUnknownMembers(top, "", {"version", "categories", "keys", "tanLists"});
    if (top.contains(QLatin1String("version"))) {
        IntegerMember(top, "version", "", 0, 65535, false);
    }

    const QJsonArray categories = ArrayMember(top, "categories", "", ts::kMaxCategories);
    for (qsizetype i = 0; i < categories.size(); ++i) {
        const std::string at = Element("categories", i);
        const QJsonValue value = categories.at(i);
        if (!value.isString()) {
            Invalid(at, std::string("expected a text, found ") + TypeName(value));
        }
        std::string name = ToKeyStoreText(value.toString(), at);
        if (name.size() > static_cast<std::size_t>(ts::kTextWidth)) {
            Invalid(at, std::to_string(name.size()) + " characters, at most " +
                            std::to_string(ts::kTextWidth) + " fit");
        }
        document.AddCategory(ts::TrimTrailingBlanks(name));
    }

    const QJsonArray keys = ArrayMember(top, "keys", "", ts::kMaxSecrets);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::string at = Element("keys", i);
        ReadSecret(ObjectAt(keys.at(i), at), at, document);
    }

    const QJsonArray lists = ArrayMember(top, "tanLists", "", ts::kMaxTanLists);
    for (qsizetype i = 0; i < lists.size(); ++i) {
        const std::string at = Element("tanLists", i);
        ReadTanList(ObjectAt(lists.at(i), at), at, document);
    }
}

} // namespace cli
