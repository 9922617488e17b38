#pragma once
// Forward declarations of the common controls, for headers that only pass
// them around.

class TToolBar;
class TToolButton;
class TStatusBar;
class TStatusPanel;
class TStatusPanels;
class TProgressBar;
class TPageControl;
class TTabSheet;
class TCustomListView;
class TListView;
class TListColumn;
class TListColumns;
class TListItem;
class TListItems;
class TCustomTreeView;
class TTreeView;
class TTreeNode;
class TTreeNodes;
class TGauge;
class TTabSet;
