#include "tl_headerkey.h"

#include "tl_ini.h"
#include "tl_settings.h"
#include "tl_utils_core.h"
#include "ts_class.h"
#include "ts_util.h"

#include <QByteArray>
#include <QStringDecoder>

namespace {

constexpr char kVariable[] = "TOLVAR_HEADER_KEY";

} // namespace

THeaderKeyChoice::~THeaderKeyChoice() {
    ts::SecureWipe(Key);
}

THeaderKeyChoice FindHeaderKey(const QString& settingsFile) {
    THeaderKeyChoice choice;
    QString value;
    QByteArray fromEnvironment = qgetenv(kVariable);
    if (!fromEnvironment.isEmpty()) {
        choice.Source = QString::fromLatin1(kVariable);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        value = utf8.decode(fromEnvironment);
        ts::SecureWipe(fromEnvironment.data(), static_cast<std::size_t>(fromEnvironment.size()));
        if (utf8.hasError()) {
            SecureWipe(value);
            choice.Verdict = THeaderKeyChoice::TVerdict::NotUtf8;
            return choice;
        }
    } else if (!settingsFile.isEmpty()) {
        const TtvIniFile settings(settingsFile);
        value = ReadSetting(settings, Setting::HeaderKey);
        if (!value.isEmpty())
            choice.Source = settings.FileName();
    }
    if (value.isEmpty()) {
        choice.Key = ts::kDefaultHeaderKey;
        return choice;
    }
    qsizetype bad = -1;
    if (!EncodeCp1252(value, choice.Key, &bad)) {
        choice.Verdict = THeaderKeyChoice::TVerdict::NotCp1252;
        choice.Refused = CharacterAt(value, bad);
    } else if (choice.Key.size() != ts::kHeaderKeyLength) {
        choice.Verdict = THeaderKeyChoice::TVerdict::WrongLength;
        ts::SecureWipe(choice.Key);
    }
    SecureWipe(value);
    return choice;
}

bool ApplyHeaderKey(QString* source) {
    const THeaderKeyChoice choice = FindHeaderKey(ProgramSettingsFileName());
    if (choice.Verdict != THeaderKeyChoice::TVerdict::Usable) {
        if (source)
            *source = choice.Source;
        return false;
    }
    ts::SetHeaderKey(choice.Key);
    return true;
}
