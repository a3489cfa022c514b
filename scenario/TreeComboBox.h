#pragma once
// The decision-tree chooser of the new-scenario dialog: the project's trees, and a last
// entry whose text the user types as the name of a new tree.

#include <QComboBox>
#include <QString>
#include <QStringList>

/// Only the last item can be typed into; the edit field is read-only on any other.
/// Typing changes the current item's own text. GUI thread only.
class TreeComboBox : public QComboBox {
    Q_OBJECT
public:
    /// What the last item shows after it was left empty and another tree was chosen.
    static const QString NEW_TREE;

    explicit TreeComboBox(QWidget* parent = nullptr);

    /// Replaces the items by the texts and makes the combo editable with a fresh edit
    /// field; the last text is the entry for a new name.
    void setItems(const QStringList& items);

public slots:
    /// Writes the text into the current item.
    void OnEditTextChanged(const QString& text);
    /// Opens the edit field on the last item (emptying "New decision tree") and closes
    /// it on any other; there the last item, when empty, shows "New decision tree".
    void OnCurrentIndexChanged(int index);
};
