#include "platform/db/UserRights.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string_view> Items(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (true) {
        std::size_t end = text.find(',', i);
        out.push_back(text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        if (end == std::string_view::npos)
            return out;
        i = end + 1;
    }
}

// Character n (from 1) of an item, or 0 when the item is shorter.
char CharAt(std::string_view item, std::size_t n) { return n >= 1 && n <= item.size() ? item[n - 1] : '\0'; }

// The group and others' rights of items [4] and [5], in the order of the
// own-record rights they stand beside.
int RightOfClass(TUserRight ownRight, TRecordClass recordClass)
{
    int offset = 0;
    switch (ownRight) {
    case rightEdit: offset = 1; break;
    case rightDelete: offset = 2; break;
    case rightConfirm: offset = 3; break;
    case rightUnconfirm: offset = 4; break;
    case rightPrint: offset = 5; break;
    case rightVoid: offset = 6; break;
    default: return ownRight;
    }
    switch (recordClass) {
    case TRecordClass::Own: return ownRight;
    case TRecordClass::Group: return 46 + offset;
    case TRecordClass::Other: return 53 + offset;
    }
    return ownRight;
}

} // namespace

TUserRights PowerDataRights(std::string_view powerData)
{
    TUserRights rights = 0;
    if (powerData.empty()) {
        for (int n = 15; n <= 29; ++n)
            rights = WithRight(rights, n);
        return rights;
    }
    for (int n = 0; n <= 14; ++n)
        rights = WithRight(rights, n);
    const std::vector<std::string_view> items = Items(powerData);
    auto item = [&](std::size_t i) { return i < items.size() ? items[i] : std::string_view(); };
    auto yes = [](std::string_view it) { return it == "Y" || it == "y"; };
    if (yes(item(1)))
        rights = WithRight(rights, 30);
    if (yes(item(2)))
        rights = WithRight(rights, rightByCreator);
    rights = WithRight(rights, rightQuery);
    const std::string_view commands = item(3);
    struct Flag {
        std::size_t At;
        char Is;
        int Right;
    };
    static constexpr Flag flags[] = {{2, 'Y', rightEdit}, {3, 'Y', rightDelete}, {4, 'Y', rightConfirm},
        {5, 'Y', rightUnconfirm}, {6, 'Y', rightPrint}, {7, 'Y', rightPriceFields}, {7, 'R', rightPriceReadOnly},
        {8, 'Y', rightAmountFields}, {8, 'R', rightAmountReadOnly}, {9, 'Y', rightAdd}, {10, 'Y', rightSignOff},
        {11, 'Y', 44}, {12, 'Y', rightVoid}};
    for (const Flag& f : flags)
        if (CharAt(commands, f.At) == f.Is)
            rights = WithRight(rights, f.Right);
    for (std::size_t c = 1; c <= 7; ++c) {
        if (CharAt(item(4), c) == 'Y')
            rights = WithRight(rights, 45 + static_cast<int>(c));
        if (CharAt(item(5), c) == 'Y')
            rights = WithRight(rights, 52 + static_cast<int>(c));
    }
    return rights;
}

TRecordClass RecordClassOf(std::string_view creator, std::string_view group, std::string_view userID,
    std::string_view groupList)
{
    if (creator.empty() || creator == userID)
        return TRecordClass::Own;
    for (char quote : {'\'', '"'}) {
        std::string quoted = std::string(1, quote) + std::string(group) + std::string(1, quote);
        if (groupList.find(quoted) != std::string_view::npos)
            return TRecordClass::Group;
    }
    return TRecordClass::Other;
}

bool MayChangeRecord(TUserRights rights, TUserRight ownRight, TRecordClass recordClass)
{
    if (!HasRight(rights, rightByCreator))
        return HasRight(rights, ownRight);
    return HasRight(rights, RightOfClass(ownRight, recordClass));
}
