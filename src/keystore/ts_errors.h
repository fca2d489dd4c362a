// Errors of the key store. Every one derives from EKeyStoreError, so a caller can catch the
// whole family in one place; each also carries structured details for a translated message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ts {

class EKeyStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file could not be opened, read, created, written or put in place. The message names the
// file and the reason the operating system gave.
class EFileError : public EKeyStoreError {
public:
    enum class TOperation { Open, Read, Create, Write, Replace };

    EFileError(TOperation operation, std::string fileName, int osError,
               const std::string& detail = {});

    TOperation Operation() const { return operation_; }
    const std::string& FileName() const { return fileName_; }
    // The errno value behind the failure; 0 when there was none (a short read, a mismatch).
    int OsError() const { return osError_; }

private:
    TOperation operation_;
    std::string fileName_;
    int osError_;
};

// LoadFromFile/LoadFromBytes met bytes that are not a key file this program can read. The
// document has been cleared before this is raised and stays empty.
class EKeyFileRejected : public EKeyStoreError {
public:
    enum class TReason {
        NotAKeyFile,     // the first three bytes are not "SEC"
        NewerVersion,    // a format version above the newest this program reads
        TruncatedHeader, // the data ends inside the file header
        InterruptedSave  // a save in place was interrupted; the old content is in RescueCopy
    };

    EKeyFileRejected(TReason reason, std::uint16_t version, std::string fileName = {},
                     std::string rescueCopy = {});

    TReason Reason() const { return reason_; }
    // The version found in the header; 0 when the header ended before it.
    std::uint16_t Version() const { return version_; }
    const std::string& FileName() const { return fileName_; }
    // Where the interrupted save left the file's previous content; may be empty when the
    // file did not have room to name it.
    const std::string& RescueCopy() const { return rescueCopy_; }

private:
    TReason reason_;
    std::uint16_t version_;
    std::string fileName_;
    std::string rescueCopy_;
};

// The data begins like an encrypted envelope but cannot be one this program opens. Found from
// the header alone, before any key is derived, except PasswordMismatch. The document stays empty.
class EEnvelopeRejected : public EKeyStoreError {
public:
    enum class TReason {
        TruncatedHeader,  // the data ends inside the envelope's header
        UnknownVersion,   // an envelope version this program does not read
        BadParameters,    // a key derivation cost outside the bounds this program accepts
        TruncatedContent, // fewer bytes follow the header than it announces
        TrailingBytes,    // more bytes follow the header than it announces
        BadPadding,       // padded content of a length or an ending that no writer gives
        PasswordMismatch  // the key file inside carries another master password
    };

    EEnvelopeRejected(TReason reason, std::string fileName, const std::string& detail = {});

    TReason Reason() const { return reason_; }
    const std::string& FileName() const { return fileName_; }

private:
    TReason reason_;
    std::string fileName_;
};

// A document with an empty master password cannot be encrypted: the key derived from no
// password is one anyone can derive. Nothing was changed.
class EEmptyMasterPassword : public EKeyStoreError {
public:
    EEmptyMasterPassword();
};

// The file is an encrypted envelope and was read without a password: ask for one and read it
// again with it. The document stays empty.
class EPasswordRequired : public EKeyStoreError {
public:
    explicit EPasswordRequired(std::string fileName);

    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// The password given does not open the file. For an envelope the cipher cannot tell a wrong
// password from an altered byte, so the message says both. The document stays empty.
class EWrongPassword : public EKeyStoreError {
public:
    EWrongPassword(std::string fileName, bool envelope);

    const std::string& FileName() const { return fileName_; }
    bool Envelope() const { return envelope_; }

private:
    std::string fileName_;
    bool envelope_;
};

// An operation would pass one of the limits the key file can hold (the counts and lengths
// are stored in one or two bytes). Nothing was changed.
class ELimitExceeded : public EKeyStoreError {
public:
    enum class TLimit { Categories, Secrets, TanLists, Tans, RemarksLength, Amount, ByteValue };

    ELimitExceeded(TLimit limit, const std::string& message);

    TLimit Limit() const { return limit_; }

private:
    TLimit limit_;
};

// An index outside a list of keys, TAN lists or TANs.
class EListIndexError : public EKeyStoreError {
public:
    EListIndexError(long long index, long long count);

    long long Index() const { return index_; }
    long long Count() const { return count_; }

private:
    long long index_;
    long long count_;
};

} // namespace ts
