// Decodes arbitrary bytes as a Variant stream. Anything but a decoded value or
// EVariantStreamError is a fault, and so is a decoded value whose stream form
// does not decode back to the same form.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DKW_FUZZ=ON
//   cmake --build build-fuzz --target ole_variant_decode_fuzz
//   build-fuzz/platform/ole/ole_variant_decode_fuzz -max_total_time=60

#include "platform/ole/VariantStream.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TVariantLimits limits;
    limits.MaxBytes = 1 << 20;
    limits.MaxElements = 1 << 16;
    Variant value;
    try {
        value = VariantFromBytes(std::span<const std::uint8_t>(data, size), limits);
    } catch (const EVariantStreamError&) {
        return 0;
    }
    // A Single's NaN may come back quietened, so the first writing is the
    // reference, not the input.
    std::vector<std::uint8_t> once = VariantToBytes(value);
    std::vector<std::uint8_t> twice = VariantToBytes(VariantFromBytes(once));
    if (once != twice)
        std::abort();
    return 0;
}
