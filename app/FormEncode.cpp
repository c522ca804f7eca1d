#include "FormEncode.h"

namespace quillmere {

QByteArray FormEncode(const QString& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QByteArray out;
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
            || QByteArrayView("!$'()*-.@_").contains(c)) {
            out += c;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

QByteArray FormBody(const QStringList& encoded, const QStringList& asGiven)
{
    QList<QByteArray> fields;
    for (const QString& line : encoded) {
        const qsizetype equals = line.indexOf(u'=');
        const QString name = equals < 0 ? line : line.left(equals);
        const QString value = equals < 0 ? QString() : line.mid(equals + 1);
        fields << name.toUtf8() + '=' + FormEncode(value);
    }
    for (const QString& line : asGiven)
        fields << line.toUtf8();
    return fields.join('&');
}

} // namespace quillmere
