// The libFuzzer entry of one target; which one is chosen when it is built (OSMIRA_FUZZ_ENTRY).
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return osmira::fuzz::OSMIRA_FUZZ_ENTRY(data, size);
}
