#pragma once
// Helpers of the UDF and El Torito tests that run third-party tools: a command runner, source
// trees of random files, an image holding only the UDF bridge and the file data, and the
// QEMU guest whose kernel mounts an image with its udf driver.

#include "TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace quillmere::test {

// The command's output with standard error mixed in.
std::string RunTool(const std::string& command, int* status = nullptr);
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteRandomFile(const std::filesystem::path& path, size_t size, unsigned seed);
// MD5 of every file under root, by path relative to root ("./a/b").
std::map<std::string, std::string> Md5Tree(const std::filesystem::path& root);

// The files and folders under source as a UDF-only image (no ISO 9660), appended after base
// sectors of earlier sessions that hold only a volume recognition sequence.
void BuildUdfOnlyImage(const std::filesystem::path& source, uint32_t base,
                       const std::filesystem::path& out);

// Boots the udf guest (tests/udf/make-udf-guest.sh) on image and returns its console output,
// or an empty string when the guest cannot be prepared here. session: the udf mount option.
std::string RunUdfGuest(const std::filesystem::path& image, uint32_t session);
// The MD5 lines of a guest's output, by path.
std::map<std::string, std::string> GuestMd5s(const std::string& console);

} // namespace quillmere::test
