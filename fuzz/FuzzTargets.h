#pragma once

#include <cstddef>
#include <cstdint>

// The texts the shop's programs take from outside, each read by one entry point that libFuzzer drives
// and that the corpus replay runs under the normal build. An entry returns 0; a broken rule aborts,
// which both libFuzzer and CTest report.
namespace osmira::fuzz {

int csvReader(const std::uint8_t* data, std::size_t size);    // CSV reading, UTF-8 check, cell escaping
int customerLogs(const std::uint8_t* data, std::size_t size); // the rentals and returns log grammar
int likePattern(const std::uint8_t* data, std::size_t size);  // the "like" pattern matcher
int shopText(const std::uint8_t* data, std::size_t size);     // date and number texts

struct Target {
    const char* name; // also the folder of its seed corpus: fuzz/corpus/<name>/
    int (*run)(const std::uint8_t*, std::size_t);
};

inline constexpr Target kTargets[] = {
    {"csv", &csvReader}, {"logs", &customerLogs}, {"like", &likePattern}, {"text", &shopText}};

// Reports which rule an input broke and aborts.
[[noreturn]] void broken(const char* rule);

} // namespace osmira::fuzz
