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
                             const std::string& fileName) {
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
    }
    return message;
}

} // namespace

EFileError::EFileError(TOperation operation, std::string fileName, int osError,
                       const std::string& detail)
    : EKeyStoreError(FileErrorMessage(operation, fileName, osError, detail)), operation_(operation),
      fileName_(std::move(fileName)), osError_(osError) {}

EKeyFileRejected::EKeyFileRejected(TReason reason, std::uint16_t version, std::string fileName)
    : EKeyStoreError(RejectionMessage(reason, version, fileName)), reason_(reason),
      version_(version), fileName_(std::move(fileName)) {}

ELimitExceeded::ELimitExceeded(TLimit limit, const std::string& message)
    : EKeyStoreError(message), limit_(limit) {}

EListIndexError::EListIndexError(long long index, long long count)
    : EKeyStoreError("List index out of bounds (" + std::to_string(index) + "; the list has " +
                     std::to_string(count) + (count == 1 ? " item)" : " items)")),
      index_(index), count_(count) {}

} // namespace ts
