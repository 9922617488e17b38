#pragma once
// Forward declarations of the data-aware controls, for headers that only
// pass them around.

template<typename Base>
class TDataAware;
class TDBText;
class TDBEdit;
class TDBMemo;
class TDBCheckBox;
class TDBComboBox;
class TDBNavigator;
