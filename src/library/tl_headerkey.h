// The installation's header key. Every program of an installation (the window and tvlcli)
// must find the same one, or they cannot read each other's key files.
#pragma once

#include <QString>

#include <string>

// Where the key came from and whether it can be used.
struct THeaderKeyChoice {
    enum class TVerdict {
        Usable,
        NotUtf8,     // the environment variable is not UTF-8 text
        NotCp1252,   // holds Refused, which key files cannot hold
        WrongLength, // not seven characters
    };

    THeaderKeyChoice() = default;
    ~THeaderKeyChoice();
    THeaderKeyChoice(THeaderKeyChoice&&) = default;
    THeaderKeyChoice& operator=(THeaderKeyChoice&&) = default;
    THeaderKeyChoice(const THeaderKeyChoice&) = delete;
    THeaderKeyChoice& operator=(const THeaderKeyChoice&) = delete;

    TVerdict Verdict = TVerdict::Usable;
    std::string Key; // Windows-1252 bytes, only when usable
    QString Source;  // "TOLVAR_HEADER_KEY" or the settings file; empty for the built-in default
    QString Refused; // the character refused (NotCp1252)
};

// The first of: the environment variable TOLVAR_HEADER_KEY, "HeaderKey" in section "Security"
// of SettingsFile (none when empty), the built-in default. An empty value counts as none.
THeaderKeyChoice FindHeaderKey(const QString& settingsFile);

// Hands the key of FindHeaderKey(ProgramSettingsFileName()) to the key store. False (and
// *Source names where the key came from) when it cannot be used; the key store's key is then
// left as it was.
bool ApplyHeaderKey(QString* source = nullptr);
