// The settings file reader on arbitrary bytes: every section and key it lists is found again
// by its name, and a value written into the file reads back unchanged with the rest intact.
#include "tl_ini.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_settings: %s\n", what);
        std::abort();
    }
}

// On tmpfs where there is one: the writer flushes file and folder on every run.
QString ScratchFile() {
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return QStringLiteral("%1/fuzz_settings.%2.ini")
        .arg(QString::fromLatin1(folder))
        .arg(static_cast<long long>(::getpid()));
}

void Store(const QString& fileName, const std::uint8_t* data, std::size_t size) {
    QFile file(fileName);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input");
    Require(file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
                static_cast<qint64>(size),
            "cannot write the input");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString fileName = ScratchFile();
    Store(fileName, data, size);

    TtvIniFile ini(fileName);
    const QStringList sections = ini.ReadSections();
    for (const QString& section : sections) {
        Require(ini.SectionExists(section), "a listed section is not found");
        const QStringList keys = ini.ReadSection(section);
        for (const QString& key : keys) {
            Require(ini.ValueExists(section, key), "a listed key is not found");
            (void)ini.ReadString(section, key, {});
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadBool(section, key, false);
        }
    }

    // Values that need the quote rules; the sections and the other keys must survive the write.
    static const QString kValues[] = {QStringLiteral("\"quoted\""), QStringLiteral("x = [y]"),
                                      QStringLiteral("\"")};
    const QString value = kValues[size % 3];
    const QStringList firstKeys =
        sections.isEmpty() ? QStringList() : ini.ReadSection(sections.first());
    const QString section = sections.isEmpty() ? QStringLiteral("Fuzz") : sections.first();
    const QString key = firstKeys.isEmpty() ? QStringLiteral("Key") : firstKeys.first();
    ini.WriteString(section, key, value);
    Require(ini.ReadString(section, key, {}) == value, "a written value does not read back");
    Require(ini.ReadSections().size() == sections.size() + (sections.isEmpty() ? 1 : 0),
            "a write changed the sections");
    if (!sections.isEmpty()) {
        Require(ini.ReadSection(section) == firstKeys || firstKeys.isEmpty(),
                "a write changed the keys of its section");
    }
    return 0;
}
