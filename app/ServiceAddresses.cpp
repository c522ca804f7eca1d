#include "ServiceAddresses.h"

#include "core/ConfigTable.h"

namespace quillmere {

ServiceAddresses ReadServiceAddresses(const ConfigTable& table)
{
    ServiceAddresses addresses;
    addresses.help = table.ReadStringSetting(QStringLiteral("10.0"), {}).trimmed();
    addresses.homePage = table.ReadStringSetting(QStringLiteral("10.1"), {}).trimmed();
    addresses.donation = table.ReadStringSetting(QStringLiteral("10.2"), {}).trimmed();
    return addresses;
}

} // namespace quillmere
