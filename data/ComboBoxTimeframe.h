#pragma once
// Cell editor of a period range's timeframe: a combo box of preset period lengths and
// a custom entry the user types a number of years into.

#include <QComboBox>
#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QString>

class RegExpValidation;

/// Items: "Weeks (1/48)", "Months (1/12)", "Quarters (1/4)", "Years (1)",
/// "Trienniums (3)", "Decades (10)" and the custom entry "Custom", each carrying its
/// number of years as item data (Qt::UserRole; -1 for the custom entry).
///
/// While the custom entry is current the box is editable, takes numbers of years with
/// up to 6 decimals and shows a red border as long as the typed value is below 0.001
/// years. Losing the focus commits the value through the enclosing view's delegate to
/// the edited cell. Owned by its parent widget.
class ComboBoxTimeframe : public QComboBox {
    Q_OBJECT
public:
    /// `index` is the edited cell, sent back with every signal.
    ComboBoxTimeframe(QWidget* parent, const QModelIndex& index);
    ~ComboBoxTimeframe() override;

    /// The application-wide timeframe texts: a timeframe in years written with 6
    /// decimals ("0.250000") -> the preset's text ("Quarters (1/4)"); "-1.000000" is
    /// the custom entry. Tables show a stored timeframe by this text when it is a key.
    static const QMap<QString, QString>& timeframeTexts();
    /// Makes the custom entry current with `text` as its value; "Custom" gives an
    /// empty value for the user to fill.
    static void setCustomText(ComboBoxTimeframe* comboBox, const QString& text);

    QModelIndex modelIndex() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    /// An item was chosen: custom mode on or off, validation, then `sendTextActived`.
    void setComboBoxEditable(int index);
    /// The typed text becomes the current item's text.
    void setTextPosition(const QString& text);
    /// Red border and `changeStatus` when the custom value became invalid or valid.
    void validation(int index);

signals:
    void changeStatus(QModelIndex index, bool status);
    void sendTextActived(QString text, QModelIndex index);

private:
    void switchMode(int index);
    void commitToView();

    QPersistentModelIndex index_;
    RegExpValidation* validators_ = nullptr;
};

/// The editor the timeframe delegates create.
ComboBoxTimeframe* createComboBoxTimeframe(QWidget* parent, const QModelIndex& index);
