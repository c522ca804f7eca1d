#include "recorder/MD5Stream.h"

#include "TestFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>

using quillmere::recorder::TMD5Stream;

// The same cases run against the rounds of builds without OpenSSL under another suite name.
#ifndef QUILLMERE_MD5_SUITE
#define QUILLMERE_MD5_SUITE MD5Stream
#endif

namespace {

std::span<const uint8_t> Bytes(const std::string& text)
{
    // The span only refers to the characters, so the string has to outlive it.
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

} // namespace

TEST(QUILLMERE_MD5_SUITE, MatchesTheTestSuiteOfRfc1321)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    TMD5Stream stream;
    for (const auto& [message, digest] : cases) {
        stream.Write(Bytes(message));
        EXPECT_EQ(stream.FinishText(), digest) << '"' << message << '"';
        // Finishing reset the stream, and byte-wise feeding gives the same digest.
        for (char c : message)
            stream.WriteByte(uint8_t(c));
        EXPECT_EQ(stream.FinishText(), digest) << '"' << message << '"';
    }
    EXPECT_EQ(stream.Read(std::span<uint8_t>()), 0u);
}

TEST(QUILLMERE_MD5_SUITE, AgreesWithMd5sumForAnyPieceSizes)
{
    quillmere::test::TestFolder folder("md5");
    std::vector<uint8_t> data(1 << 20 | 777);
    std::mt19937 random(7);
    for (auto& b : data)
        b = uint8_t(random());
    const auto path = folder.Path() / "data.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    const std::string command = "md5sum '" + path.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    pclose(pipe);
    std::string expected(line, 32);
    for (char& c : expected)
        c = char(toupper(c));

    // Piece sizes around the 64-byte block and the 56-byte padding boundary.
    for (size_t piece : {size_t(1), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65),
                         size_t(65536), data.size()}) {
        TMD5Stream stream;
        for (size_t at = 0; at < data.size(); at += piece)
            stream.Write(
                std::span<const uint8_t>(data).subspan(at, std::min(piece, data.size() - at)));
        EXPECT_EQ(stream.FinishText(), expected) << "piece " << piece;
    }
}
