/*
 * Switches a combo box's red border, leaving the style sheet alone when it already shows the
 * requested state.
 */
#include "common/ComboBoxBorder.h"

#include "common/StaticValues.h"

#include <QComboBox>

bool setComboBoxInvalid(QComboBox* comboBox, bool invalid)
{
    if (!comboBox || comboBox->styleSheet().isEmpty() != invalid)
        return false;
    comboBox->setStyleSheet(invalid ? StaticValues::COMBO_BOX_ERROR_STYLE : QString());
    return true;
}
