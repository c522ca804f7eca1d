#pragma once
// The addresses of the online services the main window links to. They are settings that are
// empty by default: the feature is then off and nothing is contacted.
//   "10.0" help address (help links of the log and the Help action; the error name is appended)
//   "10.1" home page
//   "10.2" donation page

#include <QString>

namespace quillmere {

class ConfigTable;

struct ServiceAddresses
{
    QString help;
    QString homePage;
    QString donation;
};

ServiceAddresses ReadServiceAddresses(const ConfigTable& table);

} // namespace quillmere
