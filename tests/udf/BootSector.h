#pragma once
// A boot sector for the boot tests: real-mode code that writes a marker to the first serial
// port (I/O port 3F8h) and halts. It runs the same loaded by El Torito without emulation (at
// 07C0:0000) and as a diskette's first sector (at 0000:7C00): it uses no memory operand.

#include <cstdint>
#include <string>

namespace quillmere::test {

constexpr const char* kBootMarker = "QUILLMERE-BOOT-OK";

inline std::string BootImageBytes(size_t size)
{
    std::string bytes(size, '\0');
    std::string code = "\xBA\xF8\x03"; // mov dx, 3F8h
    for (const char* c = kBootMarker; *c; ++c) {
        code += '\xB0'; // mov al, imm8
        code += *c;
        code += '\xEE'; // out dx, al
    }
    code += "\xB0\x0A\xEE";     // a line feed after the marker
    code += "\xFA\xF4\xEB\xFD"; // cli; hlt; jmp back to hlt
    bytes.replace(0, code.size(), code);
    bytes[510] = '\x55'; // boot signature, which BIOSes check on diskettes
    bytes[511] = '\xAA';
    return bytes;
}

} // namespace quillmere::test
