#pragma once
// Help lines shared by several commands ("help COMMAND", "COMMAND --help").

namespace quillmere::cli {

// The options that choose a drive.
constexpr const char* kDriveOptionsHelp =
    "  --drive N                 the drive to use, by its number in \"drives\" (default: the\n"
    "                            first recorder)\n"
    "  --external-first          try an ASPI-style library before the built-in drive layer\n"
    "  --aspi-library PATH       the ASPI-style library to load (the virtual recorder's, ...)\n"
    "  --command-log PATH        write every command sent to the drive to PATH\n";

// The options of a compilation's file system (image and burn).
constexpr const char* kTreeOptionsHelp =
    "  --volume NAME             the volume name, at most 32 characters (default Disc DDMMYY)\n"
    "  --joliet, --no-joliet     the Joliet tree with the full names (default on)\n"
    "  --iso9660-1999, --no-iso9660-1999\n"
    "                            ISO 9660:1999 long names in the primary tree (default on)\n"
    "  --udf, --no-udf           a UDF 1.50 bridge over the same data (default off)\n"
    "  --rock-ridge, --no-rock-ridge\n"
    "                            Rock Ridge in the primary tree: the source's names, modes,\n"
    "                            owners and times (default on)\n"
    "  --rational-rock           Rock Ridge with owner 0, read for all, no write bits\n"
    "  --keep-links              record symbolic links as links (with Rock Ridge)\n"
    "  --exclude-hidden          leave out files and folders whose names begin with \".\"\n"
    "  --boot IMAGE              make the disc bootable (El Torito)\n";

constexpr const char* kWriteExitHelp =
    "Exit status: 0 written, 1 failed, 2 wrong command line, 3 interrupted.\n";

} // namespace quillmere::cli
