#pragma once
// Forward declarations of the standard controls, for headers that only pass
// them around.

class TCustomLabel;
class TLabel;
class TCustomEdit;
class TEdit;
class TCustomMemo;
class TMemo;
class TCustomComboBox;
class TComboBox;
class TCustomListBox;
class TListBox;
class TCheckListBox;
class TButtonControl;
class TButton;
class TCustomCheckBox;
class TCheckBox;
class TRadioButton;
class TCustomGroupBox;
class TGroupBox;
class TCustomRadioGroup;
class TRadioGroup;
class TBitBtn;
class TSpeedButton;
class TCustomPanel;
class TPanel;
class TBevel;
class TSplitter;
class TImage;
class TPicture;
class TCustomMaskEdit;
class TMaskEdit;
class TScrollingWinControl;
class TScrollBox;
class TControlScrollBar;
