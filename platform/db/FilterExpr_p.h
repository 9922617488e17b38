#pragma once
// The filter expressions of client data sets, compiled once per Filter text
// and evaluated against stored records without making Variants. Private to
// platform/db.
//
//   TB015=2 and TB016='3'      comparisons: = <> != < > <= >=
//   not (A > 1 or B is null)   and, or, not, parentheses, is [not] null
//   [TA001] = 'X''Y'            bracketed names; quotes doubled inside texts
//   QTY * PRICE > 100          arithmetic: + - * / and a leading -
//   NAME = 'ap*'               a trailing * matches texts starting "ap"
//                              (unless partial comparing is off)
//
// Names and keywords ignore letter case. A comparison with null is an
// is-null test for = and <>, false otherwise.

#include "platform/db/RowStore_p.h"

#include <functional>
#include <memory>

namespace detail {

class TFilterExpr {
public:
    struct Node;
    // Names are columns of the layout; an unknown name raises "Field 'X'
    // not found", a syntax error EDatabaseError too.
    static std::shared_ptr<const TFilterExpr> Compile(const AnsiString& text, std::shared_ptr<const TLayout> layout,
                                                      bool partialCompare = true);
    bool Matches(const TRecData& rec, bool caseInsensitive) const;
    // Appends to out the rows of ids (row ids of the store) that are not gone
    // and match, in the order given. Reads the store's cached columns, so
    // filtering many rows touches only the columns the expression names;
    // live, when the caller has every row not gone at hand, fills them. The
    // first search over the rows as they are reads the records instead.
    void Select(TRowStore& store, const std::vector<int>& ids, bool caseInsensitive, std::vector<int>& out,
                const TRowStore::TLiveRows* live = nullptr) const;
    ~TFilterExpr();

private:
    void SelectInRecords(const TRowStore& store, const std::vector<int>& ids, bool caseInsensitive,
                         std::vector<int>& out, const TRowStore::TLiveRows* live) const;
    std::shared_ptr<const TLayout> m_layout;
    Node* m_root = nullptr;
    std::vector<std::unique_ptr<Node>> m_nodes;
    friend class TFilterParser;
};

} // namespace detail
