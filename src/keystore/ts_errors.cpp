#include "ts_errors.h"

#include <cstring>
#include <utility>

namespace ts {

namespace {

const char* OperationText(EFileError::TOperation operation) {
    switch (operation) {
    case EFileError::TOperation::Open:
        return "Cannot open file";
    case EFileError::TOperation::Read:
        return "Cannot read file";
    case EFileError::TOperation::Create:
        return "Cannot create file";
    case EFileError::TOperation::Write:
        return "Cannot write file";
    case EFileError::TOperation::Replace:
        return "Cannot replace file";
    }
    return "File error";
}

std::string FileErrorMessage(EFileError::TOperation operation, const std::string& fileName,
                             int osError, const std::string& detail) {
    std::string message = OperationText(operation);
    message += " \"" + fileName + "\"";
    if (osError != 0) {
        message += ": ";
        message += std::strerror(osError);
    }
    if (!detail.empty()) {
        message += osError != 0 ? " (" + detail + ")" : ": " + detail;
    }
    return message;
}

std::string RejectionMessage(EKeyFileRejected::TReason reason, std::uint16_t version,
                             const std::string& fileName, const std::string& rescueCopy) {
    std::string message = fileName.empty() ? "The data" : "The file \"" + fileName + "\"";
    switch (reason) {
    case EKeyFileRejected::TReason::NotAKeyFile:
        message += " is not a key file";
        break;
    case EKeyFileRejected::TReason::NewerVersion:
        message += " is a key file of version " + std::to_string(version / 100) + "." +
                   (version % 100 < 10 ? "0" : "") + std::to_string(version % 100) +
                   ", newer than this program can read (2.10)";
        break;
    case EKeyFileRejected::TReason::TruncatedHeader:
        message += " ends inside its header (it is empty or cut short)";
        break;
    case EKeyFileRejected::TReason::InterruptedSave:
        message += " was left half-written by an interrupted save; its previous content is in " +
                   (rescueCopy.empty() ? std::string("the rescue folder of the user who saved it")
                                       : "the rescue copy \"" + rescueCopy + "\"");
        break;
    }
    return message;
}

std::string EnvelopeRejectionMessage(EEnvelopeRejected::TReason reason, const std::string& fileName,
                                     const std::string& detail) {
    std::string message = fileName.empty() ? "The data" : "The file \"" + fileName + "\"";
    switch (reason) {
    case EEnvelopeRejected::TReason::TruncatedHeader:
        message += " is an encrypted key file that ends inside its header (it is cut short)";
        break;
    case EEnvelopeRejected::TReason::UnknownVersion:
        message += " is an encrypted key file of a format this program does not read";
        break;
    case EEnvelopeRejected::TReason::BadParameters:
        message += " is an encrypted key file whose key derivation lies outside what this "
                   "program accepts";
        break;
    case EEnvelopeRejected::TReason::TruncatedContent:
        message += " is an encrypted key file that is cut short";
        break;
    case EEnvelopeRejected::TReason::TrailingBytes:
        message += " is an encrypted key file with bytes after its end";
        break;
    case EEnvelopeRejected::TReason::BadPadding:
        message += " is an encrypted key file whose content is not padded as the format says";
        break;
    case EEnvelopeRejected::TReason::PasswordMismatch:
        message += " holds a key file whose master password is not the one that encrypts it";
        break;
    }
    if (!detail.empty()) {
        message += " (" + detail + ")";
    }
    return message;
}

} // namespace

EFileError::EFileError(TOperation operation, std::string fileName, int osError,
                       const std::string& detail)
    : EKeyStoreError(FileErrorMessage(operation, fileName, osError, detail)), operation_(operation),
      fileName_(std::move(fileName)), osError_(osError) {}

EKeyFileRejected::EKeyFileRejected(TReason reason, std::uint16_t version, std::string fileName,
                                   std::string rescueCopy)
    : EKeyStoreError(RejectionMessage(reason, version, fileName, rescueCopy)), reason_(reason),
      version_(version), fileName_(std::move(fileName)), rescueCopy_(std::move(rescueCopy)) {}

EEnvelopeRejected::EEnvelopeRejected(TReason reason, std::string fileName,
                                     const std::string& detail)
    : EKeyStoreError(EnvelopeRejectionMessage(reason, fileName, detail)), reason_(reason),
      fileName_(std::move(fileName)) {}

EEmptyMasterPassword::EEmptyMasterPassword()
    : EKeyStoreError("A key file without a master password cannot be encrypted: set a master "
                     "password first") {}

EPasswordRequired::EPasswordRequired(std::string fileName)
    : EKeyStoreError(
          (fileName.empty() ? std::string("The data is") : "The file \"" + fileName + "\" is") +
          " an encrypted key file: it opens only with its master password"),
      fileName_(std::move(fileName)) {}

EWrongPassword::EWrongPassword(std::string fileName, bool envelope)
    : EKeyStoreError(std::string(envelope ? "Wrong password, or the file was altered"
                                          : "Wrong master password") +
                     (fileName.empty() ? std::string() : " (\"" + fileName + "\")")),
      fileName_(std::move(fileName)), envelope_(envelope) {}

ELimitExceeded::ELimitExceeded(TLimit limit, const std::string& message)
    : EKeyStoreError(message), limit_(limit) {}

EListIndexError::EListIndexError(long long index, long long count)
    : EKeyStoreError("List index out of bounds (" + std::to_string(index) + "; the list has " +
                     std::to_string(count) + (count == 1 ? " item)" : " items)")),
      index_(index), count_(count) {}

} // namespace ts
