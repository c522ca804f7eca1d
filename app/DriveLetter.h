#pragma once
// A drive's "letter" on Linux is its device name: the part of a drive entry text
// ("1:0:0,sr0: VENDOR PRODUCT REV ") from after the first "," up to the next ":".

#include <QString>

namespace quillmere {

// "0:0:0,V: QUILLMRE VIRTUAL RECORDER 1.00 " gives "V"; empty when the text has no ",".
QString DriveLetterOf(const QString& entryText);


} // namespace quillmere
