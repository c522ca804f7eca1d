#pragma once
// The connectivity host list: the hosts the online panels ping, one after the other, to learn
// whether the computer is online. Entries are dotted IPv4 addresses or host names.

#include <QString>
#include <QStringList>
#include <optional>

namespace quillmere {

inline constexpr int kMaxPanelHosts = 16;
inline constexpr int kMaxHostNameLength = 253;

// A dotted IPv4 address, or a host name of letters, digits and hyphens in labels of at most 63
// characters (no label starting or ending with a hyphen), at most 253 characters in all.
bool IsValidHostEntry(const QString& entry);

// The list of one start: the valid entries of the panel's list (key "7.2"), then the valid
// entries of the built-in hosts setting (";"-separated). Blank and invalid entries are left out.
QStringList BuildHostList(const QStringList& panelList, const QString& builtInHosts);

// A host list sent by the panel page (";"-separated). Refused as a whole (nullopt) when it has
// more than kMaxPanelHosts entries or any entry is not a valid host; blank entries are dropped.
std::optional<QStringList> AcceptPanelHostList(const QString& text);

} // namespace quillmere
