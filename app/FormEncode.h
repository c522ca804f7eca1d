#pragma once
// Form bodies for the program's web services (application/x-www-form-urlencoded).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quillmere {

// Letters, digits and ! $ ' ( ) * - . @ _ are kept, a space becomes "+", every other byte of
// the UTF-8 text becomes "%" and two lower-case hexadecimal digits.
QByteArray FormEncode(const QString& text);

// The body of a posted form: each "name=value" line of `encoded` as name "=" FormEncode(value),
// then each line of `asGiven` as it stands (already encoded by the caller), joined with "&".
QByteArray FormBody(const QStringList& encoded, const QStringList& asGiven);

} // namespace quillmere
