#pragma once
// Forward declarations of the data-aware controls, for headers that only
// pass them around.

class TDBText;
class TDBEdit;
class TDBMemo;
class TDBCheckBox;
class TDBComboBox;
class TDBNavigator;
