// What both platforms share; each opens the file its own way in Open().
#include "base/ExclusiveFile.h"

namespace shellforge {

ExclusiveFile::ExclusiveFile(const std::string& fileName, Access access, SharingRetry& retry)
    : fileName_(fileName), retry_(retry) {
    Open(access);
}

ExclusiveFile::ExclusiveFile(const std::string& fileName, Access access)
    : fileName_(fileName), ownRetry_(std::make_unique<SharingRetry>()), retry_(*ownRetry_) {
    Open(access);
}

} // namespace shellforge
