#pragma once
// Back-end of a scenario's general settings (density and slope set-up of its block
// model) and of the economic fields of the economics form (discount rate, mining and
// rehandling cost, stockpiles): the texts and choices the forms show, their validity,
// and every edit written straight into the scenario.

#include "oldb/oldb.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class ScenarioWrapper;

/// Holds no scenario data: every call reads the scenario anew through its wrapper.
///
/// Edits of a scenario that has results are refused: nothing is written, `warningText`
/// says so, and neither `hasEdited` nor `statusChanged` follows. A value equal to the
/// stored one (within the field's change threshold) is never refused and writes nothing.
/// A failed read or write is reported through the wrapper's `warning`; a failed write
/// emits no edit signal either. Reads give the empty text (false for validity) when
/// the scenario cannot be read.
///
/// The block model is the first of the scenario's models, looked up on first use
/// rather than at construction, so that a back-end built only to have a scenario at
/// hand attaches nothing to it. GUI thread only.
class ConstraintsGeneral : public QObject {
    Q_OBJECT
public:
    /// `scenario` is never null.
    ConstraintsGeneral(QObject* parent, QSharedPointer<ScenarioWrapper> scenario);

    /// Defaults in the general format with 6 significant digits.
    QString getDensityDefault();
    QString getSlopeDefault();
    /// 0 < density <= 10 t/m3.
    bool isDensityDefaultValid();
    /// 0 < slope <= 90 degrees (90 allowed here, unlike the model's own default).
    bool isSlopeDefaultValid();
    /// The chosen field, "<none>" when none is chosen or it no longer belongs to the
    /// scenario. Attaches the model to a scenario that lacks it.
    QString getDensityField();
    QString getSlopeField();
    /// The scenario's fields of that kind, then "<none>".
    QStringList getDensityFields();
    QStringList getSlopeFields();
    /// The rate in percent; empty while unset (minus infinity).
    QString getDiscountRate();
    QString getMiningCost();
    QString getRehandlingCost();
    /// A cost of 0 or more (not "<none>").
    bool isMiningCostValid();
    bool isRehandlingCostValid();
    bool isStockPileGroupChecked() const;

    /// Field and default together, as a new scenario takes them over from its model;
    /// an unknown name or "<none>" clears the field, a text that is no number stores 0.
    void updateDensitySettings(const QString& name, const QString& defaultText);
    void updateSlopeSettings(const QString& name, const QString& defaultText);
    /// Stores the configuration of the scenario's model; false when the scenario has
    /// results (refused, with `warningText`) or the write failed. `title` heads the
    /// debug line of a refusal.
    bool updateConfiguration(const oldb::ConfigurationSettings& settings, const QString& title);

public slots:
    /// Refreshes the help texts of the forms' fields and the stockpile state (checked
    /// when both costs are above 0).
    void changeSetupMode();
    void reloadedModel();
    void densityDefault_textChanged(const QString& text);
    void densityField_currentIndexChanged(const QString& name);
    void slopeDefault_textChanged(const QString& text);
    void slopeField_currentIndexChanged(const QString& name);
    /// `text` in percent.
    void discountRate_textChanged(const QString& text);
    void miningCost_textChanged(const QString& text);
    void rehandlingStock_textChanged(const QString& text);
    void stockPileGroup_toggled(bool checked);

signals:
    /// After a change that may alter the general or economic validity; always true.
    void statusChanged(bool valid = true);
    /// After a stored value changed.
    void hasEdited();
    void updatedModel();
    /// A refused edit, for the form to show.
    void warningText(QString text);

private:
    enum class Kind { Density, Slope };
    struct Field {
        oldb::VariableType type;
        oldb::Id oldb::ConfigurationSettings::*variableId;
        double oldb::ConfigurationSettings::*value;
        double threshold;
        const char* defaultTitle;
        const char* fieldTitle;
        const char* settingsTitle;
    };
    static const Field& fieldOf(Kind kind);

    /// 0 when the scenario has no model (the back-end is not meant for such a scenario).
    oldb::Id modelId();
    bool readConfiguration(oldb::ConfigurationSettings* settings);
    QString defaultText(Kind kind);
    bool isDefaultValid(Kind kind, double upper);
    /// The model's name of a field; empty when the model lacks it.
    QString variableName(oldb::Id variable);
    QString fieldName(Kind kind);
    QStringList fieldNames(Kind kind);
    /// The first scenario field of that kind named so; 0 when none.
    oldb::Id fieldIdByName(Kind kind, const QString& name);
    void changeDefault(Kind kind, const QString& text);
    void changeField(Kind kind, const QString& name);
    void updateSettings(Kind kind, const QString& name, const QString& defaultText);
    /// Writes a changed economic record unless the scenario has results; true when stored.
    bool writeEconomics(const oldb::EconomicSettings& settings);
    void changeCost(double oldb::EconomicSettings::*cost, const QString& text);

    QSharedPointer<ScenarioWrapper> scenario_;
    oldb::Id modelId_ = 0;
    bool stockPileGroupChecked_ = false;
};
