#pragma once
// Which addresses the program hands to a browser. Only web addresses (http, https) are opened;
// the log's private link scheme is taken off first, and everything else (file:, javascript:,
// custom schemes, addresses without a host) is refused.

#include <QString>
#include <QUrl>

namespace quillmere {

inline constexpr const char* kPrivateLinkScheme = "kvxlink://";

// "http://" is put before an address that holds no "://".
QString WithWebScheme(const QString& address);

// The address after the private link prefix (ignoring case), or the address itself.
QString StripPrivateLinkScheme(const QString& address);

// The URL to open, or an invalid QUrl when the address must not be opened.
QUrl OpenableWebUrl(const QString& address);

// A help-link target: base + the error name with every byte that is not unreserved
// percent-encoded + the topic suffix of the kind (1 data, 2 audio, 3 erase, else general).
// Empty when no help address is configured.
QString HelpLinkTarget(const QString& helpBase, const QString& errorName, int kind);

} // namespace quillmere
