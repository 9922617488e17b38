#include "outside/gbbig5/LanguageFile.h"

#include "outside/gbbig5/GBBig5.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The GB byte pair at a GB index, in the layout the host reads the table
// with: four blocks, each a run of lead bytes with a run of trail bytes.
// Indexes 846-1409 (lead bytes AAh-AFh of the first block) have no pair.
struct TGBBlock {
    int First;      // first index
    int LeadLow, LeadHigh;
    int TrailLow, TrailHigh;
};

constexpr TGBBlock GBBlocks[] = {
    {0, 0xA1, 0xF7, 0xA1, 0xFE},
    {8178, 0x81, 0xA0, 0x40, 0xFE},
    {14290, 0xAA, 0xFE, 0x40, 0xA0},
    {22535, 0xA8, 0xA9, 0x40, 0xA0},
};

// Lead and trail of the pair at a GB index; false for an index without one.
bool GBPairAt(int index, int& lead, int& trail)
{
    for (int b = static_cast<int>(std::size(GBBlocks)) - 1; b >= 0; --b) {
        const TGBBlock& block = GBBlocks[b];
        if (index < block.First)
            continue;
        const int width = block.TrailHigh - block.TrailLow + 1;
        lead = block.LeadLow + (index - block.First) / width;
        trail = block.TrailLow + (index - block.First) % width;
        const bool gap = b == 0 && lead >= 0xAA && lead <= 0xAF;
        return lead <= block.LeadHigh && !gap;
    }
    return false;
}

// The BIG5 byte pair at a BIG5 index: 157 trail bytes (40h-7Eh, A1h-FEh)
// per lead byte from A1h.
void BIG5PairAt(int index, int& lead, int& trail)
{
    lead = 0xA1 + index / 157;
    const int t = index % 157;
    trail = t < 63 ? 0x40 + t : 0xA1 + (t - 63);
}

// The code of the one double-byte character the conversion makes of the
// pair; 0 when it makes anything else (a '?' for a character the target
// lacks, a single byte, several characters).
int ConvertPair(int (*convert)(const char*, char*, int), int lead, int trail)
{
    const char source[3] = {static_cast<char>(lead), static_cast<char>(trail), '\0'};
    char result[8];
    if (convert(source, result, sizeof result) != 2)
        return 0;
    const auto l = static_cast<unsigned char>(result[0]);
    const auto t = static_cast<unsigned char>(result[1]);
    return l >= 0x81 ? l << 8 | t : 0;
}

std::string Hex4(int code)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(code) & 0xFFFF);
    return text;
}

} // namespace

bool WriteLanguageMappingFile(const std::filesystem::path& path)
{
    std::string text = "[BIG5]\r\n";
    for (int i = 0; i < LanguageBIG5Count; ++i) {
        int lead, trail;
        BIG5PairAt(i, lead, trail);
        text += "BIG5" + Hex4(lead << 8 | trail) + "=$" + Hex4(ConvertPair(BIG5toGB, lead, trail)) + "\r\n";
    }
    text += "[GB]\r\n";
    for (int i = 0; i < LanguageGBCount; ++i) {
        int lead, trail;
        if (GBPairAt(i, lead, trail))
            text += "GB" + Hex4(lead << 8 | trail) + "=$" + Hex4(ConvertPair(GBtoBIG5, lead, trail)) + "\r\n";
        else
            text += "GB=$0000\r\n";
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

bool EnsureLanguageMappingFile(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return true;
    return WriteLanguageMappingFile(path);
}
