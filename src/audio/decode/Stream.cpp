/*
 * Builds errors that remember their file: a copied path is normalised, a moved one is kept exactly
 * as the caller gave it.
 */
#include "audio/decode/Stream.h"

#include "base/Path.h"

namespace Audio::Decode {

BadFormatError::BadFormatError(const char* messageTemplate, const String& path, int code)
    : BasicError(code, messageTemplate)
    , path_(Util::Path::NormalizeFile(path))
{
}

BadFormatError::BadFormatError(const char* messageTemplate, String&& path, int code)
    : BasicError(code, messageTemplate)
    , path_(std::move(path))
{
}

} // namespace Audio::Decode
