#pragma once
// The binary form of a Variant on the socket between the client and the
// application server.
//
// Every kind a Variant holds except an automation object travels: Empty, Null,
// the integer kinds, Single, Double, Currency, Date, Boolean, error codes
// (EmptyParam among them), ANSI texts as their bytes, wide texts, and arrays
// with their bounds, nested and of several dimensions; a byte array (a data
// packet) travels as one block. The form is compact (little-endian, lengths
// as base-128 numbers) and versioned: it starts with "KV" and a version byte.
//
//   std::vector<std::uint8_t> wire = VariantToBytes(VarArrayOf({"SQLTYPE", 0}));
//   Variant back = VariantFromBytes(wire, limits);
//
// The decoder takes its input from the other side of a socket, so it trusts
// none of it: it checks every length against the bytes that remain before it
// reserves anything, stops at the limits given (total size, nesting depth,
// number of elements), accepts only the one way each value is written, and
// raises EVariantStreamError for anything malformed, truncated or too large.

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Variants.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A Variant that cannot be written, or bytes that are no Variant.
KW_DECLARE_EXCEPTION(EVariantStreamError, EVariantError);

// The version this build writes and the only one it reads.
inline constexpr std::uint8_t VariantStreamVersion = 1;

// How much one decoded value may take.
struct TVariantLimits {
    // The input, in bytes, signature included.
    std::size_t MaxBytes = 64u << 20;
    // Arrays inside arrays: a plain array has depth 1.
    int MaxDepth = 32;
    // Elements of arrays over the whole value, nested arrays included; the
    // bytes of a byte array count against MaxBytes only, since each takes
    // no more memory than its byte of input.
    std::size_t MaxElements = std::size_t(1) << 20;
};

// The value in the stream form, appended to out or as a new buffer. A
// dispatch Variant (or an array holding one) raises EVariantStreamError.
void VariantToBytes(const Variant& value, std::vector<std::uint8_t>& out);
std::vector<std::uint8_t> VariantToBytes(const Variant& value);

// The stream form in pieces, for a writer that sends them one after another
// instead of copying a large byte array (a data packet) into its message
// once more: Bytes holds what VariantToBytes writes except the blocks of the
// byte arrays of kBlockBytes or more, which stay in the Variants that hold
// them; each belongs at its At in Bytes, in order. The blocks are valid while
// those Variants live unchanged.
struct TVariantPieces {
    static constexpr std::size_t kBlockBytes = 64u << 10;
    struct TBlock {
        std::size_t At;
        std::span<const std::uint8_t> Data;
    };
    std::vector<std::uint8_t> Bytes;
    std::vector<TBlock> Blocks;

    // The bytes of the whole stream.
    std::size_t Size() const;
    // Calls each(piece) for every piece in the order of the stream.
    template <class F>
    void ForEach(F&& each) const
    {
        std::size_t at = 0;
        for (const TBlock& b : Blocks) {
            if (b.At > at)
                each(std::span<const std::uint8_t>(Bytes).subspan(at, b.At - at));
            each(b.Data);
            at = b.At;
        }
        if (Bytes.size() > at)
            each(std::span<const std::uint8_t>(Bytes).subspan(at));
    }
    void Clear()
    {
        Bytes.clear();
        Blocks.clear();
    }
};
// Appends the value to out as VariantToBytes appends it to a buffer.
void VariantToPieces(const Variant& value, TVariantPieces& out);

// The one value the bytes hold; raises EVariantStreamError unless they hold
// exactly one well-formed value within the limits.
Variant VariantFromBytes(std::span<const std::uint8_t> bytes, const TVariantLimits& limits = {});
