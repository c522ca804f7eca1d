// The MD5 of verification against OpenSSL's on the same bytes in memory: medians of paired runs,
// and the ratio (above 1: OpenSSL is faster). Usage: md5-bench [MiB] [pairs]
#include "recorder/MD5Stream.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t kPiece = 65536; // what verification feeds per read

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Ours(const std::vector<uint8_t>& bytes, double& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    quillmere::recorder::TMD5Stream md5;
    for (size_t at = 0; at < bytes.size(); at += kPiece)
        md5.Write({bytes.data() + at, std::min(kPiece, bytes.size() - at)});
    std::string text = md5.FinishText();
    seconds = Seconds(start);
    return text;
}

std::string OpenSsl(const std::vector<uint8_t>& bytes, double& seconds)
{
    const auto start = std::chrono::steady_clock::now();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_md5(), nullptr);
    for (size_t at = 0; at < bytes.size(); at += kPiece)
        EVP_DigestUpdate(context, bytes.data() + at, std::min(kPiece, bytes.size() - at));
    quillmere::recorder::TMD5Stream::Digest digest{};
    unsigned length = 0;
    EVP_DigestFinal_ex(context, digest.data(), &length);
    EVP_MD_CTX_free(context);
    seconds = Seconds(start);
    return quillmere::recorder::TMD5Stream::DigestText(digest);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t mib = argc > 1 ? size_t(std::atol(argv[1])) : 512;
    const int pairs = argc > 2 ? std::atoi(argv[2]) : 7;
    std::vector<uint8_t> bytes(mib << 20);
    uint32_t state = 6;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    std::vector<double> ours, openssl, ratios;
    for (int pair = 0; pair <= pairs; ++pair) {
        double a = 0, b = 0;
        std::string x, y;
        if (pair % 2) {
            y = OpenSsl(bytes, b);
            x = Ours(bytes, a);
        } else {
            x = Ours(bytes, a);
            y = OpenSsl(bytes, b);
        }
        if (x != y) {
            std::fprintf(stderr, "md5-bench: the digests differ (%s, %s)\n", x.c_str(), y.c_str());
            return 1;
        }
        if (pair == 0)
            continue; // warm-up
        ours.push_back(a);
        openssl.push_back(b);
        ratios.push_back(a / b);
    }
    const double mb = double(mib);
    std::printf("MD5 of %zu MiB in memory, medians of %d pairs:\n", mib, pairs);
    std::printf("  ours    %6.3f s  %7.1f MiB/s\n", Median(ours), mb / Median(ours));
    std::printf("  OpenSSL %6.3f s  %7.1f MiB/s\n", Median(openssl), mb / Median(openssl));
    std::printf("  ratio ours / OpenSSL %.3f\n", Median(ratios));
    return 0;
}
