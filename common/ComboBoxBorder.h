#pragma once
// The invalid state of the cell editors that choose a field: a red border.

class QComboBox;

/// Shows `invalid` as the red border (StaticValues::COMBO_BOX_ERROR_STYLE) or as an
/// empty style sheet; the style sheet is also where the state is read from. True when
/// the state changed, so that the editor tells its delegate only then.
bool setComboBoxInvalid(QComboBox* comboBox, bool invalid);
