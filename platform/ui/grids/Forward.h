#pragma once
// Forward declarations of the grids (the grid base, the string grid, the
// align grid and the data grid), for headers that only pass them around.

class TCustomGrid;
class TDrawGrid;
class TStringGrid;
class TInplaceEdit;
class TStringAlignGrid;
class TCustomDBGrid;
class TDBGrid;
class TColumn;
class TColumnTitle;
class TDBGridColumns;
class TBookmarkList;
class TDBInplaceEdit;
class TGridDataLink;
struct TGridCoord;
struct TGridRect;
